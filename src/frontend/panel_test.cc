// The cylinder's truth at the panel, end to end through the built program:
// due dates before the fill, fills that never pass the working pressure,
// starts from what the station knows, the analyser's label, reprints and
// voids, and the bill.  Each test has a station of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fill_station.h"
#include "support/run_binary.h"

namespace {

using nlohmann::json;

// A day counted from today, in the local time zone, as the station counts.
std::string day_from_today(int days) {
  std::time_t now = std::time(nullptr);
  std::tm day = {};
  localtime_r(&now, &day);
  day.tm_hour = 12;
  day.tm_isdst = -1;
  day.tm_mday += days;
  std::mktime(&day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

class Panel : public ScratchTest {
 protected:
  // D1234 as the issue has it, 12 l at 232 bar, due in years.
  void register_d1234() {
    ok({"--volume=12", "--working=232", "--test-due=" + day_from_today(900),
        "--inspect-due=" + day_from_today(400), "--owner=Ann Diver", "cylinder",
        "D1234"});
  }

  Outcome fails(const std::vector<std::string>& args) {
    Outcome o = vorn(args);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ("", o.out);
    return o;
  }
};

// ---- Due dates before the fill ----

TEST_F(Panel, APlanForACylinderDueSaysSoAndTheRegisterMarksIt) {
  std::string today = day_from_today(0);
  std::string soon = day_from_today(10);
  std::string later = day_from_today(45);
  std::string past = day_from_today(-3);
  ok({"--volume=12", "--test-due=" + past, "--inspect-due=" + today, "cylinder",
      "OVER"});
  ok({"--volume=12", "--test-due=" + later, "--inspect-due=" + soon, "cylinder",
      "SOON"});
  ok({"--volume=12", "--test-due=" + later, "cylinder", "FINE"});
  ok({"--volume=12", "cylinder", "UNDATED"});

  // A due date on or before the fill's day is a note at the top of the
  // sheet and a warning in JSON, naming the day; the fill still plans.
  struct Case {
    std::string serial;
    std::string message;  // "" for none
  };
  const std::vector<Case> cases = {
      {"OVER", "the cylinder was due for its test on " + past +
                   " and its inspection on " + today +
                   ": it may not be filled until it has passed them"},
      {"SOON", ""},
      {"FINE", ""},
      {"UNDATED", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    std::string sheet = ok({"--cylinder=" + c.serial, "32/0@200"});
    json plan =
        json::parse(ok({"--json", "--cylinder=" + c.serial, "32/0@200"}));
    json due = json::array();
    for (const auto& w : plan["warnings"])
      if (w["code"] == "cylinder-due") due.push_back(w);
    if (c.message.empty()) {
      EXPECT_EQ(0u, due.size());
      EXPECT_EQ(std::string::npos, sheet.find("was due for"));
    } else {
      ASSERT_EQ(1u, due.size());
      EXPECT_EQ(c.message, due[0]["message"]);
      EXPECT_NE(std::string::npos, sheet.find("Warning: " + c.message + "\n"))
          << sheet;
    }
  }
  // One date alone names that one.
  ok({"--test-due=" + later, "cylinder", "OVER"});
  json plan = json::parse(ok({"--json", "--cylinder=OVER", "32/0@200"}));
  EXPECT_EQ("the cylinder was due for its inspection on " + today +
                ": it may not be filled until it has passed it",
            plan["warnings"].back()["message"]);
  ok({"--test-due=" + past, "--inspect-due=" + later, "cylinder", "OVER"});
  // --log refuses what the plan warned of, and logs nothing.
  Outcome refused =
      fails({"--cylinder=OVER", "--log", "--blender=Bob", "32/0@200"});
  EXPECT_NE(std::string::npos, refused.err.find("was due for its test on"));

  // The register marks what is overdue and what comes due within 30 days,
  // each at its date, and says what the marks mean; --due lists only them.
  std::string all = ok({"cylinder"});
  std::string expected_over = "OVER              12 l      -          " + past +
                              "! " + later + "   -\n";
  std::string expected_soon = "SOON              12 l      -          " +
                              later + "  " + soon + "*  -\n";
  EXPECT_NE(std::string::npos, all.find(expected_over)) << all;
  EXPECT_NE(std::string::npos, all.find(expected_soon)) << all;
  EXPECT_NE(std::string::npos, all.find("FINE ")) << all;
  EXPECT_EQ("! overdue, * due within 30 days\n",
            all.substr(all.rfind('\n', all.size() - 2) + 1));
  EXPECT_EQ(
      "serial            volume    working    test due    inspect due  "
      "owner\n" +
          expected_over + expected_soon + "! overdue, * due within 30 days\n",
      ok({"--due", "cylinder"}));
  // A wider window takes in the later date; none takes only the overdue.
  std::string wide = ok({"--due=60", "cylinder"});
  EXPECT_NE(std::string::npos, wide.find(later + "*")) << wide;
  EXPECT_NE(std::string::npos, wide.find("FINE")) << wide;
  EXPECT_EQ(std::string::npos, wide.find("UNDATED")) << wide;
  std::string overdue = ok({"--due=0", "cylinder"});
  EXPECT_NE(std::string::npos, overdue.find("OVER")) << overdue;
  EXPECT_EQ(std::string::npos, overdue.find("SOON")) << overdue;
  // JSON says it of a cylinder that is due, and nothing of one that is not.
  json listed = json::parse(ok({"--json", "cylinder"}));
  std::map<std::string, std::string> state;
  for (const auto& c : listed["cylinders"])
    state[c["serial"]] = c.contains("due") ? c["due"].get<std::string>() : "";
  EXPECT_EQ("overdue", state["OVER"]);
  EXPECT_EQ("soon", state["SOON"]);
  EXPECT_EQ("", state["FINE"]);
  EXPECT_EQ(
      2u, json::parse(ok({"--json", "--due", "cylinder"}))["cylinders"].size());
  // A register with nothing due reads as it always has, without a legend.
  ok({"--test-due=" + later, "--inspect-due=" + later, "cylinder", "OVER"});
  ok({"--test-due=" + later, "--inspect-due=" + later, "cylinder", "SOON"});
  EXPECT_EQ(std::string::npos, ok({"cylinder"}).find("overdue"));
  EXPECT_EQ(
      "serial            volume    working    test due    inspect due  owner\n",
      ok({"--due", "cylinder"}));
}

// ---- Never above the working pressure ----

// A fill plan as its JSON gives it, in the order filled.
struct Printed {
  double start_reading;
  double vent;
  std::vector<std::string> gas;
  std::vector<double> add;
  std::vector<double> reading;
  double o2;  // the result, as printed
  double he;
};

Printed printed_of(const json& plan) {
  Printed p = {};
  for (const auto& s : plan["steps"]) {
    if (s["step"] == "start") {
      p.start_reading = s["reading"];
      p.vent = s["vent"];
      continue;
    }
    p.gas.push_back(s["step"]);
    p.add.push_back(s["add"]);
    p.reading.push_back(s["reading"]);
  }
  p.o2 = plan["result"]["o2"];
  p.he = plan["result"]["he"];
  return p;
}

TEST_F(Panel, AFillForARegisteredCylinderNeverPassesItsWorkingPressure) {
  register_d1234();
  // The issue's case: the whole amounts of 12/65 add up to 233 bar, and
  // without a cylinder they still do, with the note to stop at 232.
  EXPECT_EQ(
      "Start at   0 bar   ( =  0)\nAdd 151 bar helium (->151)\n"
      "Add  14 bar oxygen (->165)\nAdd  68 bar air    (->233)\n",
      ok({"12/65@232"}));
  EXPECT_NE(std::string::npos,
            ok({"--volume=12", "12/65@232"})
                .find("the amounts add up to 233 bar: fill the last gas to "
                      "232 bar"));
  std::string sheet = ok({"--cylinder=D1234", "12/65@232"});
  EXPECT_NE(std::string::npos,
            sheet.find("  Air     add   67 bar, fill to  232 bar   mix "
                       "12.1/65.1\n"))
      << sheet;
  EXPECT_NE(std::string::npos, sheet.find("Result:  12.1/65.1 at 232 bar\n"));
  EXPECT_EQ(std::string::npos, sheet.find("add up to"));

  struct Case {
    std::vector<std::string> options;
    GasMix target;  // percent, as typed
    bool start_given;
    GasMix start;
  };
  const GasMix EMPTY = {0, 0, 0};
  const std::vector<Case> cases = {
      {{}, {12, 65, 232}, false, EMPTY},
      {{}, {15, 55, 232}, true, {21, 35, 80}},
      {{}, {18, 45, 232}, true, {10, 70, 150}},  // bled down first
      {{}, {10, 70, 232}, true, {18, 45, 60}},
      {{}, {50, 50, 232}, false, EMPTY},
      {{}, {21, 79, 231.5}, false, EMPTY},       // to the whole reading
      {{}, {32, 0, 232}, true, {32, 0, 100.5}},  // a start with a half
      {{}, {11, 67, 229}, true, {21, 0, 37.5}},
      {{"--o2-first"}, {12, 65, 232}, false, EMPTY},
      {{"--top=32/0"}, {18, 45, 232}, false, EMPTY},
      {{"--top=32/0"}, {21, 35, 230}, true, {25, 20, 50}},
      {{"-r"}, {12, 65, 232}, false, EMPTY},
      {{"-r"}, {18, 45, 232}, true, {10, 70, 150}},
      {{"-r", "--o2-first"}, {15, 55, 232}, true, {21, 35, 80}},
      {{"-r", "--temp=35"}, {10, 70, 232}, true, {18, 45, 60}},
      {{"-r", "--top=32/0"}, {18, 45, 232}, false, EMPTY},
  };
  for (const Case& c : cases) {
    auto percent = [](double x) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", x);
      return std::string(text);
    };
    std::vector<std::string> args = {"--json", "--cylinder=D1234"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(percent(c.target.o2) + "/" + percent(c.target.he) + "@" +
                   percent(c.target.pressure));
    if (c.start_given)
      args.push_back(percent(c.start.o2) + "/" + percent(c.start.he) + "@" +
                     percent(c.start.pressure));
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    json plan = json::parse(ok(args));
    Printed p = printed_of(plan);
    // The last reading is the target's whole reading, and none passes it.
    // A start typed with a half keeps it in every total, which printf
    // rounds to even: such a fill may show one below the target, never
    // one above.
    double last = std::round(c.target.pressure);
    bool half = c.start.pressure != std::trunc(c.start.pressure);
    ASSERT_EQ(3u, p.reading.size());
    EXPECT_LE(p.reading.back(), last);
    EXPECT_GE(p.reading.back(), half ? last - 1 : last);
    for (double r : p.reading) EXPECT_LE(r, 232);
    // The amounts add up, column by column.
    double sum = p.start_reading;
    for (double a : p.add) sum += a;
    if (!half) {
      EXPECT_EQ(last, sum);
    }
    EXPECT_FALSE(plan.value("fill_last_to_target", false));

    bool real = plan["model"] == "gerg-2008";
    GasMix top = {plan["top_gas"]["o2"].get<double>() / 100,
                  plan["top_gas"]["he"].get<double>() / 100, 0};
    GasMix start = c.start_given ? GasMix{c.start.o2 / 100, c.start.he / 100,
                                          c.start.pressure}
                                 : GasMix{real ? 0.21 : 0, 0, 0};
    double o2 = 0;
    double he = 0;
    if (!real) {
      // Ideal mixing, by hand: the gas left after any bleed-down, then each
      // amount of its gas.
      double held = p.vent > 0 ? p.start_reading : start.pressure;
      double po2 = start.o2 * held;
      double phe = start.he * held;
      double total = held;
      for (std::size_t k = 0; k < p.add.size(); ++k) {
        GasMix gas = p.gas[k] == "helium"   ? GasMix{0, 1, 0}
                     : p.gas[k] == "oxygen" ? GasMix{1, 0, 0}
                                            : top;
        po2 += p.add[k] * gas.o2;
        phe += p.add[k] * gas.he;
        total += p.add[k];
      }
      // The cylinder holds what its gauge shows, at most half a bar more
      // where the start carried a half.
      EXPECT_LE(total, 232.5);
      o2 = 100 * po2 / total;
      he = 100 * phe / total;
    } else {
      // The equation of state, followed as a blender follows the plan.
      Conditions conditions = IDEAL_BAR;
      conditions.real = true;
      conditions.temperature = plan["temperature"];
      conditions.top = top;
      conditions.o2_first = p.gas[0] == "oxygen";
      BlendPlan blend = {};
      blend.start = p.start_reading;
      blend.bled = p.vent > 0;
      for (std::size_t k = 0; k < p.add.size(); ++k) {
        double* slot = p.gas[k] == "helium"   ? &blend.he
                       : p.gas[k] == "oxygen" ? &blend.o2
                                              : &blend.top;
        *slot = p.add[k];
      }
      FilledCylinder after;
      ASSERT_TRUE(follow_real_plan(start, blend, conditions, &after));
      EXPECT_LE(after.reading, 232 + 1e-6);
      GasMix target = {c.target.o2 / 100, c.target.he / 100, c.target.pressure};
      // The bound vorn(1) states for real-gas plans.
      EXPECT_LE(real_plan_miss(target, after, conditions), 1.0);
      o2 = 100 * after.o2;
      he = 100 * after.he;
    }
    // The cylinder ends as the sheet says, and within a point of the target,
    // the margin past which the sheet warns.
    EXPECT_NEAR(p.o2, o2, 0.051);
    EXPECT_NEAR(p.he, he, 0.051);
    EXPECT_LE(std::fabs(o2 - c.target.o2), 1.0);
    EXPECT_LE(std::fabs(he - c.target.he), 1.0);
  }
  // A stick and a top-off end at the target too.
  json stick =
      json::parse(ok({"--json", "--cylinder=D1234", "--stick", "21/35@232"}));
  EXPECT_EQ(232, stick["steps"].back()["reading"]);
  json topoff =
      json::parse(ok({"--json", "--cylinder=D1234", "-t", "232", "18/45@100"}));
  EXPECT_EQ(232, topoff["pressure"]);
  // A target that rounds to a reading above the working pressure is
  // refused with its reason, as one above it always was.
  // (A working pressure is listed, and may be reached, in whole bar: one of
  // 232.5 is listed as 232, so a target of 232.5 would fill to 233.)
  ok({"--working=232.5", "cylinder", "D1234"});
  Outcome half = fails({"--cylinder=D1234", "21/35@232.5"});
  EXPECT_EQ(
      "vorn: 232.5 bar fills to a reading of 233 bar, above the working "
      "pressure of cylinder 'D1234', 232.5 bar\n",
      half.err);
  EXPECT_EQ(
      "vorn: 233 bar is above the working pressure of cylinder 'D1234', "
      "232.5 bar\n",
      fails({"--cylinder=D1234", "21/35@233"}).err);
  json ends = json::parse(ok({"--json", "--cylinder=D1234", "21/35@232.4"}));
  EXPECT_EQ(232, ends["steps"].back()["reading"]);
}

// ---- Start from what the station knows ----

TEST_F(Panel, AStartOfAPressureAloneIsTheCylindersLastMix) {
  register_d1234();
  ok({"--volume=10", "cylinder", "K7"});
  // Nothing logged yet: refused with its reason, nothing planned.
  Outcome none = fails({"--cylinder=D1234", "21/35@232", "@80"});
  EXPECT_EQ(
      "vorn: '@80' starts from the mix cylinder 'D1234' was last filled "
      "with, but the log holds no fill of it that is not void: give the "
      "start's mix, as 21/0@80\n",
      none.err);
  // Without a cylinder a pressure alone is no mix, as it always was.
  Outcome plain = vorn({"21/35@232", "@80"});
  EXPECT_EQ(255, plain.status);
  EXPECT_EQ("** Error in input arguments\n", plain.err);

  auto fill = [&](const std::string& serial, const std::string& target,
                  const std::string& date) {
    return json::parse(ok({"--json", "--cylinder=" + serial, "--log",
                           "--blender=Bob", "--date=" + date, target}))
        .value("log_id", 0LL);
  };
  long long first = fill("D1234", "18/45@200", "2026-12-01");
  fill("K7", "32/0@200", "2026-12-02");  // another cylinder's fill
  // The result as logged, to a tenth.
  json planned =
      json::parse(ok({"--json", "--cylinder=D1234", "21/35@232", "@80"}));
  EXPECT_EQ(json::parse(R"({"o2": 17.9, "he": 45.0, "pressure": 80})"),
            planned["start"]);
  EXPECT_EQ(json::parse(
                ok({"--json", "--cylinder=D1234", "21/35@232", "17.9/45@80"})),
            planned);
  // Once analysed, the analysis; the latest of several.
  ok({"--by=Eve", "analysed", std::to_string(first), "18.5/44"});
  ok({"--by=Eve", "analysed", std::to_string(first), "18.4/44.2"});
  planned = json::parse(ok({"--json", "--cylinder=D1234", "21/35@232", "@80"}));
  EXPECT_EQ(json::parse(R"({"o2": 18.4, "he": 44.2, "pressure": 80})"),
            planned["start"]);
  // The same for a top-off, and in the sheet.
  json topoff =
      json::parse(ok({"--json", "--cylinder=D1234", "-t", "232", "@100"}));
  EXPECT_EQ(json::parse(R"({"o2": 18.4, "he": 44.2, "pressure": 100})"),
            topoff["start"]);
  EXPECT_NE(std::string::npos,
            ok({"--cylinder=D1234", "21/35@232", "@80"})
                .find("Fill:    21.0/35.0 at 232 bar from 18.4/44.2 at 80 "
                      "bar\n"));
  // The last fill by the day it was made: a paper fill of an earlier day,
  // entered later, is not what the cylinder holds now.
  long long later = fill("D1234", "32/0@200", "2026-12-05");
  fill("D1234", "21/0@200", "2026-11-30");
  planned = json::parse(ok({"--json", "--cylinder=D1234", "21/35@232", "@80"}));
  EXPECT_EQ(32.1, planned["start"]["o2"]);
  // A void fill does not count: the one before it does.
  ok({"--by=Ann", "--why=wrong cylinder", "void", std::to_string(later)});
  planned = json::parse(ok({"--json", "--cylinder=D1234", "21/35@232", "@80"}));
  EXPECT_EQ(18.4, planned["start"]["o2"]);
  // A logged fill from @80 logs the mix it started from.
  json logged = json::parse(ok({"--json", "--cylinder=D1234", "--log",
                                "--blender=Bob", "21/35@232", "@80"}));
  std::string csv = ok({"--csv", "--cylinder=D1234", "log"});
  EXPECT_NE(std::string::npos, csv.find(",21.0/35.0@232,18.4/44.2@80,")) << csv;
  // Refusals of the pressure are a mix's, and a pressure above the target's
  // is one.
  EXPECT_NE(
      std::string::npos,
      fails({"-v", "--cylinder=D1234", "21/35@232", "@8O"}).err.find("'@8O'"));
  EXPECT_NE(std::string::npos,
            fails({"-v", "--cylinder=D1234", "21/35@200", "@210"})
                .err.find("'@210'"));
  // Every fill of K7 void: refused again.
  ok({"--by=Ann", "--why=test", "void", "2"});
  EXPECT_NE(std::string::npos, fails({"--cylinder=K7", "32/0@200", "@50"})
                                   .err.find("no fill of it that is not void"));
}

// ---- The analyser decides the label; reprint and void ----

TEST_F(Panel, TheLogFollowsTheAnalyserAndKeepsVoidsInView) {
  register_d1234();
  ok({"bank", "he", "50@200,50@180"});
  ok({"bank", "o2", "50@190"});
  ok({"price", "0.012/0.045/0.004/0.001"});
  std::string today = day_from_today(0);
  std::string logged_sheet =
      ok({"-r", "--cylinder=D1234", "--log", "--blender=Bob", "18/45@232"});
  ok({"--cylinder=D1234", "--log", "--blender=Bob", "32/0@200"});
  ok({"--by=Eve", "analysed", "1", "18.2/44.6"});
  Outcome off = vorn({"--by=Eve", "analysed", "2", "30.5/0"});
  EXPECT_EQ(0, off.status);  // more than a point off, and said so
  EXPECT_NE(std::string::npos, off.err.find("more than a point off"));
  Outcome voided = vorn({"--by=Ann", "--why=wrong cylinder", "void", "2"});
  EXPECT_EQ(0, voided.status) << voided.err;
  EXPECT_EQ(0u, voided.out.find("Fill 2 void by Ann at 20")) << voided.out;
  EXPECT_NE(std::string::npos, voided.out.find("Z: wrong cylinder\n"));

  // The plain listing marks the analysis off the plan, and the void.
  std::string log = ok({"log"});
  EXPECT_NE(std::string::npos,
            log.find("     1  " + today +
                     "  D1234             Bob             "
                     "  18.0/45.0@232 bar     17.8/45.0  18.2/44.6 by Eve\n"))
      << log;
  EXPECT_NE(std::string::npos,
            log.find("     2  " + today +
                     "  D1234             Bob             "
                     "  32.0/0.0@200 bar      32.1/0.0   30.5/0 by Eve, off "
                     "the plan  VOID by Ann: wrong cylinder\n"))
      << log;

  // CSV: the analysed MODs, the bill and the void after the old columns.
  std::string csv = ok({"--csv", "log"});
  std::size_t end_of_header = csv.find("\r\n");
  EXPECT_EQ(
      "id,date,cylinder,owner,blender,model,unit,target,start,result_o2,"
      "result_he,pressure,mod_1_4,mod_1_6,analysed_o2,analysed_he,"
      "analysed_by,time,analysed_time,analysed_mod_1_4,analysed_mod_1_6,"
      "helium_l,oxygen_l,top_l,cost,void_by,void_why",
      csv.substr(0, end_of_header));
  std::vector<std::string> rows;
  for (std::size_t at = end_of_header + 2; at < csv.size();) {
    std::size_t next = csv.find("\r\n", at);
    rows.push_back(csv.substr(at, next - at));
    at = next + 2;
  }
  ASSERT_EQ(2u, rows.size());
  auto fields = [](const std::string& row) {
    std::vector<std::string> f;
    std::size_t at = 0;
    for (;;) {
      std::size_t comma = row.find(',', at);
      f.push_back(row.substr(at, comma - at));
      if (comma == std::string::npos) return f;
      at = comma + 1;
    }
  };
  std::vector<std::string> one = fields(rows[0]);
  std::vector<std::string> two = fields(rows[1]);
  ASSERT_EQ(27u, one.size());
  ASSERT_EQ(27u, two.size());
  // 18.2 % oxygen is 66 m at 1.4, 77 m at 1.6 (the plan's 17.8, 68 and 79).
  EXPECT_EQ("68", one[12]);
  EXPECT_EQ("66", one[19]);
  EXPECT_EQ("77", one[20]);
  // The free gas and the cost the sheet printed: helium at the helium
  // price, air from the compressor at air's own.
  json record = json::parse(ok({"--json", "log", "1"}))["fill"];
  EXPECT_EQ(record["gas"]["helium"].get<double>(), std::stod(one[21]));
  EXPECT_EQ(record["gas"]["oxygen"].get<double>(), std::stod(one[22]));
  EXPECT_EQ(record["gas"]["top"].get<double>(), std::stod(one[23]));
  EXPECT_EQ(record["cost"]["total"].get<double>(), std::stod(one[24]));
  EXPECT_NEAR(record["gas"]["top"].get<double>() * 0.001,
              record["cost"]["top"].get<double>(), 1e-9);
  EXPECT_EQ("", one[25]);
  EXPECT_EQ("Ann", two[25]);
  EXPECT_EQ("wrong cylinder", two[26]);

  // JSON: the analysis with its label and whether it is off the plan, and
  // the void.
  json fills = json::parse(ok({"--json", "log"}))["fills"];
  EXPECT_EQ(json::parse(R"({"1.4": 66, "1.6": 77, "unit": "m"})"),
            fills[0]["analysed"]["mod"]);
  EXPECT_FALSE(fills[0]["analysed"]["off_plan"]);
  EXPECT_FALSE(fills[0].contains("void_by"));
  EXPECT_TRUE(fills[1]["analysed"]["off_plan"]);
  EXPECT_EQ("Ann", fills[1]["void_by"]);
  EXPECT_EQ("wrong cylinder", fills[1]["void_why"]);

  // log N: the sheet as it was logged, then its number, analysis and void.
  std::string reprint = ok({"log", "1"});
  std::string sheet_only =
      logged_sheet.substr(0, logged_sheet.find("Logged:  fill 1\n"));
  EXPECT_EQ(0u, reprint.find(sheet_only)) << reprint;
  std::string after = reprint.substr(sheet_only.size());
  EXPECT_EQ(0u, after.find("Logged:  fill 1, " + today +
                           ", cylinder D1234 of "
                           "Ann Diver, blender Bob, at 20"))
      << after;
  EXPECT_NE(std::string::npos, after.find("\nAnalysed: 18.2/44.6 by Eve at "));
  EXPECT_NE(std::string::npos,
            after.find("\n         label it: MOD 66 m at ppO2 1.4, 77 m at "
                       "ppO2 1.6\n"));
  EXPECT_EQ(std::string::npos, after.find("VOID"));
  std::string two_reprint = ok({"log", "2"});
  EXPECT_NE(std::string::npos,
            two_reprint.find("         more than a point off the planned "
                             "32.1/0.0: analyse it again, or plan the fill "
                             "anew\nVOID:    by Ann at "))
      << two_reprint;
  // --json log N is the fill's object as the log lists it.
  json object = json::parse(ok({"--json", "log", "2"}));
  EXPECT_EQ("fill", object["kind"]);
  object.erase("vorn");
  object.erase("kind");
  EXPECT_EQ(fills[1], object);

  // A void is not undone or repeated, and the log keeps every fill.
  Outcome again = fails({"--by=Bob", "--why=again", "void", "2"});
  EXPECT_EQ("vorn: fill 2 is void already: vorn log 2 says by whom and why\n",
            again.err);
  Outcome missing = fails({"--by=Bob", "--why=x", "void", "9"});
  EXPECT_EQ("vorn: there is no fill 9 in the log\n", missing.err);
  EXPECT_EQ("vorn: there is no fill 9 in the log\n", fails({"log", "9"}).err);
  EXPECT_EQ(2u, json::parse(ok({"--json", "log"}))["fills"].size());
}

// ---- The bill ----

TEST_F(Panel, TheLogIsChosenByDaysAndOwnerAndEachGasHasItsPrice) {
  ok({"--volume=12", "--owner=Ann Diver", "cylinder", "A1"});
  ok({"--volume=10", "--owner=Bo", "cylinder", "B1"});
  for (const char* d : {"2026-11-30", "2026-12-01", "2026-12-15", "2026-12-16"})
    for (const char* c : {"--cylinder=A1", "--cylinder=B1"})
      ok({c, "--log", "--blender=Z", std::string("--date=") + d, "32/0@200"});
  auto ids = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("log");
    std::vector<int> found;
    json log = json::parse(ok(args));
    for (const auto& f : log["fills"]) found.push_back(f["id"]);
    return found;
  };
  struct Case {
    std::vector<std::string> options;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {{}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{"--since=2026-12-01"}, {3, 4, 5, 6, 7, 8}},
      {{"--until=2026-12-01"}, {1, 2, 3, 4}},
      {{"--since=2026-12-01", "--until=2026-12-15"}, {3, 4, 5, 6}},
      {{"--until=2026-11-29"}, {}},
      {{"--owner=Ann Diver"}, {1, 3, 5, 7}},
      {{"--owner=ann diver"}, {1, 3, 5, 7}},  // as serials: whatever the case
      {{"--owner=Bo", "--since=2026-12-15"}, {6, 8}},
      {{"--owner=Nobody"}, {}},
      {{"--cylinder=a1", "--until=2026-12-01"}, {1, 3}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& o : c.options) line += o + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(c.ids, ids(c.options));
  }
  // The owner is the one the fill was logged with.
  ok({"--owner=Cy", "cylinder", "A1"});
  EXPECT_EQ(std::vector<int>({1, 3, 5, 7}), ids({"--owner=Ann Diver"}));

  // Prices: two and three values keep their meaning, a fourth prices air
  // from the compressor on its own; a top bank's gas is the top gas's.
  struct Price {
    std::string prices;
    std::string shown;
  };
  const std::vector<Price> prices = {
      {"0.01/0.05",
       "Prices:  oxygen 0.01, helium 0.05, top gas 0 per litre "
       "of free gas\n"},
      {"0.01/0.05/0.002",
       "Prices:  oxygen 0.01, helium 0.05, top gas 0.002 "
       "per litre of free gas\n"},
      {"0.01/0.05/0.002/0.001",
       "Prices:  oxygen 0.01, helium 0.05, top gas 0.002, air from the "
       "compressor 0.001 per litre of free gas\n"},
  };
  for (const Price& p : prices) {
    SCOPED_TRACE(p.prices);
    EXPECT_EQ(p.shown, ok({"price", p.prices}));
    EXPECT_EQ(p.shown, ok({"price"}));
  }
  json shown = json::parse(ok({"--json", "price"}));
  EXPECT_EQ(json::parse(R"({"oxygen": 0.01, "helium": 0.05, "top": 0.002,
                            "air": 0.001})"),
            shown["prices"]);
  // 32/0@200 into 12 l from empty: 28 bar of oxygen, 172 of air.
  auto cost = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--json", "--cylinder=A1"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("32/0@200");
    return json::parse(ok(args))["cost"];
  };
  EXPECT_DOUBLE_EQ(172 * 12 * 0.001, cost({})["top"].get<double>());
  EXPECT_DOUBLE_EQ(28 * 12 * 0.01, cost({})["oxygen"].get<double>());
  ok({"bank", "top", "50@250"});
  EXPECT_DOUBLE_EQ(172 * 12 * 0.002, cost({})["top"].get<double>());
  // A top gas other than air, with no bank of it, is priced as a top gas.
  ok({"bank", "top", "none"});
  EXPECT_DOUBLE_EQ(cost({"--top=28/0"})["top"].get<double>() / 0.002,
                   json::parse(ok({"--json", "--cylinder=A1", "--top=28/0",
                                   "32/0@200"}))["gas"]["top"]
                       .get<double>());
  // A stick's air is the compressor's.
  json stick =
      json::parse(ok({"--json", "--cylinder=A1", "--stick", "32/0@200"}));
  EXPECT_DOUBLE_EQ(stick["gas"]["top"].get<double>() * 0.001,
                   stick["cost"]["top"].get<double>());
  // Three values again: air is charged as the top gas, as before.
  ok({"price", "0.01/0.05/0.002"});
  EXPECT_DOUBLE_EQ(172 * 12 * 0.002, cost({})["top"].get<double>());
}

}  // namespace
