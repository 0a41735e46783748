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

#include "blend/fill_station.h"
#include "frontend/frontend.h"
#include "frontend/run_in_process.h"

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

TEST(FillRecord, ThreeRenderingsAgreeAndEachStepsMixIsMeasured) {
  std::mt19937 rng(14014);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  int plans = 0;
  int real_plans = 0;
  for (int n = 0; n < 400; ++n) {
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
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(add[i], steps[i + 1]["add"].get<double>());
      EXPECT_EQ(reading[i + 1], steps[i + 1]["reading"].get<double>());
      char text[96];
      std::snprintf(text, sizeof text, "add %4.0f %s, fill to %4.0f %s", add[i],
                    psi ? "psi" : "bar", reading[i + 1], psi ? "psi" : "bar");
      EXPECT_NE(std::string::npos, sheet.out.find(text)) << text;
    }

    // Each step's mix, as the cylinder holds it at that step's reading.
    GasMix target;
    GasMix start = empty_cylinder(c);
    ASSERT_EQ(REASON_NONE,
              read_mix(words[words.size() - (n % 3 != 0 ? 2 : 1)].c_str(), psi,
                       &target));
    if (n % 3 != 0) read_mix(words.back().c_str(), psi, &start);
    BlendPlan partial = {reading[0], 0, 0, 0, false};
    for (int i = 0; i < 3; ++i) {
      (i == 0 ? partial.he : i == 1 ? partial.o2 : partial.top) = add[i];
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
  }
  EXPECT_GT(plans, 150);
  EXPECT_GT(real_plans, 60);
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

}  // namespace
