/*
 * Checks the command line end to end: its tests spawn the built program with a list of arguments
 * and compare standard output, standard error and exit status byte for byte. Small builders such
 * as refused(), plan() and why() turn an argument list into a Case, and expect_runs() runs each
 * Case through run_vorn_binary(). Other tests take a run apart instead: they parse its JSON,
 * follow the command lines that a refusal offers, or compare two spellings of one request. Seeded
 * samples cover combinations that no list spells out, and run_in_process() stands in for the
 * binary where a test needs thousands of runs or a reason to expect. The expected plans hold
 * numbers that can be worked by hand from partial pressures, so a change in rounding or tolerance
 * shows up here as a changed line.
 */
#include "frontend/frontend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frontend/options.h"
#include "frontend/station_commands.h"
#include "support/expected_texts.h"
#include "support/fill_station.h"
#include "support/run_in_process.h"

// POSIX leaves the declaration of environ to the program. run_vorn_binary() hands it to
// posix_spawn, so the child sees the same environment as the test.
extern char** environ;

namespace {

using expected::INPUT_ERROR;
using expected::USAGE;
using expected::WRITE_ERROR;

// Reads a descriptor to its end and closes it, so the caller gives up ownership. The end of a pipe
// is reached only when every copy of its write end is closed: a caller that still holds one would
// block here for good.
std::string drain(int fd) {
  std::string text;
  // The size is only that of one read; longer output comes in several rounds. Each round appends n
  // bytes by count, so a zero byte in the output would be kept and not cut the text.
  char buffer[4096];
  // Signed, because read returns -1 on an error. The loop treats that like the 0 at the end of the
  // pipe, and what was read until then is returned.
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fd);
  return text;
}

// Runs the built program with these arguments, its standard output going to
// stdout_path when one is given.  Its output is far smaller than a pipe
// holds, so it is read once the program has ended.
Outcome run_vorn_binary(const std::vector<std::string>& args,
                        const char* stdout_path = nullptr) {
  // Index 0 of each pipe is the end to read from and index 1 the end to write to. The parent keeps
  // the two read ends, the child writes to the others.
  int out_pipe[2], err_pipe[2];
  // EXPECT and not ASSERT, here and below: googletest's ASSERT macros return without a value, so
  // they compile only in functions that return void.
  EXPECT_EQ(0, pipe(out_pipe));
  EXPECT_EQ(0, pipe(err_pipe));
  // The actions are carried out in the child, in the order they are added, before the program
  // starts. The parent's own descriptors 1 and 2 stay as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_path != nullptr) {
    // Opens the path as the child's descriptor 1. There is no O_CREAT, so the path must already
    // exist and the mode 0 has no effect. Nothing then goes through the output pipe, and the
    // Outcome's out is empty.
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY, 0);
  } else {
    // Makes the pipe's write end the child's standard output. The copy under its first number
    // stays open in the child too, and both close when the child ends.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  // Standard error goes to its pipe in either case, so an error line can be checked even when
  // standard output goes to a path, as AFailedWriteIsAnError does.
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The child has no use for the read ends. Closing them leaves the parent as the one reader of
  // each pipe.
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  // posix_spawn takes pointers to writable characters, so argv points into the strings name and
  // copies. Both must outlive the spawn call, and neither may be changed once its pointers are
  // taken.
  std::vector<char*> argv;
  std::string name = VORN_BINARY;
  argv.push_back(name.data());
  // args is const and its strings cannot be handed out as char*, hence a copy. The pointers are
  // taken after the whole vector is copied, so no later growth can move the strings away from
  // under them.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  // The list of arguments has no count; a null pointer must end it.
  argv.push_back(nullptr);

  pid_t pid;
  // posix_spawn takes the path as it stands and does not search PATH, so the program tested is the
  // one VORN_BINARY names. It reports a failure as its return value, not through errno, and 0
  // means that a child exists.
  int spawned =
      posix_spawn(&pid, VORN_BINARY, &actions, nullptr, argv.data(), environ);
  // The actions have been used by the time the call returns, so they can be released before the
  // child has ended.
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must go before the pipes are drained. While one is open
  // the pipe has no end, and drain() would wait for more output for ever.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A status of -1 stands until the child is seen to have exited by itself. A child ended by a
  // signal keeps it, and -1 equals neither 0 nor the 255 that the cases expect.
  Outcome run{"", "", -1};
  EXPECT_EQ(0, spawned);
  int wait_status = 0;
  // Waiting before reading relies on the output fitting into the pipe. A program that filled it
  // would block on its write, and this wait would never return.
  if (spawned == 0) waitpid(pid, &wait_status, 0);
  run.out = drain(out_pipe[0]);
  run.err = drain(err_pipe[0]);
  // An exit status keeps only its low eight bits, so the -1 that run_vorn returns for a refusal
  // arrives here as 255. That is why the refused cases below say 255.
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}

// One command line and what it must give, compared in full. It is filled with braces in the order
// of its members, both by the builders below and by cases written out where a refusal has a second
// line with an offer.
struct Case {
  // The arguments alone: run_vorn_binary() puts the program's name in front of them.
  std::vector<std::string> args;
  std::string out;
  std::string err;
  // 0 for a plan, a top-off or the usage text, and 255 for a refusal.
  int status;
};

// Runs the cases one after the other. The checks are EXPECTs, so one failing case still lets the
// others run, and a changed wording shows all the lines it touches in one go.
void expect_runs(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Each argument stands in brackets, so that a failure shows where a blank belongs to a word
    // and where an argument is empty: {""} is traced as [].
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "] ";
    // The trace lasts until the end of this round of the loop, so a failure names only its own
    // command line.
    SCOPED_TRACE(line);
    Outcome run = run_vorn_binary(c.args);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ(c.status, run.status);
  }
}

// True when a command line holds one of vorn's own options or command
// words: then it is none of vorn's first forms.
bool holds_vorn_words(const std::vector<std::string>& args) {
  // One such word anywhere is enough, also after the operands: {"18/45@200", "-r"} counts. The
  // result decides whether refused() expects a reason in the compact form, so a new kind of
  // command word has to be known here as well.
  for (const std::string& a : args) {
    // The option helpers take C strings. The pointer stays good for the round, since the string it
    // points into is not changed.
    const char* w = a.c_str();
    if (is_option_word(w) || flag_given_value(w) != nullptr ||
        a == "--version" || is_station_command(w) || a == "best")
      return true;
  }
  return false;
}

// The reason that -v gives for a command line: its first line.
std::string reason_of(std::vector<std::string> args) {
  // args is a copy, so the caller's list keeps its words. The -v goes to the front because options
  // are read only before the operands; at the end it would be refused as a word after a mix.
  args.insert(args.begin(), "-v");
  // Runs inside the test process, since a reason is fetched for each refused() case that holds one
  // of vorn's words.
  std::string err = run_in_process(args).err;
  // Keeps the first line with its newline. A second line, such as an offer to bleed first, belongs
  // to the sheet and not to the compact form. Without a newline find gives npos, and npos + 1
  // wraps to 0, so the result is empty.
  return err.substr(0, err.find('\n') + 1);
}

// A refusal in the compact form: the error line and the usage text, with
// the reason that -v gives between them for a command line beyond vorn's
// first forms.
Case refused(std::vector<std::string> args) {
  // The expected text starts with the general error line, and the program's own -v reason follows
  // where the line holds one of vorn's words: {"-r", "-r", "18/45@200"} adds "vorn: '-r' is given
  // twice", while {"18/45"} adds nothing. So these cases check the form and the status; the
  // wording is checked where why() spells it out. The reason is fetched before args is moved from.
  std::string err = INPUT_ERROR;
  if (holds_vorn_words(args)) err += reason_of(args);
  return {std::move(args), USAGE, err, 255};
}

// The same with the reason written out, where -v would change it.
Case refused_because(std::vector<std::string> args, const std::string& why) {
  // For {"-v", "--json", ...} a further -v in front would make -v itself a repeated option, which
  // is a refusal of its own. The reason must then be given by the test and not asked of the
  // program.
  return {std::move(args), USAGE,
          std::string(INPUT_ERROR) + "vorn: " + why + "\n", 255};
}

// A request for help and too many plain words both print the usage text to standard output, with
// nothing on standard error and status 0.
Case usage(std::vector<std::string> args) {
  return {std::move(args), USAGE, "", 0};
}

// Stands for any run that succeeds, whatever it prints: plans, top-offs, sheets, JSON, the version
// and the mixes of best.
Case plan(std::vector<std::string> args, std::string lines) {
  return {std::move(args), std::move(lines), "", 0};
}

// With -v a refusal says why on standard error, with no usage text.
Case why(std::vector<std::string> args, const std::string& reason) {
  // Adds the "vorn: " in front and the newline, and allows no other line. A refusal that also
  // offers a command line to copy does not match it, which is why those cases are written out with
  // braces.
  return {std::move(args), "", "vorn: " + reason + "\n", 255};
}

// The number of plain words chooses the branch before any mix is read. Four words give the usage
// text with status 0, even if the first two are a good plan, while three words are refused unless
// the first is -t. After -h the remaining words are not looked at, and -H and -help are no
// spellings of it.
TEST(CommandLine, UsageAndDispatch) {
  expect_runs({
      usage({}),
      usage({"-h"}),
      usage({"--help"}),
      usage({"-h", "junk", "more"}),
      usage({"18/45@200", "10/70@150", "x", "y"}),  // too many words
      usage({"-t", "200", "18/45@100", "x"}),
      refused({"-H"}),
      refused({"-help"}),
      refused({"18/45@200", "-h"}),
      refused({"18/45@200", "10/70@150", "x"}),  // three words, no -t
      refused({"-t"}),
      refused({"-t", "200"}),
  });
}

TEST(CommandLine, RefusesMalformedOrInconsistentMixes) {
  // The targets at the end fail on nitrogen, which only the air brings. 10/50 needs 40 % nitrogen,
  // the air for it brings 40 / 79 * 21 = 10.6 % oxygen, and the mix may hold only 10. At 200 bar
  // that is 1.3 bar too much, beyond the tolerance of 0.3 bar. No start mends this, neither air
  // nor nitrox.
  expect_runs({
      refused({"18/45"}),
      refused({"18/45@"}),
      refused({""}),
      refused({"18 /45@200"}),
      refused({"18/45 @200"}),
      refused({"18/45@0.5"}),
      refused({"18/45@0x10"}),
      refused({"60/45@200"}),
      refused({"50/50.0001@200"}),
      refused({"50/50.00000000000001@200"}),
      refused({"18/45@200", "18/45@250"}),
      refused({"18/45@200", "60/45@100"}),
      // Negative or non-finite numbers describe no cylinder.
      refused({"18/-10@200"}),
      refused({"18/-10@200", "21/0@100"}),
      refused({"18/45@200", "0/0@-50"}),
      refused({"+INF/0@200"}),
      refused({"18/-NAN@200"}),
      refused({"18/45@1e999"}),
      refused({"18/45@200", "1e999/0@100"}),
      // Targets that no plan can reach from what the cylinder holds.
      refused({"10/50@200"}),
      refused({"10/50@200", "32/0@100"}),
      refused({"10/50@200", "21/0@100"}),
      refused({"0/0@200"}),
  });
}

TEST(CommandLine, PlansFromAnEmptyCylinder) {
  expect_runs({
      plan({"18/45@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  90 bar helium (-> 90)\n"
           "Add  16 bar oxygen (->106)\n"
           "Add  94 bar air    (->200)\n"),
      plan({"18/45@200bar"},
           "Start at   0 bar   ( =  0)\n"
           "Add  90 bar helium (-> 90)\n"
           "Add  16 bar oxygen (->106)\n"
           "Add  94 bar air    (->200)\n"),
      // Two mixes in one word are no target: nothing after the pressure
      // is ignored.
      refused({"18/45@200 10/70@150"}),
      plan({"50/50@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add 100 bar helium (->100)\n"
           "Add 100 bar oxygen (->200)\n"
           "Add   0 bar air    (->200)\n"),
      plan({"21/79@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add 158 bar helium (->158)\n"
           "Add  42 bar oxygen (->200)\n"
           "Add   0 bar air    (->200)\n"),
      plan({"12.1/87.9@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add 176 bar helium (->176)\n"
           "Add  24 bar oxygen (->200)\n"
           "Add   0 bar air    (->200)\n"),
      plan({"21/0@1"},
           "Start at   0 bar   ( =  0)\n"
           "Add   0 bar helium (->  0)\n"
           "Add   0 bar oxygen (->  0)\n"
           "Add   1 bar air    (->  1)\n"),
      // A field wider than three columns shifts the rest of its line.
      plan({"21/0@1500"},
           "Start at   0 bar   ( =  0)\n"
           "Add   0 bar helium (->  0)\n"
           "Add   0 bar oxygen (->  0)\n"
           "Add 1500 bar air    (->1500)\n"),
  });
}

// A start that holds too much of one gas is bled first. 150 bar of 10/70 hold 105 bar of helium
// where the target has 90, and 90 / 0.70 = 128.6 gives 129. 100 bar of air hold 79 bar of nitrogen
// where the target has 74, and 74 / 0.79 = 93.7 gives 94.
TEST(CommandLine, PlansFromAStartingMix) {
  // The amounts added are whole numbers and the totals are sums of them, so an ideal plan may end
  // a bar beside its target: 15/55 from 21/35 is 136 + 62 + 1 + 0 = 199, not 200. Code that forces
  // the last total to the target would change these lines.
  expect_runs({
      // Too much helium: bled down to 129 bar.
      plan({"18/45@200", "10/70@150"},
           "Start at 129 bar   ( =129)\n"
           "Add   0 bar helium (->129)\n"
           "Add  10 bar oxygen (->139)\n"
           "Add  61 bar air    (->200)\n"),
      // Too much nitrogen: bled down to 94 bar.
      plan({"18/45@200", "21/0@100"},
           "Start at  94 bar   ( = 94)\n"
           "Add  90 bar helium (->184)\n"
           "Add  16 bar oxygen (->200)\n"
           "Add   0 bar air    (->200)\n"),
      // Too much oxygen: bled down to 51 bar.
      plan({"21/35@200", "50/0@150"},
           "Start at  51 bar   ( = 51)\n"
           "Add  70 bar helium (->121)\n"
           "Add   0 bar oxygen (->121)\n"
           "Add  79 bar air    (->200)\n"),
      plan({"15/55@200", "21/35@150"},
           "Start at 136 bar   ( =136)\n"
           "Add  62 bar helium (->198)\n"
           "Add   1 bar oxygen (->199)\n"
           "Add   0 bar air    (->199)\n"),
      plan({"18/45@200", "18/45@200"},
           "Start at 200 bar   ( =200)\n"
           "Add   0 bar helium (->200)\n"
           "Add   0 bar oxygen (->200)\n"
           "Add   0 bar air    (->200)\n"),
      plan({"32/0@200", "21/0@100"},
           "Start at 100 bar   ( =100)\n"
           "Add   0 bar helium (->100)\n"
           "Add  28 bar oxygen (->128)\n"
           "Add  72 bar air    (->200)\n"),
      // The running total carries the 0.4 bar; only printing rounds it.
      plan({"18/45@200", "18/45@50.4"},
           "Start at  50 bar   ( = 50)\n"
           "Add  67 bar helium (->117)\n"
           "Add  12 bar oxygen (->129)\n"
           "Add  70 bar air    (->199)\n"),
      plan({"10/50@200", "0/0@20"},
           "Start at  20 bar   ( = 20)\n"
           "Add 100 bar helium (->120)\n"
           "Add   4 bar oxygen (->124)\n"
           "Add  76 bar air    (->200)\n"),
      plan({"18/45@200", "-0/0@-0"},
           "Start at   0 bar   ( =  0)\n"
           "Add  90 bar helium (-> 90)\n"
           "Add  16 bar oxygen (->106)\n"
           "Add  94 bar air    (->200)\n"),
  });
}

TEST(CommandLine, BleedsFurtherWhereOneBleedDownIsNotEnough) {
  // A single bleed-down for the worst component would leave another one
  // overfilled, or start below zero; each of these bleeds to the highest
  // whole bar at which all three amounts can be added.
  expect_runs({
      plan({"12/60@220", "18/45@180"},
           "Start at 126 bar   ( =126)\n"
           "Add  75 bar helium (->201)\n"
           "Add   0 bar oxygen (->201)\n"
           "Add  19 bar air    (->220)\n"),
      plan({"18/45@200", "20/75@150"},
           "Start at  89 bar   ( = 89)\n"
           "Add  23 bar helium (->112)\n"
           "Add   0 bar oxygen (->112)\n"
           "Add  88 bar air    (->200)\n"),
      plan({"97.3/0@250", "46.6/13@30"},
           "Start at   2 bar   ( =  2)\n"
           "Add   0 bar helium (->  2)\n"
           "Add 241 bar oxygen (->243)\n"
           "Add   8 bar air    (->251)\n"),
      plan({"17/19@96", "97/0@49"},
           "Start at   0 bar   ( =  0)\n"
           "Add  18 bar helium (-> 18)\n"
           "Add   0 bar oxygen (-> 18)\n"
           "Add  78 bar air    (-> 96)\n"),
  });
}

// The mix after a top-off is the sum of both gases over the final pressure. 150 bar of 21/35 hold
// 52.5 bar of helium, and 52.5 / 200 = 26.25, shown as 26. 50 bar of 32/0 with 150 of air give (16
// + 31.5) / 200 = 23.75, shown as 24.
TEST(CommandLine, TopsOffWithAir) {
  // Only the part after "to" differs between these cases; the lambda keeps the fixed start of the
  // line and its newline in one place.
  auto line = [](const char* mix) {
    return std::string("Topping with air to ") + mix + "\n";
  };
  // The pressure to fill to may equal the start's, which adds nothing and returns the same mix,
  // but it may not lie below it. The least is 1 bar here too, and the pressure is read as strictly
  // as a mix: text, a minus sign or an infinite number is refused.
  expect_runs({
      plan({"-t", "200", "21/35@150"}, line("200 bar gives a 21/26@200 mix")),
      plan({"-t", "220", "0/0@0"}, line("220 bar gives a 21/0@220 mix")),
      plan({"-t", "200", "32/0@50"}, line("200 bar gives a 24/0@200 mix")),
      plan({"-t", "230", "10/70@100"}, line("230 bar gives a 16/30@230 mix")),
      plan({"-t", "200", "18/45@200"}, line("200 bar gives a 18/45@200 mix")),
      plan({"-t", "1", "0/0@0"}, line("1 bar gives a 21/0@1 mix")),
      plan({"-t", "200bar", "21/35@150"},
           line("200 bar gives a 21/26@200 mix")),
      // A mix in the pressure's place is no pressure, not its first number.
      refused({"-t", "18/45@100", "10/20@15"}),
      // Oxygen comes out a hair below zero and prints as 0, not -0.
      plan({"-t", "200", "0/7@200"}, line("200 bar gives a 0/7@200 mix")),
      plan({"-t", "200", "12.1/87.9@100"},
           line("200 bar gives a 17/44@200 mix")),
      refused({"-t", "200", "18/45@250"}),
      refused({"-t", "0.5", "21/0@0"}),
      refused({"-t", "abc", "18/45@100"}),
      refused({"-t", "200", "18/45"}),
      refused({"-t", "200", "21/0@-50"}),
      refused({"-t", "200", "30/-5@100"}),
      refused({"-t", "-200", "21/0@0"}),
      refused({"-t", "+INF", "21/0@0"}),
      refused({"-t", "1e999", "21/0@0"}),
      refused({"-t", "200", "+NAN/0@0"}),
      refused({"-t", "200", "50/50.00000000000001@100"}),
  });
}

// Here the gases do not add up linearly, so the helium for 18/45 at 200 bar is 85 bar and not 90.
// A cylinder at 0 bar on the gauge is not empty either: it still holds an atmosphere, which the
// plan has to count.
TEST(CommandLine, PlansWithRealGas) {
  // The examples worked with an independent GERG-2008 implementation.
  const std::string at_30_celsius =
      "Start at   0 bar   ( =  0)\n"
      "Add  97 bar helium (-> 97)\n"
      "Add  19 bar oxygen (->116)\n"
      "Add 116 bar air    (->232)\n";
  // The upper limit is 350 bar absolute, so it moves with the unit. 348 bar is 349.01 absolute and
  // passes, 349 is 350.01 and does not. 5061 psi is 348.94 bar, 349.96 absolute, and passes; 5062
  // psi is 349.01 bar, 350.03 absolute. The pressure of a top-off is held to the same limit.
  expect_runs({
      plan({"-r", "18/45@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  85 bar helium (-> 85)\n"
           "Add  17 bar oxygen (->102)\n"
           "Add  98 bar air    (->200)\n"),
      plan({"--real", "18/45@200", "10/70@150"},
           "Start at 124 bar   ( =124)\n"
           "Add   0 bar helium (->124)\n"
           "Add  11 bar oxygen (->135)\n"
           "Add  65 bar air    (->200)\n"),
      plan({"-r", "--psi", "32/0@3000"},
           "Start at    0 psi   ( =   0)\n"
           "Add    0 psi helium (->   0)\n"
           "Add  403 psi oxygen (-> 403)\n"
           "Add 2597 psi air    (->3000)\n"),
      plan({"-r", "21/35@232"},
           "Start at   0 bar   ( =  0)\n"
           "Add  75 bar helium (-> 75)\n"
           "Add  22 bar oxygen (-> 97)\n"
           "Add 135 bar air    (->232)\n"),
      plan({"-r", "--temp=30", "18/45@232"}, at_30_celsius),
      // The same temperature in Fahrenheit, options in another order.
      plan({"--temp=86F", "-r", "18/45@232"}, at_30_celsius),
      // A cylinder typed at 0 bar holds an atmosphere of its own mix.
      plan({"-r", "100/0@200", "100/0@0"},
           "Start at   0 bar   ( =  0)\n"
           "Add   0 bar helium (->  0)\n"
           "Add 200 bar oxygen (->200)\n"
           "Add   0 bar air    (->200)\n"),
      plan({"-r", "18/45@348"},
           "Start at   0 bar   ( =  0)\n"
           "Add 138 bar helium (->138)\n"
           "Add  29 bar oxygen (->167)\n"
           "Add 181 bar air    (->348)\n"),
      plan({"-r", "--psi", "18/45@5061"},
           "Start at    0 psi   ( =   0)\n"
           "Add 2001 psi helium (->2001)\n"
           "Add  421 psi oxygen (->2422)\n"
           "Add 2639 psi air    (->5061)\n"),
      // The helium reading comes out a hair below zero; it prints as 0.
      // An addition within the tolerance below zero adds nothing; the air
      // still fills to the target's reading, not one above it.
      plan({"-r", "10/0@2", "0/29@0"},
           "Start at   0 bar   ( =  0)\n"
           "Add   0 bar helium (->  0)\n"
           "Add   0 bar oxygen (->  0)\n"
           "Add   2 bar air    (->  2)\n"),
      // An empty cylinder's atmosphere of air holds 0.8 bar of nitrogen.
      refused({"-r", "100/0@200"}),
      // 349 bar is 350.01 absolute, beyond the equation's stated range.
      refused({"-r", "18/45@349"}),
      refused({"-r", "--psi", "18/45@5062"}),
      refused({"-r", "-t", "349", "21/0@0"}),
  });
}

// Oxygen first: the lines follow the order filled, with the same texts.
// Ideal gas keeps the usual amounts (90, 16, 94); real gas solves the
// order's own readings, so the oxygen differs from the usual 17 bar.
TEST(CommandLine, FillsOxygenFirst) {
  // The psi case with a start of 1000.5 shows that halves go to the even number: the totals
  // 1000.5, 1245.5, 2595.5 and 3000.5 print as 1000, 1246, 2596 and 3000. The option obeys the
  // rules of the others: once, and before the operands.
  expect_runs({
      plan({"--o2-first", "18/45@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  16 bar oxygen (-> 16)\n"
           "Add  90 bar helium (->106)\n"
           "Add  94 bar air    (->200)\n"),
      plan({"-r", "--o2-first", "18/45@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  15 bar oxygen (-> 15)\n"
           "Add  87 bar helium (->102)\n"
           "Add  98 bar air    (->200)\n"),
      plan({"--o2-first", "-r", "--psi", "18/45@3000"},
           "Start at    0 psi   ( =   0)\n"
           "Add  218 psi oxygen (-> 218)\n"
           "Add 1303 psi helium (->1521)\n"
           "Add 1479 psi air    (->3000)\n"),
      // The same bleed-down as helium first.
      plan({"--o2-first", "-r", "18/45@200", "10/70@150"},
           "Start at 124 bar   ( =124)\n"
           "Add  11 bar oxygen (->135)\n"
           "Add   0 bar helium (->135)\n"
           "Add  65 bar air    (->200)\n"),
      plan({"--o2-first", "-r", "--top=32/0", "21/35@232", "10/70@60"},
           "Start at  60 bar   ( = 60)\n"
           "Add   0 bar oxygen (-> 60)\n"
           "Add  34 bar helium (-> 94)\n"
           "Add 138 bar 32/0   (->232)\n"),
      // A start typed to a half is held unrounded: the totals print as
      // printf rounds them, halves to even.
      plan({"--o2-first", "--psi", "18/45@3000", "21/0@1000.5"},
           "Start at 1000 psi   ( =1000)\n"
           "Add  245 psi oxygen (->1246)\n"
           "Add 1350 psi helium (->2596)\n"
           "Add  405 psi air    (->3000)\n"),
      refused({"--o2-first", "--o2-first", "18/45@200"}),
      refused({"18/45@200", "--o2-first"}),
  });
}

// The same top-offs as with ideal gas, with other results where helium is involved: 21/35 at 150
// bar topped to 200 gives 27 % helium here and 26 there. 348 bar is accepted, the highest whole
// bar that the real-gas model takes.
TEST(CommandLine, TopsOffWithRealGas) {
  // As in TopsOffWithAir, the lambda holds the fixed part of the line. The case with --psi and no
  // -r is plain arithmetic: (320 + 0.21 * 2000) / 3000 is 24.7, shown as 25.
  auto line = [](const char* rest) {
    return std::string("Topping with air to ") + rest + "\n";
  };
  expect_runs({
      plan({"-r", "-t", "200", "21/35@150"},
           line("200 bar gives a 21/27@200 mix")),
      plan({"-r", "-t", "200", "32/0@50"},
           line("200 bar gives a 24/0@200 mix")),
      plan({"-r", "-t", "348", "21/0@0"}, line("348 bar gives a 21/0@348 mix")),
      plan({"-r", "--psi", "-t", "3000", "21/35@2000"},
           line("3000 psi gives a 21/24@3000 mix")),
      plan({"--psi", "-t", "3000", "32/0@1000"},
           line("3000 psi gives a 25/0@3000 mix")),
  });
}

// The tracker's edge cases, each now planned; the first ends 0.39 bar-eq
// from its target where whole readings rounded on their own missed by
// 1.62, and the others were refused (by a top-off that gave up, and by a
// tolerance of -0.3 psi).
TEST(CommandLine, RealGasEdges) {
  // A real-gas plan ends on the target's own reading, and the small error goes into the mix. An
  // ideal plan adds up its whole amounts instead, so 10.4/50 at 2900 psi ends at 2900 with -r and
  // at 2904 without. In the second case a single bar goes onto 200 bar of oxygen: about 99.5 %
  // oxygen and 0.5 % helium remain, shown as 100/0.
  expect_runs({
      plan({"-r", "--temp=-40", "--top=0/50", "37/33@345"},
           "Start at   0 bar   ( =  0)\n"
           "Add   9 bar helium (->  9)\n"
           "Add  94 bar oxygen (->103)\n"
           "Add 242 bar 0/50   (->345)\n"),
      plan({"-r", "--top=0/99", "-t", "201", "100/0@200"},
           "Topping with 0/99 to 201 bar gives a 100/0@201 mix\n"),
      plan({"-r", "--psi", "10.4/50@2900"},
           "Start at    0 psi   ( =   0)\n"
           "Add 1365 psi helium (->1365)\n"
           "Add    0 psi oxygen (->1365)\n"
           "Add 1535 psi air    (->2900)\n"),
      // An addition within the tolerance below zero once left the last
      // reading above the target (3005 psi, 346 bar); the top gas fills to
      // the target's reading and the mix absorbs the difference.
      plan({"-r", "--psi", "18/45@3000", "21/0@1500"},
           "Start at 1237 psi   ( =1237)\n"
           "Add 1504 psi helium (->2741)\n"
           "Add  259 psi oxygen (->3000)\n"
           "Add    0 psi air    (->3000)\n"),
      plan({"-r", "--temp=-20", "98/1@345", "83/11@87"},
           "Start at  33 bar   ( = 33)\n"
           "Add   0 bar helium (-> 33)\n"
           "Add 309 bar oxygen (->342)\n"
           "Add   3 bar air    (->345)\n"),
      // The same numbers as in bar, 10.4/50@200, times 14.5: the oxygen is
      // 3.7 psi below zero, within -4.351 psi (-0.3 bar).
      plan({"--psi", "10.4/50@2900"},
           "Start at    0 psi   ( =   0)\n"
           "Add 1450 psi helium (->1450)\n"
           "Add    0 psi oxygen (->1450)\n"
           "Add 1454 psi air    (->2904)\n"),
  });
}

// By hand for 32/0 at 3000 psi: 2040 psi of nitrogen take 2040 / 0.79 = 2582 of air, which brings
// 542 of the 960 psi of oxygen and leaves 418. Only the layout depends on the unit: with psi the
// numbers stand in four columns instead of three.
TEST(CommandLine, IdealPlansInPsi) {
  // Ideal-gas arithmetic has no unit: the numbers are those in bar.
  expect_runs({
      plan({"--psi", "32/0@3000"},
           "Start at    0 psi   ( =   0)\n"
           "Add    0 psi helium (->   0)\n"
           "Add  418 psi oxygen (-> 418)\n"
           "Add 2582 psi air    (->3000)\n"),
      plan({"--psi", "18/45@200", "10/70@150"},
           "Start at  129 psi   ( = 129)\n"
           "Add    0 psi helium (-> 129)\n"
           "Add   10 psi oxygen (-> 139)\n"
           "Add   61 psi air    (-> 200)\n"),
  });
}

// The options end at the first word that is none; from there on each word is an operand, so a
// later -r is read as a mix and refused. An option that appears twice is refused even if both
// agree, and --real counts as the same option as -r.
TEST(CommandLine, OptionsStandBeforeTheOperandsOnce) {
  // The limits of the temperature are -40 to 80 C. 176 F is (176 - 32) * 5 / 9 = 80 C, and -40 is
  // the same on both scales, so the cases just outside differ from these by a thousandth. The last
  // two plans stand exactly on a limit and must pass.
  expect_runs({
      // Options with nothing after them.
      refused({"-r"}),
      refused({"--psi"}),
      refused({"-r", "--psi", "--temp=20"}),
      // Each at most once.
      refused({"-r", "-r", "18/45@200"}),
      refused({"-r", "--real", "18/45@200"}),
      refused({"--psi", "--psi", "18/45@200"}),
      refused({"-r", "--temp=20", "--temp=20", "18/45@200"}),
      // A temperature without the real-gas model it is for.
      refused({"--temp=20", "18/45@200"}),
      refused({"--psi", "--temp=20", "18/45@200"}),
      // Temperatures out of range or malformed.
      refused({"-r", "--temp=80.001", "18/45@200"}),
      refused({"-r", "--temp=-40.001C", "18/45@200"}),
      refused({"-r", "--temp=176.001F", "18/45@200"}),
      refused({"-r", "--temp=-40.001F", "18/45@200"}),
      refused({"-r", "--temp=20K", "18/45@200"}),
      refused({"-r", "--temp=20 C", "18/45@200"}),
      refused({"-r", "--temp=", "18/45@200"}),
      refused({"-r", "--temp=F", "18/45@200"}),
      refused({"-r", "--temp=1e999", "18/45@200"}),
      refused({"-r", "--temp", "18/45@200"}),
      // After the operands an option is an operand, and not a mix.
      refused({"18/45@200", "-r"}),
      refused({"18/45@200", "10/70@150", "-r"}),
      // The dispatch after the options is the one without them.
      usage({"-r", "-h"}),
      usage({"--psi", "--help", "junk"}),
      // Too many words with an option are refused, not the usage text.
      refused_because({"-r", "18/45@200", "10/70@150", "x", "y"},
                      "too many words from 'x' on: a plan takes a target and "
                      "a starting mix, -t a pressure and a starting mix"),
      refused({"-r", "18/45@200", "10/70@150", "x"}),
      refused({"-r", "-t", "200"}),
      plan({"-r", "--temp=80", "--psi", "21/0@15"},
           "Start at    0 psi   ( =   0)\n"
           "Add    0 psi helium (->   0)\n"
           "Add    0 psi oxygen (->   0)\n"
           "Add   15 psi air    (->  15)\n"),
      plan({"-r", "--temp=-40F", "21/0@1"},
           "Start at   0 bar   ( =  0)\n"
           "Add   0 bar helium (->  0)\n"
           "Add   0 bar oxygen (->  0)\n"
           "Add   1 bar air    (->  1)\n"),
  });
}

// With a top gas of 32/0 the nitrogen of 18/45 at 200 bar, 74 bar, takes 74 / 0.68 = 108.8 bar of
// it. That brings 34.8 of the 36 bar of oxygen, so only 1 bar of pure oxygen is left to add.
TEST(CommandLine, TopsWithAnotherGas) {
  // A top gas must hold nitrogen, since no other step brings any and the amount of top gas is
  // found from its nitrogen. So 50/50 and 100/0 are refused as a top gas, though both are mixes.
  // 36/0 cannot make 32/0: 136 bar of nitrogen would take 212.5 bar of it, more than the whole
  // fill.
  expect_runs({
      plan({"--top=32/0", "18/45@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  90 bar helium (-> 90)\n"
           "Add   1 bar oxygen (-> 91)\n"
           "Add 109 bar 32/0   (->200)\n"),
      plan({"-r", "--top=32/0", "18/45@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  85 bar helium (-> 85)\n"
           "Add   1 bar oxygen (-> 86)\n"
           "Add 114 bar 32/0   (->200)\n"),
      plan({"--top=32/0", "-t", "200", "21/35@150"},
           "Topping with 32/0 to 200 bar gives a 24/26@200 mix\n"),
      plan({"--psi", "--top=32/0", "18/45@3000"},
           "Start at    0 psi   ( =   0)\n"
           "Add 1350 psi helium (->1350)\n"
           "Add   18 psi oxygen (->1368)\n"
           "Add 1632 psi 32/0   (->3000)\n"),
      // A name longer than seven characters shifts the rest of its line.
      plan({"--top=10.5/50.25", "12/55@200"},
           "Start at   0 bar   ( =  0)\n"
           "Add  26 bar helium (-> 26)\n"
           "Add   6 bar oxygen (-> 32)\n"
           "Add 168 bar 10.5/50.25(->200)\n"),
      // A typed -0 prints as 0, never as -0.
      plan({"--top=-0/0", "-t", "200", "21/0@50"},
           "Topping with 0/0 to 200 bar gives a 5/0@200 mix\n"),
      // EAN36 alone brings more oxygen per nitrogen than EAN32 holds.
      refused({"--top=36/0", "32/0@200"}),
      refused({"-r", "--top=36/0", "32/0@200"}),
      // Malformed, negative, non-finite, without nitrogen, or repeated.
      refused({"--top=", "18/45@200"}),
      refused({"--top=32", "18/45@200"}),
      refused({"--top=32/", "18/45@200"}),
      refused({"--top=/0", "18/45@200"}),
      refused({"--top=32/0@200", "18/45@200"}),
      refused({"--top=32/0 ", "18/45@200"}),
      refused({"--top=32/0x", "18/45@200"}),
      refused({"--top=32 /0", "18/45@200"}),
      refused({"--top=-1/0", "18/45@200"}),
      refused({"--top=32/-1", "18/45@200"}),
      refused({"--top=+INF/0", "18/45@200"}),
      refused({"--top=1e999/0", "18/45@200"}),
      refused({"--top=50/50", "18/45@200"}),
      refused({"--top=100/0", "18/45@200"}),
      refused({"--top=12.1/87.9", "18/45@200"}),
      refused({"--top=60/45", "18/45@200"}),
      refused({"--top=32/0", "--top=32/0", "18/45@200"}),
      refused({"--top=32/0"}),
      usage({"--top=32/0", "-h"}),
      // Blanks may stand before a number, as in a mix.
      plan({"--top= 32/ 0", "-t", "200", "21/35@150"},
           "Topping with 32/0 to 200 bar gives a 24/26@200 mix\n"),
  });
}

TEST(CommandLine, TopWithAirIsNoOptionAtAll) {
  // Over a seeded sample of plans, bleed-downs, refusals and top-offs in
  // both models, --top=21/0 changes not one byte, but for the reason that
  // a refusal of a line with an option gives.
  std::mt19937 rng(21001);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  // Both limits are included. The lambda holds the generator by reference, so the draws form one
  // stream from one seed. The standard does not fix what a distribution makes of the generator's
  // numbers, so another library may give another sample; the test therefore asks for a least
  // number of plans at its end and not an exact one.
  auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // Helium is drawn from what oxygen leaves, so the two never add up to more than 100 and no mix
  // is refused for its sum. The draws stand in statements of their own, which fixes their order.
  auto mix = [&](int bar) {
    int o2 = uniform(0, 100);
    int he = uniform(0, 100 - o2);
    return std::to_string(o2) + "/" + std::to_string(he) + "@" +
           std::to_string(bar);
  };
  // Counts the runs that gave a plan. Without it the test could pass on a sample in which both
  // sides refuse everything.
  int plans = 0;
  for (int i = 0; i < 1500; ++i) {
    std::vector<std::string> words;
    if (uniform(0, 1)) words.push_back("-r");
    if (uniform(0, 3) == 0) words.push_back("--psi");
    // Ends at 348, the highest whole bar that the real-gas model accepts. With --psi the same
    // numbers are simply low pressures.
    int target = uniform(1, 348);
    // One line in four is a top-off. Its start is drawn from 0 up to the target, so the cylinder
    // never holds more than is to be filled.
    if (uniform(0, 3) == 0) {
      words.insert(words.end(),
                   {"-t", std::to_string(target), mix(uniform(0, target))});
    } else {
      words.push_back(mix(target));
      // Two plans in three have a starting mix; the others start from an empty cylinder.
      if (uniform(0, 2)) words.push_back(mix(uniform(0, target)));
    }
    // Copied once the words are complete, so that the two lines differ by the --top option alone.
    std::vector<std::string> with_air = words;
    // Before the operands, sometimes after -r.
    std::ptrdiff_t at = words[0] == "-r" ? uniform(0, 1) : 0;
    // An option must stand before the operands: at the front, or behind a leading -r. words is
    // never empty here, since both branches above add at least one word, so words[0] exists. The
    // second spelling, 21.0/0.00, must be known as air just like the first.
    with_air.insert(with_air.begin() + at,
                    uniform(0, 1) ? "--top=21/0" : "--top=21.0/0.00");
    // Both runs stay inside the test process; spawning the program for them would take 3000
    // children.
    Outcome plain = run_in_process(words);
    Outcome topped = run_in_process(with_air);
    std::string line;
    for (const std::string& w : with_air) line += w + " ";
    // ASSERT ends the test at the first difference, and the command line is added to the message
    // because no trace is set here.
    ASSERT_EQ(plain.out, topped.out) << line;
    // A refusal of a line with no option but --top says why, as one with
    // -r or --psi does; the reason is the same.
    std::string reason = plain.status != 0 && !holds_vorn_words(words)
                             ? reason_of(with_air)
                             : "";
    // The --top option makes the line one that gives a reason in its refusal. Where the plain line
    // had no such word, its error text lacks the reason and it is added to the expected text;
    // where it had -r or --psi, both texts already hold it.
    ASSERT_EQ(plain.err + reason, topped.err) << line;
    ASSERT_EQ(plain.status, topped.status) << line;
    // Adds 1 for a plan and 0 for a refusal.
    plans += plain.status == 0;
  }
  EXPECT_GT(plans, 500);
}

TEST(CommandLine, AUnitTypedIsTheUnitUsed) {
  // Both expected plans are shared by several spellings, so a unit word that changed an amount
  // would show at once. For psi: 0.45 * 3000 = 1350 of helium, 1110 / 0.79 = 1405 of air, and 540
  // - 295 = 245 of oxygen.
  const std::string bar_plan =
      "Start at   0 bar   ( =  0)\n"
      "Add  90 bar helium (-> 90)\n"
      "Add  16 bar oxygen (->106)\n"
      "Add  94 bar air    (->200)\n";
  const std::string psi_plan =
      "Start at    0 psi   ( =   0)\n"
      "Add 1350 psi helium (->1350)\n"
      "Add  245 psi oxygen (->1595)\n"
      "Add 1405 psi air    (->3000)\n";
  // A unit word is matched in any case, with or without a blank before it, and with the g of gauge
  // at its end. It never converts anything: the word for the unit in force changes nothing and the
  // other unit's word is a refusal, for the start and for the pressure after -t just as for the
  // target.
  expect_runs({
      // The unit in force may be typed; any other text is refused.
      plan({"18/45@200bar"}, bar_plan),
      plan({"18/45@200BARG"}, bar_plan),
      plan({"18/45@200", "0/0@0bar"}, bar_plan),
      plan({"--psi", "18/45@3000psi"}, psi_plan),
      plan({"--psi", "18/45@3000 Psig"}, psi_plan),
      refused({"18/45@200x"}),
      // The other unit is refused: 3000 psi is not 3000 bar.
      refused({"32/0@3000psi"}),
      refused({"32/0@3000psig"}),
      refused({"32/0@3000PSI"}),
      refused({"32/0@3000 psi"}),
      refused({"18/45@200", "10/70@150psi"}),
      refused({"--psi", "18/45@200bar"}),
      refused({"--psi", "18/45@200Bar"}),
      refused({"-t", "200psi", "21/35@150"}),
      refused({"-t", "200", "21/35@150psi"}),
      refused({"--psi", "-t", "3000bar", "21/35@2000"}),
  });
}

TEST(CommandLine, OptionConventions) {
  // One expected plan serves for the several ways to give the temperature: after an equals sign or
  // as the next word, with a small or capital unit letter, in either order with -r. 86 F is (86 -
  // 32) * 5 / 9 = 30 C.
  const std::string at_30 =
      "Start at   0 bar   ( =  0)\n"
      "Add  85 bar helium (-> 85)\n"
      "Add  17 bar oxygen (->102)\n"
      "Add  98 bar air    (->200)\n";
  // -v and --json ask for two formats at once and are refused in either order. --version stands
  // only by itself. With too many words the form of the refusal depends on -v: with it the reason
  // alone, without it the error line, the reason and the usage text.
  expect_runs({
      plan({"-r", "--temp=30", "18/45@200"}, at_30),
      plan({"-r", "--temp", "30", "18/45@200"}, at_30),
      plan({"-r", "--temp=30c", "18/45@200"}, at_30),
      plan({"-r", "--temp", "86f", "18/45@200"}, at_30),
      plan({"--temp", "86F", "-r", "18/45@200"}, at_30),
      // A fill temperature changes nothing in the compact lines.
      plan({"-r", "--temp=30", "--fill-temp=45", "18/45@200"}, at_30),
      plan({"--version"}, "vorn 1.1.0\n"),
      refused({"--version", "18/45@200"}),
      refused({"-r", "--version"}),
      refused_because({"-v", "--json", "18/45@200"},
                      "-v and --json together: choose one"),
      refused_because({"--json", "--verbose", "18/45@200"},
                      "-v and --json together: choose one"),
      refused({"--fill-temp=30", "18/45@200"}),
      refused({"-r", "--fill-temp=81", "18/45@200"}),
      refused({"-r", "--fill-temp", "18/45@200"}),
      // A request for the usage text stays one whatever the format; too
      // many words with an option are refused.
      usage({"-v", "-h"}),
      why({"-v", "18/45@200", "10/70@150", "x", "y"},
          "too many words from 'x' on: a plan takes a target and a starting "
          "mix, -t a pressure and a starting mix"),
  });
}

// Checks the wording of the reasons, which refused() takes from the program. Standard output must
// stay empty, and each reason quotes the word that was typed, so that the user can find it in a
// long line.
TEST(CommandLine, EveryRefusalSaysWhyWithTheSheet) {
  // A value given as the next word is not quoted: for --temp 90 the message names '--temp' alone,
  // while --temp=81 is named in full elsewhere. Cases written out with braces have a second line
  // with a command to copy. 26/44 at 348.8 bar is refused for its rounding: the fill ends at 349,
  // which is 350.01 absolute.
  expect_runs({
      why({"-v", "18/45"},
          "'18/45' is not a mix: write O2/He@pressure, as 18/45@200"),
      why({"-v", "18/-5@200"}, "'18/-5@200' holds a number below zero"),
      why({"-v", "18/45@1e999"},
          "'18/45@1e999' holds a number too large for any fill"),
      why({"-v", "60/45@200"},
          "'60/45@200': oxygen and helium add up to more than 100 %"),
      why({"-v", "18/45@0.5"}, "'18/45@0.5': fill to at least 1 bar"),
      why({"-v", "--psi", "18/45@0.5"}, "'18/45@0.5': fill to at least 1 psi"),
      {{"-v", "18/45@200", "10/70@250"},
       "",
       "vorn: '10/70@250': the cylinder holds more than the 200 bar to fill "
       "to\n"
       "vorn: bleed to 200 bar first: vorn -v 18/45@200 10/70@200\n",
       255},
      why({"-v", "32/0@3000psi"},
          "'32/0@3000psi' is typed in psi, but pressures are in bar here: "
          "give --psi to fill in psi"),
      why({"-v", "--psi", "18/45@200bar"},
          "'18/45@200bar' is typed in bar, but pressures are in psi here"),
      why({"-v"}, "no mix after the options: give a target, as 18/45@200"),
      why({"-v", "18/45@200", "10/70@150", "x"},
          "three words after the options, but the first is not -t: a plan "
          "takes a target and a starting mix"),
      why({"-v", "18/45@200", "-r"},
          "'-r' stands after a mix: options come before the mixes"),
      why({"-v", "-x", "18/45@200"},
          "'-x' is not an option of vorn (see man vorn)"),
      why({"-v", "--temp=20", "18/45@200"},
          "'--temp=20' needs -r: temperatures change only a real-gas plan"),
      why({"-v", "-r", "--temp", "90", "18/45@200"},
          "'--temp': temperatures lie from -40 to 80 C (-40 to 176 F)"),
      why({"-v", "-r", "--temp=hot", "18/45@200"},
          "'--temp=hot' is malformed: write --temp=20, --temp=68F"),
      why({"-v", "-r", "-r", "18/45@200"}, "'-r' is given twice"),
      // Quantities imply the sheet, also for their refusals.
      why({"--volume=0", "18/45@200"},
          "'--volume=0' is malformed: write --volume=12, --volume=2x12, with "
          "--psi --volume=77.4cf@3000"),
      why({"--volume=12", "--price", "1", "18/45@200"},
          "'--price' is malformed: write --price=0.01/0.05 or "
          "--price=0.01/0.05/0.002"),
      why({"--he-bank=50@100", "18/45@200"},
          "'--he-bank=50@100' needs --volume, the cylinder's water litres"),
      why({"--volume=12", "--o2-bank=50@3000psi", "18/45@200"},
          "'--o2-bank=50@3000psi' is typed in psi, but pressures are in bar "
          "here: give --psi to fill in psi"),
      // A real-gas bank is followed up to 700 bar absolute, GERG-2008's
      // extended range: 699 bar is 700.01, 10138 psi 700.01.
      why({"-r", "--psi", "--volume=12", "--he-bank=50@2900,50@10138",
           "18/45@2900"},
          "'--he-bank=50@2900,50@10138' holds a bank cylinder above 700 bar "
          "absolute, beyond GERG-2008's range for a bank; plan it without "
          "-r"),
      // In bar a bank above 450 bar is one typed in psi, with or without
      // -r.
      why({"-r", "--volume=12", "--he-bank=50@200,50@699", "18/45@200"},
          "'--he-bank=50@200,50@699' holds a bank cylinder above 450 bar, "
          "more than a supply bank holds: is the number in psi? then give "
          "--psi"),
      why({"-r", "--psi", "--volume=12", "--top-bank", "50@10138", "32/0@3000"},
          "'--top-bank' holds a bank cylinder above 700 bar absolute, beyond "
          "GERG-2008's range for a bank; plan it without -r"),
      why({"-v", "-v", "18/45@200"}, "'-v' is given twice"),
      why({"-v", "--top=50/50", "18/45@200"},
          "'--top=50/50': the top gas must bring nitrogen: oxygen and helium "
          "below 100 %"),
      why({"-v", "-r", "18/45@400"},
          "400 bar is beyond GERG-2008's range of 350 bar absolute; is the "
          "number in psi? then give --psi; else plan it without -r"),
      why({"-v", "-r", "--psi", "18/45@6000"},
          "6000 psi is beyond GERG-2008's range of 350 bar absolute; plan it "
          "without -r"),
      why({"-v", "-r", "26/44@348.8"},
          "'26/44@348.8' ends at a whole reading of 349 bar, beyond "
          "GERG-2008's range of 350 bar absolute; plan it without -r"),
      why({"-v", "-t", "abc", "21/0@0"}, "'abc' is not a pressure"),
      why({"-v", "-t", "200"},
          "-t takes a pressure and a starting mix, as -t 200 21/35@150"),
      {{"-v", "-t", "200", "21/0@250"},
       "",
       "vorn: '21/0@250': the cylinder holds more than the 200 bar to fill "
       "to\n"
       "vorn: bleed to 200 bar first: vorn -v -t 200 21/0@200\n",
       255},
  });
}

// The booster's options need a bank, read a floor as a bank's pressure is
// read, and exclude each other.
TEST(CommandLine, BoosterOptionsNeedABank) {
  // Checks are made in an order that these messages show. A bank without --volume is named as such
  // even when --no-booster stands before it, and a floor together with --no-booster is named by
  // the floor. The floor accepts 0 or more in the unit in force, with the same rules for commas
  // and unit words as a mix.
  expect_runs({
      why({"--no-booster", "18/45@200"},
          "'--no-booster' needs a bank: --he-bank, --o2-bank or --top-bank"),
      why({"--volume=12", "--booster-floor=30", "18/45@200"},
          "'--booster-floor=30' needs a bank: --he-bank, --o2-bank or "
          "--top-bank"),
      why({"--no-booster", "--he-bank=50@200", "18/45@200"},
          "'--he-bank=50@200' needs --volume, the cylinder's water litres"),
      why({"--volume=12", "--he-bank=50@200", "--booster-floor=20",
           "--no-booster", "18/45@200"},
          "'--booster-floor=20' with --no-booster: a station without a "
          "booster has no floor"),
      why({"--volume=12", "--he-bank=50@200", "--booster-floor=2O",
           "18/45@200"},
          "'--booster-floor=2O' is malformed: write --booster-floor=30: a "
          "pressure in the unit in force"),
      why({"--volume=12", "--he-bank=50@200", "--booster-floor=-1",
           "18/45@200"},
          "'--booster-floor=-1' is malformed: write --booster-floor=30: a "
          "pressure in the unit in force"),
      why({"--volume=12", "--he-bank=50@200", "--booster-floor=20psi",
           "18/45@200"},
          "'--booster-floor=20psi' is typed in psi, but pressures are in bar "
          "here: give --psi to fill in psi"),
      why({"--volume=12", "--he-bank=50@200", "--booster-floor=20,5",
           "18/45@200"},
          "'--booster-floor=20,5': vorn writes decimals with a point: 20.5, "
          "not 20,5"),
      why({"--volume=12", "--he-bank=50@200", "--no-booster", "--no-booster",
           "18/45@200"},
          "'--no-booster' is given twice"),
      refused({"18/45@200", "--no-booster"}),
      // A stick draws its oxygen with the air, and best fills nothing.
      why({"-v", "--stick", "--o2-first", "21/35@232"},
          "'--o2-first' does not go with --stick, which fills from the "
          "compressor's air with no top gas, banks or top-off"),
      // A top-off adds one gas: an order of gases would be ignored.
      why({"-v", "--o2-first", "-t", "200", "21/35@150"},
          "'--o2-first' does not go with -t: a top-off adds the top gas "
          "alone, in no order of gases"),
      why({"-v", "--o2-first", "best", "60"},
          "'--o2-first' does not apply to best"),
      why({"--no-booster", "best", "60"},
          "'--no-booster' does not apply to best"),
  });
  // The floor's unit word may be typed, as after a bank's pressure; the
  // booster's options imply the sheet as every quantity does.  10 L at 100
  // bar equalise with 12 L at 45.5 bar, 545.5 bar litres; drawn to 20 bar,
  // they give 254.5 more, 21.2 bar in the cylinder: to 66.7 bar, and 280 of
  // the 1080 that 90 bar takes are short.
  Outcome typed = run_vorn_binary({"--booster-floor", "20 bar", "--volume=12",
                                   "--he-bank=10@100", "18/45@200"});
  // The two lines differ in spelling only: the floor as a word of its own with its unit against
  // the bare number after an equals sign, and no -v against an explicit one. Equal output shows
  // that both differences are without effect.
  Outcome clean = run_vorn_binary({"-v", "--booster-floor=20", "--volume=12",
                                   "--he-bank=10@100", "18/45@200"});
  EXPECT_EQ(0, typed.status);
  EXPECT_EQ(clean.out, typed.out);
  EXPECT_NE(std::string::npos,
            typed.out.find("          booster: 45 -> 67 bar, 255 l of free "
                           "gas\n"
                           "          SHORT: the bank lacks 280 l;"))
      << typed.out;
  EXPECT_NE(std::string::npos,
            typed.out.find("\nWarning: the banks lack 280 l of helium: the "
                           "rest must come from elsewhere\n\n"))
      << typed.out;
  // The bank stops at the floor of 20 bar. With no floor given, the same 10 litres at 100 bar are
  // drawn down to 0, as the sheet of the shortage in SheetsAndJsonOfRealGasAndBanksInFull shows.
  EXPECT_NE(std::string::npos,
            typed.out.find("Banks:   helium 20 bar left in the banks\n"));
}

// A fill whose banks run short is a plan (exit 0), says so among its safety
// notes, and gives "short": true; every fill with a bank gives "short",
// false when nothing is short; a fill without a bank does not.
TEST(CommandLine, AShortFillSaysSoAtTheTop) {
  // The shortage of the third case by hand: a top bank of 5 litres at 100 bar holds 500 bar
  // litres, and 12 litres from 150 to 200 bar take 600. In the fourth the 50 litres at 200 bar
  // hold 10000, and the helium takes 12 * 90 = 1080.
  struct {
    std::vector<std::string> args;
    const char* is_short;  // "true", "false", or nullptr: absent
  } cases[] = {
      {{"--volume=12", "--he-bank=10@100", "10/70@232"}, "true"},
      // 5 L at 200 bar equalise with the cylinder below the floor.
      {{"-r", "--volume=12", "--booster-floor=150", "--he-bank=5@200",
        "18/45@200"},
       "true"},
      {{"--volume=12", "--top-bank=5@100", "-t", "200", "21/35@150"}, "true"},
      {{"--volume=12", "--he-bank=50@200", "18/45@200"}, "false"},
      {{"--volume=12", "--top-bank=50@250", "-t", "200", "21/35@150"}, "false"},
      {{"--volume=12", "18/45@200"}, nullptr},
  };
  for (const auto& c : cases) {
    // --json goes in front of the case's words, since options must come before the mixes.
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    Outcome run = run_vorn_binary(args);
    ASSERT_EQ(0, run.status);
    // ordered_json keeps the members in the order they are printed. The plain json type sorts them
    // by name, and the check at the end for the last member would mean nothing.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(run.out);
    const nlohmann::ordered_json& warnings = j["warnings"];
    // The note on the shortage is the last of the warnings, behind those on the mix and on oxygen.
    // The test for an empty list comes first because back() must not be called on one.
    bool noted = !warnings.empty() && warnings.back()["code"] == "short";
    if (c.is_short == nullptr) {
      // Asked with contains and not with brackets: on an object that is not const, brackets would
      // add the missing member as null.
      EXPECT_FALSE(j.contains("short"));
      EXPECT_FALSE(noted);
      continue;
    }
    // Makes sure that the member is true or false before get reads it. A missing member would
    // appear here as null, fail this check and end the test, where get would throw.
    ASSERT_TRUE(j["short"].is_boolean());
    EXPECT_EQ(std::string(c.is_short) == "true", j["short"].get<bool>());
    // The member and the note must agree: a script that reads one and a person who reads the other
    // are told the same.
    EXPECT_EQ(j["short"].get<bool>(), noted);
    // The last member, after the banks.
    EXPECT_EQ("short", std::prev(j.end()).key());
  }
}

// The words of the command line to copy on the first line of text, after
// "vorn", split at blanks.
std::vector<std::string> offered_words(const std::string& text) {
  std::vector<std::string> words;
  // Only the first line is read, so the caller cuts the text to start at the offer it wants. A
  // refusal may hold two offers, one after the other.
  std::string line = text.substr(0, text.find('\n'));
  // The colon tells the command from the "vorn: " at the start of the line: in "vorn: bleed to 200
  // bar first: vorn -v ..." the first ": vorn " is the one before the command.
  std::size_t at = line.find(": vorn ");
  EXPECT_NE(std::string::npos, at) << line;
  // The function returns a value, so the failed check above cannot end it; this return does, and
  // the caller's comparison then fails on an empty list.
  if (at == std::string::npos) return words;
  // 7 is the length of ": vorn ", which puts the position on the first argument.
  at += 7;
  // Splits at each blank and knows nothing of quotes, so a word quoted in the offer, such as '2403
  // psi', would come apart. The callers use it only on offers whose words hold no blanks.
  while (at < line.size()) {
    // After the last word find gives npos, the largest value there is, and min turns it into the
    // end of the line.
    std::size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// A station without a booster, on the README's banks: the helium bank's
// three cylinders equalise at 179 bar, short of the helium's 195, and the
// fill is refused with the highest pressure they fill (201 bar: the readings
// of a lower target are lower).  With helium banks of 200, 250 and 280 bar
// the helium goes in, but the oxygen bank's 180 bar stands below the
// cylinder's 195: oxygen first, at 60 bar, it flows, and that fills it all.
TEST(CommandLine, BanksWithoutABoosterOfferWhatTheyMake) {
  // The options alone, without the mixes, so that the tests below can add a target and a start and
  // compare an offer word for word. The order matters: an offer repeats the words as they were
  // typed.
  const std::vector<std::string> readme = {
      "-r", "--no-booster", "--volume=2x12", "--he-bank=50@120,50@150,50@200",
      "--o2-bank=50@180"};
  const std::vector<std::string> higher = {
      "-r", "--no-booster", "--volume=2x12", "--he-bank=50@200,50@250,50@280",
      "--o2-bank=50@180"};
  // Takes both lists by value and returns them joined, the first in front. Because it can be
  // nested, with({"--json"}, ...) puts one more option before a complete line.
  auto with = [](std::vector<std::string> words,
                 std::vector<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  // The last case gives one line and no offer. The start is bled to 94 bar, so the helium must
  // reach 94 + 90 = 184, but 10 litres at 100 bar and 12 litres at 94 settle at (1000 + 1128) / 22
  // = 96.7 bar, the 97 of the message.
  expect_runs({
      {with(readme, {"10/70@232", "18/45@60"}), "",
       "vorn: the helium step fills to 195 bar, but without a booster the "
       "helium bank (--he-bank) brings the cylinder only to 179 bar\n"
       "vorn: the highest pressure that the banks fill without a booster: "
       "vorn -r --no-booster --volume=2x12 --he-bank=50@120,50@150,50@200 "
       "--o2-bank=50@180 10/70@201 18/45@60\n",
       255},
      {with(higher, {"10/70@232", "18/45@60"}), "",
       "vorn: the oxygen step fills to 201 bar, but without a booster the "
       "oxygen bank (--o2-bank) cannot fill it: no bank cylinder is above "
       "the cylinder's 195 bar\n"
       "vorn: the highest pressure that the banks fill without a booster: "
       "vorn -r --no-booster --volume=2x12 --he-bank=50@200,50@250,50@280 "
       "--o2-bank=50@180 10/70@201 18/45@60\n"
       "vorn: oxygen first, the banks fill it without a booster: vorn -r "
       "--no-booster --volume=2x12 --he-bank=50@200,50@250,50@280 "
       "--o2-bank=50@180 --o2-first 10/70@232 18/45@60\n",
       255},
      {with({"--json"}, with(higher, {"10/70@232", "18/45@60"})),
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"gerg-2008\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": 20,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"supply\",\n"
       "  \"message\": \"the oxygen step fills to 201 bar, but without a "
       "booster the oxygen bank (--o2-bank) cannot fill it: no bank cylinder "
       "is above the cylinder's 195 bar\",\n"
       "  \"step\": \"oxygen\",\n"
       "  \"offers\": {\n"
       "    \"pressure\": 201,\n"
       "    \"o2_first\": true\n"
       "  }\n"
       "}\n",
       "vorn: the oxygen step fills to 201 bar, but without a booster the "
       "oxygen bank (--o2-bank) cannot fill it: no bank cylinder is above "
       "the cylinder's 195 bar\n",
       255},
      // A top-off, in psi, its pressure typed with the unit's word, which
      // the offer keeps: (2500 * 50 + 2000 * 12) / 62 = 2403 psi.
      {{"--psi", "--no-booster", "--volume=12", "--top-bank=50@2500", "-t",
        "3000 psi", "21/35@2000"},
       "",
       "vorn: the top-off fills to 3000 psi, but without a booster the "
       "top-gas bank (--top-bank) brings the cylinder only to 2403 psi\n"
       "vorn: the highest top-off that the banks fill without a booster: "
       "vorn --psi --no-booster --volume=12 --top-bank=50@2500 -t '2403 psi' "
       "21/35@2000\n",
       255},
      // Nothing fills from this start: 10 L at 100 bar cannot bring 12 L
      // from the 47 bar it is bled to up to the helium's 92.
      {{"--no-booster", "--volume=12", "--he-bank=10@100", "18/45@200",
        "21/0@100"},
       "",
       "vorn: the helium step fills to 184 bar, but without a booster the "
       "helium bank (--he-bank) brings the cylinder only to 97 bar\n",
       255},
  });

  // The offers, run as printed, fill without a booster, and one whole bar
  // more does not.
  for (const auto& banks : {readme, higher}) {
    // The expected texts above prove only what is printed. Here the printed command is run, so
    // that an offer which does not fill would be found.
    Outcome refusal = run_vorn_binary(with(banks, {"10/70@232", "18/45@60"}));
    // The newline in the search keeps it to the start of a line; adding 1 below skips it again.
    std::size_t line = refusal.err.find("\nvorn: the highest pressure");
    ASSERT_NE(std::string::npos, line);
    std::vector<std::string> offer =
        offered_words(refusal.err.substr(line + 1));
    // The offer must be the typed line with nothing but the target's pressure changed.
    ASSERT_EQ(with(banks, {"10/70@201", "18/45@60"}), offer);
    EXPECT_EQ(0, run_vorn_binary(offer).status);
    // 201 bar fills and 202 does not, so the pressure offered is the highest whole one and not
    // merely one that works.
    EXPECT_EQ(255,
              run_vorn_binary(with(banks, {"10/70@202", "18/45@60"})).status);
  }
  // Only the higher banks get this second offer, as the expected texts show: there oxygen can flow
  // in first, while the lower helium banks do not reach their reading in that order either.
  Outcome refusal = run_vorn_binary(with(higher, {"10/70@232", "18/45@60"}));
  std::size_t line = refusal.err.find("\nvorn: oxygen first");
  ASSERT_NE(std::string::npos, line);
  Outcome o2_first =
      run_vorn_binary(offered_words(refusal.err.substr(line + 1)));
  EXPECT_EQ(0, o2_first.status);
  EXPECT_EQ("", o2_first.err);
  // A sheet prints a line for each use of a booster. None may appear here, since the line has
  // --no-booster.
  EXPECT_EQ(std::string::npos, o2_first.out.find("booster"));
}

// The compact lines of a plan read back: the start after any bleed and
// the bar (psi) of each gas, in the usual order, helium first.
BlendPlan compact_plan(const std::string& lines) {
  // Amounts that are not found stay at -1, which no compact line prints, so a text that is not a
  // plan does not pass for one with zeros.
  double amount[4] = {-1, -1, -1, -1};
  // The position only moves forward, so each search begins behind the number read last and finds
  // the next line.
  std::size_t at = 0;
  for (double& a : amount) {
    // Comparing addresses tells the first amount from the other three: it stands after "Start at",
    // the others after an "Add" each.
    std::size_t word = lines.find(&a == amount ? "Start at" : "Add", at);
    if (word == std::string::npos) break;
    // The next number after the word is the amount; the total in brackets on the same line is
    // passed over, because the following round looks for "Add" first.
    at = lines.find_first_of("0123456789", word);
    // strtod stops at the blank before the unit, so the rest of the text does no harm.
    a = std::strtod(lines.c_str() + at, nullptr);
  }
  // Start, helium, oxygen and top gas, in the order of the lines. Oxygen-first lines would put two
  // of them in each other's place. The compact lines do not say whether the cylinder was bled, so
  // the caller must set that.
  return {amount[0], amount[1], amount[2], amount[3], false};
}

// A start above the pressure to fill to is refused as typed (the compact
// lines as they always were), and with the sheet or JSON offered the same
// fill from that pressure, once bled there, where that plans; the offer
// keeps the start's mix and its unit word, and takes the target's number
// as typed.  Nothing is offered where the bled start does not plan, nor to
// a start that no cylinder holds (a number in the other unit).
TEST(CommandLine, AStartAboveTheTargetIsOfferedABleed) {
  // The bled start takes the target's number just as typed, 58.5 or 3000, and keeps what else the
  // word held: its mix, its blank and its unit. A word with a blank is quoted in the command to
  // copy. Without -v and --json a start above its target gives the old compact refusal, with no
  // offer.
  expect_runs({
      refused({"18/45@200", "10/70@201"}),
      refused({"-t", "200", "21/0@201"}),
      {{"-v", "18/45@200", "10/70@201"},
       "",
       "vorn: '10/70@201': the cylinder holds more than the 200 bar to fill "
       "to\n"
       "vorn: bleed to 200 bar first: vorn -v 18/45@200 10/70@200\n",
       255},
      {{"-v", "--psi", "18/45@3000psi", "10/70@ 3100.5 psi"},
       "",
       "vorn: '10/70@ 3100.5 psi': the cylinder holds more than the 3000 psi "
       "to fill to\n"
       "vorn: bleed to 3000 psi first: vorn -v --psi 18/45@3000psi "
       "'10/70@ 3000 psi'\n",
       255},
      {{"-v", "-r", "21/35@58.5", "21/35@60"},
       "",
       "vorn: '21/35@60': the cylinder holds more than the 58.5 bar to fill "
       "to\n"
       "vorn: bleed to 58.5 bar first: vorn -v -r 21/35@58.5 21/35@58.5\n",
       255},
      // 10/50 cannot be made from 10/70 at any bleed; 3000 is no bar.
      why({"-v", "10/50@200", "10/70@201"},
          "'10/70@201': the cylinder holds more than the 200 bar to fill to"),
      why({"-v", "18/45@200", "10/70@3000"},
          "'10/70@3000': the cylinder holds more than the 200 bar to fill "
          "to"),
      {{"--json", "18/45@200", "10/70@201"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"ideal\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": null,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"range\",\n"
       "  \"message\": \"'10/70@201': the cylinder holds more than the 200 "
       "bar to fill to\",\n"
       "  \"offers\": {\n"
       "    \"bleed_to\": 200\n"
       "  }\n"
       "}\n",
       "vorn: '10/70@201': the cylinder holds more than the 200 bar to fill "
       "to\n",
       255},
  });
  // Where no bleed helps, the member is still there and is null, so a script can tell "nothing to
  // offer" from a refusal of another kind. The plain json type will do, since no order is checked.
  nlohmann::json none = nlohmann::json::parse(
      run_vorn_binary({"--json", "10/50@200", "10/70@201"}).out);
  EXPECT_TRUE(none["offers"]["bleed_to"].is_null());

  // The offers followed at the fill station: the cylinder bled to the
  // target's pressure, then filled by the printed plan, in GERG-2008, ends
  // within the bound of vorn(1) of the target; the plan starts at or below
  // the pressure bled to.
  struct Overfull {
    // Mixes as fractions and pressures in bar, as GasMix holds them, so one row serves both to
    // write the words of the command line and to work out the fill. Each start has a higher
    // pressure than its target, without which there would be no refusal to follow.
    GasMix target;
    GasMix start;
    double temperature;
  } cases[] = {
      {{0.18, 0.45, 200}, {0.10, 0.70, 201}, 20},
      {{0.21, 0.35, 232}, {0.18, 0.45, 240}, 30},
      {{0.32, 0, 232}, {0.21, 0, 235}, 20},
      {{0.10, 0.70, 200}, {0.10, 0.70, 203}, 10},
  };
  // For each row: get the refusal, check the offer, run it, and follow the plan it prints from the
  // bled cylinder to the end.
  for (const Overfull& o : cases) {
    char target[64];
    char start[64];
    char temp[64];
    // Percentages again, as a user types them. %g prints at most six digits, which hides the small
    // error of a product such as 0.07 * 100 and gives "18/45@200" without zeros.
    std::snprintf(target, sizeof target, "%g/%g@%g", o.target.o2 * 100,
                  o.target.he * 100, o.target.pressure);
    std::snprintf(start, sizeof start, "%g/%g@%g", o.start.o2 * 100,
                  o.start.he * 100, o.start.pressure);
    std::snprintf(temp, sizeof temp, "--temp=%g", o.temperature);
    SCOPED_TRACE(std::string(target) + " " + start);
    // -v is needed, because the compact refusal prints no offer.
    Outcome refusal = run_vorn_binary({"-v", "-r", temp, target, start});
    std::size_t line = refusal.err.find("\nvorn: bleed to ");
    ASSERT_NE(std::string::npos, line) << refusal.err;
    std::vector<std::string> offer =
        offered_words(refusal.err.substr(line + 1));
    // Five words: -v, -r, the temperature, the target and the bled start. The count is asserted
    // before offer[4] is read.
    ASSERT_EQ(5u, offer.size());
    // Venting lowers the pressure and leaves the fractions, so the cylinder that the plan starts
    // from is the same mix at the target's pressure.
    GasMix bled = o.start;
    bled.pressure = o.target.pressure;
    char bled_word[64];
    std::snprintf(bled_word, sizeof bled_word, "%g/%g@%g", bled.o2 * 100,
                  bled.he * 100, bled.pressure);
    EXPECT_EQ(bled_word, offer[4]);
    // Without -v the same command prints the compact lines, the only form that compact_plan()
    // reads.
    offer.erase(offer.begin());  // the compact lines, without -v
    Outcome lines = run_vorn_binary(offer);
    ASSERT_EQ(0, lines.status) << lines.err;
    BlendPlan plan = compact_plan(lines.out);
    // The plan may ask for a further bleed, when the start still holds too much of one gas at the
    // target's pressure, but it cannot start above what the cylinder now holds.
    EXPECT_LE(plan.start, o.target.pressure);
    Conditions c = {true, o.temperature, false};
    // compact_plan() leaves this false. It has to be set before the plan is followed, and it is
    // true when the plan starts below the pressure already bled to.
    plan.bled = plan.start < o.target.pressure;
    FilledCylinder after;
    // An ASSERT, since the two checks below read the cylinder that this call fills in.
    ASSERT_TRUE(follow_real_plan(bled, plan, c, &after));
    EXPECT_LE(real_plan_miss(o.target, after, c), 1.0);
    // The readings are whole numbers, so half a bar is the most that rounding alone may leave.
    EXPECT_NEAR(o.target.pressure, after.reading, 0.5);
  }

  // Seeded starts above their targets, by ideal and real gas, in bar and
  // psi, by stick and from banks: every bleed offered plans as printed, and
  // where none is offered to a start a cylinder holds, the start bled to
  // the target's pressure is refused too.
  std::mt19937 random(20261218);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  // Takes the generator's number directly, with a remainder, and not through a distribution. The
  // standard fixes the output of mt19937 for a seed, so this sample is the same with every
  // library.
  auto pick = [&](std::vector<const char*> list) {
    return std::string(list[random() % list.size()]);
  };
  int offers = 0;
  for (int n = 0; n < 80; ++n) {
    // One line in four is in psi. Pressures are drawn in bar and multiplied by 14.5, which is near
    // enough to give everyday psi numbers.
    bool psi = random() % 4 == 0;
    double scale = psi ? 14.5 : 1;
    std::vector<std::string> words;
    if (random() % 2 == 0) words.push_back("-r");
    if (psi) words.push_back("--psi");
    // A stick or oxygen first plans no top-off: those are refused as such.
    bool method = random() % 5 == 0;
    if (method) words.push_back(pick({"--stick", "--o2-first"}));
    // 50 to 249 bar, rounded after the change of unit so that the word typed holds a whole number.
    double target =
        std::round(static_cast<double>(50 + random() % 200) * scale);
    // At least 1 bar above the target in the unit used, so each line of the sample must be refused
    // for its start, whatever the mixes are. The highest possible start, 309 bar, is above what a
    // cylinder is taken to hold.
    double start =
        target + std::round(static_cast<double>(1 + random() % 60) * scale);
    std::string start_mix = pick({"10/70", "18/45", "21/0", "32/0", "21/35"});
    char text[64];
    // Asked only where no method was chosen, because the check is cut short. The draws that follow
    // shift with it, but in the same way in each run.
    bool topoff = !method && random() % 5 == 0;
    if (topoff) {
      std::snprintf(text, sizeof text, "%g", target);
      words.insert(words.end(), {"-t", text});
    } else {
      // pick() returns a string by value; it lives to the end of this statement, so its characters
      // are still there while snprintf reads them.
      std::snprintf(text, sizeof text, "%s@%g",
                    pick({"18/45", "21/35", "32/0", "10/70", "15/55"}).c_str(),
                    target);
      words.emplace_back(text);
    }
    std::snprintf(text, sizeof text, "%s@%g", start_mix.c_str(), start);
    words.emplace_back(text);
    std::string line;
    for (const std::string& w : words) line += w + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> verbose = words;
    verbose.insert(verbose.begin(), "-v");
    Outcome refusal = run_vorn_binary(verbose);
    // Checks the status and, below, the kind of refusal before any offer is looked for. A line
    // refused for some other reason would make the rest of the round meaningless.
    ASSERT_EQ(255, refusal.status);
    ASSERT_NE(std::string::npos, refusal.err.find("holds more than"));
    // The same words with the start at the target's pressure: the line that a correct offer must
    // print, built here without the program's help. The start is the last word in both forms, so
    // back() replaces it.
    std::vector<std::string> bled = words;
    std::snprintf(text, sizeof text, "%s@%g", start_mix.c_str(), target);
    bled.back() = text;
    bled.insert(bled.begin(), "-v");
    std::size_t at = refusal.err.find("\nvorn: bleed to ");
    // Run whether or not there was an offer, since both outcomes are judged by it.
    Outcome from_bled = run_vorn_binary(bled);
    if (at == std::string::npos) {
      // No offer is right in two cases. Above 300 bar, or 300 * 14.503773773 = 4351 psi, the start
      // is taken for a number in the wrong unit and nothing more is checked. Below that, the bled
      // start must be refused as well, or the program has kept quiet about a way that works.
      if (start <= 300 * (psi ? 14.503773773 : 1)) {
        EXPECT_EQ(255, from_bled.status);
      }
      continue;
    }
    ++offers;
    // Word for word, with -v in front as it was typed, so an offer that dropped an option would
    // fail.
    EXPECT_EQ(bled, offered_words(refusal.err.substr(at + 1)));
    EXPECT_EQ(0, from_bled.status) << from_bled.err;
  }
  // More than half of the 80 lines must lead to an offer, so that the checks above are known to
  // have been used.
  EXPECT_GT(offers, 40);
}

// A word as typed: either read as the clean word (the same output, byte for
// byte), or refused, with the error line and the usage text, and with -v
// with its reason (the quantities' options imply -v).
struct Typed {
  // What is typed, with the word in question spelled in an unusual way.
  std::vector<std::string> args;
  // The plain spelling that must give the same output. It doubles as the switch between the two
  // kinds of case: a row that leaves it empty must fill in the reason below.
  std::vector<std::string> same_as;  // empty: refused
  std::string reason;                // with -v, when refused
};

void expect_typed(const std::vector<Typed>& cases) {
  for (const Typed& t : cases) {
    std::string line;
    for (const std::string& a : t.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    if (t.same_as.empty()) {
      // True when an option for a quantity is among the words. Such a line prints its refusal as
      // the sheet does, with or without -v.
      bool sheet = false;
      for (const char* q :
           {"--volume", "--price", "--he-bank", "--o2-bank", "--top-bank"})
        for (const std::string& a : t.args) sheet = sheet || a.rfind(q, 0) == 0;
      // -v is added only where the line does not imply it, so each refusal is compared in the form
      // that gives the reason alone.
      std::vector<std::string> verbose = t.args;
      if (!sheet) verbose.insert(verbose.begin(), "-v");
      expect_runs({why(verbose, t.reason)});
      // A line without quantities also has a compact form, and that must be refused in the usual
      // way. A line with quantities has no compact form, so it is run once only.
      if (!sheet) expect_runs({refused(t.args)});
      continue;
    }
    Outcome clean = run_vorn_binary(t.same_as);
    Outcome run = run_vorn_binary(t.args);
    // The plain spelling must succeed. Otherwise two equal refusals would count as agreement.
    ASSERT_EQ(0, clean.status);
    EXPECT_EQ(clean.out, run.out);
    EXPECT_EQ(clean.err, run.err);
    EXPECT_EQ(clean.status, run.status);
  }
}

// Builds the reason for text after a pressure. The word is passed as the message shows it, which
// is not quite as typed where it holds a control character: a newline is shown as a question mark.
std::string trailing(const std::string& word, const char* unit) {
  return "'" + word +
         "' has text after the pressure's number: write the number alone, "
         "or followed by " +
         unit;
}

// After a number only blanks and the unit in force may follow: a typo is
// refused, never planned from the digits before it.
TEST(CommandLine, TrailingTextIsAUnitWordOrNothing) {
  // The nearest mix by hand: 10.4/50 has 39.6 % nitrogen, whose air brings 10.53 % oxygen. That is
  // 0.13 % too much, 0.25 bar at 200, within the tolerance of 0.3. For 10.3 it would be 0.5 bar.
  // The offer keeps the unit word and quotes each word that holds a blank.
  expect_runs({
      plan({"18/45@200 bar"},
           "Start at   0 bar   ( =  0)\n"
           "Add  90 bar helium (-> 90)\n"
           "Add  16 bar oxygen (->106)\n"
           "Add  94 bar air    (->200)\n"),
      // A word with a blank is quoted in the command to copy, so that it
      // stays one word.
      {{"-v", "--volume=12", "--he-bank=50@200 bar", "10/50@200 bar"},
       "",
       "vorn: '10/50@200 bar' cannot be reached: air brings more oxygen with "
       "the nitrogen the mix needs than the mix holds\n"
       "vorn: the nearest mix that plans: vorn -v --volume=12 "
       "'--he-bank=50@200 bar' '10.4/50.0@200 bar'\n",
       255},
  });
  // The three plain lines that the accepted spellings below must match: a plan in bar, a plan in
  // psi and a top-off.
  const std::vector<std::string> target = {"18/45@200"};
  const std::vector<std::string> psi_target = {"--psi", "18/45@3000"};
  const std::vector<std::string> topoff = {"-t", "200", "21/35@150"};
  // An e belongs to a number only with digits after it: 2e2 is 200, while 200e and 200e+ are 200
  // with text behind it. A comma gets two readings only where it could group thousands: 3,000 may
  // be 3000 or 3.000, but 0,200 and 2,0000 cannot be grouped numbers, and 1.000,5 has both signs,
  // so no reading is suggested.
  expect_typed({
      // Accepted: blanks and the unit's word once, in any case.
      {{"18/45@200bar"}, target, ""},
      {{"18/45@200 BARG "}, target, ""},
      {{"18/45@200\tBar"}, target, ""},
      {{"18/45@200 \t"}, target, ""},
      {{"18/45@2e2"}, target, ""},
      {{"18e/45E+@200"}, target, ""},  // as a mix's percentages always read
      {{"18/45@200", "21/35@150 bar"}, {"18/45@200", "21/35@150"}, ""},
      {{"-t", "200 bar", "21/35@150"}, topoff, ""},
      {{"-t", "200", "21/35@150barg"}, topoff, ""},
      {{"--psi", "18/45@3000psi"}, psi_target, ""},
      {{"--psi", "18/45@3000 PSIG "}, psi_target, ""},
      {{"--psi", "-t", "3000psi", "21/35@2000"},
       {"--psi", "-t", "3000", "21/35@2000"},
       ""},
      // Refused: any other text after the pressure.
      {{"18/45@2OO"}, {}, trailing("18/45@2OO", "bar")},
      {{"18/45@232", "10/70@5O"}, {}, trailing("10/70@5O", "bar")},
      {{"18/45@200x"}, {}, trailing("18/45@200x", "bar")},
      {{"18/45@200b"}, {}, trailing("18/45@200b", "bar")},
      {{"18/45@200e"}, {}, trailing("18/45@200e", "bar")},
      {{"18/45@200e+"}, {}, trailing("18/45@200e+", "bar")},
      {{"18/45@200bars"}, {}, trailing("18/45@200bars", "bar")},
      {{"18/45@200 bar bar"}, {}, trailing("18/45@200 bar bar", "bar")},
      {{"18/45@200\n"}, {}, trailing("18/45@200?", "bar")},
      {{"18/45@200 10/70@150"}, {}, trailing("18/45@200 10/70@150", "bar")},
      {{"-t", "18/45@100", "21/35@50"}, {}, trailing("18/45@100", "bar")},
      {{"-t", "200E+", "21/35@150"}, {}, trailing("200E+", "bar")},
      {{"-t", "200", "21/35@15O"}, {}, trailing("21/35@15O", "bar")},
      {{"--psi", "18/45@3000x"}, {}, trailing("18/45@3000x", "psi")},
      {{"--psi", "18/45@3000psia"}, {}, trailing("18/45@3000psia", "psi")},
      {{"--psi", "-t", "3000e", "21/35@2000"}, {}, trailing("3000e", "psi")},
      // A decimal comma: vorn writes decimals with a point.
      {{"18/45@200,5"},
       {},
       "'18/45@200,5': vorn writes decimals with a point: 200.5, not 200,5"},
      {{"18,5/45@200"},
       {},
       "'18,5/45@200': vorn writes decimals with a point: 18.5, not 18,5"},
      {{"18/45,5@200"},
       {},
       "'18/45,5@200': vorn writes decimals with a point: 45.5, not 45,5"},
      {{"-t", "232,5", "21/35@150"},
       {},
       "'232,5': vorn writes decimals with a point: 232.5, not 232,5"},
      {{"--psi", "18/45@3000,5"},
       {},
       "'18/45@3000,5': vorn writes decimals with a point: 3000.5, not "
       "3000,5"},
      {{"18/45@1.000,5"},
       {},
       "'18/45@1.000,5': vorn writes decimals with a point, not a comma"},
      // Three digits after the comma may be thousands grouped: 3,000 psi
      // read as 3.000 would be a fill of 3 psi, so both readings are shown.
      {{"--psi", "32/0@3,000"},
       {},
       "'32/0@3,000': vorn writes numbers with no thousands separator and "
       "decimals with a point: 3000 or 3.000, not 3,000"},
      {{"--psi", "-t", "3,000", "21/0@500"},
       {},
       "'3,000': vorn writes numbers with no thousands separator and decimals "
       "with a point: 3000 or 3.000, not 3,000"},
      {{"18/45@0,200"},
       {},
       "'18/45@0,200': vorn writes decimals with a point: 0.200, not 0,200"},
      {{"18/45@2,0000"},
       {},
       "'18/45@2,0000': vorn writes decimals with a point: 2.0000, not "
       "2,0000"},
      // The other unit keeps its reason.
      {{"18/45@200 psi"},
       {},
       "'18/45@200 psi' is typed in psi, but pressures are in bar here: give "
       "--psi to fill in psi"},
      {{"--psi", "18/45@3000 barg"},
       {},
       "'18/45@3000 barg' is typed in bar, but pressures are in psi here"},
  });
}

// The numbers of the options follow the same rule: a volume in litres may
// end with "l", a bank reading with the unit in force, a price with blanks.
TEST(CommandLine, OptionNumbersEndAsTypedOrAreRefused) {
  // 24 litres, which 2x12 must equal: the number before the x counts cylinders and the one after
  // it is the size of each.
  const std::vector<std::string> sheet = {"--volume=24", "18/45@200"};
  // Each option names its own pattern when its value is malformed, but a comma and the other
  // unit's word get the same explanation as in a mix. These checks come before the general
  // "malformed", or the user who typed 12,5 would be shown a pattern and not the cause.
  expect_typed({
      {{"--volume=24l", "18/45@200"}, sheet, ""},
      {{"--volume=2x12L", "18/45@200"}, sheet, ""},
      {{"--volume=24 l", "18/45@200"}, sheet, ""},
      {{"--volume", "24 ", "18/45@200"}, sheet, ""},
      {{"--volume=24", "--price=0.01/0.05 ", "18/45@200"},
       {"--volume=24", "--price=0.01/0.05", "18/45@200"},
       ""},
      {{"--volume=24", "--he-bank=50@200 bar,50@150barg", "18/45@200"},
       {"--volume=24", "--he-bank=50@200,50@150", "18/45@200"},
       ""},
      {{"--psi", "--volume=24", "--he-bank=50@3000 psi", "18/45@3000"},
       {"--psi", "--volume=24", "--he-bank=50@3000", "18/45@3000"},
       ""},
      {{"--psi", "--volume=77.4cf@3000 psig", "32/0@3000"},
       {"--psi", "--volume=77.4cf@3000", "32/0@3000"},
       ""},
      {{"-r", "--temp=2e1", "18/45@200"}, {"-r", "--temp=20", "18/45@200"}, ""},
      {{"--volume=12e", "18/45@200"},
       {},
       "'--volume=12e' is malformed: write --volume=12, --volume=2x12, with "
       "--psi --volume=77.4cf@3000"},
      {{"--volume=12", "--price=0.01/0.05e", "18/45@200"},
       {},
       "'--price=0.01/0.05e' is malformed: write --price=0.01/0.05 or "
       "--price=0.01/0.05/0.002"},
      {{"--volume=12", "--he-bank=50@200e", "18/45@200"},
       {},
       "'--he-bank=50@200e' is malformed: write --he-bank=50@200,50@150: "
       "litres@pressure, up to 8"},
      {{"-r", "--temp=20e", "18/45@200"},
       {},
       "'--temp=20e' is malformed: write --temp=20, --temp=68F"},
      {{"--volume=12,5", "18/45@200"},
       {},
       "'--volume=12,5': vorn writes decimals with a point: 12.5, not 12,5"},
      {{"--volume=12", "--price=0,5/2", "18/45@200"},
       {},
       "'--price=0,5/2': vorn writes decimals with a point: 0.5, not 0,5"},
      {{"-r", "--fill-temp=35,5", "18/45@200"},
       {},
       "'--fill-temp=35,5': vorn writes decimals with a point: 35.5, not "
       "35,5"},
      {{"--top=32,5/0", "18/45@200"},
       {},
       "'--top=32,5/0': vorn writes decimals with a point: 32.5, not 32,5"},
      // A bank typed in the other unit is named as a mix's is.
      {{"--volume=12", "--he-bank=50@200psi", "18/45@200"},
       {},
       "'--he-bank=50@200psi' is typed in psi, but pressures are in bar here: "
       "give --psi to fill in psi"},
      {{"--psi", "--volume=12", "--top-bank=50@100,50@200bar", "18/45@3000"},
       {},
       "'--top-bank=50@100,50@200bar' is typed in bar, but pressures are in "
       "psi here"},
      {{"--psi", "--volume=77.4cf@3,000", "32/0@3000"},
       {},
       "'--volume=77.4cf@3,000': vorn writes numbers with no thousands "
       "separator and decimals with a point: 3000 or 3.000, not 3,000"},
      {{"--psi", "--volume=77.4cf@207bar", "32/0@3000"},
       {},
       "'--volume=77.4cf@207bar' is typed in bar, but pressures are in psi "
       "here"},
  });
}

// A zero typed as -0 is 0: no sheet or JSON shows "-0" for it, and each
// reads byte for byte as the same line with 0.
TEST(CommandLine, ATypedMinusZeroIsZero) {
  // Each pair holds the line with a minus zero and the same line without it. In floating point -0
  // equals 0, so comparisons do not tell them apart, but printing shows the sign; it has to be
  // taken off where a number is read.
  const std::vector<
      std::pair<std::vector<std::string>, std::vector<std::string>>>
      pairs = {
          {{"-r", "--temp=-0", "18/45@200"}, {"-r", "--temp=0", "18/45@200"}},
          {{"-r", "--temp=-0C", "18/45@200"}, {"-r", "--temp=0", "18/45@200"}},
          {{"-r", "--fill-temp=-0", "18/45@200"},
           {"-r", "--fill-temp=0", "18/45@200"}},
          {{"18/45@200", "21/35@-0"}, {"18/45@200", "21/35@0"}},
          {{"18/45@200", "-0/-0@-0"}, {"18/45@200", "0/0@0"}},
          {{"-r", "--psi", "18/45@3000", "21/-0@-0.0"},
           {"-r", "--psi", "18/45@3000", "21/0@0"}},
          {{"--top=32/-0", "18/45@200"}, {"--top=32/0", "18/45@200"}},
          {{"--volume=12", "--he-bank=50@-0", "18/45@200"},
           {"--volume=12", "--he-bank=50@0", "18/45@200"}},
      };
  for (const auto& [typed, zero] : pairs) {
    // The sheet and the JSON print far more of the typed numbers than the compact lines do, so
    // both are checked.
    for (const char* format : {"-v", "--json"}) {
      std::vector<std::string> a = typed;
      std::vector<std::string> b = zero;
      a.insert(a.begin(), format);
      b.insert(b.begin(), format);
      // Each typed line has at least two words, so with the format in front there are three to
      // show.
      SCOPED_TRACE(a[0] + " " + a[1] + " " + a[2]);
      Outcome minus = run_vorn_binary(a);
      Outcome plus = run_vorn_binary(b);
      // Only the plain line is checked for success; the comparisons below carry that over to the
      // other.
      EXPECT_EQ(0, plus.status);
      EXPECT_EQ(plus.out, minus.out);
      EXPECT_EQ(plus.err, minus.err);
      EXPECT_EQ(plus.status, minus.status);
      // Looks for the sign itself as well, in case both lines should print it.
      EXPECT_EQ(std::string::npos, minus.out.find("-0"));
    }
  }
}

// A temperature typed a hair below zero, in Celsius or Fahrenheit, rounds
// to 0.0 on the sheets, not to "-0.0"; one that rounds to -0.1 keeps its
// sign.
TEST(CommandLine, ATemperatureThatRoundsToZeroHasNoSign) {
  // The sign must be judged after rounding to a tenth, not on the value: 31.95 F is -0.028 C and
  // prints as 0.0, and -0.05 prints as -0.1. best shows a temperature too, and takes --temp
  // without -r.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-v", "-r", "--temp=-0.04", "18/45@200"},
       "Model:   GERG-2008 at 0.0 C, gauge readings in bar\n"},
      {{"-v", "-r", "--temp=31.95F", "--fill-temp=31.95F", "18/45@200"},
       "Model:   GERG-2008 at 0.0 C, gauge readings in bar, hot at 0.0 C\n"},
      {{"-v", "-r", "--fill-temp=-0.01", "-t", "200", "21/35@100"},
       "Model:   GERG-2008 at 20.0 C, gauge readings in bar, hot at 0.0 C\n"},
      {{"-v", "--temp=-0.04", "best", "60"},
       "Density: 5.16 g/l at 60 m (GERG-2008 at 0.0 C)\n"},
      {{"-v", "-r", "--temp=-0.05", "18/45@200"},
       "Model:   GERG-2008 at -0.1 C, gauge readings in bar\n"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(args[2]);
    Outcome run = run_vorn_binary(args);
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos, run.out.find(line)) << run.out;
    // Also holds for the case of -0.1, which does not contain "-0.0".
    EXPECT_EQ(std::string::npos, run.out.find("-0.0"));
  }
}

// A volume, price or bank so large that a quantity would leave the doubles
// is refused, in every format; below that the numbers print as numbers.
TEST(CommandLine, QuantitiesBeyondAnyNumberAreRefused) {
  // One message serves for volume, price and banks, because the overflow appears in their products
  // and not in a single number.
  const char* const too_large =
      "the free gas, cost or banks of this fill are too large for any number: "
      "check --volume, --price and the banks";
  // 1e308 is itself a number that a double can hold, so the option is read without complaint. It
  // is the multiplication that leaves the range, which ends near 1.8e308: a litre count of 1e308
  // times 90 bar of helium, or a price of 1e308 times the litres. Without a check the sheet would
  // print inf.
  expect_runs({
      why({"--volume=1e308", "18/45@200"}, too_large),
      why({"--volume=12", "--price=1e308/1e308", "18/45@200"}, too_large),
      why({"--volume=1e308", "--he-bank=50@200", "18/45@200"}, too_large),
      why({"-r", "--volume=1e308", "--he-bank=50@200", "18/45@200"}, too_large),
      why({"--psi", "--volume=1e308", "18/45@3000"}, too_large),
      why({"--volume=1e308", "-t", "200", "21/35@100"}, too_large),
      why({"--volume=12", "--price=1e308/1e308/1e308", "-t", "200",
           "21/35@100"},
          too_large),
      why({"--volume=1e307", "--price=1/1/1", "18/45@200"}, too_large),
  });
}

// Whole sheets and JSON objects, as a blender and a script see them.  The
// ideal plan's numbers are the partial pressures worked by hand: from 129
// bar of 10/70, 10 bar of oxygen make 22.9/90.3 bar of oxygen/helium in
// 139 (16.5/65.0), and 61 bar of air 35.7/90.3 in 200 (17.9/45.1); MOD
// (1.4 / 0.179 - 1) * 10 = 68.2 m.
TEST(CommandLine, SheetsAndJsonInFull) {
  // Depths are rounded down, so that a MOD never reads deeper than its limit: 1.4 / 0.21 gives
  // 56.7 m, shown as 56. The END of the plan is 78 * (1 - 0.451) - 10 = 32.8 m. The real end,
  // 17.5/46.8, misses the target's helium by 1.8, which is more than the one point that adds the
  // advice to use -r. JSON gives null for a temperature that the ideal model does not use.
  expect_runs({
      plan({"-v", "18/45@200", "10/70@150"},
           "Fill:    18.0/45.0 at 200 bar from 10.0/70.0 at 150 bar\n"
           "Model:   ideal gas, gauge readings in bar\n"
           "Warning: pure oxygen goes in: the cylinder and valve must be in "
           "oxygen "
           "service\n"
           "\n"
           "  Start   bleed from 150 to 129 bar, vent 21 bar\n"
           "  Helium  add    0 bar, fill to  129 bar   mix 10.0/70.0\n"
           "  Oxygen  add   10 bar, fill to  139 bar   mix 16.5/65.0\n"
           "  Air     add   61 bar, fill to  200 bar   mix 17.9/45.1\n"
           "\n"
           "Result:  17.9/45.1 at 200 bar\n"
           "Real:    17.5/46.8 in a real cylinder (GERG-2008 at 20 C)\n"
           "         more than a point off the target: plan with -r\n"
           "MOD:     68 m at ppO2 1.4, 79 m at ppO2 1.6\n"
           "END:     32.8 m at 68 m (oxygen narcotic)\n"
           "Density: 5.71 g/l at 68 m (GERG-2008 at 20 C)\n"),
      plan({"--json", "18/45@200", "10/70@150"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"plan\",\n"
           "  \"model\": \"ideal\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": null,\n"
           "  \"fill_temperature\": null,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"target\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 200\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 10.0,\n"
           "    \"he\": 70.0,\n"
           "    \"pressure\": 150\n"
           "  },\n"
           "  \"steps\": [\n"
           "    {\n"
           "      \"step\": \"start\",\n"
           "      \"reading\": 129,\n"
           "      \"vent\": 21\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"helium\",\n"
           "      \"add\": 0,\n"
           "      \"reading\": 129,\n"
           "      \"mix\": {\n"
           "        \"o2\": 10.0,\n"
           "        \"he\": 70.0\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"oxygen\",\n"
           "      \"add\": 10,\n"
           "      \"reading\": 139,\n"
           "      \"mix\": {\n"
           "        \"o2\": 16.5,\n"
           "        \"he\": 65.0\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"top\",\n"
           "      \"add\": 61,\n"
           "      \"reading\": 200,\n"
           "      \"mix\": {\n"
           "        \"o2\": 17.9,\n"
           "        \"he\": 45.1\n"
           "      }\n"
           "    }\n"
           "  ],\n"
           "  \"result\": {\n"
           "    \"o2\": 17.9,\n"
           "    \"he\": 45.1,\n"
           "    \"pressure\": 200\n"
           "  },\n"
           "  \"real_result\": {\n"
           "    \"o2\": 17.5,\n"
           "    \"he\": 46.8,\n"
           "    \"pressure\": 200\n"
           "  },\n"
           "  \"fill_last_to_target\": false,\n"
           "  \"mod\": {\n"
           "    \"1.4\": 68,\n"
           "    \"1.6\": 79,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 32.8,\n"
           "  \"density\": 5.71,\n"
           "  \"warnings\": [\n"
           "    {\n"
           "      \"code\": \"oxygen-service\",\n"
           "      \"message\": \"pure oxygen goes in: the cylinder and valve "
           "must be in oxygen service\"\n"
           "    },\n"
           "    {\n"
           "      \"code\": \"real-end\",\n"
           "      \"message\": \"in a real cylinder (GERG-2008 at 20 C) this "
           "ideal-gas plan ends 17.5/46.8, more than a point off the target: "
           "plan with -r\"\n"
           "    }\n"
           "  ]\n"
           "}\n"),
      plan({"-v", "-t", "200", "21/35@150"},
           "Top-off: 21.0/35.0 at 150 bar, up to 200 bar\n"
           "Model:   ideal gas, gauge readings in bar\n"
           "\n"
           "  Air     add 50 bar, fill to 200 bar\n"
           "\n"
           "Result:  21.0/26.2 at 200 bar\n"
           "MOD:     56 m at ppO2 1.4, 66 m at ppO2 1.6\n"
           "END:     38.7 m at 56 m (oxygen narcotic)\n"
           "Density: 6.10 g/l at 56 m (GERG-2008 at 20 C)\n"),
      plan({"--json", "-t", "200", "21/35@150"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"topoff\",\n"
           "  \"model\": \"ideal\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": null,\n"
           "  \"fill_temperature\": null,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 35.0,\n"
           "    \"pressure\": 150\n"
           "  },\n"
           "  \"add\": 50,\n"
           "  \"pressure\": 200,\n"
           "  \"result\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 26.2,\n"
           "    \"pressure\": 200\n"
           "  },\n"
           "  \"mod\": {\n"
           "    \"1.4\": 56,\n"
           "    \"1.6\": 66,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 38.7,\n"
           "  \"density\": 6.10,\n"
           "  \"warnings\": []\n"
           "}\n"),
  });
}

// The sheet and JSON of a real plan with hot readings, of banks with a
// boost, and the JSON of each class of refusal, in full.
TEST(CommandLine, SheetsAndJsonOfRealGasAndBanksInFull) {
  // Prices come as oxygen/helium: with 0.01/0.05, 2716 litres of helium cost 135.79 and 110 of
  // oxygen 1.10. The sheet rounds, while JSON prints bank pressures, litres and costs with all
  // their digits, so a change in the order of a calculation can alter the last digits here. A bank
  // cylinder appears with its reading when the flow stops; the booster then lowers it further,
  // bank 3 from 179 to 171 bar.
  expect_runs({
      plan(
          {"-v", "-r", "--fill-temp=35", "18/45@232", "21/35@80"},
          "Fill:    18.0/45.0 at 232 bar from 21.0/35.0 at 80 bar\n"
          "Model:   GERG-2008 at 20.0 C, gauge readings in bar, hot at 35.0 C\n"
          "Warning: pure oxygen goes in: the cylinder and valve must be in "
          "oxygen service\n"
          "\n"
          "  Start   at 80 bar (21.0/35.0), no bleed needed\n"
          "  Helium  add   76 bar, fill to  156 bar (hot  164)   mix "
          "11.5/64.5\n"
          "  Oxygen  add   11 bar, fill to  167 bar (hot  176)   mix "
          "16.9/60.5\n"
          "  Air     add   65 bar, fill to  232 bar (hot  245)   mix "
          "17.9/45.1\n"
          "\n"
          "Result:  17.9/45.1 at 232 bar\n"
          "MOD:     68 m at ppO2 1.4, 79 m at ppO2 1.6\n"
          "END:     32.8 m at 68 m (oxygen narcotic)\n"
          "Density: 5.71 g/l at 68 m (GERG-2008 at 20 C)\n"),
      plan({"--json", "-r", "--fill-temp=35", "18/45@232", "21/35@80"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"plan\",\n"
           "  \"model\": \"gerg-2008\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": 20,\n"
           "  \"fill_temperature\": 35,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"target\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 35.0,\n"
           "    \"pressure\": 80\n"
           "  },\n"
           "  \"steps\": [\n"
           "    {\n"
           "      \"step\": \"start\",\n"
           "      \"reading\": 80,\n"
           "      \"vent\": 0\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"helium\",\n"
           "      \"add\": 76,\n"
           "      \"reading\": 156,\n"
           "      \"hot_reading\": 164,\n"
           "      \"mix\": {\n"
           "        \"o2\": 11.5,\n"
           "        \"he\": 64.5\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"oxygen\",\n"
           "      \"add\": 11,\n"
           "      \"reading\": 167,\n"
           "      \"hot_reading\": 176,\n"
           "      \"mix\": {\n"
           "        \"o2\": 16.9,\n"
           "        \"he\": 60.5\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"top\",\n"
           "      \"add\": 65,\n"
           "      \"reading\": 232,\n"
           "      \"hot_reading\": 245,\n"
           "      \"mix\": {\n"
           "        \"o2\": 17.9,\n"
           "        \"he\": 45.1\n"
           "      }\n"
           "    }\n"
           "  ],\n"
           "  \"result\": {\n"
           "    \"o2\": 17.9,\n"
           "    \"he\": 45.1,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"mod\": {\n"
           "    \"1.4\": 68,\n"
           "    \"1.6\": 79,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 32.8,\n"
           "  \"density\": 5.71,\n"
           "  \"warnings\": [\n"
           "    {\n"
           "      \"code\": \"oxygen-service\",\n"
           "      \"message\": \"pure oxygen goes in: the cylinder and valve "
           "must be in oxygen service\"\n"
           "    }\n"
           "  ]\n"
           "}\n"),
      // A real top-off with its hot reading, which FillRecord's tests check
      // against the equation of state.
      plan({"-v", "-r", "--fill-temp=40", "-t", "232", "18/45@120"},
           "Top-off: 18.0/45.0 at 120 bar, up to 232 bar\n"
           "Model:   GERG-2008 at 20.0 C, gauge readings in bar, hot at 40.0 "
           "C\n"
           "\n"
           "  Air     add 112 bar, fill to 232 bar (hot 252)\n"
           "\n"
           "Result:  19.4/24.4 at 232 bar\n"
           "MOD:     62 m at ppO2 1.4, 72 m at ppO2 1.6\n"
           "END:     44.4 m at 62 m (oxygen narcotic)\n"
           "Density: 6.77 g/l at 62 m (GERG-2008 at 20 C)\n"),
      plan({"--json", "-r", "--fill-temp=40", "-t", "232", "18/45@120"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"topoff\",\n"
           "  \"model\": \"gerg-2008\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": 20,\n"
           "  \"fill_temperature\": 40,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 120\n"
           "  },\n"
           "  \"add\": 112,\n"
           "  \"pressure\": 232,\n"
           "  \"hot_reading\": 252,\n"
           "  \"result\": {\n"
           "    \"o2\": 19.4,\n"
           "    \"he\": 24.4,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"mod\": {\n"
           "    \"1.4\": 62,\n"
           "    \"1.6\": 72,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 44.4,\n"
           "  \"density\": 6.77,\n"
           "  \"warnings\": []\n"
           "}\n"),
      plan({"-v", "-r", "--volume=2x12", "--price=0.01/0.05",
            "--he-bank=50@120,50@150,50@200", "--o2-bank=50@180", "10/70@232",
            "18/45@60"},
           "Fill:    10.0/70.0 at 232 bar from 18.0/45.0 at 60 bar\n"
           "Model:   GERG-2008 at 20.0 C, gauge readings in bar\n"
           "Warning: hypoxic, 10.0 % oxygen: breathe it only from 8 m down "
           "(ppO2 0.18)\n"
           "Warning: pure oxygen goes in: the cylinder and valve must be in "
           "oxygen "
           "service\n"
           "\n"
           "  Start   at 60 bar (18.0/45.0), no bleed needed\n"
           "  Helium  add  135 bar, fill to  195 bar   mix 6.1/81.5\n"
           "          bank 1: 120 -> 101 bar, cylinder at 101 bar\n"
           "          bank 2: 150 -> 134 bar, cylinder at 134 bar\n"
           "          bank 3: 200 -> 179 bar, cylinder at 179 bar\n"
           "          booster: 179 -> 195 bar, 312 l of free gas\n"
           "  Oxygen  add    6 bar, fill to  201 bar   mix 8.5/79.3\n"
           "          no bank cylinder above the cylinder's reading\n"
           "          booster: 195 -> 201 bar, 110 l of free gas\n"
           "  Air     add   31 bar, fill to  232 bar   mix 10.0/70.2\n"
           "\n"
           "Result:  10.0/70.2 at 232 bar\n"
           "MOD:     130 m at ppO2 1.4, 150 m at ppO2 1.6\n"
           "END:     31.7 m at 130 m (oxygen narcotic)\n"
           "Density: 6.59 g/l at 130 m (GERG-2008 at 20 C)\n"
           "Volume:  24 l of water\n"
           "Gas:     helium 2716 l, oxygen 110 l, air 549 l (free gas at "
           "1.01325 bar, 15 C)\n"
           "Cost:    helium 135.79, oxygen 1.10, air 0.00, total 136.89\n"
           "Banks:   helium 101, 134, 171 bar; oxygen 178 bar left in the "
           "banks\n"),
      // The same oxygen first: it goes in at 60 bar, straight from its bank
      // at 180, and needs no booster; the helium then has farther to go.
      plan({"-v", "-r", "--o2-first", "--volume=2x12", "--price=0.01/0.05",
            "--he-bank=50@120,50@150,50@200", "--o2-bank=50@180", "10/70@232",
            "18/45@60"},
           "Fill:    10.0/70.0 at 232 bar from 18.0/45.0 at 60 bar\n"
           "Model:   GERG-2008 at 20.0 C, gauge readings in bar\n"
           "Warning: hypoxic, 10.0 % oxygen: breathe it only from 8 m down "
           "(ppO2 0.18)\n"
           "Warning: pure oxygen goes in: the cylinder and valve must be in "
           "oxygen service\n"
           "\n"
           "  Start   at 60 bar (18.0/45.0), no bleed needed\n"
           "  Oxygen  add    5 bar, fill to   65 bar   mix 24.2/41.6\n"
           "          bank 1: 180 -> 178 bar, cylinder at 65 bar\n"
           "  Helium  add  136 bar, fill to  201 bar   mix 8.6/79.3\n"
           "          bank 1: 120 -> 102 bar, cylinder at 102 bar\n"
           "          bank 2: 150 -> 135 bar, cylinder at 135 bar\n"
           "          bank 3: 200 -> 179 bar, cylinder at 179 bar\n"
           "          booster: 179 -> 201 bar, 419 l of free gas\n"
           "  Air     add   31 bar, fill to  232 bar   mix 10.0/70.1\n"
           "\n"
           "Result:  10.0/70.1 at 232 bar\n"
           "MOD:     130 m at ppO2 1.4, 150 m at ppO2 1.6\n"
           "END:     31.9 m at 130 m (oxygen narcotic)\n"
           "Density: 6.60 g/l at 130 m (GERG-2008 at 20 C)\n"
           "Volume:  24 l of water\n"
           "Gas:     helium 2713 l, oxygen 113 l, air 549 l (free gas at "
           "1.01325 bar, 15 C)\n"
           "Cost:    helium 135.63, oxygen 1.13, air 0.00, total 136.76\n"
           "Banks:   helium 102, 135, 169 bar; oxygen 178 bar left in the "
           "banks\n"),
      plan({"--json", "-r", "--volume=2x12", "--price=0.01/0.05",
            "--he-bank=50@120,50@150,50@200", "--o2-bank=50@180", "10/70@232",
            "18/45@60"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"plan\",\n"
           "  \"model\": \"gerg-2008\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": 20,\n"
           "  \"fill_temperature\": null,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"target\": {\n"
           "    \"o2\": 10.0,\n"
           "    \"he\": 70.0,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 60\n"
           "  },\n"
           "  \"steps\": [\n"
           "    {\n"
           "      \"step\": \"start\",\n"
           "      \"reading\": 60,\n"
           "      \"vent\": 0\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"helium\",\n"
           "      \"add\": 135,\n"
           "      \"reading\": 195,\n"
           "      \"mix\": {\n"
           "        \"o2\": 6.1,\n"
           "        \"he\": 81.5\n"
           "      },\n"
           "      \"supply\": [\n"
           "        {\n"
           "          \"bank\": 1,\n"
           "          \"from\": 120,\n"
           "          \"to\": 100.54499839732732,\n"
           "          \"reading\": 100.54499839732732\n"
           "        },\n"
           "        {\n"
           "          \"bank\": 2,\n"
           "          \"from\": 150,\n"
           "          \"to\": 134.04615262274663,\n"
           "          \"reading\": 134.04615262274663\n"
           "        },\n"
           "        {\n"
           "          \"bank\": 3,\n"
           "          \"from\": 200,\n"
           "          \"to\": 178.65916912706786,\n"
           "          \"reading\": 178.65916912706786\n"
           "        }\n"
           "      ],\n"
           "      \"boost\": {\n"
           "        \"from\": 178.65916912706786,\n"
           "        \"to\": 195,\n"
           "        \"gas\": 311.8146725908182\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"oxygen\",\n"
           "      \"add\": 6,\n"
           "      \"reading\": 201,\n"
           "      \"mix\": {\n"
           "        \"o2\": 8.5,\n"
           "        \"he\": 79.3\n"
           "      },\n"
           "      \"supply\": [],\n"
           "      \"boost\": {\n"
           "        \"from\": 195,\n"
           "        \"to\": 201,\n"
           "        \"gas\": 109.89417442135897\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"top\",\n"
           "      \"add\": 31,\n"
           "      \"reading\": 232,\n"
           "      \"mix\": {\n"
           "        \"o2\": 10.0,\n"
           "        \"he\": 70.2\n"
           "      }\n"
           "    }\n"
           "  ],\n"
           "  \"result\": {\n"
           "    \"o2\": 10.0,\n"
           "    \"he\": 70.2,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"mod\": {\n"
           "    \"1.4\": 130,\n"
           "    \"1.6\": 150,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 31.7,\n"
           "  \"density\": 6.59,\n"
           "  \"warnings\": [\n"
           "    {\n"
           "      \"code\": \"hypoxic\",\n"
           "      \"message\": \"hypoxic, 10.0 % oxygen: breathe it only from "
           "8 m down (ppO2 0.18)\"\n"
           "    },\n"
           "    {\n"
           "      \"code\": \"oxygen-service\",\n"
           "      \"message\": \"pure oxygen goes in: the cylinder and valve "
           "must be in oxygen service\"\n"
           "    }\n"
           "  ],\n"
           "  \"volume\": 24,\n"
           "  \"gas\": {\n"
           "    \"helium\": 2715.7585943357485,\n"
           "    \"oxygen\": 109.89417442135897,\n"
           "    \"top\": 548.6270078431161,\n"
           "    \"unit\": \"l\"\n"
           "  },\n"
           "  \"cost\": {\n"
           "    \"helium\": 135.78792971678743,\n"
           "    \"oxygen\": 1.0989417442135898,\n"
           "    \"top\": 0,\n"
           "    \"total\": 136.88687146100102\n"
           "  },\n"
           "  \"banks\": {\n"
           "    \"helium\": [\n"
           "      100.54499839732732,\n"
           "      134.04615262274663,\n"
           "      171.13157630079627\n"
           "    ],\n"
           "    \"oxygen\": [\n"
           "      177.84882832238424\n"
           "    ]\n"
           "  },\n"
           "  \"short\": false\n"
           "}\n"),
      // A twinset filled from three helium bank cylinders, by hand: 50 L at 100
      // bar and 24 L empty settle at 5000 / 74 = 67.6 bar; the second at
      // (7500 + 24 * 67.6) / 74 = 123.3; the third gives (162 - 123.3) * 24 bar
      // litres and falls to 181.4.
      plan({"-v", "--volume=2x12", "--he-bank=50@100,50@150,50@200",
            "10/70@232"},
           "Fill:    10.0/70.0 at 232 bar from an empty cylinder\n"
           "Model:   ideal gas, gauge readings in bar\n"
           "Warning: hypoxic, 10.0 % oxygen: breathe it only from 8 m down "
           "(ppO2 0.18)\n"
           "Warning: pure oxygen goes in: the cylinder and valve must be in "
           "oxygen "
           "service\n"
           "\n"
           "  Start   an empty cylinder at 0 bar, no bleed needed\n"
           "  Helium  add  162 bar, fill to  162 bar   mix 0.0/100.0\n"
           "          bank 1: 100 -> 68 bar, cylinder at 68 bar\n"
           "          bank 2: 150 -> 123 bar, cylinder at 123 bar\n"
           "          bank 3: 200 -> 181 bar, cylinder at 162 bar\n"
           "  Oxygen  add   11 bar, fill to  173 bar   mix 6.4/93.6\n"
           "  Air     add   59 bar, fill to  232 bar   mix 10.1/69.8\n"
           "\n"
           "Result:  10.1/69.8 at 232 bar\n"
           "Real:    8.9/73.4 in a real cylinder (GERG-2008 at 20 C)\n"
           "         more than a point off the target: plan with -r\n"
           "MOD:     128 m at ppO2 1.4, 148 m at ppO2 1.6\n"
           "END:     31.7 m at 128 m (oxygen narcotic)\n"
           "Density: 6.55 g/l at 128 m (GERG-2008 at 20 C)\n"
           "Volume:  24 l of water\n"
           "Gas:     helium 3888 l, oxygen 264 l, air 1416 l (free gas at "
           "1.01325 bar, 15 C)\n"
           "Banks:   helium 68, 123, 181 bar left in the banks\n"),
      // A shortage, by hand: 10 L at 100 bar and 12 L empty settle at 45.5 bar;
      // the booster empties the bank, 455 bar litres, to 83.3 bar; 162 bar
      // wants 1944, so 944 l are short, which the top of the sheet says.
      plan({"-v", "--volume=12", "--he-bank=10@100", "10/70@232"},
           "Fill:    10.0/70.0 at 232 bar from an empty cylinder\n"
           "Model:   ideal gas, gauge readings in bar\n"
           "Warning: hypoxic, 10.0 % oxygen: breathe it only from 8 m down "
           "(ppO2 0.18)\n"
           "Warning: pure oxygen goes in: the cylinder and valve must be in "
           "oxygen "
           "service\n"
           "Warning: the banks lack 944 l of helium: the rest must come from "
           "elsewhere\n"
           "\n"
           "  Start   an empty cylinder at 0 bar, no bleed needed\n"
           "  Helium  add  162 bar, fill to  162 bar   mix 0.0/100.0\n"
           "          bank 1: 100 -> 45 bar, cylinder at 45 bar\n"
           "          booster: 45 -> 83 bar, 455 l of free gas\n"
           "          SHORT: the bank lacks 944 l; the plan goes on as if it "
           "came from elsewhere\n"
           "  Oxygen  add   11 bar, fill to  173 bar   mix 6.4/93.6\n"
           "  Air     add   59 bar, fill to  232 bar   mix 10.1/69.8\n"
           "\n"
           "Result:  10.1/69.8 at 232 bar\n"
           "Real:    8.9/73.4 in a real cylinder (GERG-2008 at 20 C)\n"
           "         more than a point off the target: plan with -r\n"
           "MOD:     128 m at ppO2 1.4, 148 m at ppO2 1.6\n"
           "END:     31.7 m at 128 m (oxygen narcotic)\n"
           "Density: 6.55 g/l at 128 m (GERG-2008 at 20 C)\n"
           "Volume:  12 l of water\n"
           "Gas:     helium 1944 l, oxygen 132 l, air 708 l (free gas at "
           "1.01325 bar, 15 C)\n"
           "Banks:   helium 0 bar left in the banks\n"),
      // An aluminium 80: 77.4 cf of air at 3000 psi and 70 F is 11.0458 L of
      // water in GERG-2008; 418 psi of oxygen is 418 / 14.5038 * 11.0458
      // / 28.3168 = 11.2 cf.
      plan(
          {"-v", "--psi", "--volume=77.4cf@3000", "--price=0.5/2", "32/0@3000"},
          "Fill:    32.0/0.0 at 3000 psi from an empty cylinder\n"
          "Model:   ideal gas, gauge readings in psi\n"
          "Warning: pure oxygen goes in: the cylinder and valve must be in "
          "oxygen service\n"
          "\n"
          "  Start   an empty cylinder at 0 psi, no bleed needed\n"
          "  Helium  add    0 psi, fill to    0 psi   mix none yet\n"
          "  Oxygen  add  418 psi, fill to  418 psi   mix 100.0/0.0\n"
          "  Air     add 2582 psi, fill to 3000 psi   mix 32.0/0.0\n"
          "\n"
          "Result:  32.0/0.0 at 3000 psi\n"
          "Real:    32.4/0.0 in a real cylinder (GERG-2008 at 20 C)\n"
          "MOD:     111 ft at ppO2 1.4, 132 ft at ppO2 1.6\n"
          "END:     111.0 ft at 111 ft (oxygen narcotic)\n"
          "Density: 5.32 g/l at 111 ft (GERG-2008 at 20 C)\n"
          "Volume:  11.0458 l of water\n"
          "Gas:     helium 0.0 cf, oxygen 11.2 cf, air 69.4 cf (free gas at "
          "14.696 psi, 70 F)\n"
          "Cost:    helium 0.00, oxygen 5.62, air 0.00, total 5.62\n"),
  });
}

// A refusal's object as --json prints it, with air as the top gas and no
// fill temperature, and its reason on standard error; the message holds
// nothing that JSON escapes.
Case json_refusal(std::vector<std::string> args, const std::string& model,
                  const std::string& unit, const std::string& temperature,
                  const std::string& code, const std::string& message) {
  // The object is written out by hand, member by member in the order printed, since the comparison
  // is of bytes and not of parsed values.
  std::string object = "{\n  \"vorn\": \"1.1.0\",\n  \"kind\": \"error\",\n";
  object += "  \"model\": \"" + model + "\",\n";
  object += "  \"unit\": \"" + unit + "\",\n";
  // Passed as text, because it is either a number or the word null, and null must stand without
  // quotes.
  object += "  \"temperature\": " + temperature + ",\n";
  object +=
      "  \"fill_temperature\": null,\n  \"top_gas\": {\n    \"o2\": 21.0,\n"
      "    \"he\": 0.0\n  },\n";
  object += "  \"code\": \"" + code + "\",\n";
  object += "  \"message\": \"" + message + "\"\n}\n";
  // The message appears twice, in the object and as the line on standard error. Refusals with
  // further members behind the message, such as offers, do not fit this helper and are written
  // out.
  return {std::move(args), object, "vorn: " + message + "\n", 255};
}

// The safety notes: on the sheet under the heading, each after "Warning: ";
// in JSON under their codes with the same words; never on the compact
// lines, which stay as they are.  The real end of an ideal plan keeps its
// two lines under the result instead.  Depths by hand: 10 % oxygen reaches
// a ppO2 of 0.18 at (0.18 / 0.10 - 1) * 10 = 8 m, or 0.8 * 33 = 26.4 ft,
// rounded up to 27; topping 10/70 at 100 bar with air to 200 gives 15.5 %,
// (0.18 / 0.155 - 1) * 10 = 1.6 m, rounded up to 2.
TEST(CommandLine, SafetyNotesOnTheSheetAndInJson) {
  using Note = std::pair<std::string, std::string>;
  // Expected by most of the fills below, since each plan that adds pure oxygen carries it.
  const Note pure_oxygen = {
      "oxygen-service",
      "pure oxygen goes in: the cylinder and valve must be in oxygen service"};
  // The notes stand in the order in which JSON lists them, and the comparison at the end takes the
  // order into account.
  struct NoteCase {
    std::vector<std::string> args;
    std::vector<Note> notes;
  };
  // The limits are tested from both sides: 18 % oxygen gives no hypoxic note and 17.9 does, a top
  // gas of 40 % is not called rich and one of 50 % is, 300 bar passes without a note and 300.5
  // does not. A note never stops a plan.
  const std::vector<NoteCase> cases = {
      // An air fill, a real one and an air top-off: nothing to say.
      {{"21/0@200"}, {}},
      {{"-r", "21/0@200"}, {}},
      {{"-t", "200", "21/0@100"}, {}},
      {{"10/70@232"},
       {{"hypoxic",
         "hypoxic, 10.0 % oxygen: breathe it only from 8 m down (ppO2 0.18)"},
        pure_oxygen,
        {"real-end",
         "in a real cylinder (GERG-2008 at 20 C) this ideal-gas plan ends "
         "8.9/73.4, more than a point off the target: plan with -r"}}},
      {{"-r", "--psi", "10/70@3000"},
       {{"hypoxic",
         "hypoxic, 10.0 % oxygen: breathe it only from 27 ft down (ppO2 "
         "0.18)"},
        pure_oxygen}},
      {{"0/100@200"},
       {{"hypoxic",
         "the mix holds no oxygen: it cannot be breathed at any depth"}}},
      {{"-t", "200", "10/70@100"},
       {{"hypoxic",
         "hypoxic, 15.5 % oxygen: breathe it only from 2 m down (ppO2 0.18)"}}},
      // The oxygen as the sheet prints it: 7.45 % typed shows as 7.4, which
      // reaches 0.18 at (0.18 / 0.074 - 1) * 10 = 14.3 m, so 15; 17.95 %
      // shows as 17.9, and is hypoxic.
      {{"-r", "7.45/70@200"},
       {{"hypoxic",
         "hypoxic, 7.4 % oxygen: breathe it only from 15 m down (ppO2 0.18)"},
        pure_oxygen}},
      {{"-r", "17.95/45@200"},
       {{"hypoxic",
         "hypoxic, 17.9 % oxygen: breathe it only from 1 m down (ppO2 0.18)"},
        pure_oxygen}},
      // 18 % is not hypoxic, nor is a top gas of 40 % oxygen rich.
      {{"-r", "18/20@200"}, {pure_oxygen}},
      {{"--top=40/0", "-t", "200", "21/0@100"}, {}},
      {{"--top=50/0", "-t", "200", "21/0@100"},
       {{"oxygen-service",
         "50/0, above 40 % oxygen, goes in: the cylinder and valve must be in "
         "oxygen service"}}},
      {{"--top=50/0", "50/0@200"},
       {{"oxygen-service",
         "50/0, above 40 % oxygen, goes in: the cylinder and valve must be in "
         "oxygen service"}}},
      {{"--top=50/0", "45/0@200", "21/0@50"},
       {{"oxygen-service",
         "pure oxygen and 50/0, above 40 % oxygen, go in: the cylinder and "
         "valve must be in oxygen service"}}},
      {{"19/30@232", "18/45@150"},
       {{"real-end",
         "in a real cylinder (GERG-2008 at 20 C) this ideal-gas plan ends "
         "18.8/31.0, more than a point off the target: plan with -r"}}},
      // Above 300 bar, and only in bar; the plan is printed all the same.
      {{"32/0@3000"},
       {pure_oxygen,
        {"pressure",
         "no scuba cylinder holds 3000 bar: if these are psi, plan with "
         "--psi"}}},
      {{"--psi", "32/0@3000"}, {pure_oxygen}},
      {{"-r", "21/0@310"},
       {{"pressure",
         "no scuba cylinder holds 310 bar: if these are psi, plan with "
         "--psi"}}},
      {{"-t", "300.5", "21/0@0"},
       {{"pressure",
         "no scuba cylinder holds 300.5 bar: if these are psi, plan with "
         "--psi"}}},
      {{"-t", "300", "21/0@0"}, {}},
  };
  for (const NoteCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    std::vector<std::string> sheet_args = c.args;
    sheet_args.insert(sheet_args.begin(), "-v");
    std::vector<std::string> json_args = c.args;
    json_args.insert(json_args.begin(), "--json");
    // Three runs of one fill, one in each format, so that the notes of the sheet and of JSON are
    // known to belong to the same plan.
    Outcome compact = run_vorn_binary(c.args);
    Outcome sheet = run_vorn_binary(sheet_args);
    Outcome object = run_vorn_binary(json_args);
    // The status is asserted, because a refused line would have no Model line to search and no
    // JSON list of warnings.
    ASSERT_EQ(0, sheet.status);
    ASSERT_EQ(0, object.status);
    ASSERT_EQ(0, compact.status);
    // Leaves out the first letter, so that the word is found with a capital and without.
    EXPECT_EQ(std::string::npos, compact.out.find("arning"));

    std::string expected_sheet;
    bool real_end = false;
    for (const Note& note : c.notes) {
      // The one note that the sheet words differently. It is taken out of the expected block here
      // and looked for under the result further down.
      if (note.first == "real-end") {
        real_end = true;
      } else {
        expected_sheet += "Warning: " + note.second + "\n";
      }
    }
    // The notes stand between the Model line and the blank line under it.
    std::size_t model = sheet.out.find("\nModel:");
    ASSERT_NE(std::string::npos, model);
    // The start of the line after the Model line, which is where the first note would stand.
    std::size_t from = sheet.out.find('\n', model + 1) + 1;
    // The search begins one character early, on the newline that ends the Model line. Without
    // notes that newline and the blank line already form the pair, so to equals from and the block
    // is empty. With notes, the 1 added keeps the newline of the last note in the block.
    std::size_t to = sheet.out.find("\n\n", from - 1) + 1;
    EXPECT_EQ(expected_sheet, sheet.out.substr(from, to - from));
    // Compares two truths, so it fails both when the advice is missing and when it appears on a
    // plan that is close enough.
    EXPECT_EQ(real_end,
              sheet.out.find("         more than a point off the target: "
                             "plan with -r\n") != std::string::npos);

    // Reads the members with at, which throws when one is missing, so a changed name ends the test
    // with an error and not with an empty value.
    nlohmann::json j = nlohmann::json::parse(object.out);
    std::vector<Note> notes;
    for (const nlohmann::json& w : j.at("warnings"))
      notes.emplace_back(w.at("code"), w.at("message"));
    EXPECT_EQ(c.notes, notes);
  }
}

TEST(CommandLine, JsonOfEachRefusalInFull) {
  // One refusal for each of the codes syntax, range, model and option. The object keeps the
  // settings in force when the refusal came: with -r the temperature is 20, and it stays 20 when
  // --temp=81 is refused, because a refused value never takes effect. Standard error carries the
  // same message in each case, so a script may discard standard output and still log the reason.
  expect_runs({
      {{"--json", "18/45"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"ideal\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": null,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"syntax\",\n"
       "  \"message\": \"'18/45' is not a mix: write O2/He@pressure, as "
       "18/45@200\"\n"
       "}\n",
       "vorn: '18/45' is not a mix: write O2/He@pressure, as 18/45@200\n",
       255},
      {{"--json", "60/45@200"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"ideal\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": null,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"range\",\n"
       "  \"message\": \"'60/45@200': oxygen and helium add up to more than "
       "100 %\"\n"
       "}\n",
       "vorn: '60/45@200': oxygen and helium add up to more than 100 %\n",
       255},
      {{"--json", "-r", "18/45@400"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"gerg-2008\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": 20,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"model\",\n"
       "  \"message\": \"400 bar is beyond GERG-2008's range of 350 bar "
       "absolute; is the number in psi? then give --psi; else plan it "
       "without -r\"\n"
       "}\n",
       "vorn: 400 bar is beyond GERG-2008's range of 350 bar absolute; is the "
       "number in psi? then give --psi; else plan it without -r\n",
       255},
      {{"--json", "--price=0.01/0.05", "18/45@200"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"ideal\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": null,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"option\",\n"
       "  \"message\": \"'--price=0.01/0.05' needs --volume, the cylinder's "
       "water litres\"\n"
       "}\n",
       "vorn: '--price=0.01/0.05' needs --volume, the cylinder's water "
       "litres\n",
       255},
      json_refusal({"--json", "18/45@2OO"}, "ideal", "bar", "null", "syntax",
                   "'18/45@2OO' has text after the pressure's number: write "
                   "the number alone, or followed by bar"),
      json_refusal({"--json", "-r", "--psi", "-t", "3000,5", "21/35@2000"},
                   "gerg-2008", "psi", "20", "syntax",
                   "'3000,5': vorn writes decimals with a point: 3000.5, not "
                   "3000,5"),
      json_refusal(
          {"--json", "--volume=12", "--o2-bank=50@200psi", "18/45@200"},
          "ideal", "bar", "null", "syntax",
          "'--o2-bank=50@200psi' is typed in psi, but pressures are "
          "in bar here: give --psi to fill in psi"),
      json_refusal({"--json", "--volume=1e308", "18/45@200"}, "ideal", "bar",
                   "null", "range",
                   "the free gas, cost or banks of this fill are too large for "
                   "any number: check --volume, --price and the banks"),
      {{"--json", "-r", "--temp=81", "18/45@200"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"gerg-2008\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": 20,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"range\",\n"
       "  \"message\": \"'--temp=81': temperatures lie from -40 to 80 C (-40 "
       "to 176 F)\"\n"
       "}\n",
       "vorn: '--temp=81': temperatures lie from -40 to 80 C (-40 to 176 F)\n",
       255},
  });
}

// vorn best: the mix alone, the sheet and the JSON, of the mix worked out
// and of a shop's standard gases, in full.
TEST(CommandLine, BestInFull) {
  // By hand for 60 m, 7 bar: 1.4 / 7 allows 20 % oxygen. The END limit of 30 m needs 70 * (1 - he)
  // <= 40, so 43 % helium, and density raises that to 45. With 45 the END is 7 * 0.55 = 3.85 bar,
  // 28.5 m. Of the standard gases the first in the list that keeps the limits is chosen; when none
  // does, the refusal lists what each one breaks.
  expect_runs({
      {{"best", "60"}, "20/45\n", "", 0},
      {{"-v", "best", "60"},
       "Best:    20/45 for 60 m\n"
       "Limits:  ppO2 1.4, END 30 m (oxygen narcotic), density 5.2 g/l\n"
       "\n"
       "  Oxygen  20 %, decided by ppO2\n"
       "  Helium  45 %, decided by density; END alone needs 43 %\n"
       "\n"
       "ppO2:    1.40 at 60 m\n"
       "END:     28.5 m with oxygen narcotic (the limit's), 21.0 m without\n"
       "Density: 5.16 g/l at 60 m (GERG-2008 at 20.0 C)\n"
       "MOD:     60 m at ppO2 1.4, 70 m at ppO2 1.6\n",
       "",
       0},
      {{"--json", "best", "60"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"best\",\n"
       "  \"depth\": 60,\n"
       "  \"unit\": \"m\",\n"
       "  \"temperature\": 20,\n"
       "  \"limits\": {\n"
       "    \"ppo2\": 1.4,\n"
       "    \"end\": 30,\n"
       "    \"o2_narcotic\": true,\n"
       "    \"density\": 5.2\n"
       "  },\n"
       "  \"standard\": null,\n"
       "  \"mix\": {\n"
       "    \"o2\": 20,\n"
       "    \"he\": 45\n"
       "  },\n"
       "  \"o2_by\": \"ppo2\",\n"
       "  \"he_by\": \"density\",\n"
       "  \"he_for_end\": 43,\n"
       "  \"ppo2\": 1.40,\n"
       "  \"end\": 28.5,\n"
       "  \"end_o2_not_narcotic\": 21.0,\n"
       "  \"density\": 5.16,\n"
       "  \"mod\": {\n"
       "    \"1.4\": 60,\n"
       "    \"1.6\": 70,\n"
       "    \"unit\": \"m\"\n"
       "  },\n"
       "  \"minimum_depth\": null\n"
       "}\n",
       "",
       0},
      {{"-v", "--standard=21/35,18/45,15/55,12/65,10/70", "best", "75"},
       "Best:    12/65 for 75 m, of the standard gases\n"
       "Limits:  ppO2 1.4, END 30 m (oxygen narcotic), density 5.2 g/l\n"
       "\n"
       "  21/35   breaks ppO2, END, density\n"
       "  18/45   breaks ppO2, END, density\n"
       "  15/55   breaks density\n"
       "  12/65   keeps the limits: chosen\n"
       "  10/70   keeps the limits\n"
       "\n"
       "ppO2:    1.02 at 75 m\n"
       "END:     19.8 m with oxygen narcotic (the limit's), 14.7 m without\n"
       "Density: 4.47 g/l at 75 m (GERG-2008 at 20.0 C)\n"
       "MOD:     106 m at ppO2 1.4, 123 m at ppO2 1.6\n"
       "Minimum: 5 m, where ppO2 reaches 0.18: a hypoxic mix\n",
       "",
       0},
      {{"--json", "--standard=21/35,18/45", "best", "75"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"ideal\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": null,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"range\",\n"
       "  \"message\": \"'--standard=21/35,18/45': no standard gas keeps the "
       "limits at 75 m: 21/35 ppO2, END, density; 18/45 ppO2, END, density\",\n"
       "  \"standard\": [\n"
       "    {\n"
       "      \"o2\": 21,\n"
       "      \"he\": 35,\n"
       "      \"breaks\": [\n"
       "        \"ppo2\",\n"
       "        \"end\",\n"
       "        \"density\"\n"
       "      ]\n"
       "    },\n"
       "    {\n"
       "      \"o2\": 18,\n"
       "      \"he\": 45,\n"
       "      \"breaks\": [\n"
       "        \"ppo2\",\n"
       "        \"end\",\n"
       "        \"density\"\n"
       "      ]\n"
       "    }\n"
       "  ]\n"
       "}\n",
       "vorn: '--standard=21/35,18/45': no standard gas keeps the limits at 75 "
       "m: 21/35 ppO2, END, density; 18/45 ppO2, END, density\n",
       255},

  });
}

// What vorn best prints composes: its mix is a target for a plan.
TEST(CommandLine, BestComposesWithAPlan) {
  // Run without options, so the output is the mix and a newline, ready to be used as a word.
  Outcome best = run_vorn_binary({"best", "45"});
  ASSERT_EQ(0, best.status);
  // 5.5 bar: 1.4 / 5.5 is 25.5 %; 55 (1 - he) <= 40 wants 28 %, and 25/28
  // weighs 22.29 g/mol, 5.03 g/L at 0.2257 mol/L.
  EXPECT_EQ("25/28\n", best.out);
  // Takes off the newline before the pressure is added. Left in, it would stand inside the mix and
  // the plan would be refused.
  std::string target = best.out.substr(0, best.out.size() - 1) + "@232";
  Outcome plan = run_vorn_binary({"-r", target, "21/35@60"});
  // The same plan with its target typed by hand, against which the composed one is compared.
  Outcome typed = run_vorn_binary({"-r", "25/28@232", "21/35@60"});
  EXPECT_EQ(0, plan.status);
  EXPECT_EQ(typed.out, plan.out);
  // 27 characters are the first line with its newline. It shows that the plan really starts from
  // the 60 bar given and did not bleed.
  EXPECT_EQ("Start at  60 bar   ( = 60)\n", plan.out.substr(0, 27));
}

// Each refusal of vorn best, with its reason under -v, and as every refusal
// without it.  A bare depth is feet with --psi, and --temp needs no -r.
TEST(CommandLine, BestRefusesWithAReason) {
  // Like why(), but it puts the -v in front itself. The lambda names Case in its return, since a
  // bare list in braces would leave its return type open.
  auto reason = [](std::vector<std::string> args, const std::string& why) {
    args.insert(args.begin(), "-v");
    return Case{std::move(args), "", "vorn: " + why + "\n", 255};
  };
  // Mixes are whole percents, which explains two refusals. At 200 m, 21 bar, even 1 % oxygen is
  // 0.21 and breaks a limit of 0.16. At 100 m, 11 bar, a limit of 0.2 allows 1 %, which is 0.11
  // and below the 0.18 needed. Depths accept m and ft in either unit system, and the typed unit
  // wins over --psi; an END limit must be in the unit of the depth.
  expect_runs({
      reason({"best"},
             "best takes one depth after it, as best 60, best 60m or best "
             "200ft"),
      reason({"best", "60", "x"},
             "best takes one depth after it, as best 60, best 60m or best "
             "200ft"),
      reason({"best", "60", "--ppo2=1.3"},
             "'--ppo2=1.3' stands after a mix: options come before the mixes"),
      reason({"best", "60 mm"},
             "'60 mm' is not a depth: write 60, 60m or 200ft"),
      reason({"best", "60,5"},
             "'60,5': vorn writes decimals with a point: 60.5, not 60,5"),
      reason({"best", "60fathoms"},
             "'60fathoms' is not a depth: write 60, 60m or 200ft"),
      reason({"best", "-5"}, "'-5' holds a number below zero"),
      reason({"best", "300"},
             "'300': no mix keeps the density limit of 5.2 g/l at this depth"),
      reason({"best", "1e999"},
             "'1e999': no mix keeps the density limit of 5.2 g/l at this "
             "depth"),
      reason({"--ppo2=0.16", "best", "200"},
             "'200': no mix keeps the ppO2 limit of 0.16 at this depth"),
      reason({"--end=0", "best", "100"},
             "'100': no mix keeps the END limit of 0 m at this depth"),
      reason({"--ppo2=0.2", "best", "100"},
             "'100': the ppO2 limit of 0.2 allows only a hypoxic mix at this "
             "depth, ppO2 below 0.18"),
      reason({"--ppo2=0.15", "best", "60"},
             "'--ppo2=0.15': ppO2 limits lie from 0.16 to 2.0"),
      reason({"--ppo2", "2.01", "best", "60"},
             "'--ppo2': ppO2 limits lie from 0.16 to 2.0"),
      reason({"--ppo2=1.4bar", "best", "60"},
             "'--ppo2=1.4bar' is malformed: write --ppo2=1.4"),
      reason({"--end=61", "best", "60"},
             "'--end=61': the END limit lies from 0 to the dive's depth"),
      reason({"--end=-1", "best", "60"},
             "'--end=-1': the END limit lies from 0 to the dive's depth"),
      reason({"--end=100ft", "best", "60"},
             "'--end=100ft' is in feet, but the depth is in metres"),
      reason({"--psi", "--end=30m", "best", "200"},
             "'--end=30m' is in metres, but the depth is in feet"),
      reason({"--density=10.5", "best", "60"},
             "'--density=10.5': density limits lie from 1 to 10 g/l"),
      reason({"--o2-narcotic=maybe", "best", "60"},
             "'--o2-narcotic=maybe' is malformed: write --o2-narcotic=yes or "
             "--o2-narcotic=no"),
      reason({"--standard=21/35,18.25/45", "best", "60"},
             "'--standard=21/35,18.25/45' is malformed: write "
             "--standard=21/35,18/45: O2/He in tenths, up to 8"),
      reason({"--standard=60/50", "best", "60"},
             "'--standard=60/50' is malformed: write --standard=21/35,18/45: "
             "O2/He in tenths, up to 8"),
      reason({"--standard=10/70", "best", "5"},
             "'--standard=10/70': no standard gas keeps the limits at 5 m: "
             "10/70 hypoxic"),
      reason({"--ppo2=1.3", "18/45@200"},
             "'--ppo2=1.3' is a limit of best: vorn [options] best DEPTH"),
      reason({"--top=32/0", "best", "60"},
             "'--top=32/0' does not apply to best"),
      reason({"--volume=12", "best", "60"},
             "'--volume=12' does not apply to best"),
      refused({"best", "300"}),
      refused({"--end=61", "best", "60"}),
      refused({"--ppo2=1.3", "18/45@200"}),
      plan({"--psi", "best", "200"}, "19/46\n"),
      plan({"best", "200ft"}, "19/46\n"),
      plan({"--psi", "best", "60m"}, "20/45\n"),
      plan({"best", "60 M "}, "20/45\n"),
      plan({"best", "200 Ft"}, "19/46\n"),
      plan({"--temp=30", "best", "60"}, "20/43\n"),
      plan({"-r", "--temp=86F", "best", "60"}, "20/43\n"),
      // 70 n2 / 0.79 <= 50 wants 24 % helium; 20/29 is 6.26 g/L, 20/30 6.19.
      plan({"--end=40", "--o2-narcotic=no", "--density=6.2", "best", "60"},
           "20/30\n"),
      plan({"--standard", "18/45,20/45", "best", "60"}, "20/45\n"),
      // A command word is no first form: too many words are refused.
      refused_because({"best", "1", "2", "3"},
                      "best takes one depth after it, as best 60, best 60m "
                      "or best 200ft"),
  });
}

// A stick fill, as a blender reads it and as a script does: a trimix stick
// from an air-filled cylinder, and helium by partial pressure before a
// nitrox stick.  By hand, ideal gas: 21/35 from empty is an intake of
// 21/35, 65 % air, on which the analyser reads 13.65 % oxygen; by real gas
// the atmosphere of air left in takes 0.2 % more helium at the intake.
TEST(CommandLine, StickSheetsAndJsonInFull) {
  // The analyser reads oxygen only, so helium is set by how far it dilutes the air: with 35.2 %
  // helium in the intake, 0.648 * 21 = 13.6 % oxygen remain, and the oxygen is then opened until
  // the reading is 21.0. With a nitrox stick the helium goes into the cylinder beforehand, so its
  // set point is null in JSON and only oxygen is metered.
  expect_runs({
      plan({"-v", "-r", "--stick", "21/35@232"},
           "Fill:    21.0/35.0 at 232 bar from an empty cylinder\n"
           "Model:   GERG-2008 at 20.0 C, gauge readings in bar\n"
           "Method:  trimix stick at the compressor's intake, oxygen at most "
           "40 %\n"
           "Warning: pure oxygen feeds the stick: shut it before the intake "
           "passes 40 % O2\n"
           "\n"
           "  Start   an air-filled cylinder at 0 bar, no bleed needed\n"
           "  Stick   add  232 bar, fill to  232 bar   mix 21.0/35.0\n"
           "          intake 21.0/35.2: open helium to 13.6 % O2, oxygen to "
           "21.0 % O2\n"
           "\n"
           "Result:  21.0/35.0 at 232 bar\n"
           "MOD:     56 m at ppO2 1.4, 66 m at ppO2 1.6\n"
           "END:     32.9 m at 56 m (oxygen narcotic)\n"
           "Density: 5.53 g/l at 56 m (GERG-2008 at 20 C)\n"),
      plan({"--json", "-r", "--stick", "21/35@232"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"plan\",\n"
           "  \"model\": \"gerg-2008\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": 20,\n"
           "  \"fill_temperature\": null,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"method\": \"stick\",\n"
           "  \"stick_max\": 40,\n"
           "  \"target\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 35.0,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0,\n"
           "    \"pressure\": 0\n"
           "  },\n"
           "  \"intake\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 35.2\n"
           "  },\n"
           "  \"setpoints\": {\n"
           "    \"helium\": 13.6,\n"
           "    \"oxygen\": 21.0\n"
           "  },\n"
           "  \"steps\": [\n"
           "    {\n"
           "      \"step\": \"start\",\n"
           "      \"reading\": 0,\n"
           "      \"vent\": 0\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"compressor\",\n"
           "      \"add\": 232,\n"
           "      \"reading\": 232,\n"
           "      \"mix\": {\n"
           "        \"o2\": 21.0,\n"
           "        \"he\": 35.0\n"
           "      }\n"
           "    }\n"
           "  ],\n"
           "  \"result\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 35.0,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"mod\": {\n"
           "    \"1.4\": 56,\n"
           "    \"1.6\": 66,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 32.9,\n"
           "  \"density\": 5.53,\n"
           "  \"warnings\": [\n"
           "    {\n"
           "      \"code\": \"oxygen-service\",\n"
           "      \"message\": \"pure oxygen feeds the stick: shut it before "
           "the intake passes 40 % O2\"\n"
           "    }\n"
           "  ]\n"
           "}\n"),
      plan({"-v", "-r", "--stick=nitrox", "18/45@232", "18/45@50"},
           "Fill:    18.0/45.0 at 232 bar from 18.0/45.0 at 50 bar\n"
           "Model:   GERG-2008 at 20.0 C, gauge readings in bar\n"
           "Method:  helium by partial pressure, then a nitrox stick, oxygen "
           "at most 40 %\n"
           "Warning: pure oxygen feeds the stick: shut it before the intake "
           "passes 40 % O2\n"
           "\n"
           "  Start   at 50 bar (18.0/45.0), no bleed needed\n"
           "  Helium  add   78 bar, fill to  128 bar   mix 7.5/77.1\n"
           "  Stick   add  104 bar, fill to  232 bar   mix 18.0/45.0\n"
           "          intake 32.7/0.0: open oxygen to 32.7 % O2\n"
           "\n"
           "Result:  18.0/45.0 at 232 bar\n"
           "MOD:     67 m at ppO2 1.4, 78 m at ppO2 1.6\n"
           "END:     32.4 m at 67 m (oxygen narcotic)\n"
           "Density: 5.65 g/l at 67 m (GERG-2008 at 20 C)\n"),
      plan({"--json", "-r", "--stick=nitrox", "18/45@232", "18/45@50"},
           "{\n"
           "  \"vorn\": \"1.1.0\",\n"
           "  \"kind\": \"plan\",\n"
           "  \"model\": \"gerg-2008\",\n"
           "  \"unit\": \"bar\",\n"
           "  \"temperature\": 20,\n"
           "  \"fill_temperature\": null,\n"
           "  \"top_gas\": {\n"
           "    \"o2\": 21.0,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"method\": \"stick-nitrox\",\n"
           "  \"stick_max\": 40,\n"
           "  \"target\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"start\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 50\n"
           "  },\n"
           "  \"intake\": {\n"
           "    \"o2\": 32.7,\n"
           "    \"he\": 0.0\n"
           "  },\n"
           "  \"setpoints\": {\n"
           "    \"helium\": null,\n"
           "    \"oxygen\": 32.7\n"
           "  },\n"
           "  \"steps\": [\n"
           "    {\n"
           "      \"step\": \"start\",\n"
           "      \"reading\": 50,\n"
           "      \"vent\": 0\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"helium\",\n"
           "      \"add\": 78,\n"
           "      \"reading\": 128,\n"
           "      \"mix\": {\n"
           "        \"o2\": 7.5,\n"
           "        \"he\": 77.1\n"
           "      }\n"
           "    },\n"
           "    {\n"
           "      \"step\": \"compressor\",\n"
           "      \"add\": 104,\n"
           "      \"reading\": 232,\n"
           "      \"mix\": {\n"
           "        \"o2\": 18.0,\n"
           "        \"he\": 45.0\n"
           "      }\n"
           "    }\n"
           "  ],\n"
           "  \"result\": {\n"
           "    \"o2\": 18.0,\n"
           "    \"he\": 45.0,\n"
           "    \"pressure\": 232\n"
           "  },\n"
           "  \"mod\": {\n"
           "    \"1.4\": 67,\n"
           "    \"1.6\": 78,\n"
           "    \"unit\": \"m\"\n"
           "  },\n"
           "  \"end\": 32.4,\n"
           "  \"density\": 5.65,\n"
           "  \"warnings\": [\n"
           "    {\n"
           "      \"code\": \"oxygen-service\",\n"
           "      \"message\": \"pure oxygen feeds the stick: shut it before "
           "the intake passes 40 % O2\"\n"
           "    }\n"
           "  ]\n"
           "}\n"),

  });
}

// A stick implies the sheet; its free gas is the intake's helium, the
// oxygen it adds to air and the air, 2000 l in all for 200 bar of 10 l:
// 45 % helium, 900 l; 37 / 79 of it air, 937 l; and 0.18 * 2000 - 0.21 *
// 936.7 = 163 l of oxygen.  The refusals say why, the stick's limit and
// air's oxygen among them, and offer the nearest mix that a stick makes.
TEST(CommandLine, StickRefusalsAndQuantities) {
  // The sheet with an explicit -v serves as the expected output of the same line without it, which
  // shows that --stick implies the sheet.
  Outcome sheet = run_vorn_binary({"-v", "--stick", "18/45@200", "10/70@150"});
  // In real gas the limit is met earlier: the atmosphere of air left in the cylinder thins the
  // fill, so 41/0 needs 41.1 % at the intake, and the nearest mix at 40 % is 39.9/0 rather than
  // 40/0. An offer repeats the options as typed, so it has no -v where none was given.
  expect_runs({
      {{"--stick", "18/45@200", "10/70@150"}, sheet.out, "", 0},
      plan({"--stick", "--volume=10", "--price=0.01/0.05", "18/45@200"},
           "Fill:    18.0/45.0 at 200 bar from an empty cylinder\n"
           "Model:   ideal gas, gauge readings in bar\n"
           "Method:  trimix stick at the compressor's intake, oxygen at "
           "most 40 %\n"
           "Warning: pure oxygen feeds the stick: shut it before the intake "
           "passes 40 % O2\n"
           "\n"
           "  Start   an empty cylinder at 0 bar, no bleed needed\n"
           "  Stick   add  200 bar, fill to  200 bar   mix 18.0/45.0\n"
           "          intake 18.0/45.0: open helium to 11.6 % O2, oxygen to "
           "18.0 % O2\n"
           "\n"
           "Result:  18.0/45.0 at 200 bar\n"
           "Real:    18.0/44.7 in a real cylinder (GERG-2008 at 20 C)\n"
           "MOD:     67 m at ppO2 1.4, 78 m at ppO2 1.6\n"
           "END:     32.4 m at 67 m (oxygen narcotic)\n"
           "Density: 5.65 g/l at 67 m (GERG-2008 at 20 C)\n"
           "Volume:  10 l of water\n"
           "Gas:     helium 900 l, oxygen 163 l, air 937 l (free gas at "
           "1.01325 bar, 15 C)\n"
           "Cost:    helium 45.00, oxygen 1.63, air 0.00, total 46.63\n"),
      {{"-v", "--stick", "50/0@232"},
       "",
       "vorn: '50/0@232' needs 50.0 % oxygen at the compressor's intake, "
       "above the stick's limit of 40 %\n"
       "vorn: the nearest mix that plans: vorn -v --stick 40.0/0.0@232\n",
       255},
      {{"-v", "-r", "--stick", "41/0@232"},
       "",
       "vorn: '41/0@232' needs 41.1 % oxygen at the compressor's intake, "
       "above the stick's limit of 40 %\n"
       "vorn: the nearest mix that plans: vorn -v -r --stick 39.9/0.0@232\n",
       255},
      {{"--stick", "--stick-max=36", "40/0@200"},
       "",
       "vorn: '40/0@200' needs 40.0 % oxygen at the compressor's intake, "
       "above the stick's limit of 36 %\n"
       "vorn: the nearest mix that plans: vorn --stick --stick-max=36 "
       "36.0/0.0@200\n",
       255},
      {{"-v", "--stick", "10/50@200"},
       "",
       "vorn: '10/50@200' cannot be reached: the compressor's intake would "
       "need less oxygen than the air it draws brings with its nitrogen\n"
       "vorn: the nearest mix that plans: vorn -v --stick 10.4/50.0@200\n",
       255},
      {{"--json", "--stick", "--stick-max=36", "40/0@200"},
       "{\n"
       "  \"vorn\": \"1.1.0\",\n"
       "  \"kind\": \"error\",\n"
       "  \"model\": \"ideal\",\n"
       "  \"unit\": \"bar\",\n"
       "  \"temperature\": null,\n"
       "  \"fill_temperature\": null,\n"
       "  \"top_gas\": {\n"
       "    \"o2\": 21.0,\n"
       "    \"he\": 0.0\n"
       "  },\n"
       "  \"code\": \"unreachable\",\n"
       "  \"message\": \"'40/0@200' needs 40.0 % oxygen at the compressor's "
       "intake, above the stick's limit of 36 %\",\n"
       "  \"nearest\": {\n"
       "    \"o2\": 36.0,\n"
       "    \"he\": 0.0,\n"
       "    \"pressure\": 200\n"
       "  }\n"
       "}\n",
       "vorn: '40/0@200' needs 40.0 % oxygen at the compressor's intake, "
       "above the stick's limit of 36 %\n",
       255},
      why({"--stick", "--stick-max=20", "18/45@200"},
          "'--stick-max=20': a stick's oxygen limit lies from 21 to 100 %"),
      why({"--stick", "--stick-max=4O", "18/45@200"},
          "'--stick-max=4O' is malformed: write --stick-max=40, the most "
          "oxygen at the intake in %"),
      why({"-v", "--stick-max=36", "18/45@200"},
          "'--stick-max=36' needs --stick or --stick=nitrox"),
      why({"--stick=foo", "18/45@200"},
          "'--stick=foo' is malformed: write --stick or --stick=nitrox"),
      why({"--stick", "--stick=nitrox", "18/45@200"},
          "'--stick=nitrox' is given twice"),
      why({"--stick", "-t", "200", "21/35@150"},
          "'-t' does not go with --stick, which fills from the compressor's "
          "air with no top gas, banks or top-off"),
      why({"--stick", "--top=32/0", "18/45@200"},
          "'--top=32/0' does not go with --stick, which fills from the "
          "compressor's air with no top gas, banks or top-off"),
      why({"--stick", "--volume=12", "--o2-bank=50@200", "18/45@200"},
          "'--o2-bank=50@200' does not go with --stick, which fills from the "
          "compressor's air with no top gas, banks or top-off"),
      why({"--stick", "18/45@200", "--stick"},
          "'--stick' stands after a mix: options come before the mixes"),
      refused({"--stick-max=36", "18/45@200"}),
  });
  // Air as --top changes nothing, with a stick as without.
  Outcome air = run_vorn_binary({"--stick", "--top=21/0", "18/45@200"});
  // Air as the top gas is the one --top that a stick accepts, because it asks for nothing that the
  // stick does not do. Any other is refused, as the case with 32/0 above shows.
  Outcome plain = run_vorn_binary({"--stick", "18/45@200"});
  EXPECT_EQ(plain.out, air.out);
  EXPECT_EQ(0, air.status);
}

// /dev/full is a Linux device on which each write fails as on a full disk. Output to something
// other than a terminal is buffered, so a short text meets the failure only when it is flushed; a
// program that checks just its print calls would still exit with 0.
TEST(CommandLine, AFailedWriteIsAnError) {
  // Only standard output goes to the device. Standard error keeps its pipe, so the error line can
  // be compared.
  Outcome run = run_vorn_binary({"18/45@200"}, "/dev/full");
  EXPECT_EQ(WRITE_ERROR, run.err);
  EXPECT_EQ(255, run.status);
  run = run_vorn_binary({"-t", "200", "21/35@150"}, "/dev/full");
  EXPECT_EQ(WRITE_ERROR, run.err);
  EXPECT_EQ(255, run.status);
  // Also for the usage text, which otherwise gives status 0: a text that could not be written is
  // no success.
  run = run_vorn_binary({"-h"}, "/dev/full");
  EXPECT_EQ(WRITE_ERROR, run.err);
  EXPECT_EQ(255, run.status);
}

// The tests that use run_in_process() rest on this agreement. It is checked on a plan with a
// bleed, so that more than the simplest path is compared.
TEST(CommandLine, InProcessRunMatchesTheBinary) {
  // The library entry writes to the streams it is given, as main does.
  Outcome run = run_in_process({"18/45@200", "10/70@150"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(run_vorn_binary({"18/45@200", "10/70@150"}).out, run.out);
  EXPECT_EQ("", run.err);
}

}  // namespace
