// A station is a file that any program may write, and any disk, limit or
// kill may damage: these tests damage it as those would (truncation, bit
// flips, rows that break the schema's rules, a full disk, a limit on the
// size of a file, a kill half-way, a reader who may not write) and then
// run every command, which must neither crash nor report as done what it
// did not do, and `vorn check`, which must say what is damaged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station/json_check.h"
#include "station/station.h"
#include "support/run_binary.h"

namespace {

using nlohmann::json;

// Under AddressSanitizer every command costs several times as much, and
// its run-time needs a descriptor of its own to start: the sanitized run
// damages fewer copies and leaves the runtime its descriptor; the full
// counts run in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

[[maybe_unused]] std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

// Runs statements on a file as another program would; "" or the error.
std::string other_program(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return "cannot open";
  sqlite3_busy_timeout(db, 10000);
  char* message = nullptr;
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  std::string said = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  return said;
}

// The first column of the first row, as text.
[[maybe_unused]] std::string first(const std::string& path,
                                   const std::string& sql) {
  sqlite3* db = nullptr;
  std::string result;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else {
    result = std::string("error: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

// Whether a command's output, given with status 0, is whole: JSON that
// parses, CSV whose rows all have the header's width, text of UTF-8.
std::string broken(const std::vector<std::string>& args,
                   const std::string& out) {
  bool is_json = false;
  bool is_csv = false;
  for (const std::string& a : args) {
    is_json |= a == "--json";
    is_csv |= a == "--csv";
  }
  try {
    if (is_json && !json::accept(out)) return "JSON that does not parse";
    (void)json(out).dump();  // throws on invalid UTF-8
  } catch (const std::exception& e) {
    return e.what();
  }
  if (is_csv) {
    // Quoted fields hold no line breaks here: count the commas outside
    // quotes on each line.
    std::istringstream lines(out);
    std::string line;
    int width = -1;
    while (std::getline(lines, line)) {
      int commas = 0;
      bool quoted = false;
      for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++commas;
      }
      if (width < 0) width = commas;
      if (commas != width || quoted) return "a CSV row of another width";
    }
  }
  return "";
}

class StationDamage : public ScratchTest {
 protected:
  // In memory where the machine has a tmpfs there: these tests run a
  // thousand commands on copies of a station, and wait for no disk.
  void SetUp() override {
    bool shm = std::filesystem::is_directory("/dev/shm") &&
               access("/dev/shm", W_OK) == 0;
    Scratch scratch = make_scratch(shm ? "/dev/shm" : "/tmp");
    ASSERT_NE("", scratch.dir);
    dir = scratch.dir;
    path = scratch.station;
    launch = scratch.launch;
  }

  // A station of some thirty fills over two cylinders, with analyses and
  // a void, prices and every bank: every table holds rows.
  void stock(int fills = 30) {
    ok({"bank", "he", "50@300,50@300,50@300"});
    ok({"bank", "o2", "50@300"});
    ok({"--top=32/0", "bank", "top", "50@250"});
    ok({"price", "0.01/0.05/0.002"});
    ok({"--volume=12", "--working=300", "--owner=Ann", "--test-due=2031-01-01",
        "cylinder", "A1"});
    ok({"--volume=10", "cylinder", "B2"});
    for (int i = 1; i <= fills; ++i) {
      char date[16];
      std::snprintf(date, sizeof date, "2026-11-%02d", i % 28 + 1);
      ok({"--cylinder=A1", "--log", "--blender=Bob",
          std::string("--date=") + date, "18/45@200"});
    }
    ok({"--cylinder=B2", "--log", "--blender=Eve", "--date=2026-11-15", "-t",
        "200", "21/0@50"});
    ok({"--by=Al", "analysed", "2", "18/45"});
    ok({"analysed", "3", "18.2/44.9"});
    // A void, as the station keeps one, through the station's own call.
    Station* s = nullptr;
    StationWhy why;
    ASSERT_EQ(0, station_open(path.c_str(), STATION_UPDATE, &s, &why))
        << why.text;
    ASSERT_EQ(0, station_begin(s, &why));
    ASSERT_EQ(0, station_void_fill(s, 4, "Cy", "the wrong cylinder",
                                   "2026-11-20T10:00:00Z", &why));
    ASSERT_EQ(0, station_commit(s, &why));
    station_close(s);
  }
};

// Every command a station has: those that read, then those that write.
constexpr std::size_t READING_COMMANDS = 11;
std::vector<std::vector<std::string>> every_command() {
  return {
      {"log"},
      {"--json", "log"},
      {"--csv", "log"},
      {"--json", "--since=2026-11-20", "log"},
      {"--csv", "--cylinder=A1", "log"},
      {"--json", "bank"},
      {"--json", "price"},
      {"cylinder"},
      {"--json", "cylinder", "A1"},
      {"--json", "--cylinder=A1", "18/45@200"},
      {"check"},
      {"--json", "--cylinder=A1", "--log", "--blender=Zed", "18/45@200"},
      {"analysed", "5", "18/45"},
      {"bank", "he", "50@200"},
      {"--owner=Ann Lee", "cylinder", "B2"},
  };
}

TEST(JsonCheck, TakesTheJsonVornWritesAndNothingElse) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"{\"vorn\": \"1.1.0\"}", true},
      {"{\n  \"vorn\": \"1.1.0\",\n  \"a\": [1, -2.5e+3, 0.0, true, false, "
       "null, {}, [], \"\\u00e9\\ud83d\\udc20\\n\\\"\"]\n}\n",
       true},
      {"{\"vorn\": \"1\", \"x\": \"\xc3\xa9\xf0\x9f\x90\xa0\"}", true},
      {"", false},
      {"not JSON", false},
      {"[1]", false},
      {"{\"a\": 1}", false},  // not vorn's: no version first
      {"{\"a\": 1, \"vorn\": \"1\"}", false},
      {"{\"vorn\": 1}", false},         // the version is a string
      {"{\"vorn\": \"1\"", false},      // cut short
      {"{\"vorn\": \"1\",}", false},    // a trailing comma
      {"{\"vorn\": \"1\"} {}", false},  // two values
      {"{\"vorn\": \"1\", \"a\": 01}", false},
      {"{\"vorn\": \"1\", \"a\": 1.}", false},
      {"{\"vorn\": \"1\", \"a\": .5}", false},
      {"{\"vorn\": \"1\", \"a\": -}", false},
      {"{\"vorn\": \"1\", \"a\": NaN}", false},
      {"{\"vorn\": \"1\", \"a\": tru}", false},
      {"{\"vorn\": \"1\", \"a\": \"\x01\"}", false},     // a raw control
      {"{\"vorn\": \"1\", \"a\": \"\\x\"}", false},      // no such escape
      {"{\"vorn\": \"1\", \"a\": \"\\ud800\"}", false},  // a lone surrogate
      {"{\"vorn\": \"1\", \"a\": \"\\udc00\"}", false},
      {"{\"vorn\": \"1\", \"a\": \"\xff\"}", false},
      {"{\"vorn\": \"1\", \"a\": \"\xc0\xaf\"}", false},  // overlong
      {"{\"vorn\": \"1\", \"a\": \"\xed\xa0\x80\"}", false},
      {"{\"vorn\": \"1\", \"a\": \"\xe2\x82\"}", false},
      {"{\"vorn\": \"1\" \"a\": 1}", false},
      {"{\"vorn\": \"1\", 1: 1}", false},
      {"{\"vorn\": \"1\", \"a\": [1 2]}", false},
      {"{\"vorn\": \"1\", \"a\": [1,]}", false},
      {"{\"vorn\": \"1\", \"a\": [}", false},
      {"{\"vorn\": \"1\", \"a\": [[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]}", false},
      {"{\"vorn\": \"1\", \"a\": [[[[[[[[[[[[[[1]]]]]]]]]]]]]]}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.ok, json_record_ok(c.text.data(), c.text.size()));
  }
  // A NUL ends nothing: the length given is the text.
  std::string nul = "{\"vorn\": \"1\"}";
  nul += '\0';
  EXPECT_FALSE(json_record_ok(nul.data(), nul.size()));
}

TEST_F(StationDamage, ASoundStationIsCheckedSound) {
  stock();
  EXPECT_EQ(
      "The station is sound: SQLite's integrity check, its schema and every "
      "row read as vorn writes them.\n",
      ok({"check"}));
  json checked = json::parse(ok({"--json", "check"}));
  EXPECT_EQ(json::parse(R"({"vorn": "1.1.0", "kind": "check", "ok": true,
                            "problems": [], "unlisted": 0})"),
            checked);
  EXPECT_EQ(0u, ok({"--json", "check"}).find("{\n  \"vorn\": \"1.1.0\",\n"));
  // A station that does not exist yet has nothing damaged, and is not made.
  Launch none = launch;
  none.env.back() = "VORN_STATION=" + dir + "/none.db";
  Outcome nothing = run_vorn_as({"check"}, none);
  EXPECT_EQ(0, nothing.status);
  EXPECT_EQ(
      "There is no station here yet: nothing is kept, so nothing is "
      "damaged.\n",
      nothing.out);
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.db"));
}

// A row that breaks the schema's rules or holds what vorn cannot have
// written, as another program would leave it: the command that reads it
// refuses by the row's name, and check lists it.
TEST_F(StationDamage, EveryValueOfEveryTableIsChecked) {
  stock(3);
  std::string sound = read_file(path);
  // Another program that edits the schema itself, as SQLite lets it, to
  // take a rule away.
  auto without = [](const std::string& table, const std::string& rule) {
    return "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql ="
           " replace(sql, '" +
           rule + "', '') WHERE name = '" + table +
           "'; PRAGMA writable_schema = OFF;\x01";
  };
  constexpr char KEEP[] =
      "DROP TRIGGER fills_kept_on_update; ";  // the log is append-only
  const std::string FILL =
      "INSERT INTO fills SELECT 99, date, time, cylinder, owner, blender,"
      " model, unit, target, start, result_o2, result_he, pressure, mod_14,"
      " mod_16, helium_l, oxygen_l, top_l, cost, record, sheet FROM fills"
      " WHERE id = 1; ";
  struct Case {
    std::string sql;
    std::vector<std::string> command;
    std::string reason;  // "where is damaged: what"
  };
  const std::vector<std::string> LOG = {"--json", "log"};
  const std::vector<Case> cases = {
      {FILL + KEEP + "UPDATE fills SET date = 'yesterday' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its date is not a date"},
      {without("fills", " NOT NULL") + FILL + KEEP +
           "UPDATE fills SET date = NULL WHERE id = 99",
       {"--csv", "log"},
       "fill 99 is damaged: its date is not a date"},
      {FILL + KEEP + "UPDATE fills SET date = 20261101 WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its date is not a date"},
      {FILL + KEEP + "UPDATE fills SET time = '2026-11-01 09:00' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its time is not a time"},
      {FILL + KEEP + "UPDATE fills SET result_o2 = 'much' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its result is no mix"},
      {FILL + KEEP + "UPDATE fills SET result_he = 150 WHERE id = 99",
       {"--csv", "log"},
       "fill 99 is damaged: its result is no mix"},
      {FILL + KEEP + "UPDATE fills SET pressure = 9e999 WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its pressure is not a pressure"},
      {FILL + KEEP + "UPDATE fills SET pressure = -1 WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its pressure is not a pressure"},
      {FILL + KEEP +
           "UPDATE fills SET blender = CAST(X'FF41' AS TEXT)"
           " WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its blender is not a name"},
      {FILL + KEEP +
           "UPDATE fills SET blender = 'a' || char(27) || '[2J'"
           " WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its blender is not a name"},
      {FILL + KEEP + "UPDATE fills SET cylinder = X'4131' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its cylinder is not a serial"},
      {FILL + KEEP + "UPDATE fills SET model = 'magic' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its model is neither ideal nor gerg-2008"},
      {FILL + KEEP + "UPDATE fills SET unit = 'atm' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its unit is neither bar nor psi"},
      {FILL + KEEP + "UPDATE fills SET target = '18/45@200\"' WHERE id = 99",
       {"log"},
       "fill 99 is damaged: its target is not a mix"},
      {FILL + KEEP + "UPDATE fills SET mod_16 = NULL WHERE id = 99",
       {"--csv", "log"},
       "fill 99 is damaged: its MODs are not depths"},
      {FILL + KEEP + "UPDATE fills SET top_l = NULL WHERE id = 99",
       {"--csv", "log"},
       "fill 99 is damaged: its free gas is not litres"},
      {FILL + KEEP + "UPDATE fills SET cost = -3 WHERE id = 99",
       {"--csv", "log"},
       "fill 99 is damaged: its cost is not an amount"},
      {FILL + KEEP + "UPDATE fills SET record = 'not JSON' WHERE id = 99", LOG,
       "fill 99 is damaged: its record is not the JSON vorn wrote"},
      // The sheet that log N prints as it was logged.
      {FILL + KEEP +
           "UPDATE fills SET sheet = 'Fill:' || char(27) || '[2J'"
           " WHERE id = 99",
       {"log", "99"},
       "fill 99 is damaged: its sheet is not text"},
      {FILL + KEEP + "UPDATE fills SET sheet = 7 WHERE id = 99",
       {"log", "99"},
       "fill 99 is damaged: its sheet is not text"},
      {FILL + KEEP + "UPDATE fills SET record = '{\"a\": 1}' WHERE id = 99",
       LOG, "fill 99 is damaged: its record is not the JSON vorn wrote"},
      {FILL + KEEP +
           "UPDATE fills SET record = substr(record, 1, 200) WHERE id = 99",
       LOG, "fill 99 is damaged: its record is not the JSON vorn wrote"},
      {FILL + KEEP +
           "UPDATE fills SET record = replace(record, 'plan', CAST(X'FE' AS"
           " TEXT)) WHERE id = 99",
       LOG, "fill 99 is damaged: its record is not the JSON vorn wrote"},
      {FILL + KEEP +
           "UPDATE fills SET record = CAST(record AS BLOB) WHERE id = 99",
       LOG, "fill 99 is damaged: its record is not the JSON vorn wrote"},
      {FILL + KEEP +
           "UPDATE fills SET record = record || char(0) || 'x' WHERE id = 99",
       LOG, "fill 99 is damaged: its record is not the JSON vorn wrote"},
      {"INSERT INTO analyses (fill, o2, he, analyst, time) VALUES (1, -1, 40,"
       " NULL, '2026-11-02T10:00:00Z')",
       {"log"},
       "fill 1 is damaged: its analysis is no mix"},
      {"INSERT INTO analyses (fill, o2, he, analyst, time) VALUES (1, 18,"
       " 45, char(10), '2026-11-02T10:00:00Z')",
       {"log"},
       "fill 1 is damaged: the analyst of its analysis is not a name"},
      {"INSERT INTO analyses (fill, o2, he, analyst, time) VALUES (1, 18,"
       " 45, NULL, 'noon')",
       {"--csv", "log"},
       "fill 1 is damaged: the time of its analysis is not a time"},
      {"INSERT INTO analyses (fill, o2, he, analyst, time) VALUES (1, 18,"
       " 45, NULL, '2026-11-02T10:00:00Z'); UPDATE fills SET date = date"
       " WHERE 0",
       {"analysed", "1", "18/45"},
       ""},  // a second analysis is no damage
      {"INSERT INTO voids (fill, name, reason, time) VALUES (2, 'Cy', '',"
       " '2026-11-20T10:00:00Z')",
       {"log"},
       "fill 2 is damaged: the reason of its void is not text"},
      {without("voids", " NOT NULL") +
           "INSERT INTO voids (fill, name, reason, time) VALUES (2, NULL,"
           " 'x', '2026-11-20T10:00:00Z')",
       {"--csv", "log"},
       "fill 2 is damaged: the name on its void is no name"},
      {"PRAGMA ignore_check_constraints = ON; UPDATE cylinders SET"
       " working_unit = 'atm' WHERE serial = 'A1'",
       {"cylinder", "A1"},
       "cylinder 'A1' is damaged: its working pressure is not a pressure"},
      {"UPDATE cylinders SET litres = 'big' WHERE serial = 'A1'",
       {"cylinder"},
       "cylinder 'A1' is damaged: its volume is not a number above 0"},
      {"UPDATE cylinders SET litres = 0 WHERE serial = 'A1'",
       {"--cylinder=A1", "18/45@200"},
       "cylinder 'A1' is damaged: its volume is not a number above 0"},
      {"UPDATE cylinders SET test_due = '2026-13-01' WHERE serial = 'A1'",
       {"--json", "cylinder"},
       "cylinder 'A1' is damaged: its test date is not a date"},
      {"UPDATE cylinders SET owner = X'FF' WHERE serial = 'A1'",
       {"cylinder", "A1"},
       "cylinder 'A1' is damaged: its owner is not a name"},
      {"UPDATE cylinders SET serial = CAST(X'C0AF' AS TEXT) WHERE serial ="
       " 'B2'",
       {"cylinder"},
       "a cylinder is damaged: its serial is not a serial"},
      {"UPDATE banks SET cylinders = '50@abc' WHERE gas = 0",
       {"bank"},
       "helium bank is damaged: its cylinders do not read"},
      {"UPDATE banks SET cylinders = 'inf@200' WHERE gas = 0",
       {"--json", "--cylinder=A1", "18/45@200"},
       "helium bank is damaged: its cylinders do not read"},
      {"UPDATE banks SET cylinders = '50@200,' WHERE gas = 1",
       {"bank"},
       "oxygen bank is damaged: its cylinders do not read"},
      {"UPDATE banks SET cylinders = '1@1,1@1,1@1,1@1,1@1,1@1,1@1,1@1,1@1'"
       " WHERE gas = 1",
       {"bank"},
       "oxygen bank is damaged: its cylinders do not read"},
      {"PRAGMA ignore_check_constraints = ON; UPDATE banks SET unit = 'kPa'"
       " WHERE gas = 2",
       {"bank"},
       "top bank is damaged: its unit is neither bar nor psi"},
      {"UPDATE banks SET o2 = 1.5 WHERE gas = 2",
       {"bank"},
       "top bank is damaged: its gas is no mix"},
      {"PRAGMA ignore_check_constraints = ON; UPDATE banks SET gas = 7"
       " WHERE gas = 2",
       {"bank"},
       "banks is damaged: a bank is of no gas that vorn knows"},
      {"UPDATE prices SET o2 = 'free'",
       {"price"},
       "price list is damaged: a price is not a number of 0 or more"},
      {"UPDATE prices SET air = -1",
       {"--json", "price"},
       "price list is damaged: a price is not a number of 0 or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    write_file(path, sound);
    // Each part in a connection of its own, which reads the schema anew.
    std::stringstream parts(c.sql);
    for (std::string part; std::getline(parts, part, '\x01');)
      ASSERT_EQ("", other_program(path, part));
    Outcome o = vorn(c.command);
    if (c.reason.empty()) {
      EXPECT_EQ(0, o.status) << o.err;
      EXPECT_EQ(0, vorn({"check"}).status);
      continue;
    }
    EXPECT_EQ(255, o.status) << o.out;
    EXPECT_EQ(0u, o.err.find("vorn: the station's " + c.reason)) << o.err;
    EXPECT_EQ(o.err.size() - 1, o.err.find('\n')) << "one line";
    // check lists the same row, whatever command would read it.
    Outcome checked = vorn({"--json", "check"});
    EXPECT_EQ(255, checked.status);
    json found = json::parse(checked.out);
    EXPECT_FALSE(found["ok"].get<bool>());
    std::string where = c.reason.substr(0, c.reason.find(" is damaged: "));
    std::string what = c.reason.substr(c.reason.find(": ") + 2);
    bool listed = false;
    for (const auto& p : found["problems"])
      listed |= p["where"] == where &&
                p["problem"].get<std::string>().rfind(what, 0) == 0;
    EXPECT_TRUE(listed) << checked.out;
    EXPECT_EQ("vorn: the station is damaged: " +
                  std::to_string(found["problems"].size()) + " problem" +
                  (found["problems"].size() == 1 ? "" : "s") + " found\n",
              checked.err);
  }
}

// A table or column that another program took away: the statements that
// read it cannot be made, and the command is refused by the schema's name.
TEST_F(StationDamage, ASchemaThatIsNotVornsIsRefusedByName) {
  stock(3);
  std::string sound = read_file(path);
  struct Case {
    std::string sql;
    std::vector<std::string> command;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"DROP TABLE banks", {"bank"}, "no such table: banks"},
      {"DROP TABLE banks", {"--cylinder=A1", "18/45@200"}, "no such table"},
      {"DROP TABLE prices", {"price"}, "no such table: prices"},
      {"ALTER TABLE cylinders DROP COLUMN owner",
       {"cylinder"},
       "no such column"},
      {"DROP TABLE voids", {"--json", "log"}, "no such table: voids"},
      {"DROP INDEX fills_by_date; DROP TABLE analyses",
       {"log"},
       "no such table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    write_file(path, sound);
    ASSERT_EQ("", other_program(path, c.sql));
    Outcome o = vorn(c.command);
    EXPECT_EQ(0, o.signal);
    EXPECT_EQ(255, o.status);
    EXPECT_NE(std::string::npos,
              o.err.find("is damaged: its schema is not as vorn makes it ("))
        << o.err;
    EXPECT_NE(std::string::npos, o.err.find(c.said)) << o.err;
    EXPECT_EQ(255, vorn({"check"}).status);
  }
}

// What check finds that no command reads: a rule taken from the schema, an
// analysis or a void of no fill, a fill of no registered cylinder, and the
// file's own pages.
TEST_F(StationDamage, CheckFindsWhatNoListingShows) {
  stock(3);
  std::string sound = read_file(path);
  struct Case {
    std::string sql;
    std::string where;
    std::string what;
  };
  const std::vector<Case> cases = {
      {"DROP TRIGGER fills_kept_on_delete", "trigger fills_kept_on_delete",
       "is missing"},
      {"CREATE INDEX mine ON fills (blender)", "index mine",
       "is not one that vorn makes"},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql ="
       " replace(sql, 'blender TEXT NOT NULL', 'blender TEXT') WHERE name ="
       " 'fills'",
       "table fills", "is not as vorn makes it"},
      {"INSERT INTO analyses (fill, o2, he, analyst, time) VALUES (77, 18, 45,"
       " NULL, '2026-11-02T10:00:00Z')",
       "analysis 3", "its fill is not in the log"},
      {"PRAGMA foreign_keys = OFF; INSERT INTO voids (fill, name, reason,"
       " time) VALUES (88, 'a', 'b', '2026-11-02T10:00:00Z')",
       "void 2", "its fill is not in the log"},
      {"DELETE FROM cylinders WHERE serial = 'B2'", "fill 4",
       "its cylinder is not in the register"},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage ="
       " (SELECT rootpage FROM sqlite_schema WHERE name = 'fills_by_cylinder')"
       " WHERE name = 'fills_by_date'",
       "the file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    write_file(path, sound);
    ASSERT_EQ("", other_program(path, c.sql));
    Outcome checked = vorn({"--json", "check"});
    EXPECT_EQ(255, checked.status) << checked.out;
    json found = json::parse(checked.out);
    bool listed = false;
    for (const auto& p : found["problems"])
      listed |= p["where"] == c.where &&
                p["problem"].get<std::string>().rfind(c.what, 0) == 0;
    EXPECT_TRUE(listed) << checked.out;
    Outcome plain = vorn({"check"});
    EXPECT_EQ(255, plain.status);
    EXPECT_NE(std::string::npos, plain.out.find(c.where + ": " + c.what))
        << plain.out;
    EXPECT_NE(std::string::npos, plain.out.find("The station is damaged: "));
  }
}

// A station too damaged to open is refused with nothing left beside it:
// SQLite's journal and its index, made to open it, go as they came.
TEST_F(StationDamage, ARefusedStationIsLeftWithNothingBesideIt) {
  stock(3);
  ASSERT_EQ("", other_program(path, "PRAGMA wal_checkpoint(TRUNCATE)"));
  std::string sound = read_file(path);
  write_file(path, sound.substr(0, sound.size() / 2));
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"log"}, {"--json", "log"}, {"check"}, {"bank", "he", "50@1"}}) {
    SCOPED_TRACE(command.back());
    Outcome o = vorn(command);
    EXPECT_EQ(255, o.status);
    EXPECT_NE(std::string::npos, (o.out + o.err).find("is damaged")) << o.err;
    EXPECT_EQ(std::set<std::string>{"station.db"}, names_in(dir));
  }
}

// SQLite's words about a damaged file may quote the file's own bytes (a
// name in its schema): they are told as plain text, in valid JSON too.
TEST_F(StationDamage, WhatSQLiteSaysOfADamagedFileIsPlainText) {
  stock(3);
  ASSERT_EQ("",
            other_program(path,
                          "PRAGMA writable_schema = ON; UPDATE sqlite_schema"
                          " SET sql = CAST(X'435245E9' AS TEXT) ||"
                          " substr(sql, 5) WHERE name = 'banks';"
                          " CREATE TABLE \"t\xff\" (x)"));
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"--json", "log"}, {"--json", "check"}, {"check"}, {"bank"}}) {
    SCOPED_TRACE(command.back());
    Outcome o = vorn(command);
    EXPECT_EQ(255, o.status);
    EXPECT_NE(std::string::npos, o.err.find("damaged")) << o.err;
    EXPECT_NO_THROW((void)json(o.err + o.out).dump()) << "valid UTF-8";
    if (command[0] == "--json") {
      EXPECT_TRUE(json::accept(o.out)) << o.out;
    }
  }
}

// A fill found damaged part-way through a listing ends it there: the rows
// before it were printed as they streamed, so the JSON is left without its
// closing brackets, and no reader takes it for the whole.
TEST_F(StationDamage, AListingCutShortIsNeverTakenForWhole) {
  stock(3);
  ASSERT_EQ("", other_program(
                    path,
                    "INSERT INTO fills SELECT 99, '2026-11-03', time, cylinder,"
                    " owner, blender, model, unit, target, start, result_o2,"
                    " result_he, pressure, mod_14, mod_16, helium_l, oxygen_l,"
                    " top_l, cost, '{\"vorn\": \"1.1.0\", \"kind\": 7',"
                    " sheet FROM fills WHERE id = 1"));
  Outcome listed = vorn({"--json", "log"});
  EXPECT_EQ(255, listed.status);
  EXPECT_FALSE(json::accept(listed.out));
  EXPECT_NE(std::string::npos, listed.out.find("\"id\": 2,"));  // before it
  EXPECT_EQ(std::string::npos, listed.out.find("\"id\": 99,"));
  EXPECT_EQ(
      "vorn: the station's fill 99 is damaged: its record is not the JSON "
      "vorn wrote (vorn check lists all that is damaged in " +
          path + "); the listing above is cut short\n",
      listed.err);
  // Listings that do not read the record list the fill.
  EXPECT_NE(std::string::npos, ok({"--csv", "log"}).find("\r\n99,"));
}

// The damage any disk or copy may do: the file cut short anywhere, or one
// bit of it flipped anywhere.  No command may die of it, none may give
// status 0 with output that is not whole, and when any command finds the
// station damaged, so does check.
TEST_F(StationDamage,
       CutOrFlippedStationsNeverCrashNorSucceedWithBrokenOutput) {
  stock(30);
  // Every page written back into the file, so that the damage lands there.
  ASSERT_EQ("", other_program(path, "PRAGMA wal_checkpoint(TRUNCATE)"));
  std::string sound = read_file(path);
  ASSERT_GT(sound.size(), 65536u);
  std::mt19937 random(27);  // NOLINT(cert-msc32-c,cert-msc51-cpp): seeded
  struct Damage {
    std::string label;
    std::string bytes;
  };
  std::vector<Damage> damages;
  // Cut at the header, at page boundaries and between them.
  for (std::size_t at :
       {0UL, 50UL, 100UL, 4095UL, 4096UL, 8192UL, sound.size() / 2,
        sound.size() - 4096, sound.size() - 1})
    damages.push_back({"cut at " + std::to_string(at), sound.substr(0, at)});
  for (int i = 0; i < (SANITIZED ? 2 : 8); ++i) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(
        100, sound.size() - 1)(random);
    damages.push_back({"cut at " + std::to_string(at), sound.substr(0, at)});
  }
  constexpr int FLIPS = SANITIZED ? 12 : 48;
  for (int i = 0; i < FLIPS; ++i) {
    std::size_t at =
        std::uniform_int_distribution<std::size_t>(0, sound.size() - 1)(random);
    int bit = std::uniform_int_distribution<int>(0, 7)(random);
    std::string bytes = sound;
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    damages.push_back(
        {"bit " + std::to_string(bit) + " of byte " + std::to_string(at),
         bytes});
  }
  int refused = 0;
  int runs = 0;
  int json_log_refused = 0;
  const std::vector<std::vector<std::string>> all = every_command();
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.label);
    bool found_damaged = false;
    int check_status = -1;
    // The writing commands, which wait for the disk, on a quarter of them.
    std::size_t commands =
        (&d - damages.data()) % 4 == 0 ? all.size() : READING_COMMANDS;
    for (std::size_t k = 0; k < commands; ++k) {
      const auto& command = all[k];
      SCOPED_TRACE(command.back());
      for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
      write_file(path, d.bytes);
      Outcome o = vorn(command);
      ++runs;
      EXPECT_EQ(0, o.signal);
      ASSERT_TRUE(o.status == 0 || o.status == 255) << o.status;
      if (command == std::vector<std::string>{"check"}) check_status = o.status;
      if (o.status == 0) {
        EXPECT_EQ("", broken(command, o.out)) << o.out;
        continue;
      }
      ++refused;
      if (command == std::vector<std::string>{"--json", "log"})
        ++json_log_refused;
      EXPECT_EQ(0u, o.err.find("vorn: ")) << o.err;
      found_damaged |= o.err.find("damaged") != std::string::npos;
    }
    if (found_damaged) {
      EXPECT_EQ(255, check_status);
    }
  }
  std::printf(
      "damage: %zu stations cut or flipped, %d commands run, %d refused; "
      "--json log refused %d of them\n",
      damages.size(), runs, refused, json_log_refused);
}

// Each choice of fills is read by an index, in the order listed: nothing
// is sorted (no temporary b-tree, so no temporary file), and a listing of
// some days, one cylinder or one fill reads only those.
TEST_F(StationDamage, EachListingReadsOnlyItsRowsInTheirOrder) {
  stock(3);
  const char* day = "2026-11-02";
  struct Case {
    LogQuery query;
    std::string scan;
  };
  const std::vector<Case> cases = {
      {{nullptr, nullptr, true, nullptr, nullptr, 0},
       "SCAN f USING INDEX fills_by_date"},
      {{day, nullptr, false, nullptr, nullptr, 0},
       "SEARCH f USING INDEX fills_by_date (date>?)"},
      {{nullptr, nullptr, true, day, nullptr, 0},
       "SEARCH f USING INDEX fills_by_date (date<?)"},
      {{day, nullptr, true, day, nullptr, 0},
       "SEARCH f USING INDEX fills_by_date (date>? AND date<?)"},
      {{nullptr, "A1", false, nullptr, nullptr, 0},
       "SEARCH f USING INDEX fills_by_cylinder (cylinder=?)"},
      {{day, "A1", true, nullptr, nullptr, 0},
       "SEARCH f USING INDEX fills_by_cylinder (cylinder=? AND date>?)"},
      {{nullptr, "A1", false, day, nullptr, 0},
       "SEARCH f USING INDEX fills_by_cylinder (cylinder=? AND date<?)"},
      {{day, "A1", true, day, nullptr, 0},
       "SEARCH f USING INDEX fills_by_cylinder (cylinder=? AND date>? AND "
       "date<?)"},
      // The owner, which has no index, narrows what the dates read.
      {{day, nullptr, false, nullptr, "Ann", 0},
       "SEARCH f USING INDEX fills_by_date (date>?)"},
      {{nullptr, nullptr, true, nullptr, nullptr, 7},
       "SEARCH f USING INTEGER PRIMARY KEY (rowid=?)"},
  };
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  for (const Case& c : cases) {
    std::string sql =
        std::string("EXPLAIN QUERY PLAN ") + station_log_query(c.query);
    SCOPED_TRACE(sql);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr))
        << sqlite3_errmsg(db);
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW)
      plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) +
              std::string("\n");
    sqlite3_finalize(st);
    EXPECT_EQ(0u, plan.find(c.scan + "\n")) << plan;
    EXPECT_EQ(std::string::npos, plan.find("TEMP B-TREE")) << plan;
    EXPECT_EQ(std::string::npos, plan.find("SCAN a")) << plan;
    EXPECT_EQ(std::string::npos, plan.find("SCAN v")) << plan;
  }
  sqlite3_close(db);
}

// A tmpfs of its own, mounted for one test and taken away after it.
class Mounted {
 public:
  explicit Mounted(const std::string& at, const std::string& options)
      : at_(at) {
    std::filesystem::create_directory(at);
    ok_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    why_ = ok_ ? "" : std::strerror(errno);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  ~Mounted() {
    if (ok_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  std::string at_;
  bool ok_;
  std::string why_;
};

// Fills the disk at folder with one file, then gives back `room` bytes.
void leave_room(const std::string& folder, long room) {
  std::string filler = folder + "/filler";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'x');
  long written = 0;
  for (;;) {
    ssize_t n = write(fd, block.data(), block.size());
    if (n <= 0) break;
    written += n;
  }
  ASSERT_EQ(0, ftruncate(fd, written > room ? written - room : 0));
  close(fd);
}

// The station on a disk that fills up: at each of thirteen levels of room
// left, fills are logged, analysed and the register and banks changed.  A
// command either reports what it did, and it is there, or names the full
// disk and did nothing; the station stays sound.  A station that cannot be
// made on the full disk leaves nothing behind.
TEST_F(StationDamage, AFullDiskIsNamedAndNothingReportedIsLost) {
  Mounted disk(dir + "/disk", "size=2m");
  if (!disk.ok())
    GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.why()
                 << "): the full disk is tested where one can";
  path = dir + "/disk/station.db";
  launch.env.back() = "VORN_STATION=" + path;
  stock(3);
  std::set<long long> reported;
  int refused = 0;
  int runs = 0;
  for (long room : {0L, 512L, 4096L, 8192L, 12288L, 16384L, 20480L, 24576L,
                    32768L, 40960L, 49152L, 65536L, 131072L}) {
    SCOPED_TRACE(room);
    leave_room(dir + "/disk", room);
    for (int k = 0; k < 3; ++k) {
      const std::vector<std::vector<std::string>> commands = {
          {"--json", "--cylinder=A1", "--log", "--blender=Dee",
           "--date=2026-11-28", "18/45@200"},
          {"analysed", "1", "18/45"},
          {"--owner=Owner " + std::to_string(room), "cylinder", "A1"},
          {"bank", "o2", "50@300"},
          {"--json", "log"},
      };
      for (const auto& command : commands) {
        Outcome o = vorn(command);
        ++runs;
        EXPECT_EQ(0, o.signal);
        ASSERT_TRUE(o.status == 0 || o.status == 255) << o.err;
        if (o.status == 0) {
          EXPECT_EQ("", broken(command, o.out));
          if (command.size() > 2 && command[2] == "--log")
            reported.insert(json::parse(o.out)["log_id"].get<long long>());
          continue;
        }
        ++refused;
        EXPECT_NE(std::string::npos,
                  o.err.find("the disk that holds it is full"))
            << o.err;
        EXPECT_EQ(std::string::npos, o.err.find("disk I/O error")) << o.err;
      }
    }
    // A new station cannot be made: nothing of it is left.
    std::set<std::string> names = names_in(dir + "/disk");
    Launch other = launch;
    other.env.back() = "VORN_STATION=" + dir + "/disk/other.db";
    Outcome made = run_vorn_as({"price", "1/2"}, other);
    if (made.status != 0) {
      EXPECT_NE(std::string::npos,
                made.err.find("the disk that holds it is full"))
          << made.err;
      EXPECT_EQ(names, names_in(dir + "/disk"));
    }
    std::filesystem::remove(dir + "/disk/other.db");
  }
  std::filesystem::remove(dir + "/disk/filler");
  EXPECT_EQ(0, vorn({"check"}).status);
  json log = json::parse(ok({"--json", "log"}));
  std::set<long long> found;
  for (const auto& f : log["fills"]) found.insert(f["id"].get<long long>());
  for (long long id : reported) EXPECT_EQ(1u, found.count(id)) << id;
  EXPECT_EQ(0u, names_in(dir + "/disk").count("station.db-journal"));
  std::printf(
      "full disk: 13 levels, %d commands, %d refused for the full disk; %zu "
      "fills reported, all found\n",
      runs, refused, reported.size());
  EXPECT_GT(refused, 0);
  EXPECT_GT(reported.size(), 3u);
}

// A limit on the size of a file (ulimit -f) or on open files (ulimit -n)
// kills no command: it says what failed and exits 255, or does its work.
TEST_F(StationDamage, LimitsAreFailuresNotSignals) {
  stock(3);
  long size = static_cast<long>(std::filesystem::file_size(path));
  const std::vector<std::vector<std::string>> commands = {
      {"--json", "--cylinder=A1", "--log", "--blender=Lim", "--date=2026-11-28",
       "18/45@200"},
      {"--json", "log"},
      {"price", "1/2"},
      {"check"},
  };
  for (long limit : {0L, 4096L, 32768L, size, size + 65536L}) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::to_string(limit) + " " + command.back());
      Launch limited = launch;
      limited.file_size_limit = limit;
      Outcome o = run_vorn_as(command, limited);
      EXPECT_EQ(0, o.signal);
      EXPECT_TRUE(o.status == 0 || o.status == 255);
      if (o.status == 255) {
        EXPECT_NE(std::string::npos,
                  o.err.find("the limit on the size of a file (ulimit -f)"))
            << o.err;
      }
    }
  }
  for (long files : {3L, 4L, 5L, 6L, 8L}) {
    if (SANITIZED && files == 3) continue;
    for (const auto& command : commands) {
      SCOPED_TRACE(std::to_string(files) + " files " + command.back());
      Launch limited = launch;
      limited.open_files_limit = files;
      Outcome o = run_vorn_as(command, limited);
      EXPECT_EQ(0, o.signal);
      EXPECT_TRUE(o.status == 0 || o.status == 255);
      if (o.status == 255) {
        EXPECT_EQ(0u, o.err.find("vorn: the station ")) << o.err;
      }
    }
  }
  // A station made under the limit: refused by the limit's name, whichever
  // of its files the limit stops, and nothing of it left.
  for (long limit : {1024L, 2048L, 8192L, 40960L}) {
    SCOPED_TRACE("made under " + std::to_string(limit));
    std::string folder = dir + "/made-" + std::to_string(limit);
    Launch limited = launch;
    limited.file_size_limit = limit;
    limited.env.back() = "VORN_STATION=" + folder + "/station.db";
    Outcome o = run_vorn_as({"price", "1/2"}, limited);
    EXPECT_EQ(0, o.signal);
    EXPECT_EQ(255, o.status);
    EXPECT_EQ("vorn: the station " + folder +
                  "/station.db could not be made: the limit on the size of a "
                  "file (ulimit -f) was reached; nothing was written\n",
              o.err);
    EXPECT_TRUE(names_in(folder).empty());
  }
  // A listing into a file that the limit stops is no success.
  Launch into_file = launch;
  into_file.file_size_limit = 2000;
  into_file.wrapper = {"/bin/sh", "-c",
                       "exec \"$0\" \"$@\" > '" + dir + "/listing.json'"};
  Outcome cut = run_vorn_as({"--json", "log"}, into_file);
  EXPECT_EQ(0, cut.signal);
  EXPECT_EQ(255, cut.status);
  EXPECT_EQ(0, vorn({"check"}).status);
}

// Names that would open another file than the one given, or none at all,
// are refused before anything is made.
TEST_F(StationDamage, PathsThatCannotBeTheStationAreRefusedAndNothingMade) {
  Launch here = launch;
  here.cwd = dir;
  std::string deep = dir;
  while (deep.size() < 600) deep += "/folder-of-a-long-name";
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {":memory:", "the station cannot be ':memory:'"},
      {dir + "/" + std::string(250, 'n'),
       "is 250 bytes long: it may be at "
       "most 243"},
      {deep + "/station.db", "is too long: SQLite opens files whose full path"},
      {dir + "/" + std::string(5000, 'p'),
       "the station's path is longer than the system allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"price", "1/2"}, {"--json", "log"}, {"check"}}) {
      std::vector<std::string> args = {"--station=" + c.path};
      args.insert(args.end(), command.begin(), command.end());
      Outcome o = run_vorn_as(args, here);
      EXPECT_EQ(255, o.status) << o.out;
      EXPECT_NE(std::string::npos, o.err.find(c.reason)) << o.err;
      EXPECT_TRUE(names_in(dir).empty());
    }
  }
  // Named as a file, it is one.
  Outcome file = run_vorn_as({"--station=./:memory:", "price", "1/2"}, here);
  EXPECT_EQ(0, file.status) << file.err;
  EXPECT_EQ(std::set<std::string>{":memory:"}, names_in(dir));
}

// A station reached through a symbolic link, to the file or to a folder on
// its path (a home folder that is a link, a station kept on another disk),
// is the station the link leads to: its commands read and write it.
TEST_F(StationDamage, AStationReachedThroughALinkIsThatStation) {
  std::filesystem::create_directory(dir + "/real");
  std::filesystem::create_directory_symlink(dir + "/real", dir + "/linked");
  Launch linked = launch;
  linked.env.back() = "VORN_STATION=" + dir + "/linked/station.db";
  Outcome made = run_vorn_as({"price", "1/2"}, linked);
  EXPECT_EQ(0, made.status) << made.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/real/station.db"));
  std::filesystem::create_symlink(dir + "/real/station.db", dir + "/link.db");
  Launch to_file = launch;
  to_file.env.back() = "VORN_STATION=" + dir + "/link.db";
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"bank", "he", "50@200"}, {"--json", "price"}, {"check"}}) {
    Outcome o = run_vorn_as(command, to_file);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.err);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.db"));
  EXPECT_EQ(0, run_vorn_as({"check"}, linked).status);
  // A loop of links is named as one, not as a path too long.
  std::filesystem::create_symlink(dir + "/loop-b", dir + "/loop-a");
  std::filesystem::create_symlink(dir + "/loop-a", dir + "/loop-b");
  Launch loop = launch;
  loop.env.back() = "VORN_STATION=" + dir + "/loop-a";
  Outcome looped = run_vorn_as({"price", "1/2"}, loop);
  EXPECT_EQ(255, looped.status);
  EXPECT_EQ("vorn: the station " + dir +
                "/loop-a cannot be read: Too many levels of symbolic links\n",
            looped.err);
}

// A station of the first schema whose rows break the rules of the next (a
// fill without its date, from another program) cannot be brought up to
// date: the command is refused and the file stays byte for byte as it was,
// its journal mode too.
TEST_F(StationDamage, ARefusedMigrationLeavesTheFileByteForByte) {
  for (const char* journal : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journal);
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path + suffix);
    std::string made =
        std::string("PRAGMA journal_mode = ") + journal +
        "; PRAGMA application_id = " + std::to_string(STATION_APPLICATION_ID) +
        "; CREATE TABLE banks (gas INTEGER PRIMARY KEY, cylinders TEXT NOT"
        " NULL, unit TEXT NOT NULL, o2 REAL, he REAL);"
        " CREATE TABLE prices (id INTEGER PRIMARY KEY CHECK (id = 1), o2 REAL"
        " NOT NULL, he REAL NOT NULL, top REAL NOT NULL, unit TEXT NOT NULL);"
        " CREATE TABLE cylinders (serial TEXT PRIMARY KEY, litres REAL NOT"
        " NULL, working REAL, working_unit TEXT, test_due TEXT, inspect_due"
        " TEXT, owner TEXT);"
        " CREATE TABLE fills (id INTEGER PRIMARY KEY, date TEXT, time TEXT"
        " NOT NULL, cylinder TEXT NOT NULL, owner TEXT, blender TEXT NOT NULL,"
        " model TEXT NOT NULL, unit TEXT NOT NULL, target TEXT NOT NULL, start"
        " TEXT NOT NULL, result_o2 REAL NOT NULL, result_he REAL NOT NULL,"
        " pressure REAL NOT NULL, mod_14 REAL, mod_16 REAL, record TEXT NOT"
        " NULL);"
        " CREATE TABLE analyses (id INTEGER PRIMARY KEY, fill INTEGER NOT"
        " NULL, o2 REAL NOT NULL, he REAL NOT NULL, analyst TEXT, time TEXT"
        " NOT NULL);"
        " INSERT INTO cylinders VALUES ('K1', 12, NULL, NULL, NULL, NULL,"
        " NULL);"
        " INSERT INTO fills VALUES (1, NULL, '2026-11-02T09:00:00Z', 'K1',"
        " NULL, 'Bob', 'ideal', 'bar', '18.0/45.0@200', '0.0/0.0@0', 17.9,"
        " 45.0, 200, 68, 79, '{\"vorn\": \"1.0.0\"}');"
        " PRAGMA user_version = 1;";
    ASSERT_EQ("", other_program(path, made));
    std::string bytes = read_file(path);
    std::set<std::string> names = names_in(dir);
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"price", "1/2"}, {"--csv", "log"}, {"check"}}) {
      Outcome o = vorn(command);
      EXPECT_EQ(255, o.status) << o.out;
      EXPECT_NE(std::string::npos,
                (o.err + o.out)
                    .find("is damaged: a row breaks the rules of its schema "
                          "(NOT NULL constraint failed: fills_v2.date), so "
                          "it cannot be brought up to date; it is left as "
                          "it was"))
          << o.err;
      EXPECT_TRUE(bytes == read_file(path));
      EXPECT_EQ(names, names_in(dir));
    }
  }
}

// A command that was making the station and was killed, or failed, leaves
// its half-made file (NAME.new-PID) and SQLite's journals beside it: the
// next command takes them away, unless their process still runs.
TEST_F(StationDamage, NoTemporaryFileOfAStationBeingMadeOutlivesTheNext) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::string dead = path + ".new-" + std::to_string(gone);
  std::string alive = path + ".new-" + std::to_string(getpid());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    write_file(dead + suffix, "half made");
  write_file(alive, "being made");
  write_file(dir + "/station.db.new-x", "not ours");
  EXPECT_EQ("Prices:  none set\n", ok({"price"}));  // reading makes nothing
  EXPECT_EQ((std::set<std::string>{"station.db.new-" + std::to_string(getpid()),
                                   "station.db.new-x"}),
            names_in(dir));
  // Commands killed at any instant while they make the station.
  std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): seeded
  int killed = 0;
  for (int i = 0; i < 24; ++i) {
    std::string folder = dir + "/k" + std::to_string(i);
    Launch l = launch;
    l.env.back() = "VORN_STATION=" + folder + "/station.db";
    Running r = start_vorn({"price", "1/2"}, l);
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, 30000)(random)));
    kill(r.pid, SIGKILL);
    Outcome o = finish_vorn(r);
    if (o.status != 0) ++killed;
    Outcome next = run_vorn_as({"price"}, l);
    EXPECT_EQ(0, next.status) << next.err;
    if (std::filesystem::exists(folder)) {
      for (const std::string& name : names_in(folder))
        EXPECT_EQ(std::string::npos, name.find(".new-")) << name;
    }
    if (o.status == 0) {
      EXPECT_EQ(
          "Prices:  oxygen 1, helium 2, top gas 0 per litre of free gas\n",
          next.out);
    }
  }
  std::printf("creation killed: %d of 24 commands killed before they ended\n",
              killed);
}

// The owner's last command takes its journal's index away before the
// journal: a reader who may not write, opening the station between the two,
// finds a journal it cannot index.  That passes, as a busy station does,
// and the reader is served; it was refused with SQLite's "unable to open
// database file" about once in 700 listings.
TEST_F(StationDamage, AReaderWaitsOutAJournalWithoutItsIndex) {
  if (geteuid() != 0) GTEST_SKIP() << "the reader is the user nobody: root";
  stock(3);
  ASSERT_EQ(0, chmod(dir.c_str(), 0755));
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  std::string before = vorn({"--json", "price"}).out;
  {
    std::ofstream journal(path + "-wal", std::ios::binary);
    journal << std::string(32, '\0');
  }
  std::thread owner([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::filesystem::remove(path + "-wal");
  });
  Launch reader = launch;
  reader.as_nobody = true;
  Outcome o = run_vorn_as({"--json", "price"}, reader);
  owner.join();
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ("", o.err);
  EXPECT_EQ(before, o.out);
}

// A reader who may not write, reaching the station through a link, finds
// the owner's journal beside the file linked to, not beside the link: a
// fill the journal holds and the file not yet is in the listing.
TEST_F(StationDamage, AReaderThroughALinkReadsTheJournalOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the reader is the user nobody: root";
  stock(3);
  ASSERT_EQ(0, chmod(dir.c_str(), 0755));
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  std::filesystem::create_directory(dir + "/links");
  std::filesystem::create_symlink(path, dir + "/links/station.db");
  // Another connection kept open keeps the owner's journal from being
  // written back when the owner's command ends.
  sqlite3* held = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &held));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(held, "SELECT count(*) FROM fills", nullptr,
                                    nullptr, nullptr));
  ok({"--cylinder=A1", "--log", "--blender=Own", "18/45@200"});
  std::size_t fills = json::parse(ok({"--json", "log"}))["fills"].size();
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
  Launch reader = launch;
  reader.as_nobody = true;
  reader.env.back() = "VORN_STATION=" + dir + "/links/station.db";
  Outcome o = run_vorn_as({"--json", "log"}, reader);
  sqlite3_close(held);
  ASSERT_EQ(0, o.status) << o.err;
  EXPECT_EQ(fills, json::parse(o.out)["fills"].size());
}

// A user who may only read the station reads it while its owner writes:
// every listing is a whole snapshot of the log (its fills numbered from 1
// with none missing, never fewer than a listing before it saw), or is
// refused with the reason, never taken for damage nor for an attempt to
// write.
TEST_F(StationDamage, AReaderWhoMayNotWriteIsServedWhileTheOwnerWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "the reader is the user nobody: root";
  stock(3);
  ASSERT_EQ(0, chmod(dir.c_str(), 0755));
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  constexpr int FILLS = 40;
  std::thread owner([&] {
    for (int i = 0; i < FILLS; ++i)
      vorn({"--cylinder=A1", "--log", "--blender=Own", "18/45@200"});
  });
  Launch reader = launch;
  reader.as_nobody = true;
  std::size_t seen = 0;
  int served = 0;
  int told = 0;
  for (int i = 0; i < 3 * FILLS; ++i) {
    Outcome o = run_vorn_as({"--json", "log"}, reader);
    if (o.status != 0) {
      ++told;
      EXPECT_NE(std::string::npos, o.err.find("is being written by another"))
          << o.err;
      continue;
    }
    ++served;
    json log = json::parse(o.out);
    std::size_t n = log["fills"].size();
    std::set<long long> ids;
    for (const auto& f : log["fills"]) ids.insert(f["id"].get<long long>());
    EXPECT_EQ(n, ids.size());
    EXPECT_EQ(static_cast<long long>(n), *ids.rbegin());
    EXPECT_GE(n, seen);
    seen = n;
  }
  owner.join();
  // How many reads meet a write depends on the machine's load; once the
  // owner is done, the reader is served the whole log.
  Outcome last = run_vorn_as({"--json", "log"}, reader);
  ASSERT_EQ(0, last.status) << last.err;
  EXPECT_GE(json::parse(last.out)["fills"].size(), seen);
  std::printf("a reader who may not write: %d listings served, %d told why\n",
              served, told);
}

// A temporary folder that cannot be written (or is full) fails nothing: a
// station is brought up to date, listed and checked without one.
TEST_F(StationDamage, NoCommandNeedsATemporaryFolder) {
  stock(30);
  Launch no_temp = launch;
  no_temp.env.push_back("TMPDIR=" + dir + "/none");
  no_temp.env.push_back("SQLITE_TMPDIR=" + dir + "/none");
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"--json", "log"},
           {"--csv", "--since=2026-11-10", "log"},
           {"check"},
           {"--cylinder=A1", "--log", "--blender=T", "18/45@200"}}) {
    Outcome o = run_vorn_as(command, no_temp);
    EXPECT_EQ(0, o.status) << o.err;
  }
}

}  // namespace
