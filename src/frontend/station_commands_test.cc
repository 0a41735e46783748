// The station's commands and plans end to end, through the built program:
// each test has its own station in a folder of its own, and an environment
// in which HOME and XDG_DATA_HOME point there too, so that no test ever
// finds or makes the user's own station.

#include "frontend/station_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using nlohmann::json;

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().string());
  return names;
}

class StationCommands : public ScratchTest {
 protected:
  // A station with banks, prices and two cylinders, one past its test.
  void stock() {
    ok({"bank", "he", "50@200,50@150"});
    ok({"bank", "o2", "50@180"});
    ok({"bank", "top", "50@220"});
    ok({"price", "0.01/0.05/0.001"});
    ok({"--volume=12", "--working=232", "--test-due=2029-01-01",
        "--inspect-due=2028-01-01", "--owner=Ann", "cylinder", "A1"});
    ok({"--volume=2x12", "--test-due=2026-06-01", "cylinder", "OLD"});
  }
};

TEST_F(StationCommands, PlainPlansNeverOpenCreateOrReadTheStation) {
  // A file in the station's place that is no station: reading it would be
  // refused, so a plan that prints its usual output did not read it.
  std::filesystem::create_directories(dir + "/home");
  std::filesystem::create_directories(dir + "/data");
  std::string not_a_station = dir + "/elsewhere";
  Launch plain = launch;
  plain.env.push_back("VORN_STATION=" + not_a_station);
  const std::vector<std::vector<std::string>> lines = {
      {"18/45@200"},
      {"-r", "18/45@200", "10/70@150"},
      {"-v", "-r", "--fill-temp=35", "18/45@232", "21/35@80"},
      {"--json", "18/45@200", "10/70@150"},
      {"-t", "200", "21/35@150"},
      {"-v", "--volume=12", "--he-bank=50@200", "--price=0.01/0.05",
       "18/45@200"},
      {"10/50@200"},
      {"-v", "10/50@200"},
      {"-h"},
      {},
      {"--version"},
  };
  for (const auto& line : lines) {
    Outcome got = run_vorn_as(line, plain);
    Outcome without = run_in_process(line);
    EXPECT_EQ(without.out, got.out);
    EXPECT_EQ(without.err, got.err);
  }
  std::vector<std::string> expected = {dir + "/data", dir + "/home"};
  std::vector<std::string> found = files_in(dir);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(expected, found);
}

TEST_F(StationCommands, TheStationLivesWhereTheOptionAndTheEnvironmentSay) {
  struct Place {
    std::vector<std::string> env;
    std::string file;
  };
  const std::vector<Place> places = {
      {{"HOME=" + dir + "/h"}, dir + "/h/.local/share/vorn/station.db"},
      {{"HOME=" + dir + "/h", "XDG_DATA_HOME=" + dir + "/x"},
       dir + "/x/vorn/station.db"},
      // A relative data folder is ignored.
      {{"HOME=" + dir + "/h", "XDG_DATA_HOME=x"},
       dir + "/h/.local/share/vorn/station.db"},
      {{"HOME=" + dir + "/h", "XDG_DATA_HOME=" + dir + "/x",
        "VORN_STATION=" + dir + "/v/s.db"},
       dir + "/v/s.db"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.file);
    Launch l;
    l.env = p.env;
    // Reading a station that is not there finds it empty and makes nothing.
    Outcome read = run_vorn_as({"bank"}, l);
    EXPECT_EQ(0, read.status);
    EXPECT_EQ("Helium:  none\nOxygen:  none\nTop:     none\n", read.out);
    EXPECT_FALSE(std::filesystem::exists(p.file));
    // The first write makes the file and its folders.
    Outcome write = run_vorn_as({"price", "0.01/0.05"}, l);
    EXPECT_EQ(0, write.status) << write.err;
    EXPECT_TRUE(std::filesystem::exists(p.file));
    std::filesystem::remove_all(dir + "/h");
    std::filesystem::remove_all(dir + "/x");
    std::filesystem::remove_all(dir + "/v");
  }
  // A fill or an analysis refused for want of a station makes none.
  Launch l0;
  l0.env = {"HOME=" + dir + "/h"};
  EXPECT_EQ(255, run_vorn_as({"analysed", "1", "18/45"}, l0).status);
  EXPECT_EQ(
      255,
      run_vorn_as({"--cylinder=A1", "--log", "--blender=Bob", "18/45@200"}, l0)
          .status);
  EXPECT_FALSE(std::filesystem::exists(dir + "/h"));
  // --station=PATH wins over all of them; a bare --station is a flag.
  Launch l;
  l.env = {"HOME=" + dir + "/h", "VORN_STATION=" + dir + "/v.db"};
  EXPECT_EQ(
      0, run_vorn_as({"--station=" + dir + "/o.db", "price", "1/2"}, l).status);
  EXPECT_TRUE(std::filesystem::exists(dir + "/o.db"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/v.db"));
  EXPECT_EQ(0, run_vorn_as({"--station", "price", "1/2"}, l).status);
  EXPECT_TRUE(std::filesystem::exists(dir + "/v.db"));
  // Without any place at all, a station command is refused with a reason.
  Launch none;
  Outcome lost = run_vorn_as({"bank"}, none);
  EXPECT_EQ(255, lost.status);
  EXPECT_EQ(
      "vorn: no place for the station: give --station=PATH, or set "
      "VORN_STATION or HOME\n",
      lost.err);
}

TEST_F(StationCommands, ListingsShowWhatWasSetInTheUnitInForce) {
  EXPECT_EQ(
      "Helium:  50 l at 200 bar, 50 l at 150 bar\nOxygen:  none\n"
      "Top:     none\n",
      ok({"bank", "he", "50@200,50@150bar"}));
  ok({"--top=32/0", "bank", "top", "50@220"});
  // A bank typed in bar is shown in psi with --psi, and back.
  json banks = json::parse(ok({"--psi", "--json", "bank"}));
  EXPECT_EQ("psi", banks["unit"]);
  EXPECT_DOUBLE_EQ(200 * 14.503773773,
                   banks["banks"]["helium"][0]["pressure"].get<double>());
  EXPECT_EQ(json::parse(R"({"o2": 32, "he": 0})"), banks["top_gas"]);
  EXPECT_EQ(json::array(), banks["banks"]["oxygen"]);
  EXPECT_EQ("Helium:  none\nOxygen:  none\nTop:     32/0, 50 l at 220 bar\n",
            ok({"bank", "he", "none"}));
  // The top gas as typed, which a plan's --top must match to draw on it.
  ok({"--top=20.95/0.05", "bank", "top", "50@220"});
  EXPECT_EQ(json::parse(R"({"o2": 20.95, "he": 0.05})"),
            json::parse(ok({"--json", "bank"}))["top_gas"]);
  EXPECT_EQ("Prices:  none set\n", ok({"price"}));
  EXPECT_EQ(
      "Prices:  oxygen 0.5, helium 1.5, top gas 0 per cubic foot of free "
      "gas\n",
      ok({"--psi", "price", "0.5/1.5"}));
  json prices = json::parse(ok({"--json", "price"}));
  EXPECT_EQ("l", prices["per"]);
  EXPECT_DOUBLE_EQ(0.5 / 28.316846592,
                   prices["prices"]["oxygen"].get<double>());
  EXPECT_EQ(
      "serial            volume    working    test due    inspect due  "
      "owner\n"
      "B 7               11.1 l    3000 psi   -           -            "
      "Zoë Ø\n",
      ok({"--psi", "--volume=11.1", "--working=3000psi", "--owner=Zoë Ø",
          "cylinder", "B 7"}));
  // Fields not given are kept.
  json c = json::parse(
      ok({"--json", "--test-due=2030-02-28", "cylinder", "B 7"}))["cylinder"];
  json expected = json::parse(R"({"serial": "B 7", "volume": 11.1,
      "working_pressure": 0, "test_due": "2030-02-28",
      "inspect_due": null, "owner": "Zoë Ø"})");
  expected["working_pressure"] = 3000 / 14.503773773;
  EXPECT_EQ(expected, c);
}

TEST_F(StationCommands, APlanWithTheStationIsThePlanTypedInFull) {
  stock();
  std::vector<std::string> typed = {"--json",
                                    "-r",
                                    "--volume=12",
                                    "--price=0.01/0.05/0.001",
                                    "--he-bank=50@200,50@150",
                                    "--o2-bank=50@180",
                                    "--top-bank=50@220"};
  auto with = [](std::vector<std::string> options, const char* target,
                 const char* start) {
    options.push_back(target);
    options.push_back(start);
    return options;
  };
  std::string station =
      ok(with({"--json", "-r", "--cylinder=A1"}, "18/45@232", "10/70@50"));
  EXPECT_EQ(run_in_process(with(typed, "18/45@232", "10/70@50")).out, station);
  // The flag alone takes the banks and prices, with the volume typed.
  EXPECT_EQ(station, ok(with({"--json", "-r", "--station", "--volume=12"},
                             "18/45@232", "10/70@50")));
  // Options typed win over the station's.
  std::vector<std::string> mine = typed;
  mine[4] = "--he-bank=50@100";
  EXPECT_EQ(run_in_process(with(mine, "18/45@232", "10/70@50")).out,
            ok(with({"--json", "-r", "--cylinder=A1", "--he-bank=50@100"},
                    "18/45@232", "10/70@50")));
  // A top bank of another gas than the plan's top gas is not used.
  json nitrox =
      json::parse(ok(with({"--json", "-r", "--cylinder=A1", "--top=32/0"},
                          "18/45@232", "10/70@50")));
  EXPECT_FALSE(nitrox["banks"].contains("top"));
  // Planning changed nothing; logging sets the banks to what the fill
  // leaves, and the next plan starts from them.
  std::string before = contents();
  ok(with({"-r", "--cylinder=A1"}, "18/45@232", "10/70@50"));
  EXPECT_EQ(before, contents());
  json logged = json::parse(
      ok(with({"--json", "-r", "--cylinder=A1", "--log", "--blender=Bob"},
              "18/45@232", "10/70@50")));
  EXPECT_EQ(1, logged["log_id"]);
  json record = logged;
  record.erase("log_id");
  EXPECT_EQ(json::parse(station), record);
  json banks = json::parse(ok({"--json", "bank"}))["banks"];
  const char* names[] = {"helium", "oxygen", "top"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(logged["banks"][name].size(), banks[name].size());
    for (std::size_t k = 0; k < banks[name].size(); ++k)
      EXPECT_EQ(logged["banks"][name][k], banks[name][k]["pressure"]);
  }
  // The next plan with the station is the plan typed with those banks.
  auto list = [&](const char* name) {
    std::string text;
    for (const auto& b : banks[name]) {
      if (!text.empty()) text += ",";
      text += "50@" + b["pressure"].dump();
    }
    return text;
  };
  std::vector<std::string> next = typed;
  next[4] = "--he-bank=" + list("helium");
  next[5] = "--o2-bank=" + list("oxygen");
  next[6] = "--top-bank=" + list("top");
  EXPECT_EQ(
      run_in_process(with(next, "18/45@232", "21/0@20")).out,
      ok(with({"--json", "-r", "--cylinder=A1"}, "18/45@232", "21/0@20")));
  // The log holds the record exactly as --json printed it.
  json log = json::parse(ok({"--json", "log"}));
  ASSERT_EQ(1u, log["fills"].size());
  EXPECT_EQ(record, log["fills"][0]["fill"]);
  EXPECT_EQ("A1", log["fills"][0]["cylinder"]);
  EXPECT_EQ("Ann", log["fills"][0]["owner"]);
  EXPECT_EQ("Bob", log["fills"][0]["blender"]);
  EXPECT_EQ(utc_day(0), log["fills"][0]["date"]);
  EXPECT_EQ(nullptr, log["fills"][0]["analysed"]);
}

TEST_F(StationCommands, ALoggedFillGivesItsNumberOnTheSheetAndLogsATopOff) {
  stock();
  std::string sheet =
      ok({"--cylinder=A1", "--log", "--blender=Bob", "32/0@200"});
  std::string plain =
      run_in_process({"-v", "--volume=12", "--price=0.01/0.05/0.001",
                      "--he-bank=50@200,50@150", "--o2-bank=50@180",
                      "--top-bank=50@220", "32/0@200"})
          .out;
  EXPECT_EQ(plain + "Logged:  fill 1\n", sheet);
  json topoff = json::parse(ok({"--json", "--cylinder=A1", "--log",
                                "--blender=Bob", "-t", "200", "32/0@150"}));
  EXPECT_EQ("topoff", topoff["kind"]);
  EXPECT_EQ(2, topoff["log_id"]);
  std::string csv = ok({"--csv", "log"});
  EXPECT_NE(std::string::npos, csv.find("\r\n2," + utc_day(0) +
                                        ",A1,Ann,Bob,ideal,bar,,32.0/0.0@150,"
                                        "29.2,0.0,200,37,44,,,,"))
      << csv;
}

TEST_F(StationCommands, AWorkingPressureInTheOtherUnitIsFilledAsListed) {
  // 232 bar is 3364.88 psi, listed as 3365: a fill in psi to the listed
  // rating plans, as does one in bar to a 3000 psi rating listed as 207.
  stock();
  EXPECT_NE(std::string::npos,
            ok({"--psi", "cylinder", "A1"}).find("3365 psi"));
  ok({"--psi", "--cylinder=A1", "18/45@3365"});
  ok({"--volume=12", "--psi", "--working=3000", "cylinder", "P1"});
  EXPECT_NE(std::string::npos, ok({"cylinder", "P1"}).find("207 bar"));
  ok({"--cylinder=P1", "18/45@207"});
}

TEST_F(StationCommands, AStickFillTakesThePricesAndLeavesTheBanks) {
  // A stick draws at the compressor's intake, which the bank cascade does
  // not follow: the plan is the stick plan typed with the prices alone,
  // and logging it leaves the banks as stored.
  stock();
  const char* methods[] = {"--stick", "--stick=nitrox"};
  for (const char* method : methods) {
    SCOPED_TRACE(method);
    std::string typed =
        run_in_process({"--json", "-r", method, "--volume=12",
                        "--price=0.01/0.05/0.001", "21/35@232", "10/70@20"})
            .out;
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed, ok({"--json", "-r", method, "--cylinder=A1", "21/35@232",
                         "10/70@20"}));
    std::string sheet =
        ok({"-r", method, "--cylinder=A1", "21/35@232", "10/70@20"});
    EXPECT_EQ(std::string::npos, sheet.find("bank")) << sheet;
  }
  std::string banks = ok({"--json", "bank"});
  json logged =
      json::parse(ok({"--json", "--stick", "--cylinder=A1", "--log",
                      "--blender=Bob", "--date=2026-12-01", "21/35@232"}));
  EXPECT_EQ(1, logged["log_id"]);
  EXPECT_EQ(banks, ok({"--json", "bank"}));
}

// A booster option says how the banks are drawn: with the station it is let
// through for the station's banks, and refused, as without a station,
// where the fill draws on none of them.
TEST_F(StationCommands, ABoosterOptionNeedsABankThatTheFillDrawsOn) {
  ok({"--volume=12", "cylinder", "A1"});
  const std::string reason =
      " needs a bank: --he-bank, --o2-bank or --top-bank, and the station "
      "keeps none that this fill draws on\n";
  struct Case {
    std::vector<std::string> args;
    std::string option;
  };
  const std::vector<Case> bankless = {
      {{"--no-booster", "--cylinder=A1", "18/45@200"}, "--no-booster"},
      {{"--booster-floor=30", "--cylinder=A1", "-t", "200", "21/35@100"},
       "--booster-floor=30"},
  };
  for (const Case& c : bankless) {
    Outcome o = vorn(c.args);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("vorn: '" + c.option + "'" + reason, o.err);
  }
  stock();
  // A stick takes none of the banks that the station now keeps.
  for (const char* option : {"--no-booster", "--booster-floor=30"}) {
    Outcome o = vorn({"-r", "--stick", option, "--cylinder=A1", "21/35@232"});
    EXPECT_EQ(255, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("vorn: '" + std::string(option) + "'" + reason, o.err);
  }
  // A plan that draws on them takes the option.
  std::string sheet = ok({"--no-booster", "--cylinder=A1", "18/45@190"});
  EXPECT_NE(std::string::npos, sheet.find("bank 1:")) << sheet;
}

TEST_F(StationCommands, TheLogIsListedOldestFirstAndFiltered) {
  stock();
  ok({"--cylinder=A1", "--log", "--blender=Bob", "--date=2026-12-03",
      "32/0@200"});
  ok({"--cylinder=A1", "--log", "--blender=Cy", "--date=2026-12-01",
      "18/45@200"});
  ok({"--cylinder=OLD", "--log", "--blender=Bob", "--date=2026-05-01",
      "21/0@200"});
  json log = json::parse(ok({"--json", "log"}));
  std::vector<int> ids;
  for (const auto& f : log["fills"]) ids.push_back(f["id"]);
  EXPECT_EQ((std::vector<int>{3, 2, 1}), ids);
  log =
      json::parse(ok({"--json", "--since=2026-12-01", "--cylinder=A1", "log"}));
  ids.clear();
  for (const auto& f : log["fills"]) ids.push_back(f["id"]);
  EXPECT_EQ((std::vector<int>{2, 1}), ids);
  EXPECT_EQ(
      "    id  date        cylinder          blender           fill          "
      "        result     analysed\n"
      "     1  2026-12-03  A1                Bob               32.0/0.0@200 "
      "bar      32.1/0.0   -\n",
      ok({"--since=2026-12-02", "log"}));
}

TEST_F(StationCommands, AnAnalysisIsAddedAndOneOffByMoreThanAPointWarned) {
  stock();
  ok({"--cylinder=A1", "--log", "--blender=Bob", "--date=2026-12-01",
      "18/45@200"});
  // Within a point: recorded, nothing on standard error.
  EXPECT_EQ("Fill 1 analysed 18.9/44.1 by Eve, planned 17.9/45.0\n",
            ok({"--by=Eve", "analysed", "1", "18.9/44.1"}));
  // More than a point off: recorded all the same, with a warning.
  Outcome off = vorn({"analysed", "1", "16.8/45"});
  EXPECT_EQ(0, off.status);
  EXPECT_EQ("Fill 1 analysed 16.8/45, planned 17.9/45.0\n", off.out);
  EXPECT_EQ(
      "vorn: fill 1 analysed 16.8/45, more than a point off the planned "
      "17.9/45.0: analyse it again, or plan the fill anew\n",
      off.err);
  json log = json::parse(ok({"--json", "log"}));
  EXPECT_EQ(16.8, log["fills"][0]["analysed"]["o2"]);
  EXPECT_EQ(nullptr, log["fills"][0]["analysed"]["by"]);
  json warned = json::parse(vorn({"--json", "analysed", "1", "18/42"}).out);
  EXPECT_EQ("analysis", warned["warnings"][0]["code"]);
  EXPECT_EQ(json::parse(R"({"o2": 17.9, "he": 45.0})"), warned["planned"]);
}

TEST_F(StationCommands, CsvQuotesWhatNeedsQuotingAndEndsLinesWithCrLf) {
  ok({"--volume=12", "--owner=Smith, \"Jo\"", "cylinder", "S,1"});
  ok({"--cylinder=S,1", "--log", "--blender=Al \"Fin\"", "--date=2026-12-01",
      "32/0@200"});
  std::string csv = ok({"--csv", "log"});
  std::string header =
      "id,date,cylinder,owner,blender,model,unit,target,start,result_o2,"
      "result_he,pressure,mod_1_4,mod_1_6,analysed_o2,analysed_he,"
      "analysed_by,time,analysed_time,analysed_mod_1_4,analysed_mod_1_6,"
      "helium_l,oxygen_l,top_l,cost,void_by,void_why\r\n";
  ASSERT_EQ(header, csv.substr(0, header.size()));
  std::string row = csv.substr(header.size());
  std::string expected =
      "1,2026-12-01,\"S,1\",\"Smith, \"\"Jo\"\"\",\"Al \"\"Fin\"\"\",ideal,"
      "bar,32.0/0.0@200,0.0/0.0@0,32.1,0.0,200,33,39,,,,";
  EXPECT_EQ(expected, row.substr(0, expected.size()));
  // The time it was logged, in UTC, and no analysis yet; then the bill's
  // free gas of 12 l from empty to 200 bar: no helium, 28 bar of oxygen
  // and 172 of air, no cost without prices, and no void.
  EXPECT_EQ("Z,,,,0,336,2064,,,\r\n", row.substr(row.size() - 20));
}

TEST_F(StationCommands, RefusalsSayWhyAndWriteNothing) {
  stock();
  ok({"--volume=12", "--inspect-due=" + utc_day(0), "cylinder", "DUE"});
  ok({"--cylinder=A1", "--log", "--blender=Bob", "--date=2026-12-01",
      "18/45@200"});
  std::string before = contents();
  struct Refusal {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::string log = "--log";
  const std::string bob = "--blender=Bob";
  const std::vector<Refusal> cases = {
      // Cylinders unknown, due, or filled above their working pressure.
      {{"--cylinder=NOPE", "18/45@200"},
       "no cylinder 'NOPE' in the station: register it with vorn "
       "--volume=LITRES cylinder SERIAL"},
      {{log, bob, "--cylinder=NOPE", "18/45@200"},
       "no cylinder 'NOPE' in the station"},
      {{log, bob, "--cylinder=OLD", "--date=2026-06-01", "18/45@200"},
       "cylinder 'OLD' was due for its test on 2026-06-01: it may not be "
       "filled on 2026-06-01"},
      {{log, bob, "--cylinder=DUE", "18/45@200"},
       "cylinder 'DUE' was due for its inspection on " + utc_day(0)},
      // A fill is logged on its day, or later from a paper log; never on
      // one that has not come.
      {{log, bob, "--cylinder=A1", "--date=" + utc_day(1), "18/45@200"},
       "'--date=" + utc_day(1) + "': the fill's date is after today, " +
           utc_day(0) + "; a fill is logged on its day or later"},
      {{log, bob, "--cylinder=A1", "18/45@240"},
       "240 bar is above the working pressure of cylinder 'A1', 232 bar"},
      {{"--cylinder=A1", "18/45@232.5"}, "232.5 bar is above the working"},
      // In psi the limit is the rating as the register lists it, 3365.
      {{"--psi", "--cylinder=A1", "18/45@3366"},
       "3366 psi is above the working pressure of cylinder 'A1', 3365 psi"},
      {{log, bob, "--cylinder=A1", "10/50@200"}, "cannot be reached"},
      {{log, bob, "--cylinder=A1", "-r", "18/45@200", "18/45@250"},
       "the cylinder holds more than"},
      // What --log needs, and what goes with it.
      {{log, "--cylinder=A1", "18/45@200"},
       "--log needs --blender=NAME and --cylinder=SERIAL"},
      {{log, bob, "18/45@200"}, "--log needs --blender=NAME"},
      {{bob, "--cylinder=A1", "18/45@200"}, "'--blender=Bob' goes with --log"},
      {{"--date=2026-12-01", "--cylinder=A1", "18/45@200"},
       "'--date=2026-12-01' goes with --log"},
      {{"--volume=12", "--cylinder=A1", "18/45@200"},
       "'--volume=12' with --cylinder: the cylinder's volume is registered"},
      {{"--owner=Ann", "--cylinder=A1", "18/45@200"},
       "'--owner=Ann' does not go with a plan"},
      {{"--station", "18/45@200"},
       "the station's banks and prices are counted in free gas"},
      // Text that the station does not store.
      {{"--volume=12", "cylinder", std::string(65, 'a')},
       "cannot be a serial: write 1 to 64 characters of UTF-8"},
      {{"--volume=12", "cylinder", ""}, "cannot be a serial"},
      {{"--volume=12", "cylinder", "A\x01"}, "'A?' cannot be a serial"},
      {{"--volume=12", "cylinder", "A\xff"}, "cannot be a serial"},
      {{"--volume=12", "cylinder", "\xc0\xaf"}, "cannot be a serial"},
      {{"--volume=12", "--owner=a\tb", "cylinder", "A1"},
       "'a?b' cannot be an owner"},
      {{log, "--blender=\xc2\x85", "--cylinder=A1", "18/45@200"},
       "cannot be a name"},
      {{"--by=\xed\xa0\x80", "analysed", "1", "18/45"}, "cannot be a name"},
      // Dates that are no day of the calendar.
      {{log, bob, "--cylinder=A1", "--date=2026-02-29", "18/45@200"},
       "'--date=2026-02-29' is malformed: write --date=YYYY-MM-DD"},
      {{"--test-due=2026-13-01", "cylinder", "A1"},
       "'--test-due=2026-13-01' is malformed"},
      {{"--inspect-due=20270101", "cylinder", "A1"},
       "'--inspect-due=20270101' is malformed"},
      {{"--since=2026-1-1", "log"}, "'--since=2026-1-1' is malformed"},
      {{"--working=232x", "cylinder", "A1"}, "'--working=232x' is malformed"},
      {{"--working=3000psi", "cylinder", "A1"}, "is malformed"},
      // Commands written otherwise.
      {{"--owner=X", "cylinder", "NEW"},
       "'NEW' is not registered yet: give its --volume"},
      {{"bank", "he", "50@x"}, "'50@x' is not a bank list"},
      {{"bank", "n2", "50@200"}, "bank takes a gas and a list"},
      {{"bank", "he"}, "bank takes a gas and a list"},
      {{"--top=32/0", "bank", "he", "50@200"},
       "'--top=32/0' does not go with this bank command"},
      {{"--volume=12", "bank"}, "'--volume=12' does not go with"},
      {{"price", "1/x"}, "'1/x' are not prices"},
      {{"price", "1/2", "3"}, "price takes the prices"},
      {{"analysed", "2", "18/45"}, "there is no fill 2 in the log"},
      {{"analysed", "0", "18/45"}, "'0' is not a fill's number"},
      {{"analysed", "1x", "18/45"}, "'1x' is not a fill's number"},
      {{"analysed", "1", "60/45"},
       "'60/45': oxygen and helium add up to more than 100 %"},
      {{"analysed", "1", "18/45@200"}, "'18/45@200' is not an analysis"},
      {{"analysed", "1"}, "analysed takes a fill's number"},
      {{"--psi", "log"}, "'--psi' does not go with log"},
      {{"log", "x"}, "'x' is not a fill's number"},
      {{"log", "1", "2"}, "log takes at most a fill's number"},
      {{"log", "2"}, "there is no fill 2 in the log"},
      {{"--since=2026-01-01", "log", "1"}, "'--since=2026-01-01' does not go"},
      {{"--until=2026-12-01", "18/45@200"}, "does not go with a plan"},
      {{"--by=Ann", "--why=wrong", "void", "2"},
       "there is no fill 2 in the log"},
      {{"--by=Ann", "void", "1"}, "void needs --by=NAME and --why=TEXT"},
      {{"--why=wrong", "void", "1"}, "void needs --by=NAME and --why=TEXT"},
      {{"--by=Ann", "--why=wrong", "void"}, "void takes a fill's number"},
      {{"--by=Ann", "--why=wrong", "void", "0"}, "'0' is not a fill's number"},
      {{"--by=Ann", "--why=", "void", "1"}, "a blank text cannot be a reason"},
      {{"--by=Ann", "--why=x", "--owner=B", "void", "1"},
       "'--owner=B' does not go with void"},
      {{"--due", "cylinder", "A1"}, "'--due' does not go with cylinder"},
      {{"--due", "log"}, "'--due' does not go with log"},
      {{"price", "1/2/3/4/5"}, "'1/2/3/4/5' are not prices"},
      {{"--csv", "-v", "log"}, "--csv with -v or --json: choose one"},
      {{"--csv", "18/45@200"}, "'--csv' does not go with a plan"},
  };
  for (const Refusal& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    Outcome o = vorn(c.args);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ(0u, o.err.find("vorn: ")) << o.err;
    EXPECT_NE(std::string::npos, o.err.find(c.reason)) << o.err;
    EXPECT_EQ(std::string::npos, o.err.find("Usage")) << o.err;
  }
  EXPECT_EQ(before, contents());
  // With --json the refusal is also the JSON object of an error.
  Outcome o = vorn({"--json", "--cylinder=NOPE", "18/45@200"});
  json error = json::parse(o.out);
  EXPECT_EQ("error", error["kind"]);
  EXPECT_EQ("station", error["code"]);
  EXPECT_EQ(o.err, "vorn: " + error["message"].get<std::string>() + "\n");
}

// A bank that GERG-2008 cannot follow is refused as the same bank typed
// with --he-bank is, whether it was typed or kept by the station.
TEST_F(StationCommands, AStationsBankBeyondTheRealModelIsRefusedAsATypedOne) {
  stock();
  // 700 bar, set in psi: in bar a bank above 450 bar is refused as typed in
  // psi.
  ok({"--psi", "bank", "he", "50@2900,50@10153"});
  Outcome o = vorn({"--json", "-r", "--cylinder=A1", "18/45@200"});
  EXPECT_EQ(255, o.status);
  EXPECT_EQ(
      "vorn: the station's helium bank holds a bank cylinder above 700 bar "
      "absolute, beyond GERG-2008's range for a bank; plan it without -r\n",
      o.err);
  EXPECT_EQ("model", json::parse(o.out)["code"]);
  // Its own bank typed instead, or the ideal model, plans.
  ok({"-r", "--he-bank=50@200", "--cylinder=A1", "18/45@200"});
  ok({"--cylinder=A1", "18/45@200"});
}

// A station's command runs in the process that was started, as a plain
// plan does: it must find the streams as they were given, a closed standard
// output included, and must run where /proc is not mounted, under a small
// limit on the size of the files it writes, and where files in memory may
// never be executed (vm.memfd_noexec = 2): a program that started another
// copy of itself from memory would fail each of these.
TEST_F(StationCommands, AStationsCommandRunsWithTheStreamsAndPlaceItIsGiven) {
  stock();
  Launch closed = launch;
  closed.closed_out = true;
  for (const auto& line : std::vector<std::vector<std::string>>{
           {"bank"}, {"--json", "log"}, {"--cylinder=A1", "18/45@200"}}) {
    SCOPED_TRACE(line[0]);
    Outcome o = run_vorn_as(line, closed);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ("** Error writing output\n", o.err);
  }
  Outcome plain = run_vorn_as({"18/45@200"}, closed);
  EXPECT_EQ(255, plain.status);
  // Under a limit of 2,000 KiB on the size of a file written, every
  // station command works: reading, writing, logging a fill, the log.
  Launch limited = launch;
  limited.wrapper = {"/bin/sh", "-c", "ulimit -f 2000 && exec \"$0\" \"$@\""};
  for (const auto& line : std::vector<std::vector<std::string>>{
           {"bank"},
           {"price", "0.01/0.05"},
           {"--cylinder=A1", "--log", "--blender=Bob", "18/45@200"},
           {"--by=Ann", "analysed", "1", "18.1/44.8"},
           {"--csv", "log"}}) {
    SCOPED_TRACE(line.back());
    Outcome o = run_vorn_as(line, limited);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.err);
  }
  // Without /proc, in a mount namespace of its own; and where no file in
  // memory may be run (a setting of each process namespace).  Each where
  // the namespace can be made: a plain plan, which needs neither, shows
  // whether it could.
  std::string bank = ok({"bank"});
  const std::vector<std::vector<std::string>> wrappers = {
      {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
       "umount -l /proc && exec \"$0\" \"$@\""},
      {"/usr/bin/unshare", "-p", "-f", "--mount-proc", "/bin/sh", "-c",
       "echo 2 > /proc/sys/vm/memfd_noexec && exec \"$0\" \"$@\""},
  };
  for (const auto& wrapper : wrappers) {
    SCOPED_TRACE(wrapper.back());
    Launch wrapped = launch;
    wrapped.wrapper = wrapper;
    if (run_vorn_as({"18/45@200"}, wrapped).status != 0) continue;
    Outcome o = run_vorn_as({"bank"}, wrapped);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ(bank, o.out);
  }
}

}  // namespace
