// Takes the input as the bytes of a station's file and runs the commands
// that read a station on it, in process: the listings as JSON and CSV, the
// register, a plan that takes the banks, prices and cylinder, and
// `vorn check`.  Aborts on what vorn
// must never do with a damaged station: a status other than 0 or -1, a
// refusal without its reason, status 0 with JSON that does not parse or a
// CSV row of another width, a command that finds the station damaged where
// check finds it sound, or a crash (the sanitizers' findings).
//
// The seeds (fuzz/station_corpus) are stations as vorn makes them: stocked
// with banks, prices, cylinders, fills, analyses and a void, one in SQLite's
// usual pages and one with its pages made small, so that every table and
// index fits in a few kilobytes for the fuzzer to change.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "support/capture.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "station_fuzz: %s\n", what);
    std::abort();
  }
}

std::string folder;
std::string station;

// Every CSV row as wide as the header: no field holds a line break here.
bool csv_whole(const std::string& text) {
  int width = -1;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    int commas = 0;
    bool quoted = false;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] == '"') quoted = !quoted;
      if (text[i] == ',' && !quoted) ++commas;
    }
    if (quoted || (width >= 0 && commas != width)) return false;
    width = commas;
    at = end + 2;
  }
  return true;
}

void remove_journals() {
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    unlink((station + suffix).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char made[] = "/tmp/vorn-station-fuzz-XXXXXX";
  check(mkdtemp(made) != nullptr, "no scratch folder");
  folder = made;
  station = folder + "/station.db";
  setenv("HOME", made, 1);
  setenv("XDG_DATA_HOME", made, 1);
  setenv("VORN_STATION", station.c_str(), 1);
  std::atexit([] {
    unlink(station.c_str());
    remove_journals();
    rmdir(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::FILE* file = std::fopen(station.c_str(), "wb");
  check(file != nullptr, "the station cannot be written");
  check(std::fwrite(data, 1, size, file) == size, "short write");
  std::fclose(file);
  const std::vector<std::vector<const char*>> commands = {
      {"vorn", "--json", "log"},
      {"vorn", "--csv", "log"},
      {"vorn", "--json", "--since=2026-11-10", "--cylinder=A1", "log"},
      {"vorn", "--json", "cylinder"},
      {"vorn", "--json", "--cylinder=A1", "18/45@200"},  // banks and prices
      {"vorn", "--json", "check"},
  };
  bool found_damaged = false;
  for (const auto& words : commands) {
    remove_journals();
    std::vector<const char*> argv = words;
    argv.push_back(nullptr);
    Capture out;
    Capture err;
    check(out.stream != nullptr && err.stream != nullptr, "no streams");
    int status = run_vorn(static_cast<int>(words.size()), argv.data(),
                          out.stream, err.stream);
    std::string out_text = finish(out);
    std::string err_text = finish(err);
    check(status == 0 || status == -1, "a status neither 0 nor -1");
    bool is_check = std::strcmp(words.back(), "check") == 0;
    if (status == -1) {
      check(err_text.rfind("vorn: ", 0) == 0 && err_text.back() == '\n',
            "a refusal without its reason");
      if (is_check) {
        check(nlohmann::json::accept(out_text), "check's report is not JSON");
      } else {
        found_damaged |= err_text.find("damaged") != std::string::npos;
      }
      continue;
    }
    check(err_text.empty(), "success with text on standard error");
    if (std::strcmp(words[1], "--json") == 0)
      check(nlohmann::json::accept(out_text), "status 0 with broken JSON");
    if (std::strcmp(words[1], "--csv") == 0)
      check(csv_whole(out_text), "status 0 with a broken CSV");
    if (is_check) check(!found_damaged, "a damaged station checked sound");
  }
  remove_journals();
  return 0;
}
