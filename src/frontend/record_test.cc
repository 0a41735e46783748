// One record, three renderings: over a seeded sample of command lines the
// compact lines, the fill sheet and the JSON object carry the same amounts
// and readings, the JSON is valid and complete, and each step's mix is what
// a cylinder followed to that step's reading holds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "gas/gerg.h"
#include "support/fill_station.h"
#include "support/run_in_process.h"

namespace {

using nlohmann::json;

std::vector<std::string> with(const char* option,
                              std::vector<std::string> words) {
  words.insert(words.begin(), option);
  return words;
}

// The compact plan's readings, start and after each gas, and its amounts:
// the numbers after "Start at", "Add" and each "->".
bool compact_readings(const std::string& text, double reading[4],
                      double add[3]) {
  const char* p = text.c_str();
  if (std::strncmp(p, "Start at", 8) != 0) return false;
  reading[0] = std::strtod(p + 8, nullptr);
  for (int i = 0; i < 3; ++i) {
    p = std::strchr(p, '\n');
    if (p == nullptr || std::strncmp(++p, "Add", 3) != 0) return false;
    add[i] = std::strtod(p + 3, nullptr);
    const char* arrow = std::strstr(p, "(->");
    if (arrow == nullptr) return false;
    reading[i + 1] = std::strtod(arrow + 3, nullptr);
  }
  return true;
}

std::string random_mix(std::mt19937* rng, int pressure) {
  std::uniform_int_distribution<int> percent(0, 100);
  int o2 = percent(*rng);
  int he = std::uniform_int_distribution<int>(0, 100 - o2)(*rng);
  return std::to_string(o2) + "/" + std::to_string(he) + "@" +
         std::to_string(pressure);
}

// The last 140 lines fill oxygen first: every rendering, and the steps'
// mixes, follow the order filled.
TEST(FillRecord, ThreeRenderingsAgreeAndEachStepsMixIsMeasured) {
  std::mt19937 rng(14014);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  int plans = 0;
  int real_plans = 0;
  int o2_first_plans = 0;
  for (int n = 0; n < 540; ++n) {
    bool o2_first = n >= 400;
    bool real = n % 2 == 0;
    bool psi = n % 5 == 0;
    int scale = psi ? 15 : 1;
    std::vector<std::string> words;
    Conditions c = IDEAL_BAR;
    if (real) {
      words.push_back("-r");
      c.real = true;
    }
    if (psi) {
      words.push_back("--psi");
      c.psi = true;
    }
    if (n % 7 == 0) {
      words.push_back("--top=32/0");
      c.top = {0.32, 0, 0};
    }
    if (o2_first) {
      words.push_back("--o2-first");
      c.o2_first = true;
    }
    int target_bar = std::uniform_int_distribution<int>(50, 300)(rng);
    words.push_back(random_mix(&rng, target_bar * scale));
    if (n % 3 != 0) {
      int start_bar = std::uniform_int_distribution<int>(0, target_bar)(rng);
      words.push_back(random_mix(&rng, start_bar * scale));
    }
    std::string line;
    for (const std::string& w : words) line += w + " ";
    SCOPED_TRACE(line);

    Outcome compact = run_in_process(words);
    Outcome sheet = run_in_process(with("-v", words));
    Outcome object = run_in_process(with("--json", words));
    ASSERT_EQ(compact.status, sheet.status);
    ASSERT_EQ(compact.status, object.status);
    json j = json::parse(object.out);  // throws, and fails, when invalid
    if (compact.status != 0) {
      EXPECT_EQ("error", j["kind"]);
      EXPECT_EQ("", sheet.out);
      EXPECT_EQ("vorn: " + j["message"].get<std::string>() + "\n", object.err);
      continue;
    }
    ++plans;
    double reading[4];
    double add[3];
    ASSERT_TRUE(compact_readings(compact.out, reading, add));
    ASSERT_EQ("plan", j["kind"]);
    const json& steps = j["steps"];
    ASSERT_EQ(4u, steps.size());
    EXPECT_EQ(reading[0], steps[0]["reading"].get<double>());
    // The steps in the order filled, in JSON by name, on the sheet line by
    // line; the gas's name begins the sheet's line.
    const char* names[] = {o2_first ? "oxygen" : "helium",
                           o2_first ? "helium" : "oxygen", "top"};
    const char* labels[] = {o2_first ? "  Oxygen " : "  Helium ",
                            o2_first ? "  Helium " : "  Oxygen ", "  "};
    std::size_t at = sheet.out.find("  Start");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(names[i], steps[i + 1]["step"]);
      EXPECT_EQ(add[i], steps[i + 1]["add"].get<double>());
      EXPECT_EQ(reading[i + 1], steps[i + 1]["reading"].get<double>());
      char text[96];
      std::snprintf(text, sizeof text, "add %4.0f %s, fill to %4.0f %s", add[i],
                    psi ? "psi" : "bar", reading[i + 1], psi ? "psi" : "bar");
      std::size_t next = sheet.out.find(text, at + 1);
      ASSERT_NE(std::string::npos, next) << text;
      std::size_t begins = sheet.out.rfind('\n', next) + 1;
      EXPECT_EQ(0, sheet.out.compare(begins, std::strlen(labels[i]), labels[i]))
          << text;
      at = next;
    }

    // Each step's mix, as the cylinder holds it at that step's reading.
    GasMix target;
    GasMix start = empty_cylinder(c);
    ASSERT_EQ(REASON_NONE,
              read_mix(words[words.size() - (n % 3 != 0 ? 2 : 1)].c_str(), psi,
                       &target));
    if (n % 3 != 0) read_mix(words.back().c_str(), psi, &start);
    BlendPlan partial = {reading[0], 0, 0, 0, false};
    double* first = o2_first ? &partial.o2 : &partial.he;
    double* second = o2_first ? &partial.he : &partial.o2;
    for (int i = 0; i < 3; ++i) {
      *(i == 0 ? first : i == 1 ? second : &partial.top) = add[i];
      const json& mix = steps[i + 1]["mix"];
      double o2;
      double he;
      if (real) {
        FilledCylinder cylinder;
        ASSERT_TRUE(follow_real_plan(start, partial, c, &cylinder));
        o2 = cylinder.o2;
        he = cylinder.he;
      } else {
        // Partial pressures of the printed amounts, from what the cylinder
        // really holds: the typed pressure, unless it was bled down.
        double held = j["steps"][0]["vent"].get<double>() > 0 ? reading[0]
                                                              : start.pressure;
        double p_o2 = start.o2 * held + partial.o2 + partial.top * c.top.o2;
        double p_he = start.he * held + partial.he + partial.top * c.top.he;
        double total = held + partial.he + partial.o2 + partial.top;
        if (total == 0) {
          EXPECT_TRUE(mix.is_null());
          continue;
        }
        o2 = p_o2 / total;
        he = p_he / total;
      }
      ASSERT_TRUE(mix.is_object());
      // One decimal as printed: within half a tenth, and a hair more for
      // the two followers' own rounding.
      EXPECT_NEAR(o2 * 100, mix["o2"].get<double>(), 0.051) << i;
      EXPECT_NEAR(he * 100, mix["he"].get<double>(), 0.051) << i;
    }
    real_plans += real;
    o2_first_plans += o2_first;
  }
  EXPECT_GT(plans, 200);
  EXPECT_GT(real_plans, 80);
  EXPECT_GT(o2_first_plans, 50);
}

// The compact lines are printed without following the plan step by step;
// they refuse what the sheet and JSON refuse all the same.  Targets just
// below the model's 350 bar absolute round to a last reading above it,
// where the plan cannot be followed (the first two); just below that, the
// plan stands (the last three).  The last one's air is within the
// tolerance below zero, so its unrounded plan ends above 348: it once
// ended at 349 and was refused, and now ends at the target's reading.
TEST(FillRecord, CompactLinesRefuseWhatTheStepsRefuse) {
  const std::vector<std::vector<std::string>> cases = {
      {"-r", "26/44@348.8"},
      {"-r", "--psi", "26/44@5061.5"},
      {"-r", "26/44@348.4"},
      {"-r", "--psi", "26/44@5054"},
      {"-r", "--temp=78.9C", "48/52@348", "100/0@130"},
  };
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words[words.size() - 1]);
    Outcome compact = run_in_process(words);
    Outcome sheet = run_in_process(with("-v", words));
    Outcome object = run_in_process(with("--json", words));
    EXPECT_EQ(compact.status, sheet.status);
    EXPECT_EQ(compact.status, object.status);
  }
  EXPECT_NE(0, run_in_process(cases[0]).status);
  EXPECT_NE(0, run_in_process(cases[1]).status);
  EXPECT_EQ(0, run_in_process(cases[2]).status);
  EXPECT_EQ(0, run_in_process(cases[3]).status);
  EXPECT_EQ(0, run_in_process(cases[4]).status);
}

// The members that may be null: a temperature that does not apply, the
// mix of an ideal cylinder that holds nothing yet, the real end of an ideal
// plan beyond the model, and a nearest mix that none is.
bool may_be_null(const std::string& key) {
  for (const char* k :
       {"temperature", "fill_temperature", "mix", "real_result", "nearest"})
    if (key == k) return true;
  return false;
}

// The first member below j that is null where a number belongs, or "".
std::string null_quantity(const json& j, const std::string& path) {
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      std::string at = path;
      at.append(".").append(key);
      if (value.is_null() && !may_be_null(key)) return at;
      std::string found = null_quantity(value, at);
      if (!found.empty()) return found;
    }
  } else if (j.is_array()) {
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (j[i].is_null()) return path + "[]";
      std::string found = null_quantity(j[i], path + "[]");
      if (!found.empty()) return found;
    }
  }
  return "";
}

// Volumes, prices and bank cylinders up to the largest double: each fill
// either prints every quantity as a number or is refused for it, in both
// models and units, for plans and top-offs.
TEST(FillRecord, EveryQuantityIsANumberOrTheFillIsRefused) {
  const char* const large[] = {"1e300", "1e305", "1e306",
                               "3e307", "1e308", "1.7976931348623157e308"};
  int refused = 0;
  int printed = 0;
  for (const char* v : large) {
    for (int n = 0; n < 16; ++n) {
      bool real = n & 1;
      bool psi = n & 2;
      bool topoff = n & 4;
      bool banks = n & 8;
      std::string x = v;
      std::string prices = "--price=";
      prices.append(x).append("/").append(x).append("/").append(x);
      std::vector<std::vector<std::string>> quantities = {
          {"--volume=" + x},
          {"--volume=12", prices},
          {"--volume=" + x, "--price=1/1/1"},
      };
      if (banks) {
        std::string bank = x + (psi ? "@3000" : "@200");
        quantities = {
            {"--volume=12", "--he-bank=" + bank, "--o2-bank=" + bank,
             "--top-bank=" + bank},
            {"--volume=" + x, "--he-bank=50@100,50@200",
             "--top-bank=50@0,50@300"},
        };
      }
      for (const std::vector<std::string>& q : quantities) {
        std::vector<std::string> words = {"--json"};
        if (real) words.push_back("-r");
        if (psi) words.push_back("--psi");
        words.insert(words.end(), q.begin(), q.end());
        std::vector<std::string> operands = {"18/45@200", "21/35@50"};
        if (psi) operands = {"18/45@3000", "21/35@700"};
        if (topoff) operands.insert(operands.begin(), "-t");
        if (topoff) operands[1] = psi ? "3000" : "200";
        words.insert(words.end(), operands.begin(), operands.end());
        std::string line;
        for (const std::string& w : words) line += w + " ";
        SCOPED_TRACE(line);
        Outcome object = run_in_process(words);
        words[0] = "-v";
        Outcome sheet = run_in_process(words);
        json j = json::parse(object.out);
        EXPECT_EQ(object.status, sheet.status);
        for (const std::string& text : {object.out, sheet.out}) {
          EXPECT_EQ(std::string::npos, text.find("inf"));
          EXPECT_EQ(std::string::npos, text.find("nan"));
        }
        if (object.status != 0) {
          EXPECT_EQ("range", j["code"]) << j["message"];
          ++refused;
          continue;
        }
        EXPECT_EQ("", null_quantity(j, ""));
        ++printed;
      }
    }
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(printed, 50);
}

// The depth in a hypoxic note is the shallowest whole one at which the
// mix's ppO2 reaches 0.18, for every oxygen in tenths of a percent below
// 18, in metres (10 per bar) and feet (33 per atmosphere).  In whole
// numbers, with t tenths: (d + per) * t >= 180 * per > (d - 1 + per) * t.
TEST(FillRecord, AHypoxicNoteGivesTheShallowestDepthThatCanBeBreathed) {
  for (int psi = 0; psi < 2; ++psi) {
    int per = psi ? 33 : 10;
    for (int t = 1; t <= 181; ++t) {
      char mix[32];
      std::snprintf(mix, sizeof mix, "%d.%d/%d.%d@%s", t / 10, t % 10,
                    (1000 - t) / 10, (1000 - t) % 10, psi ? "3000" : "200");
      std::vector<std::string> words = {"--json", mix};
      if (psi) words.insert(words.begin(), "--psi");
      SCOPED_TRACE(mix);
      Outcome run = run_in_process(words);
      ASSERT_EQ(0, run.status);
      json notes = json::parse(run.out)["warnings"];
      if (t >= 180) {
        for (const json& note : notes) EXPECT_NE("hypoxic", note["code"]);
        continue;
      }
      ASSERT_FALSE(notes.empty());
      ASSERT_EQ("hypoxic", notes[0]["code"]);
      std::string message = notes[0]["message"];
      std::size_t from = message.find("only from ");
      ASSERT_NE(std::string::npos, from);
      int depth = static_cast<int>(
          std::strtol(message.c_str() + from + 10, nullptr, 10));
      std::string unit = psi ? " ft down" : " m down";
      EXPECT_EQ(std::to_string(depth) + unit,
                message.substr(from + 10,
                               std::to_string(depth).size() + unit.size()));
      EXPECT_GE((depth + per) * t, 180 * per);
      EXPECT_LT((depth - 1 + per) * t, 180 * per);
    }
  }
}

// The oxygen that decides a hypoxic note, and that its message gives, is
// the target's as the sheet and JSON print it, also for a percentage typed
// on a half of a tenth (7.45 prints 7.4, 17.95 prints 17.9): a note that
// said 7.5 beside a target of 7.4 gave a depth where 7.4 % is not yet
// breathable, and 17.95 went without one.
TEST(FillRecord, AHypoxicNoteTakesTheOxygenThatTheSheetPrints) {
  int hypoxic = 0;
  // Nitrogen from 1 to 2 %, so that even the leanest plans with air on top.
  for (int k = 55; k < 1900; k += 10) {
    char mix[32];
    std::snprintf(mix, sizeof mix, "%d.%02d/%d@200", k / 100, k % 100,
                  98 - k / 100);
    SCOPED_TRACE(mix);
    Outcome run = run_in_process({"--json", "-r", mix});
    ASSERT_EQ(0, run.status);
    json j = json::parse(run.out);
    double printed = j["target"]["o2"];
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", printed);
    json notes = j["warnings"];
    bool noted = !notes.empty() && notes[0]["code"] == "hypoxic";
    ASSERT_EQ(printed < 18, noted);
    if (!noted) continue;
    ++hypoxic;
    std::string message = notes[0]["message"];
    EXPECT_EQ(0, message.find(std::string("hypoxic, ") + shown + " % oxygen"))
        << message;
  }
  EXPECT_GT(hypoxic, 150);
}

// The label's figures take the result as the sheet prints it, to a tenth:
// the MOD from the printed oxygen, the END from the MOD and the printed
// helium.  Topping 21/35 up to 200 bar from every whole bar leaves helium
// on a half of a tenth time and again (from 150 bar, 26.25 %, printed
// 26.2): an END from 26.3 % did not match the label.
TEST(FillRecord, TheLabelsFiguresTakeTheResultAsPrinted) {
  int halves = 0;
  for (int from = 1; from < 200; ++from) {
    for (const char* gas : {"21/35", "32/45", "10/70"}) {
      std::string start = std::string(gas) + "@" + std::to_string(from);
      SCOPED_TRACE(start);
      Outcome run = run_in_process({"--json", "-t", "200", start});
      ASSERT_EQ(0, run.status);
      json j = json::parse(run.out);
      double o2 = j["result"]["o2"];
      double he = j["result"]["he"];
      double mod = j["mod"]["1.4"];
      // (MOD + 10) (1 - fHe) - 10, and the MOD (1.4 / fO2 - 1) 10, rounded
      // down, each from the percentages printed.
      EXPECT_EQ(std::floor(14000.0 / std::round(o2 * 10)) - 10, mod);
      EXPECT_NEAR((mod + 10) * (1 - he / 100) - 10, j["end"].get<double>(),
                  0.05 + 1e-9);
      double typed_he = std::strtod(gas + 3, nullptr);
      halves +=
          std::fabs(std::fmod(typed_he * from / 200 * 100, 10) - 5) < 1e-6;
    }
  }
  EXPECT_GT(halves, 10);
}

// The label is the result's as printed: its MODs, and at the MOD for 1.4
// its END and density at 20 C, worked here in whole numbers from the tenths
// the JSON shows (the density from the equation of state for those tenths
// and molar masses typed again).  The first three end on an exact half of a
// tenth, 41.25 % helium, 16.45 % oxygen and 53.25 % helium, which the sheet
// and the JSON print rounded to even; then a seeded sample of plans and
// top-offs, in bar and psi.
TEST(FillRecord, TheLabelIsTheResultAsPrinted) {
  std::vector<std::vector<std::string>> lines = {
      {"15/41.2@161"}, {"16.2/34@160", "22/3@140"}, {"-t", "232", "1/58@213"}};
  std::mt19937 rng(2121);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (int n = 0; n < 150; ++n) {
    bool psi = n % 4 == 0;
    int scale = psi ? 15 : 1;
    int pressure = std::uniform_int_distribution<int>(80, 300)(rng);
    int below = std::uniform_int_distribution<int>(0, pressure)(rng);
    std::vector<std::string> words;
    if (psi) words.push_back("--psi");
    if (n % 3 == 0) {
      words.push_back("-t");
      words.push_back(std::to_string(pressure * scale));
    } else {
      words.push_back(random_mix(&rng, pressure * scale));
    }
    words.push_back(random_mix(&rng, below * scale));
    lines.push_back(words);
  }
  int labels = 0;
  for (const std::vector<std::string>& words : lines) {
    std::string line;
    for (const std::string& w : words) line += w + " ";
    SCOPED_TRACE(line);
    Outcome run = run_in_process(with("--json", words));
    if (run.status != 0) continue;
    json j = json::parse(run.out);
    long long per = words[0] == "--psi" ? 33 : 10;
    long long o2 = std::llround(j["result"]["o2"].get<double>() * 10);
    long long he = std::llround(j["result"]["he"].get<double>() * 10);
    if (o2 == 0) {
      EXPECT_TRUE(j["mod"]["1.4"].is_null());
      EXPECT_TRUE(j["end"].is_null());
      continue;
    }
    ++labels;
    long long mod = 1400 * per / o2 - per;  // rounded down: all positive
    EXPECT_EQ(mod, j["mod"]["1.4"].get<long long>());
    EXPECT_EQ(1600 * per / o2 - per, j["mod"]["1.6"].get<long long>());
    // (MOD + per)(1 - he) - per, to a tenth as printed.
    double end = static_cast<double>((mod + per) * (1000 - he)) / 1000 -
                 static_cast<double>(per);
    EXPECT_NEAR(end, j["end"].get<double>(), 0.05 + 1e-9);
    Composition x = {static_cast<double>(o2) / 1000,
                     static_cast<double>(he) / 1000,
                     static_cast<double>(1000 - o2 - he) / 1000};
    double kpa = static_cast<double>(mod + per) / static_cast<double>(per) *
                 (per == 33 ? 101.325 : 100);
    double molar = 0;
    ASSERT_EQ(0, density_at(293.15, kpa, x, &molar));
    double mass = x.o2 * 31.9988 + x.he * 4.002602 + x.n2 * 28.0134;
    EXPECT_NEAR(molar * mass, j["density"].get<double>(), 0.005 + 1e-9);
  }
  EXPECT_GT(labels, 60);
}

// A top-off's hot reading, against the equation of state: the cylinder
// topped up until the gauge reads the top-off pressure at the gauges'
// temperature shows, at the fill temperature, the hot reading rounded to a
// whole unit; in the sheet's line and in JSON.
TEST(FillRecord, ATopOffsHotReadingIsItsGasAtTheFillTemperature) {
  struct HotCase {
    std::vector<std::string> words;
    Conditions c;
    GasMix start;
    double pressure;
  };
  const GasMix ean32 = {0.32, 0, 0};
  const std::vector<HotCase> cases = {
      {{"-r", "--fill-temp=40", "-t", "232", "18/45@120"},
       {true, 20, false, AIR, true, 40},
       {0.18, 0.45, 120},
       232},
      {{"-r", "--psi", "--temp=10", "--fill-temp=95F", "-t", "3000",
        "32/0@500"},
       {true, 10, true, AIR, true, 35},
       {0.32, 0, 500},
       3000},
      {{"-r", "--top=32/0", "--fill-temp=60", "-t", "300", "21/35@50"},
       {true, 20, false, ean32, true, 60},
       {0.21, 0.35, 50},
       300},
      {{"-r", "--temp=-10", "--fill-temp=-30", "-t", "200", "10/50@190"},
       {true, -10, false, AIR, true, -30},
       {0.10, 0.50, 190},
       200},
  };
  for (const HotCase& h : cases) {
    SCOPED_TRACE(h.words[h.words.size() - 1]);
    FilledCylinder cylinder;
    ASSERT_TRUE(follow_real_topoff(h.start, h.pressure, h.c, &cylinder));
    Composition x = {cylinder.o2, cylinder.he, cylinder.n2};
    double unit = h.c.psi ? 14.503773773 : 1;
    double density;
    ASSERT_EQ(0, density_at(h.c.temperature + 273.15,
                            (h.pressure / unit + 1.01325) * 100, x, &density));
    double kpa = pressure_kpa(h.c.fill_temperature + 273.15, density, x);
    double hot = std::round((kpa / 100 - 1.01325) * unit);

    Outcome object = run_in_process(with("--json", h.words));
    ASSERT_EQ(0, object.status);
    json j = json::parse(object.out);
    EXPECT_EQ(hot, j["hot_reading"].get<double>());
    EXPECT_EQ(h.pressure, j["pressure"].get<double>());
    EXPECT_EQ(h.pressure - h.start.pressure, j["add"].get<double>());
    Outcome sheet = run_in_process(with("-v", h.words));
    char text[64];
    std::snprintf(text, sizeof text, "fill to %g %s (hot %.0f)\n", h.pressure,
                  h.c.psi ? "psi" : "bar", hot);
    EXPECT_NE(std::string::npos, sheet.out.find(text)) << sheet.out;
  }
}

}  // namespace
