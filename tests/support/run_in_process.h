#ifndef VORN_TESTS_SUPPORT_RUN_IN_PROCESS_H_
#define VORN_TESTS_SUPPORT_RUN_IN_PROCESS_H_

// For the tests: one command line run in process, as run_vorn gives it,
// with both streams read back.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frontend.h"

/// What one run printed and returned.
struct Outcome {
  std::string out;
  std::string err;
  int status;
  int signal = 0;  // the signal that ended a program run as a process
};

/// Runs the words after the program's name through run_vorn.
inline Outcome run_in_process(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"vorn"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome run{"", "", 0};
  run.status =
      run_vorn(static_cast<int>(words.size()) + 1, argv.data(), out, err);
  for (auto [file, text] :
       {std::pair{out, &run.out}, std::pair{err, &run.err}}) {
    std::rewind(file);
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text->append(buffer, n);
    std::fclose(file);
  }
  return run;
}

#endif  // VORN_TESTS_SUPPORT_RUN_IN_PROCESS_H_
