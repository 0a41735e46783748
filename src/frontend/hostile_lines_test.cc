// Command lines as a tired or hostile user types them, through the built
// program, byte for byte: a space where an option's '=' belongs, psi typed
// as bar, a date that has not come, blank and invisible text, a formula in
// a name, a serial mistyped.  Each must be refused with its reason, or do
// exactly what it says; none may exit 0 having done nothing, and a fill
// that was logged must never be reported as lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_texts.h"
#include "support/run_binary.h"

namespace {

using expected::INPUT_ERROR;
using expected::USAGE;
using nlohmann::json;

std::string line_of(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += "[" + a + "] ";
  return line;
}

// Runs one statement on a station file behind vorn's back, as another
// program or a damaged disk would write it.
void sql(const std::string& path, const std::string& statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  char* message = nullptr;
  EXPECT_EQ(SQLITE_OK,
            sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message))
      << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// A command line and what it must print and return.
struct Line {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

class HostileLines : public ScratchTest {
 protected:
  // Two banks, a cylinder with a working pressure and one without.
  void stock() {
    ok({"bank", "he", "50@200,50@150"});
    ok({"bank", "o2", "50@180"});
    ok({"--volume=12", "--working=232", "--owner=Ann", "cylinder", "D1234"});
    ok({"--volume=12", "cylinder", "K1"});
  }

  void expect_lines(const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      SCOPED_TRACE(line_of(l.args));
      Outcome o = vorn(l.args);
      EXPECT_EQ(l.out, o.out);
      EXPECT_EQ(l.err, o.err);
      EXPECT_EQ(l.status, o.status);
    }
  }
};

// A refusal with its reason alone, as the station's commands and the sheet
// give it.
Line why(std::vector<std::string> args, const std::string& r) {
  return {std::move(args), "", "vorn: " + r + "\n", 255};
}

// A refusal of the compact form: the error line, the reason, the usage.
Line compact(std::vector<std::string> args, const std::string& r) {
  return {std::move(args), USAGE,
          std::string(INPUT_ERROR) + "vorn: " + r + "\n", 255};
}

TEST_F(HostileLines, WhatCannotBeReadIsRefusedWithItsReason) {
  stock();
  std::string before = contents();
  const std::string p = "--station=" + path;
  const std::string too_many =
      "too many words from 'x' on: a plan takes a target and a starting mix, "
      "-t a pressure and a starting mix";
  expect_lines({
      // A space for '=': --station alone names the default station, and the
      // word after it is no path.  This printed the usage and exited 0.
      why({"--station", path, "--cylinder=K1", "--log", "--blender=Z",
           "18/45@200"},
          "--station takes its path after '=': --station=PATH"),
      why({"--station", "x.db", "log"},
          "--station takes its path after '=': --station=PATH"),
      why({"--stick", "nitrox", "18/45@200"},
          "--stick takes nitrox after '=': --stick=nitrox"),
      why({"--due", "60", "cylinder"},
          "--due takes its days after '=': --due=DAYS"),
      // The station's options refused as --since is: the reason alone.
      // --until, --due and --why gave the usage and the error line.
      why({"--since=2026-02-30", "log"},
          "'--since=2026-02-30' is malformed: write --since=YYYY-MM-DD, a "
          "day of the calendar"),
      why({"--until=2026-02-30", "log"},
          "'--until=2026-02-30' is malformed: write --until=YYYY-MM-DD, a "
          "day of the calendar"),
      why({"--due=x", "cylinder"},
          "'--due=x' is malformed: write --due or --due=DAYS, whole days "
          "from 0 to 3660"),
      why({"--by=Al", "--why=\x01", "void", "1"},
          "'?' cannot be a reason: write 1 to 64 characters of UTF-8, "
          "no control characters"),
      // An option where a value belongs: the value was left out.  The
      // owner '--psi' was registered and the command exited 0.
      why({"--volume=12", "--owner", "--psi", "cylinder", "X"},
          "'--owner' has no value: '--psi' after it is an option; write "
          "--owner=NAME"),
      why({"--cylinder", "--log", "--blender=Z", "18/45@200"},
          "'--cylinder' has no value: '--log' after it is an option; write "
          "--cylinder=SERIAL"),
      // Too many words with an option: refused, not the usage and 0.
      compact({"-r", "18/45@200", "10/70@150", "x", "y"}, too_many),
      compact({"-r", "-t", "200", "21/35@150", "x"},
              "too many words from 'x' on: a plan takes a target and a "
              "starting mix, -t a pressure and a starting mix"),
      compact({"best", "60", "x", "y"},
              "best takes one depth after it, as best 60, best 60m or best "
              "200ft"),
      // The compact form says why beyond the first forms.
      compact({"-r", "18/45@2OO"},
              "'18/45@2OO' has text after the pressure's number: write the "
              "number alone, or followed by bar"),
      compact({"--standard=21/35,18/45", "best", "100"},
              "'--standard=21/35,18/45': no standard gas keeps the limits at "
              "100 m: 21/35 ppO2, END, density; 18/45 ppO2, END, density"),
      compact({"-r", "10/50@200"},
              "'10/50@200' cannot be reached: air brings more oxygen with the "
              "nitrogen the mix needs than the mix holds"),
      compact({"-r", "--version"}, "'--version' goes alone: vorn --version"),
      compact({"--log=yes", "18/45@200"}, "'--log=yes': --log takes no value"),
      // An unknown option is answered with the nearest of vorn's.
      compact({"--cylindre=K1", "log"},
              "'--cylindre=K1' is not an option of vorn; did you mean "
              "--cylinder?"),
      compact({"-r", "--jsno", "18/45@200"},
              "'--jsno' is not an option of vorn; did you mean --json?"),
      compact({"-r", "-R", "18/45@200"},
              "'-R' is not an option of vorn; did you mean -r?"),
      compact({"-r", "--cyl=K1", "18/45@200"},
              "'--cyl=K1' is not an option of vorn; did you mean "
              "--cylinder?"),
      compact({"-r", "--frobnicate", "18/45@200"},
              "'--frobnicate' is not an option of vorn (see man vorn)"),
      // Misspelt before a plan's two mixes or a logged fill's options, it
      // was named as a count of words.
      why({"--volume=12", "--cylindre=K1", "18/45@200", "10/70@50"},
          "'--cylindre=K1' is not an option of vorn; did you mean "
          "--cylinder?"),
      compact({"--cylindre=K1", "--log", "--blender=Z", "18/45@200"},
              "'--cylindre=K1' is not an option of vorn; did you mean "
              "--cylinder?"),
      why({"-v", "a", "b", "c"},
          "three words after the options, but the first is not -t: a plan "
          "takes a target and a starting mix"),
      // Psi typed as bar.
      why({"--volume=12", "--working=3442", "cylinder", "X"},
          "'--working=3442': no scuba cylinder's working pressure is above "
          "350 bar: is the number in psi? then give --psi"),
      why({"bank", "he", "50@3000"},
          "'50@3000' holds a bank cylinder above 450 bar, more than a supply "
          "bank holds: is the number in psi? then give --psi"),
      why({"--volume=12", "--he-bank=50@3000", "18/45@200"},
          "'--he-bank=50@3000' holds a bank cylinder above 450 bar, more than "
          "a supply bank holds: is the number in psi? then give --psi"),
      why({"--cylinder=K1", "--log", "--blender=Z", "32/0@3000"},
          "3000 bar is above what a scuba cylinder holds, and cylinder 'K1' "
          "has no working pressure registered that allows it: is the number "
          "in psi? then give --psi"),
      why({"--cylinder=D1234", "--log", "--blender=Z", "-t", "3000", "21/0@0"},
          "3000 bar is above the working pressure of cylinder 'D1234', 232 "
          "bar: is the number in psi? then give --psi"),
      why({"-v", "-r", "32/0@3000"},
          "3000 bar is beyond GERG-2008's range of 350 bar absolute; is the "
          "number in psi? then give --psi; else plan it without -r"),
      // A date that has not come.
      why({"--cylinder=K1", "--log", "--blender=Z", "--date=" + utc_day(1),
           "18/45@200"},
          "'--date=" + utc_day(1) + "': the fill's date is after today, " +
              utc_day(0) + "; a fill is logged on its day or later"),
      // A bank typed with --log that is not the station's.
      why({"--cylinder=K1", "--log", "--blender=Z", "--he-bank=50@60",
           "18/45@200"},
          "'--he-bank=50@60' with --log: the station keeps the banks; set "
          "them with vorn bank he 50@60 first"),
      why({"--cylinder=K1", "--log", "--blender=Z", "--top=32/0", "--top-bank",
           "50@200", "18/45@200"},
          "'--top-bank=50@200' with --log: the station keeps the banks; set "
          "them with vorn --top=32/0 bank top 50@200 first"),
      // Text that is blank or hides a character.
      why({"--volume=12", "cylinder", "   "},
          "a blank text cannot be a serial: write 1 to 64 characters"),
      why({"--volume=12", "--owner=\t", "cylinder", "K2"},
          "a blank text cannot be an owner: write 1 to 64 characters"),
      why({"--volume=12", "cylinder",
           "K\xe2\x80\x8b"
           "1"},
          "'K???1' cannot be a serial: it holds U+200B, which does not show "
          "or turns the text's direction; type it without it"),
      why({"--cylinder=K1", "--log",
           "--blender=\xe2\x80\xae"
           "Eve",
           "18/45@200"},
          "'???Eve' cannot be a name: it holds U+202E, which does not show "
          "or turns the text's direction; type it without it"),
      why({"--volume=12", "cylinder", "\xef\xbb\xbfK1"},
          "'???K1' cannot be a serial: it holds U+FEFF, which does not show "
          "or turns the text's direction; type it without it"),
      why({"--volume=12",
           "--owner=Ann\xc2\xa0"
           "Diver",
           "cylinder", "K1"},
          "'Ann??Diver' cannot be an owner: it holds U+00A0, a space other "
          "than the plain one; type a plain space"),
      // Unknown serials, with the nearest registered.
      why({"--cylinder=D1243", "18/45@200"},
          "no cylinder 'D1243' in the station; did you mean D1234?"),
      why({"--cylinder=D1243", "log"},
          "no cylinder 'D1243' in the station; did you mean D1234?"),
      why({"--cylinder=NOPE", "log"},
          "no cylinder 'NOPE' in the station: register it with vorn "
          "--volume=LITRES cylinder SERIAL"),
      why({"cylinder", "k2"},
          "no cylinder 'k2' in the station: register it with vorn "
          "--volume=LITRES cylinder SERIAL"),
      why({"--working=200", "cylinder", "D1235"},
          "'D1235' is not registered yet: give its --volume; did you mean "
          "D1234?"),
      // Analyses of a fill that is not there are refused after their
      // reading is read as a mix's is.
      why({"analysed", "1", "32,2"},
          "'32,2': vorn writes decimals with a point: 32.2, not 32,2"),
      why({"analysed", "1", "60/45"},
          "'60/45': oxygen and helium add up to more than 100 %"),
      why({"analysed", "1", "132"},
          "'132': oxygen and helium add up to more than 100 %"),
      why({"analysed", "1", "32.2%"},
          "'32.2%' is not an analysis: write O2/He in percent, as "
          "18.1/44.8, or the oxygen alone of a nitrox, as 32.2"),
      why({"analysed", "1", "32.2"}, "there is no fill 1 in the log"),
  });
  EXPECT_EQ(before, contents());
  // With --json the same reasons are JSON's.
  Outcome o = vorn({"--json", "18/45@200", "10/70@150", "x", "y"});
  EXPECT_EQ(255, o.status);
  EXPECT_EQ("vorn: " + too_many + "\n", o.err);
  EXPECT_EQ("option", json::parse(o.out)["code"]);
  o = vorn({"--json", "--cylinder=D1243", "log"});
  EXPECT_EQ("station", json::parse(o.out)["code"]);
  EXPECT_EQ(o.err,
            "vorn: " + json::parse(o.out)["message"].get<std::string>() + "\n");
}

// What worked keeps working: an option's value as the next word, a bare
// --station before an operand, and the first forms' bytes.
TEST_F(HostileLines, WhatWasReadBeforeIsReadAlike) {
  stock();
  std::string sheet =
      ok({"--cylinder", "K1", "--log", "--blender", "Z", "18/45@200"});
  EXPECT_NE(std::string::npos, sheet.find("Logged:  fill 1\n")) << sheet;
  EXPECT_EQ(ok({"-v", "--cylinder=K1", "18/45@200"}),
            ok({"-v", "--station", "--cylinder=K1", "18/45@200"}));
  ok({"--station", "bank"});
  ok({"-r", "--temp", "-5", "18/45@200"});
  expect_lines({
      // The first forms: the usage for a wrong number of words, and the
      // error line with the usage for a refusal, whatever the words.
      {{"18/45@200", "10/70@150", "x", "y"}, USAGE, "", 0},
      {{}, USAGE, "", 0},
      {{"-h", "a", "b", "c"}, USAGE, "", 0},
      {{"-t", "200", "21/35@150", "x"}, USAGE, "", 0},
      {{"18/45@2OO"}, USAGE, INPUT_ERROR, 255},
      {{"10/50@200"}, USAGE, INPUT_ERROR, 255},
      {{"-x", "18/45@200"}, USAGE, INPUT_ERROR, 255},
      {{"--cylindre=K1", "18/45@200"}, USAGE, INPUT_ERROR, 255},
      {{"18/45@200", "10/70@150", "x"}, USAGE, INPUT_ERROR, 255},
      // A request for the usage stays one after options.
      {{"-r", "-h", "x", "y", "z"}, USAGE, "", 0},
  });
}

// A fill that is in the log is never reported as lost: where its sheet
// cannot be written, standard error says that it was logged, and which.
TEST_F(HostileLines, ALoggedFillWhoseSheetIsLostSaysItsNumber) {
  stock();
  const std::vector<std::string> fill = {"--cylinder=K1", "--log",
                                         "--blender=Z", "18/45@200"};
  // Standard output closed.
  Launch closed = launch;
  closed.closed_out = true;
  Outcome o = run_vorn_as(fill, closed);
  EXPECT_EQ(255, o.status);
  EXPECT_EQ("vorn: fill 1 was logged, but its sheet could not be written\n",
            o.err);
  // A full disk, in JSON.
  std::vector<std::string> json_fill = fill;
  json_fill.insert(json_fill.begin(), "--json");
  Launch full = launch;
  full.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  o = run_vorn_as(json_fill, full);
  EXPECT_EQ(255, o.status);
  EXPECT_EQ("vorn: fill 2 was logged, but its sheet could not be written\n",
            o.err);
  // A reader gone before the sheet is written: no death by SIGPIPE.
  Running r = start_vorn(fill, launch);
  close(r.out);
  r.out = open("/dev/null", O_RDONLY);
  o = finish_vorn(r);
  EXPECT_EQ(255, o.status);
  EXPECT_EQ("vorn: fill 3 was logged, but its sheet could not be written\n",
            o.err);
  // All three are in the log, each once, with its bank update.
  json log = json::parse(ok({"--json", "log"}));
  ASSERT_EQ(3u, log["fills"].size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i + 1, log["fills"][i]["id"]);
  json last = log["fills"][2]["fill"];
  json banks = json::parse(ok({"--json", "bank"}))["banks"];
  EXPECT_EQ(last["banks"]["helium"][1], banks["helium"][1]["pressure"]);
  // A plan that logs nothing keeps the plain report of a lost output.
  o = run_vorn_as({"--cylinder=K1", "18/45@200"}, closed);
  EXPECT_EQ(255, o.status);
  EXPECT_EQ("** Error writing output\n", o.err);
}

// So with every other change the station keeps: where its listing cannot
// be written, standard error says it was made, so that nobody takes the
// plain write error for a change refused.
TEST_F(HostileLines, AChangeWhoseListingIsLostSaysItWasMade) {
  stock();
  ok({"--cylinder=K1", "--log", "--blender=Z", "18/45@200"});
  Launch full = launch;
  full.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  const struct {
    std::vector<std::string> args;
    const char* said;
  } changes[] = {
      {{"bank", "top", "50@220"},
       "the bank was set, but its listing could not be written"},
      {{"price", "0.01/0.05"},
       "the prices were set, but they could not be written"},
      {{"--volume=10", "cylinder", "B7"},
       "the cylinder was registered, but its row could not be written"},
      {{"--by=Ann", "--why=wrong cylinder", "void", "1"},
       "fill 1 was made void, but it could not be written"},
      // Listings that change nothing keep the plain report.
      {{"bank"}, nullptr},
      {{"cylinder", "K1"}, nullptr},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(line_of(c.args));
    Outcome o = run_vorn_as(c.args, full);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ(c.said == nullptr ? std::string("** Error writing output\n")
                                : "vorn: " + std::string(c.said) + "\n",
              o.err);
  }
  // Each change is in the station.
  json banks = json::parse(ok({"--json", "bank"}))["banks"];
  EXPECT_EQ(1u, banks["top"].size());
  EXPECT_EQ(0.05, json::parse(ok({"--json", "price"}))["prices"]["helium"]);
  EXPECT_EQ(0, vorn({"cylinder", "B7"}).status);
  EXPECT_EQ("Ann", json::parse(ok({"--json", "log", "1"}))["void_by"]);
}

// A fill dated before today is recorded as a past fill: checked against
// the cylinder's due dates on its day, logged, and the banks, which are
// today's, left as they are.
TEST_F(HostileLines, APastFillLeavesTheBanksAndSaysSo) {
  stock();
  ok({"--volume=12", "--test-due=" + utc_day(-10), "cylinder", "OLD"});
  std::string banks = ok({"--json", "bank"});
  std::string yesterday = utc_day(-1);
  std::string sheet = ok({"--cylinder=K1", "--log", "--blender=Z",
                          "--date=" + yesterday, "18/45@200"});
  // The plan of a past fill takes no bank, since the station does not
  // know them as they were.
  std::string plain = run_in_process({"-v", "--volume=12", "18/45@200"}).out;
  EXPECT_EQ(plain +
                "Logged:  fill 1, recorded as a past fill; banks "
                "unchanged\n",
            sheet);
  EXPECT_EQ(banks, ok({"--json", "bank"}));
  json logged =
      json::parse(ok({"--json", "--cylinder=K1", "--log", "--blender=Z",
                      "--date=" + utc_day(-400), "18/45@200"}));
  EXPECT_EQ(2, logged["log_id"]);
  EXPECT_EQ(true, logged["past_fill"]);
  EXPECT_FALSE(logged.contains("banks"));
  EXPECT_EQ(banks, ok({"--json", "bank"}));
  json log = json::parse(ok({"--json", "log"}));
  EXPECT_EQ(utc_day(-400), log["fills"][0]["date"]);
  EXPECT_EQ(yesterday, log["fills"][1]["date"]);
  // Its plan draws on no bank of the station's, so a booster option has
  // none to say how.
  EXPECT_EQ(
      "vorn: '--no-booster' needs a bank: --he-bank, --o2-bank or "
      "--top-bank, and a past fill draws on none of the station's, which are "
      "today's\n",
      vorn({"--no-booster", "--cylinder=K1", "--log", "--blender=Z",
            "--date=" + yesterday, "18/45@200"})
          .err);
  // Due dates are those of the fill's day: OLD was fit to fill before its
  // test fell due, and is not today.
  ok({"--cylinder=OLD", "--log", "--blender=Z", "--date=" + utc_day(-11),
      "18/45@200"});
  Outcome due = vorn({"--cylinder=OLD", "--log", "--blender=Z", "18/45@200"});
  EXPECT_EQ(255, due.status);
  EXPECT_NE(std::string::npos, due.err.find("was due for its test")) << due.err;
  // A fill of today moves the banks, and a typed bank that is the
  // station's own is no change.
  json today = json::parse(
      ok({"--json", "--cylinder=K1", "--log", "--blender=Z",
          "--date=" + utc_day(0), "--he-bank=50@200,50@150", "18/45@200"}));
  EXPECT_FALSE(today.contains("past_fill"));
  EXPECT_EQ(
      today["banks"]["helium"][1],
      json::parse(ok({"--json", "bank"}))["banks"]["helium"][1]["pressure"]);
}

// Fills of today and past fills logged at once, with a cylinder registered
// under two cases of its serial at once: every fill reported is in the log,
// only today's move the banks, each exactly as planning it again from the
// banks before it draws, and the serial is registered once.
TEST_F(HostileLines, PastAndPresentFillsAtOnceKeepTheBanksChained) {
  ok({"bank", "he", "50@300,50@300,50@300,50@300"});
  ok({"bank", "o2", "50@300,50@300"});
  ok({"--volume=12", "--working=300", "cylinder", "A1"});
  std::vector<long long> reported;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::pair<bool, Running>> running;
    for (int i = 0; i < 2; ++i) {
      running.push_back(
          {false, start_vorn({"--json", "--cylinder=A1", "--log",
                              "--blender=B" + std::to_string(i), "18/45@200"},
                             launch)});
      running.push_back(
          {true, start_vorn({"--json", "--cylinder=a1", "--log",
                             "--blender=P" + std::to_string(i),
                             "--date=" + utc_day(-1), "18/45@200"},
                            launch)});
    }
    std::string serial = "s" + std::to_string(round);
    running.push_back(
        {false, start_vorn({"--volume=10", "cylinder", serial}, launch)});
    serial[0] = 'S';
    running.push_back(
        {false, start_vorn({"--volume=11", "cylinder", serial}, launch)});
    for (auto& [past, r] : running) {
      Outcome o = finish_vorn(r);
      ASSERT_EQ(0, o.status) << o.err;
      if (o.out.rfind('{', 0) != 0) continue;  // a register's listing
      json fill = json::parse(o.out);
      reported.push_back(fill["log_id"]);
      EXPECT_EQ(past, fill.contains("past_fill"));
      EXPECT_EQ(past, !fill.contains("banks"));
    }
  }
  json log = json::parse(ok({"--json", "log"}));
  ASSERT_EQ(reported.size(), log["fills"].size());
  std::string he = "50@300,50@300,50@300,50@300";
  std::string o2 = "50@300,50@300";
  auto list = [](const json& pressures) {
    std::string text;
    for (const auto& p : pressures)
      text += (text.empty() ? "50@" : ",50@") + p.dump();
    return text;
  };
  std::vector<long long> ids;
  for (const auto& f : log["fills"]) ids.push_back(f["id"]);
  std::sort(ids.begin(), ids.end());
  for (long long id : ids) {
    json fill;
    for (const auto& f : log["fills"])
      if (f["id"] == id) fill = f["fill"];
    if (!fill.contains("banks")) continue;
    json again =
        json::parse(run_in_process({"--json", "--volume=12", "--he-bank=" + he,
                                    "--o2-bank=" + o2, "18/45@200"})
                        .out);
    EXPECT_EQ(again["banks"], fill["banks"]) << id;
    he = list(fill["banks"]["helium"]);
    o2 = list(fill["banks"]["oxygen"]);
  }
  // The station's banks are the last fill of today's.
  json banks = json::parse(ok({"--json", "bank"}));
  json stored = json::array();
  for (const auto& b : banks["banks"]["helium"])
    stored.push_back(b["pressure"]);
  EXPECT_EQ(he, list(stored));
  json cylinders = json::parse(ok({"--json", "cylinder"}))["cylinders"];
  EXPECT_EQ(5u, cylinders.size());
}

// Text is stored without the blanks around it, and a serial is found
// whatever the case of its letters.
TEST_F(HostileLines, TextIsTrimmedAndSerialsMatchWithoutRegardToCase) {
  ok({"--volume=12", "--owner= Ann Diver\t", "cylinder", " D1234 "});
  json c = json::parse(ok({"--json", "cylinder", "d1234"}))["cylinder"];
  EXPECT_EQ("D1234", c["serial"]);
  EXPECT_EQ("Ann Diver", c["owner"]);
  // Changed in another case, the cylinder registered is changed.
  ok({"--working=300", "cylinder", "d1234"});
  json all = json::parse(ok({"--json", "cylinder"}))["cylinders"];
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(300, all[0]["working_pressure"]);
  // Filled and listed in another case, the log holds the serial as
  // registered.
  ok({"--cylinder=d1234 ", "--log", "--blender= Bob ", "18/45@200"});
  json log = json::parse(ok({"--json", "--cylinder=D1234", "log"}));
  ASSERT_EQ(1u, log["fills"].size());
  EXPECT_EQ("D1234", log["fills"][0]["cylinder"]);
  EXPECT_EQ("Bob", log["fills"][0]["blender"]);
  EXPECT_EQ(log, json::parse(ok({"--json", "--cylinder=d1234", "log"})));
  // The start a cylinder was last filled with is found in any case too.
  std::string sheet = ok({"-v", "--cylinder=d1234", "18/45@200", "@80"});
  EXPECT_NE(std::string::npos, sheet.find("from 17.9/45.0 at 80 bar")) << sheet;
  // Two cylinders that a station of the first schema registered in two
  // cases stay two, each found as it is written; a third spelling cannot
  // tell them apart and is refused, never given to one of them.
  sql(path, "INSERT INTO cylinders (serial, litres) VALUES ('d1234', 7)");
  EXPECT_EQ(2u, json::parse(ok({"--json", "cylinder"}))["cylinders"].size());
  EXPECT_EQ(7, json::parse(
                   ok({"--json", "cylinder", "d1234"}))["cylinder"]["volume"]);
  EXPECT_EQ(12, json::parse(
                    ok({"--json", "cylinder", "D1234"}))["cylinder"]["volume"]);
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{
           {"--json", "--cylinder=d1234", "18/45@200"}, {"cylinder", "D1234"}})
    EXPECT_EQ(0, vorn(command).status);
  sql(path,
      "INSERT INTO cylinders (serial, litres) VALUES ('Ab', 7),"
      " ('aB', 8)");
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{
           {"cylinder", "AB"},
           {"--cylinder=ab", "log"},
           {"--cylinder=ab", "18/45@200"},
           {"--cylinder=AB", "--log", "--blender=Bob", "18/45@200"}}) {
    Outcome o = vorn(command);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ(
        "vorn: the station registers both 'Ab' and 'aB', which differ "
        "only in their case: give the serial as it is registered\n",
        o.err);
  }
  EXPECT_EQ(
      8, json::parse(ok({"--json", "cylinder", "aB"}))["cylinder"]["volume"]);
}

// Text that another program or a damaged disk wrote into the station is
// never printed raw: a direction mark or a character that does not show
// would turn a line around or hide what it says, and is shown escaped; a
// control character, which would move the terminal's cursor, vorn never
// writes, and the row that holds one is refused as damaged.
TEST_F(HostileLines, ListingsEscapeWhatTheStationHolds) {
  ok({"--volume=12", "cylinder", "A1"});
  ok({"--cylinder=A1", "--log", "--blender=Bob", "18/45@200"});
  sql(path,
      "INSERT INTO cylinders (serial, litres, owner) VALUES"
      " ('B' || char(8238) || 'x', 12, 'x' || char(8238) || 'y');"
      "INSERT INTO fills (date, time, cylinder, blender, model, unit, target,"
      " start, result_o2, result_he, pressure, record) SELECT date, time,"
      " 'C' || char(8203) || 'D', 'E' || char(8206), model, unit,"
      " target, start, result_o2, result_he, pressure, record FROM fills;"
      "INSERT INTO analyses (fill, o2, he, analyst, time) VALUES"
      " (2, 18, 45, 'F' || char(8203), '2026-01-01T00:00:00Z')");
  std::string cylinders = ok({"cylinder"});
  EXPECT_NE(std::string::npos,
            cylinders.find("B\\u202ex          12 l      -          -    "
                           "       -            x\\u202ey\n"))
      << cylinders;
  std::string log = ok({"log"});
  EXPECT_NE(std::string::npos,
            log.find("C\\u200bD          E\\u200e           18.0/"))
      << log;
  EXPECT_NE(std::string::npos, log.find("18/45 by F\\u200b\n")) << log;
  for (const std::string& listing : {cylinders, log, ok({"--csv", "log"})}) {
    for (const char* hidden : {"\xe2\x80\xae", "\xe2\x80\x8b", "\xe2\x80\x8e"})
      EXPECT_EQ(std::string::npos, listing.find(hidden)) << listing;
  }
  // JSON keeps the text as it is, escaped as JSON escapes it.
  json fills = json::parse(ok({"--json", "log"}))["fills"];
  EXPECT_EQ(
      "C\xe2\x80\x8b"
      "D",
      fills[1]["cylinder"]);
  // A control character is no text vorn wrote: the listing is refused at
  // that row, and nothing of it reaches the terminal raw.
  sql(path,
      "INSERT INTO cylinders (serial, litres) VALUES"
      " ('G' || char(27) || '[2J', 12)");
  for (const std::vector<std::string>& listing :
       std::vector<std::vector<std::string>>{{"cylinder"},
                                             {"--json", "cylinder"}}) {
    Outcome o = vorn(listing);
    EXPECT_EQ(255, o.status);
    EXPECT_NE(std::string::npos, o.err.find("is damaged")) << o.err;
    EXPECT_EQ(std::string::npos, o.out.find('\x1b')) << o.out;
  }
}

// A text cell of the CSV that a spreadsheet would run as a formula is
// written with a leading '; JSON and the plain listing keep it as it is.
TEST_F(HostileLines, CsvCellsThatWouldBeFormulasAreGuarded) {
  ok({"--volume=12", "--owner==HYPERLINK(\"x\")", "cylinder", "+A1"});
  ok({"--cylinder=+A1", "--log", "--blender=-Bob", "18/45@200"});
  ok({"--by=@Eve", "analysed", "1", "18/45"});
  std::string csv = ok({"--csv", "log"});
  std::string row = csv.substr(csv.find("\r\n") + 2);
  std::string expected =
      "1," + utc_day(0) +
      ",'+A1,\"'=HYPERLINK(\"\"x\"\")\",'-Bob,ideal,bar,18.0/45.0@200,"
      "0.0/0.0@0,17.9,45.0,200,68,79,18,45,'@Eve,";
  EXPECT_EQ(expected, row.substr(0, expected.size())) << row;
  json fill = json::parse(ok({"--json", "log"}))["fills"][0];
  EXPECT_EQ("+A1", fill["cylinder"]);
  EXPECT_EQ("=HYPERLINK(\"x\")", fill["owner"]);
  EXPECT_EQ("-Bob", fill["blender"]);
  EXPECT_NE(std::string::npos, ok({"log"}).find("     1  " + utc_day(0) +
                                                "  +A1               -Bob"));
}

// An analysis is read as a mix's oxygen and helium are, the oxygen alone
// being a nitrox's reading; one recorded whose answer is lost says so.
TEST_F(HostileLines, AnAnalysisIsReadAsAMixIs) {
  stock();
  ok({"--cylinder=K1", "--log", "--blender=Z", "32/0@200"});
  EXPECT_EQ("Fill 1 analysed 32.2/0, planned 32.1/0.0\n",
            ok({"analysed", "1", "32.2"}));
  EXPECT_EQ("Fill 1 analysed 32.1/0, planned 32.1/0.0\n",
            ok({"analysed", "1", "32.1/0 "}));
  Launch closed = launch;
  closed.closed_out = true;
  Outcome o = run_vorn_as({"analysed", "1", "32"}, closed);
  EXPECT_EQ(255, o.status);
  EXPECT_EQ(
      "vorn: the analysis of fill 1 was recorded, but it could not be "
      "written\n",
      o.err);
  EXPECT_EQ(32,
            json::parse(ok({"--json", "log"}))["fills"][0]["analysed"]["o2"]);
  json a = json::parse(ok({"--json", "analysed", "1", "32"}));
  EXPECT_EQ(32, a["analysed"]["o2"]);
  EXPECT_EQ(0, a["analysed"]["he"]);
  EXPECT_EQ(json::array(), a["warnings"]);
}

// What vorn writes it reads back: a price or volume that it takes, however
// absurd, and the costs it makes of them, are finite numbers, and neither
// the station's listings nor check may call them damage.  A fill logged at
// a price of 1e299 a litre cut every listing short at it, for good.
TEST_F(HostileLines, WhatVornWritesItReadsBackWhateverItsSize) {
  stock();
  ok({"--cylinder=K1", "--log", "--blender=Z", "--price=1e299/1", "32/0@200"});
  ok({"--cylinder=K1", "--log", "--blender=Z", "32/0@200"});
  ok({"price", "1e301/1"});
  ok({"--volume=1e301", "cylinder", "BIG"});
  EXPECT_EQ(2u, json::parse(ok({"--json", "log"}))["fills"].size());
  EXPECT_NE(std::string::npos, ok({"--csv", "log"}).find("\r\n2,"));
  EXPECT_NE(std::string::npos, ok({"log"}).find("\n     2  "));
  EXPECT_EQ(
      "Prices:  oxygen 1e+301, helium 1, top gas 0 per litre of free "
      "gas\n",
      ok({"price"}));
  ok({"check"});
}

}  // namespace
