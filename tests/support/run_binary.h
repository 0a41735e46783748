#ifndef VORN_TESTS_SUPPORT_RUN_BINARY_H_
#define VORN_TESTS_SUPPORT_RUN_BINARY_H_

// For the tests: the built program run as a process, with an environment of
// the test's choosing (so that no test finds the user's own station), as
// another user where a test needs the kernel to refuse a write, and in
// parallel or killed part-way where a test needs that.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_in_process.h"

/// How the program is started.
struct Launch {
  std::vector<std::string> env;  // its whole environment, NAME=VALUE each
  bool as_nobody = false;        // as the user nobody, when the test is root
  std::string program;           // the program's path; empty for the built one
  std::string cwd;               // its working folder; empty for the test's
  bool closed_out = false;       // with its standard output closed
  std::vector<std::string> wrapper;  // a program that runs it, and its words
  long file_size_limit = -1;         // bytes, as ulimit -f sets it; -1 for none
  long open_files_limit = -1;        // descriptors, as ulimit -n; -1 for none
};

/// A program started and not yet waited for.
struct Running {
  pid_t pid;
  int out;
  int err;
};

/// The user nobody's number on Debian.
inline constexpr uid_t NOBODY = 65534;

/// The day that lies days from today in UTC, the time zone the tests run
/// vorn in, as YYYY-MM-DD: a fill is logged today, on an earlier day, or
/// not at all.
inline std::string utc_day(int days) {
  std::time_t when =
      std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm utc = {};
  gmtime_r(&when, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

/// A folder of one test's own under /tmp (empty when none could be made),
/// its station's path, and an environment in which the station, HOME and
/// XDG_DATA_HOME all lie in that folder, never the user's own.
struct Scratch {
  std::string dir;
  std::string station;
  Launch launch;
};

inline Scratch make_scratch(const std::string& under = "/tmp") {
  std::string name = under + "/vorn-station-test-XXXXXX";
  std::vector<char> folder(name.begin(), name.end());
  folder.push_back('\0');
  Scratch s;
  if (mkdtemp(folder.data()) == nullptr) return s;
  s.dir = folder.data();
  s.station = s.dir + "/station.db";
  s.launch.env = {"PATH=/usr/bin:/bin",
                  "LANG=C",
                  "TZ=UTC",
                  "HOME=" + s.dir + "/home",
                  "XDG_DATA_HOME=" + s.dir + "/data",
                  "VORN_STATION=" + s.station};
  return s;
}

/// A copy of the built program that the user nobody may run, in a folder of
/// its own: the build's folder may lie where nobody cannot enter (a checkout
/// under a private temporary folder).  Made once per test process and
/// removed when it ends; an empty path, with the reason in *why, when it
/// cannot be made.
inline std::string program_for_nobody(std::string* why) {
  static std::string program;
  static std::string failure;
  if (!program.empty() || !failure.empty()) {
    *why = failure;
    return program;
  }
  char folder[] = "/tmp/vorn-program-XXXXXX";
  std::error_code error;
  if (mkdtemp(folder) == nullptr || chmod(folder, 0755) != 0) {
    failure = "no folder for a copy of the program that nobody may run";
  } else {
    std::string copy = std::string(folder) + "/vorn";
    std::filesystem::copy_file(VORN_BINARY, copy, error);
    if (error || chmod(copy.c_str(), 0755) != 0) {
      failure = "the program could not be copied where nobody may run it: " +
                error.message();
    } else {
      program = copy;
      static const std::string made = folder;
      std::atexit([] { std::filesystem::remove_all(made); });
    }
  }
  *why = failure;
  return program;
}

/// Makes launch run the program as the user nobody, from a copy nobody may
/// run; false, with the reason in *why, when it cannot.
inline bool run_as_nobody(Launch* launch, std::string* why) {
  launch->program = program_for_nobody(why);
  launch->as_nobody = true;
  return !launch->program.empty();
}

/// Starts the built program with these arguments.
inline Running start_vorn(const std::vector<std::string>& args,
                          const Launch& launch) {
  int out[2];
  int err[2];
  Running r = {-1, -1, -1};
  if (pipe(out) != 0) return r;
  if (pipe(err) != 0) return r;
  std::vector<std::string> words = launch.wrapper;
  words.push_back(launch.program.empty() ? VORN_BINARY : launch.program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = launch.env;
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    if (launch.closed_out) close(1);
    if (launch.file_size_limit >= 0) {
      rlimit limit = {static_cast<rlim_t>(launch.file_size_limit),
                      static_cast<rlim_t>(launch.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (launch.open_files_limit >= 0) {
      // Only the three streams, whatever the test's runner left open: the
      // limit counts descriptors from 0.
      close_range(3, ~0U, 0);
      rlimit limit = {static_cast<rlim_t>(launch.open_files_limit),
                      static_cast<rlim_t>(launch.open_files_limit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(127);
    if (launch.as_nobody && geteuid() == 0 &&
        (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  r = {pid, out[0], err[0]};
  return r;
}

/// Reads both streams to their end, then waits; a status of -1 when the
/// program did not exit by itself (it was killed).
inline Outcome finish_vorn(Running r) {
  Outcome o{"", "", -1};
  pollfd fds[2] = {{r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
  std::string* text[2] = {&o.out, &o.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        text[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(r.pid, &status, 0);
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  return o;
}

/// Runs the built program to its end.
inline Outcome run_vorn_as(const std::vector<std::string>& args,
                           const Launch& launch) {
  return finish_vorn(start_vorn(args, launch));
}

/// A test with a scratch folder and station of its own, removed after it.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scratch scratch = make_scratch();
    ASSERT_NE("", scratch.dir);
    dir = scratch.dir;
    path = scratch.station;
    launch = scratch.launch;
  }
  // A test may have made its folder read-only.
  void TearDown() override {
    chmod(dir.c_str(), 0700);
    std::filesystem::remove_all(dir);
  }

  // Runs vorn on this test's station.
  Outcome vorn(const std::vector<std::string>& args) {
    return run_vorn_as(args, launch);
  }

  // Runs a command that must succeed, and returns what it printed.
  std::string ok(const std::vector<std::string>& args) {
    Outcome o = vorn(args);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.err);
    return o.out;
  }

  // Everything the station holds, as its listings print it.
  std::string contents() {
    return ok({"--json", "bank"}) + ok({"--json", "price"}) +
           ok({"--json", "cylinder"}) + ok({"--json", "log"});
  }

  std::string dir;
  std::string path;
  Launch launch;
};

#endif  // VORN_TESTS_SUPPORT_RUN_BINARY_H_
