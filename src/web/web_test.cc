#include "web/web.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

std::string read_back(std::FILE* f) {
  std::string text;
  std::rewind(f);
  int c;
  while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

// The command line's own run of these words, as the shell reports it.
Outcome run_words(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"vorn"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int status =
      run_vorn(static_cast<int>(argv.size()) - 1, argv.data(), out, err);
  return {read_back(out), read_back(err), status & 0xff};
}

Outcome run_line(const std::string& line) {
  int status = vorn_web_run(line.c_str());
  return {vorn_web_stdout(), vorn_web_stderr(), status};
}

// The page's line is the words joined by single line breaks; each break
// splits, so that two in a row stand around an empty word, as "" would in a
// shell, and a blank stays inside its word, as a quoted one would.
TEST(WebEntry, RunsTheLineAsTheProgramRunsItsWords) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"18/45@200\n10/70@150", {"18/45@200", "10/70@150"}},
      {"-r\n--temp=30\n18/45@200", {"-r", "--temp=30", "18/45@200"}},
      {"-t\n200\n32/0@100", {"-t", "200", "32/0@100"}},
      {"10/50@200", {"10/50@200"}},  // refused: 255 and the error line
      {"-r\n-r\n18/45@200", {"-r", "-r", "18/45@200"}},
      {"", {}},  // the usage text
      {"-h", {"-h"}},
      {"18/45@200\n\n10/70@150", {"18/45@200", "", "10/70@150"}},
      {"18/45@200\n", {"18/45@200", ""}},
      {"-t\n200 bar\n32/0@100", {"-t", "200 bar", "32/0@100"}},
      {"18/45@200 10/70@150", {"18/45@200 10/70@150"}},  // one word, refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Outcome want = run_words(c.words);
    Outcome got = run_line(c.line);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.status, want.status);
  }
  EXPECT_EQ(run_line("10/50@200").status, 255);
}

// Each run starts from empty streams: a refusal after a plan shows no trace
// of the plan.
TEST(WebEntry, LeavesNothingOfTheRunBefore) {
  Outcome plan = run_line("-r\n18/45@200");
  ASSERT_EQ(plan.status, 0);
  ASSERT_NE(plan.out, "");
  Outcome usage = run_line("-r\n-r\n18/45@200");
  EXPECT_EQ(usage.out, run_words({"-r", "-r", "18/45@200"}).out);
  EXPECT_EQ(usage.out.find("Add"), std::string::npos);
  Outcome again = run_line("18/45@200");
  EXPECT_EQ(again.err, "");
}

// 63 words fit beside the program's name; one more, or a line longer than
// the entry copies, is refused without running anything.
TEST(WebEntry, RefusesALineBeyondItsBuffers) {
  std::string line = "x";
  for (int i = 1; i < 63; ++i) line += "\nx";
  Outcome fits = run_line(line);
  EXPECT_EQ(fits.status, 0);  // too many words for vorn: the usage text
  EXPECT_EQ(fits.out, run_words(std::vector<std::string>(63, "x")).out);

  Outcome words = run_line(line + "\nx");
  EXPECT_EQ(words.status, 255);
  EXPECT_EQ(words.out, "");
  EXPECT_NE(words.err, "");

  Outcome longest = run_line(std::string(4096, '1'));
  EXPECT_EQ(longest.out, run_words({std::string(4096, '1')}).out);
  Outcome too_long = run_line(std::string(4097, '1'));
  EXPECT_EQ(too_long.status, 255);
  EXPECT_EQ(too_long.out, "");
}

}  // namespace
