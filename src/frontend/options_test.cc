#include "frontend/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReadTemperature, CelsiusOrFahrenheitWithinTheRange) {
  struct {
    const char* text;
    bool ok;
    double celsius;
  } cases[] = {
      {"20", true, 20},        {"20C", true, 20},      {"68F", true, 20},
      {"-40", true, -40},      {"80C", true, 80},      {"-40F", true, -40},
      {"176F", true, 80},      {" 20", true, 20},      {"2e1", true, 20},
      {"+20.5", true, 20.5},   {"-0", true, 0},        {"32F", true, 0},
      {"80.0001", false, 0},   {"-40.0001", false, 0}, {"176.0001F", false, 0},
      {"-40.0001F", false, 0}, {"20c", false, 0},      {"20f", false, 0},
      {"20K", false, 0},       {"20 ", false, 0},      {"20CC", false, 0},
      {"", false, 0},          {"C", false, 0},        {"1e999", false, 0},
      {"0x10", false, 0},      {"+INF", false, 0},
  };
  for (const auto& c : cases) {
    double celsius = -99;
    EXPECT_EQ(c.ok, read_temperature(c.text, &celsius)) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(c.celsius, celsius) << c.text;
    }
  }
}

TEST(ReadTopGas, TwoPercentagesThatLeaveNitrogen) {
  struct {
    const char* text;
    bool ok;
    double o2, he;  // fractions
  } cases[] = {
      {"32/0", true, 0.32, 0},
      {"21/0", true, 0.21, 0},
      {"10.5/50.25", true, 0.105, 0.5025},
      {" 32/ 0", true, 0.32, 0},  // blanks before a number, as in a mix
      {"3.2e1/0e", true, 0.32, 0},
      {"99.9999/0", true, 0.999999, 0},
      {"0/0", true, 0, 0},
      {"50/50", false, 0, 0},  // no nitrogen: nothing could set it
      {"100/0", false, 0, 0},
      {"12.1/87.9", false, 0, 0},
      {"60/45", false, 0, 0},
      {"-1/0", false, 0, 0},
      {"32/-0.1", false, 0, 0},
      {"1e999/0", false, 0, 0},
      {"32", false, 0, 0},
      {"32/", false, 0, 0},
      {"/0", false, 0, 0},
      {"", false, 0, 0},
      {"32/0@200", false, 0, 0},  // nothing after the helium number
      {"32/0 ", false, 0, 0},
      {"32 /0", false, 0, 0},
  };
  for (const auto& c : cases) {
    GasMix top = {-1, -1, -1};
    EXPECT_EQ(c.ok, read_top_gas(c.text, &top)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.o2, top.o2) << c.text;
      EXPECT_EQ(c.he, top.he) << c.text;
    }
  }
}

TEST(ReadOptions, FillsTheConditionsAndFindsTheOperands) {
  struct {
    std::vector<const char*> words;  // after the program's name
    int first;                       // index of the first operand, or -1
    Conditions conditions;
  } cases[] = {
      {{}, 1, IDEAL_BAR},
      {{"18/45@200"}, 1, IDEAL_BAR},
      {{"-r", "18/45@200"}, 2, {true, 20, false}},
      {{"--real", "--psi", "x"}, 3, {true, 20, true}},
      {{"--psi", "--temp=5", "-r"}, 4, {true, 5, true}},
      {{"-r", "-t", "200", "21/0@0"}, 2, {true, 20, false}},
      {{"-h", "-r"}, 1, IDEAL_BAR},  // options end at the first operand
      {{"-r", "--temp=5", "--temp=5"}, -1, IDEAL_BAR},
      {{"--psi", "-r", "--psi"}, -1, IDEAL_BAR},
      {{"--temp=5"}, -1, IDEAL_BAR},
      {{"-r", "--temp=90"}, -1, IDEAL_BAR},
      {{"--top=32/0", "-r", "x"}, 3, {true, 20, false, {0.32, 0, 0}}},
      {{"--top=32/0", "--top=32/0"}, -1, IDEAL_BAR},
      {{"--top=50/50", "x"}, -1, IDEAL_BAR},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"vorn"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.push_back(nullptr);
    Conditions got = {false, -99, false};
    int first =
        read_options(static_cast<int>(c.words.size()) + 1, argv.data(), &got);
    EXPECT_EQ(c.first, first) << c.words.size() << " words";
    if (c.first < 0) continue;
    EXPECT_EQ(c.conditions.real, got.real);
    EXPECT_EQ(c.conditions.temperature, got.temperature);
    EXPECT_EQ(c.conditions.psi, got.psi);
    EXPECT_EQ(c.conditions.top.o2, got.top.o2);
    EXPECT_EQ(c.conditions.top.he, got.top.he);
  }
}

}  // namespace
