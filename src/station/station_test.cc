// What the station's data must survive, tested by running the program
// itself: several commands at once, commands killed at random instants,
// a lock held by another, files that are no station, a station the user
// may not write.  SQLite is opened here only to prepare files and to look
// into them afterwards.

#include "station/station.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

namespace {

using nlohmann::json;

TEST(StationText, IsUtf8OfOneTo64CharactersWithoutControls) {
  std::string e_acute = "\xc3\xa9";
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += e_acute;
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"A1", true},
      {"Ann Diver", true},
      {sixty_four, true},
      {std::string(64, 'a'), true},
      {"\xe6\xbd\x9c\xe6\xb0\xb4", true},  // two CJK characters
      {"\xf0\x9f\x90\xa0", true},          // a fish, four bytes
      {"", false},
      {std::string(65, 'a'), false},
      {sixty_four + "a", false},
      {"a\tb", false},
      {"a\nb", false},
      {"\x7f", false},
      {"\xc2\x85", false},          // NEL, a C1 control
      {"\xff", false},              // no UTF-8 at all
      {"\xc0\xaf", false},          // an overlong '/'
      {"\xe0\x80\xaf", false},      // another
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xe2\x82", false},          // cut short
      {"a\x80", false},             // a lone continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.ok, station_text_ok(c.text.c_str()));
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

// Runs one statement on a file with SQLite directly; its first column's
// text, or the error.
std::string sql(const std::string& path, const std::string& statement) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return "cannot open";
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, statement.c_str(), -1, &st, nullptr) !=
      SQLITE_OK) {
    result = std::string("error: ") + sqlite3_errmsg(db);
  } else {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    } else if (rc != SQLITE_DONE) {
      result = std::string("error: ") + sqlite3_errmsg(db);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

class StationFile : public ScratchTest {
 protected:
  // Banks large enough for a day of fills, and a cylinder to fill.
  void stock() {
    ok({"bank", "he", "50@300,50@300,50@300,50@300"});
    ok({"bank", "o2", "50@300,50@300"});
    ok({"price", "0.01/0.05"});
    ok({"--volume=12", "--working=300", "--owner=Ann", "cylinder", "A1"});
  }

  // A fill logged by one blender, in JSON, its number in it.
  std::vector<std::string> fill_by(const std::string& blender) {
    return {"--json", "--cylinder=A1", "--log", "--blender=" + blender,
            "18/45@200"};
  }

  // Every fill of the log, in the order logged, checked against the banks:
  // each fill, planned again from the banks the one before it left, must
  // draw exactly what it logged, and the station's banks must be the last
  // fill's.  A fill whose bank update was lost, or a bank update without
  // its fill, breaks the chain.  Returns the numbers of the fills.
  std::vector<long long> check_chain(const std::string& first_he,
                                     const std::string& first_o2) {
    json log = json::parse(ok({"--json", "log"}));
    std::map<long long, json> by_id;
    for (const auto& f : log["fills"]) by_id[f["id"].get<long long>()] = f;
    std::string he = first_he;
    std::string o2 = first_o2;
    std::vector<long long> ids;
    json last;
    for (const auto& [id, f] : by_id) {
      SCOPED_TRACE(id);
      ids.push_back(id);
      Outcome again =
          run_in_process({"--json", "--volume=12", "--price=0.01/0.05",
                          "--he-bank=" + he, "--o2-bank=" + o2, "18/45@200"});
      EXPECT_EQ(json::parse(again.out), f["fill"]);
      auto list = [](const json& pressures) {
        std::string text;
        for (const auto& p : pressures) {
          if (!text.empty()) text += ",";
          text += "50@" + p.dump();
        }
        return text;
      };
      he = list(f["fill"]["banks"]["helium"]);
      o2 = list(f["fill"]["banks"]["oxygen"]);
      last = f["fill"]["banks"];
    }
    if (!by_id.empty()) {
      json banks = json::parse(ok({"--json", "bank"}))["banks"];
      for (const char* gas : {"helium", "oxygen"}) {
        std::vector<json> now;
        for (const auto& b : banks[gas]) now.push_back(b["pressure"]);
        EXPECT_EQ(last[gas], json(now)) << gas;
      }
    }
    return ids;
  }
};

constexpr char FULL_HE[] = "50@300,50@300,50@300,50@300";
constexpr char FULL_O2[] = "50@300,50@300";

TEST_F(StationFile, CommandsAtOnceLoseNothingAndCorruptNothing) {
  stock();
  constexpr int ROUNDS = 12;
  constexpr int AT_ONCE = 4;
  std::set<long long> reported;
  int commands = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    std::vector<Running> running;
    running.reserve(AT_ONCE + 2);
    for (int k = 0; k < AT_ONCE; ++k) {
      // Appended rather than "B" + ...: GCC 12 at -O3 takes the inserting
      // operator+ for an overlapping copy (a false -Wrestrict).
      std::string blender = "B";
      blender += std::to_string(k);
      running.push_back(start_vorn(fill_by(blender), launch));
    }
    // A reader, a register change and, once a fill is there, an analysis
    // among them.
    running.push_back(start_vorn({"--csv", "log"}, launch));
    running.push_back(start_vorn(
        {"--owner=Ann " + std::to_string(round), "cylinder", "A1"}, launch));
    if (round > 0)
      running.push_back(start_vorn({"analysed", "1", "18/45"}, launch));
    for (std::size_t k = 0; k < running.size(); ++k) {
      Outcome o = finish_vorn(running[k]);
      ++commands;
      EXPECT_EQ(0, o.status) << o.err;
      if (k < AT_ONCE && o.status == 0)
        reported.insert(json::parse(o.out)["log_id"].get<long long>());
    }
  }
  EXPECT_EQ(std::to_string(ROUNDS - 1),
            sql(path, "SELECT count(*) FROM analyses WHERE fill = 1"));
  EXPECT_EQ(0, vorn({"check"}).status);
  EXPECT_EQ(static_cast<std::size_t>(ROUNDS * AT_ONCE), reported.size());
  std::vector<long long> found = check_chain(FULL_HE, FULL_O2);
  EXPECT_EQ(std::vector<long long>(reported.begin(), reported.end()), found);
  EXPECT_EQ("ok", sql(path, "PRAGMA integrity_check"));
  std::printf(
      "concurrency: %d commands, %d at once; %zu fills reported, %zu found; "
      "integrity %s\n",
      commands, AT_ONCE + 2, reported.size(), found.size(),
      sql(path, "PRAGMA integrity_check").c_str());
}

TEST_F(StationFile, ALockHeldUnderFiveSecondsIsWaitedFor) {
  stock();
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  auto start = std::chrono::steady_clock::now();
  Running logging = start_vorn(fill_by("Bob"), launch);
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  Outcome o = finish_vorn(logging);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(1, json::parse(o.out)["log_id"]);
  EXPECT_GE(waited, std::chrono::milliseconds(4000));
}

TEST_F(StationFile,
       ACommandKilledAtAnyInstantLeavesAFillWithItsBanksOrNeither) {
  stock();
  // The instants are spread over twice what a whole logged fill takes on
  // this machine, so that about half the commands are cut short, anywhere
  // from opening the station to printing the sheet after the commit.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ok(fill_by("Timed"));
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - start) /
               3;
  std::mt19937 random(20);  // NOLINT(cert-msc32-c,cert-msc51-cpp): seeded
  std::uniform_int_distribution<long> delay(0, 2 * whole.count());
  constexpr int RUNS = 40;
  std::set<long long> reported;
  int killed = 0;
  int analyses = 0;
  for (int i = 0; i < RUNS; ++i) {
    // Every fourth command an analysis of the first fill, killed as well.
    bool analysis = i % 4 == 3;
    Running r =
        start_vorn(analysis ? std::vector<std::string>{"analysed", "1", "18/45"}
                            : fill_by("K"),
                   launch);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(r.pid, SIGKILL);
    Outcome o = finish_vorn(r);
    if (o.status != 0) {
      ++killed;
    } else if (analysis) {
      ++analyses;
    } else {
      reported.insert(json::parse(o.out)["log_id"].get<long long>());
    }
  }
  // Each analysis reported is there, and none is there twice or half.
  int kept = std::stoi(sql(path, "SELECT count(*) FROM analyses"));
  EXPECT_LE(analyses, kept);
  EXPECT_LE(kept, RUNS / 4);
  EXPECT_EQ(0, vorn({"check"}).status);
  std::string integrity = sql(path, "PRAGMA integrity_check");
  EXPECT_EQ("ok", integrity);
  std::vector<long long> found = check_chain(FULL_HE, FULL_O2);
  std::set<long long> in_log(found.begin(), found.end());
  for (long long id : reported) EXPECT_EQ(1u, in_log.count(id)) << id;
  std::printf(
      "crash: %d commands, %d killed before they reported; %zu fills "
      "reported, %zu found; integrity %s\n",
      RUNS, killed, reported.size(), found.size() - 3, integrity.c_str());
  // The runs must have been cut at many places, some before and some after
  // they wrote.
  EXPECT_GT(killed, 0);
  EXPECT_GT(reported.size(), 0u);
}

// Voids and analyses written at once with fills: each fill is voided by at
// most one command however many try, every void and analysis reported is
// in the log, a void leaves the fill and its bank update where they were,
// and the file stays sound.
TEST_F(StationFile, VoidsAndAnalysesAtOnceLoseNothingAndVoidOnce) {
  stock();
  for (int i = 0; i < 4; ++i) ok(fill_by("First"));
  constexpr int ROUNDS = 8;
  std::set<long long> voided;
  int analyses = 0;
  int commands = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    long long target = round + 1;
    std::vector<Running> running;
    // Two blenders void the same fill at once, one analyses it, and two
    // more fills are logged meanwhile.
    for (const char* who : {"Ann", "Bob"})
      running.push_back(start_vorn({"--json", std::string("--by=") + who,
                                    "--why=round " + std::to_string(round),
                                    "void", std::to_string(target)},
                                   launch));
    running.push_back(start_vorn(
        {"--by=Eve", "analysed", std::to_string(target), "18.1/45.2"}, launch));
    running.push_back(start_vorn(fill_by("C" + std::to_string(round)), launch));
    running.push_back(start_vorn(fill_by("D" + std::to_string(round)), launch));
    running.push_back(start_vorn({"--csv", "log"}, launch));
    int voids = 0;
    for (std::size_t k = 0; k < running.size(); ++k) {
      Outcome o = finish_vorn(running[k]);
      ++commands;
      if (k < 2) {
        // One void of the two; the other is told that it is void already.
        if (o.status == 0) {
          ++voids;
          voided.insert(json::parse(o.out)["id"].get<long long>());
        } else {
          EXPECT_NE(std::string::npos, o.err.find("is void already")) << o.err;
        }
        continue;
      }
      EXPECT_EQ(0, o.status) << o.err;
      if (k == 2 && o.status == 0) ++analyses;
    }
    EXPECT_EQ(1, voids) << "round " << round;
  }
  json log = json::parse(ok({"--json", "log"}));
  std::set<long long> void_in_log;
  int analysed_in_log = 0;
  for (const auto& f : log["fills"]) {
    if (f.contains("void_by")) void_in_log.insert(f["id"].get<long long>());
    if (!f["analysed"].is_null()) ++analysed_in_log;
  }
  EXPECT_EQ(voided, void_in_log);
  EXPECT_EQ(analyses, analysed_in_log);
  EXPECT_EQ("8", sql(path, "SELECT count(*) FROM voids"));
  // The fills stay, voided or not, each with its bank update.
  EXPECT_EQ(static_cast<std::size_t>(4 + 2 * ROUNDS),
            check_chain(FULL_HE, FULL_O2).size());
  EXPECT_EQ("ok", sql(path, "PRAGMA integrity_check"));
  std::printf(
      "voids at once: %d commands, %zu voids reported, %zu found, "
      "%d analyses; integrity %s\n",
      commands, voided.size(), void_in_log.size(), analyses,
      sql(path, "PRAGMA integrity_check").c_str());
}

TEST_F(StationFile, AVoidOrAnalysisKilledAtAnyInstantIsWholeOrAbsent) {
  stock();
  constexpr int FILLS = 30;
  for (int i = 0; i < FILLS; ++i) ok(fill_by("F"));
  auto start = std::chrono::steady_clock::now();
  ok({"--by=Eve", "analysed", "1", "18/45"});
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::mt19937 random(27);  // NOLINT(cert-msc32-c,cert-msc51-cpp): seeded
  std::uniform_int_distribution<long> delay(0, 2 * whole.count());
  std::set<long long> reported_voids;
  int reported_analyses = 1;
  int killed = 0;
  for (int i = 2; i <= FILLS; ++i) {
    bool void_it = i % 2 == 0;
    std::vector<std::string> args =
        void_it ? std::vector<std::string>{"--by=K", "--why=killed test",
                                           "void", std::to_string(i)}
                : std::vector<std::string>{"--by=K", "analysed",
                                           std::to_string(i), "18/45"};
    Running r = start_vorn(args, launch);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(r.pid, SIGKILL);
    Outcome o = finish_vorn(r);
    if (o.status != 0) {
      ++killed;
    } else if (void_it) {
      reported_voids.insert(i);
    } else {
      ++reported_analyses;
    }
  }
  EXPECT_EQ("ok", sql(path, "PRAGMA integrity_check"));
  json log = json::parse(ok({"--json", "log"}));
  ASSERT_EQ(static_cast<std::size_t>(FILLS), log["fills"].size());
  int analysed = 0;
  for (const auto& f : log["fills"]) {
    long long id = f["id"].get<long long>();
    if (reported_voids.count(id) > 0) {
      EXPECT_TRUE(f.contains("void_by")) << id;
    }
    // A void in the log is whole: who, why and when.
    if (f.contains("void_by")) {
      EXPECT_EQ("K", f["void_by"]);
      EXPECT_EQ("killed test", f["void_why"]);
      EXPECT_TRUE(f["void_time"].is_string());
    }
    if (!f["analysed"].is_null()) ++analysed;
  }
  EXPECT_GE(analysed, reported_analyses);
  EXPECT_EQ(static_cast<std::size_t>(FILLS),
            check_chain(FULL_HE, FULL_O2).size());
  std::printf(
      "void and analysis killed: %d commands, %d killed, %zu voids "
      "reported, %d analyses reported, %d found\n",
      FILLS - 1, killed, reported_voids.size(), reported_analyses, analysed);
  EXPECT_GT(killed, 0);
}

TEST_F(StationFile, TheLogRefusesToBeRewritten) {
  stock();
  ok(fill_by("Bob"));
  ok({"analysed", "1", "18/45"});
  for (const char* statement :
       {"UPDATE fills SET blender = 'Eve'", "DELETE FROM fills",
        "UPDATE analyses SET o2 = 21", "DELETE FROM analyses"}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ("error: the fill log is append-only", sql(path, statement));
  }
  EXPECT_EQ("Bob", sql(path, "SELECT blender FROM fills"));
}

// A station one of whose tables is gone (damaged, or changed by hand) is
// refused with a reason by every command that needs the table, never a
// crash; the commands that do not need it still work.
TEST_F(StationFile, AStationMissingATableIsRefusedNeverACrash) {
  const std::vector<std::vector<std::string>> commands = {
      {"bank"},
      {"bank", "he", "50@200"},
      {"price"},
      {"price", "1/2"},
      {"cylinder"},
      {"--volume=12", "cylinder", "B2"},
      {"--cylinder=A1", "18/45@200"},
      fill_by("Eve"),
      {"analysed", "1", "18/45"},
      {"log"},
      {"--json", "log"},
      {"--csv", "log"},
  };
  for (const char* table :
       {"banks", "prices", "cylinders", "fills", "analyses", "voids"}) {
    SCOPED_TRACE(table);
    std::filesystem::remove(path);
    stock();
    ok(fill_by("Bob"));
    ASSERT_EQ("", sql(path, std::string("DROP TABLE ") + table));
    int refused = 0;
    for (const auto& c : commands) {
      SCOPED_TRACE(c.back());
      Outcome o = vorn(c);
      if (o.status == 255) {
        ++refused;
        EXPECT_EQ(0u, o.err.rfind("vorn: ", 0)) << o.err;
      } else {
        EXPECT_EQ(0, o.status) << o.err;
      }
    }
    EXPECT_GT(refused, 0);
  }
}

TEST_F(StationFile, FilesThatAreNoStationAreRefusedAndLeftAsTheyWere) {
  struct Bad {
    std::string name;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  auto write = [](const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  };
  auto other_program = [](const std::string& p, const std::string& setup) {
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  const std::vector<Bad> cases = {
      {"text", [&](const std::string& p) { write(p, std::string(300, 'x')); },
       "is not a vorn station: it is not an SQLite database"},
      {"empty", [&](const std::string& p) { write(p, ""); },
       "is not a vorn station: it is not an SQLite database"},
      {"other",
       [&](const std::string& p) {
         other_program(p, "CREATE TABLE t (x); INSERT INTO t VALUES (1)");
       },
       "is not a vorn station: it is another program's database"},
      {"other in WAL",
       [&](const std::string& p) {
         other_program(p,
                       "PRAGMA journal_mode = WAL; PRAGMA application_id = 7;"
                       "CREATE TABLE banks (x)");
       },
       "is not a vorn station: it is another program's database"},
      {"newer",
       [&](const std::string& p) {
         Launch l = launch;
         l.env.back() = "VORN_STATION=" + p;
         run_vorn_as({"price", "1/2"}, l);
         other_program(
             p, "PRAGMA user_version = " + std::to_string(STATION_SCHEMA + 1));
       },
       "is a station of a newer vorn (schema " +
           std::to_string(STATION_SCHEMA + 1) + "; this one knows " +
           std::to_string(STATION_SCHEMA) + "): left as it is"},
      {"folder",
       [&](const std::string& p) { std::filesystem::create_directory(p); },
       "is not a vorn station: it is not a file"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"bank"},
      {"price", "1/2"},
      {"--json", "log"},
      {"--volume=12", "cylinder", "A1"},
      {"--cylinder=A1", "18/45@200"},
      {"--station", "--volume=12", "18/45@200"},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.name);
    std::string place = dir + "/" + std::to_string(&bad - cases.data());
    std::filesystem::create_directory(place);
    std::string p = place + "/station.db";
    bad.make(p);
    bool folder = std::filesystem::is_directory(p);
    std::string bytes = folder ? "" : read_file(p);
    std::set<std::string> names = names_in(place);
    Launch l = launch;
    l.env.back() = "VORN_STATION=" + p;
    for (const auto& c : commands) {
      Outcome o = run_vorn_as(c, l);
      EXPECT_EQ(255, o.status) << c[0];
      EXPECT_NE(std::string::npos, o.err.find(bad.reason)) << o.err;
      if (!folder) {
        EXPECT_EQ(bytes, read_file(p));
      }
      EXPECT_EQ(names, names_in(place));
    }
  }
}

// A path is a file's name, whatever its characters: SQLite reads a name
// that begins with "file:" as a URI, and one that begins with "//" as a
// URI's authority, unless it is handed over as a URI of its own.
TEST_F(StationFile, AStationIsTheFileItsPathNamesWhateverItsCharacters) {
  Launch here = launch;
  here.cwd = dir;
  const std::vector<std::string> paths = {
      "file:station.db", "file:odd?x=1#y%20z", "\n\xff\x01 a b"};
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    Outcome made = run_vorn_as({"--station=" + p, "price", "1/2"}, here);
    EXPECT_EQ(0, made.status) << made.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/" + p));
    Outcome read = run_vorn_as({"--station=./" + p, "price"}, here);
    EXPECT_EQ("Prices:  oxygen 1, helium 2, top gas 0 per litre of free gas\n",
              read.out);
  }
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), names_in(dir));
  // Read as an immutable file, by a user who may not write it.
  ASSERT_EQ(0, chmod(dir.c_str(), 0555));
  Launch reader = here;
  std::string why;
  ASSERT_TRUE(run_as_nobody(&reader, &why)) << why;
  for (const std::string& p : {"/" + dir + "/" + paths[0], "./" + paths[1]}) {
    SCOPED_TRACE(p);
    Outcome read = run_vorn_as({"--station=" + p, "price"}, reader);
    EXPECT_EQ(0, read.status) << read.err;
    EXPECT_EQ("Prices:  oxygen 1, helium 2, top gas 0 per litre of free gas\n",
              read.out);
  }
}

// A newer vorn whose migration still lies in the write-ahead journal (it
// was killed, or a reader kept the journal from being written back): the
// header says this vorn's schema, the journal the next.  Refusing it must
// not write the journal back into the file either.
TEST_F(StationFile, ANewerStationInItsJournalIsLeftAsItWas) {
  ok({"price", "1/2"});
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string newer = "PRAGMA wal_autocheckpoint = 0; PRAGMA user_version = " +
                      std::to_string(STATION_SCHEMA + 1);
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
  std::string bytes = read_file(path);
  std::string journal = read_file(path + "-wal");
  ASSERT_NE("", journal);
  std::set<std::string> names = names_in(dir);
  for (const auto& c : std::vector<std::vector<std::string>>{
           {"price"}, {"price", "3/4"}, {"--csv", "log"}}) {
    SCOPED_TRACE(c[0]);
    Outcome o = vorn(c);
    EXPECT_EQ(255, o.status);
    EXPECT_NE(std::string::npos, o.err.find("is a station of a newer vorn"))
        << o.err;
    EXPECT_TRUE(bytes == read_file(path));
    EXPECT_TRUE(journal == read_file(path + "-wal"));
    EXPECT_EQ(names, names_in(dir));
  }
}

TEST_F(StationFile, AStationOfAnOlderSchemaIsBroughtUpToDate) {
  // The mark of a station, and schema 0: as if made before its first table.
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  std::string mark =
      "PRAGMA application_id = " + std::to_string(STATION_APPLICATION_ID) +
      "; CREATE TABLE IF NOT EXISTS scratch (x); "
      "DROP TABLE scratch";
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
  EXPECT_EQ("Prices:  oxygen 1, helium 2, top gas 0 per litre of free gas\n",
            ok({"price", "1/2"}));
  EXPECT_EQ(std::to_string(STATION_SCHEMA), sql(path, "PRAGMA user_version"));
  EXPECT_EQ("wal", sql(path, "PRAGMA journal_mode"));
}

// A station as the first schema wrote it: its tables, its triggers, a
// cylinder, three fills (free gas in litres with a cost, in cubic feet, a
// record that is not JSON) and an analysis.
constexpr char FIRST_SCHEMA_STATION[] =
    "PRAGMA journal_mode = WAL;"
    "CREATE TABLE banks (gas INTEGER PRIMARY KEY CHECK (gas IN (0, 1, 2)),"
    " cylinders TEXT NOT NULL, unit TEXT NOT NULL CHECK (unit IN ('bar',"
    " 'psi')), o2 REAL, he REAL);"
    "CREATE TABLE prices (id INTEGER PRIMARY KEY CHECK (id = 1), o2 REAL NOT"
    " NULL, he REAL NOT NULL, top REAL NOT NULL, unit TEXT NOT NULL CHECK"
    " (unit IN ('bar', 'psi')));"
    "CREATE TABLE cylinders (serial TEXT PRIMARY KEY, litres REAL NOT NULL,"
    " working REAL, working_unit TEXT CHECK (working_unit IN ('bar',"
    " 'psi')), test_due TEXT, inspect_due TEXT, owner TEXT);"
    "CREATE TABLE fills (id INTEGER PRIMARY KEY, date TEXT NOT NULL, time"
    " TEXT NOT NULL, cylinder TEXT NOT NULL, owner TEXT, blender TEXT NOT"
    " NULL, model TEXT NOT NULL, unit TEXT NOT NULL, target TEXT NOT NULL,"
    " start TEXT NOT NULL, result_o2 REAL NOT NULL, result_he REAL NOT NULL,"
    " pressure REAL NOT NULL, mod_14 REAL, mod_16 REAL, record TEXT NOT"
    " NULL);"
    "CREATE TABLE analyses (id INTEGER PRIMARY KEY, fill INTEGER NOT NULL"
    " REFERENCES fills (id), o2 REAL NOT NULL, he REAL NOT NULL, analyst"
    " TEXT, time TEXT NOT NULL);"
    "CREATE INDEX analyses_by_fill ON analyses (fill, id);"
    "CREATE TRIGGER fills_kept_on_update BEFORE UPDATE ON fills BEGIN SELECT"
    " RAISE(ABORT, 'the fill log is append-only'); END;"
    "CREATE TRIGGER fills_kept_on_delete BEFORE DELETE ON fills BEGIN SELECT"
    " RAISE(ABORT, 'the fill log is append-only'); END;"
    "CREATE TRIGGER analyses_kept_on_update BEFORE UPDATE ON analyses BEGIN"
    " SELECT RAISE(ABORT, 'the fill log is append-only'); END;"
    "CREATE TRIGGER analyses_kept_on_delete BEFORE DELETE ON analyses BEGIN"
    " SELECT RAISE(ABORT, 'the fill log is append-only'); END;"
    "INSERT INTO cylinders VALUES ('K1', 12, 232, 'bar', NULL, NULL, 'Ann');"
    "INSERT INTO fills VALUES (1, '2026-11-02', '2026-11-02T09:00:00Z', 'K1',"
    " 'Ann', 'Bob', 'ideal', 'bar', '18.0/45.0@200', '0.0/0.0@0', 17.9,"
    " 45.0, 200, 68, 79, '{\"vorn\": \"1.0.0\", \"gas\": {\"helium\": 1080, "
    "\"oxygen\": 192,"
    " \"top\": 1128, \"unit\": \"l\"}, \"cost\": {\"total\": 58.176}}');"
    "INSERT INTO fills VALUES (2, '2026-11-03', '2026-11-03T09:00:00Z', 'K1',"
    " 'Ann', 'Bob', 'ideal', 'psi', '32.0/0.0@3000', '0.0/0.0@0', 32.0, 0,"
    " 3000, 111, 134, '{\"vorn\": \"1.0.0\", \"gas\": {\"helium\": 0, "
    "\"oxygen\": 10,"
    " \"top\": 1.5, \"unit\": \"cf\"}}');"
    "INSERT INTO fills VALUES (3, '2026-11-01', '2026-11-04T09:00:00Z', 'K1',"
    " 'Ann', 'Eve', 'ideal', 'bar', '21.0/0.0@200', '0.0/0.0@0', 21.0, 0,"
    " 200, 56, 66, 'not JSON');"
    "INSERT INTO analyses VALUES (1, 1, 18.1, 44.8, 'Bob',"
    " '2026-11-02T10:00:00Z');"
    "PRAGMA user_version = 1;";

TEST_F(StationFile, AFirstSchemaStationIsBroughtUpToDateKeepingEveryFill) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  std::string made =
      "PRAGMA application_id = " + std::to_string(STATION_APPLICATION_ID) +
      ";" + FIRST_SCHEMA_STATION;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db, made.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
  // The first command to write migrates it; serials are one whatever their
  // case from then on.
  ok({"--volume=12", "cylinder", "k1"});
  EXPECT_EQ(std::to_string(STATION_SCHEMA), sql(path, "PRAGMA user_version"));
  EXPECT_EQ("1", sql(path, "SELECT count(*) FROM cylinders"));
  EXPECT_EQ("3", sql(path, "SELECT count(*) FROM fills"));
  // The bill's figures come from the records that have them, in litres.
  EXPECT_EQ("1080.0|192.0|1128.0|58.176",
            sql(path,
                "SELECT helium_l || '|' || oxygen_l || '|' || top_l || '|' ||"
                " cost FROM fills WHERE id = 1"));
  EXPECT_EQ("0.0|283.16846592|42.475269888|",
            sql(path,
                "SELECT helium_l || '|' || oxygen_l || '|' || top_l || '|' ||"
                " ifnull(cost, '') FROM fills WHERE id = 2"));
  EXPECT_EQ("|||", sql(path,
                       "SELECT ifnull(helium_l, '') || '|' || ifnull(oxygen_l,"
                       " '') || '|' || ifnull(top_l, '') || '|' ||"
                       " ifnull(cost, '') FROM fills WHERE id = 3"));
  // The log is still append-only, voids too; the analysis still belongs to
  // its fill.  The void is one that vorn could have written, so that the
  // station stays sound.
  constexpr char VOID_THEN_DELETE[] =
      "INSERT INTO voids (fill, name, reason, time) VALUES (1, 'a', 'b',"
      " '2026-11-05T09:00:00Z'); DELETE FROM voids";
  for (const char* change : {"UPDATE fills SET blender = 'X'",
                             "DELETE FROM fills", "UPDATE analyses SET o2 = 1",
                             "DELETE FROM analyses", VOID_THEN_DELETE}) {
    SCOPED_TRACE(change);
    EXPECT_EQ("error: the fill log is append-only", [&] {
      sqlite3* d = nullptr;
      sqlite3_open(path.c_str(), &d);
      char* message = nullptr;
      sqlite3_exec(d, change, nullptr, nullptr, &message);
      std::string said = message != nullptr ? message : "";
      sqlite3_free(message);
      sqlite3_close(d);
      return "error: " + said;
    }());
  }
  // The listings that read no record list every fill, the earliest date
  // first; the JSON listing reads the records, and the one that is not
  // vorn's JSON is refused by its number before anything is printed.
  std::string csv = ok({"--csv", "--cylinder=k1", "log"});
  EXPECT_EQ(0u, csv.find("id,"));
  EXPECT_NE(std::string::npos, csv.find("\r\n3,2026-11-01,K1,"));
  EXPECT_LT(csv.find("\r\n3,"), csv.find("\r\n1,"));
  EXPECT_NE(std::string::npos, csv.find(",18.1,44.8,Bob,"));
  Outcome listed = vorn({"--json", "--cylinder=k1", "log"});
  EXPECT_EQ(255, listed.status);
  EXPECT_NE(std::string::npos,
            listed.err.find("the station's fill 3 is damaged: its record is "
                            "not the JSON vorn wrote"))
      << listed.err;
  EXPECT_EQ(json::parse(listed.out)["code"], "station");
  // The schema the first vorn wrote in its own words (BEFORE UPDATE) is
  // the schema: check finds the one damaged record and nothing else.
  Outcome checked = vorn({"--json", "check"});
  EXPECT_EQ(255, checked.status);
  EXPECT_EQ(json::parse(R"([{"where": "fill 3",
                             "problem": "its record is not the JSON vorn wrote"}])"),
            json::parse(checked.out)["problems"]);
}

// A backup copy of a station of the first schema, or another user's, is
// read as the same station brought up to date is read, and left byte for
// byte as it is.
TEST_F(StationFile, AReadOnlyStationOfTheFirstSchemaIsReadAsItsOwnerReadsIt) {
  std::string copy = dir + "/copy.db";
  for (const std::string& p : {path, copy}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(p.c_str(), &db));
    std::string made =
        "PRAGMA application_id = " + std::to_string(STATION_APPLICATION_ID) +
        ";" + FIRST_SCHEMA_STATION;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db, made.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
  }
  // Fill 3's record is not JSON: the JSON listing reads from a day on.
  const std::vector<std::vector<std::string>> reads = {
      {"cylinder"},
      {"--json", "--since=2026-11-02", "log"},
      {"--csv", "--cylinder=k1", "log"},
      {"--json", "price"},
      {"--cylinder=K1", "18/45@200"},
  };
  // Its owner's reads, of a copy that the first of them brings up to date.
  Launch owner = launch;
  owner.env.back() = "VORN_STATION=" + copy;
  std::vector<std::string> expected;
  expected.reserve(reads.size());
  for (const auto& r : reads) {
    Outcome o = run_vorn_as(r, owner);
    EXPECT_EQ(0, o.status) << o.err;
    expected.push_back(o.out);
  }
  ASSERT_EQ(std::to_string(STATION_SCHEMA), sql(copy, "PRAGMA user_version"));
  std::filesystem::remove(copy);
  std::string bytes = read_file(path);
  std::set<std::string> names = names_in(dir);
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.c_str(), 0555));
  Launch reader = launch;
  std::string why;
  ASSERT_TRUE(run_as_nobody(&reader, &why)) << why;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(reads[i].front());
    Outcome o = run_vorn_as(reads[i], reader);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ(expected[i], o.out);
  }
  Outcome write = run_vorn_as({"price", "1/2"}, reader);
  EXPECT_EQ(255, write.status);
  EXPECT_EQ(bytes, read_file(path));
  EXPECT_EQ(names, names_in(dir));
}

TEST_F(StationFile, AReadOnlyStationIsReadAndNeverWritten) {
  stock();
  ok(fill_by("Bob"));
  const std::vector<std::vector<std::string>> reads = {
      {"bank"},
      {"--json", "price"},
      {"cylinder", "A1"},
      {"--csv", "log"},
      {"--json", "--cylinder=A1", "18/45@200"},
  };
  std::vector<std::string> before;
  before.reserve(reads.size());
  for (const auto& r : reads) before.push_back(ok(r));
  std::string bytes = read_file(path);
  std::set<std::string> names = names_in(dir);
  ASSERT_EQ(std::set<std::string>{"station.db"}, names);
  // As the kernel sees it: not writable by the user, who is nobody when the
  // test runs as root, whom modes do not stop.
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.c_str(), 0555));
  Launch reader = launch;
  std::string why;
  ASSERT_TRUE(run_as_nobody(&reader, &why)) << why;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    Outcome o = run_vorn_as(reads[i], reader);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ(before[i], o.out);
  }
  const std::vector<std::vector<std::string>> writes = {
      {"bank", "he", "50@100"},
      {"price", "1/2"},
      {"--volume=10", "cylinder", "B2"},
      {"analysed", "1", "18/45"},
      fill_by("Eve"),
  };
  for (const auto& w : writes) {
    Outcome o = run_vorn_as(w, reader);
    EXPECT_EQ(255, o.status);
    EXPECT_NE(std::string::npos,
              o.err.find("is read-only: nothing was written"))
        << o.err;
  }
  EXPECT_EQ(bytes, read_file(path));
  EXPECT_EQ(names, names_in(dir));
}

}  // namespace
