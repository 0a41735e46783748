#include "frontend/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// What the mix reader makes of one argument: how many numbers it read, as
// "%lf/%lf@%lf" would count them, and the values of those it read.
struct MixCase {
  const char* text;
  int count;
  double o2, he, pressure;
};

TEST(ScanMix, ReadsTheNotationAndNothingElse) {
  const double inf = std::numeric_limits<double>::infinity();
  const MixCase cases[] = {
      {"18/45@200", 3, 18, 45, 200},
      {"18/ 45@ 200", 3, 18, 45, 200},  // blanks may precede a number
      {" \t\n\v\f\r18/45@200", 3, 18, 45, 200},
      {"18/45@200bar", 3, 18, 45, 200},  // the rest is the caller's to judge
      {"18/45@200 10/70@150", 3, 18, 45, 200},
      {"18e/45@200", 3, 18, 45, 200},  // an exponent without digits is 0
      {"18E+/45e-@200", 3, 18, 45, 200},
      {"18/45@200e", 3, 18, 45, 200},  // but not after the pressure: text
      {".5/5.@1", 3, 0.5, 5, 1},
      {"+1.8e1/4.5E+1@2e2", 3, 18, 45, 200},
      {"-0/-0@-0", 3, 0, 0, 0},
      {"18/45@0x10", 3, 18, 45, 0},  // hexadecimal is not a number
      {"18/45@1e999", 3, 18, 45, inf},
      {"18 /45@200", 1, 18, 0, 0},   // never a blank before the '/'
      {"18/45 @200", 2, 18, 45, 0},  // nor before the '@'
      {"18/45", 2, 18, 45, 0},
      {"18/45@", 2, 18, 45, 0},
      {"18/45@.", 2, 18, 45, 0},
      {"18/45@e5", 2, 18, 45, 0},
      {"18/45@+", 2, 18, 45, 0},
      {"18/+INF@200", 1, 18, 0, 0},  // no words for infinity or NaN
      {"18/inf@200", 1, 18, 0, 0},
      {"NAN/0@200", 0, 0, 0, 0},
      {"0x10/0@200", 1, 0, 0, 0},
      {"1..5/0@200", 1, 1, 0, 0},
      {"", 0, 0, 0, 0},
      {"-h", 0, 0, 0, 0},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.text);
    Decimal o2{}, he{}, pressure{};
    int count = scan_mix(c.text, &o2, &he, &pressure);
    ASSERT_EQ(c.count, count);
    if (count >= 1) {
      EXPECT_EQ(c.o2, o2.value);
    }
    if (count >= 2) {
      EXPECT_EQ(c.he, he.value);
    }
    if (count >= 3) {
      EXPECT_EQ(c.pressure, pressure.value);
    }
  }
}

double scanned(const char* text) {
  Decimal d{};
  EXPECT_NE(nullptr, scan_number(text, &d)) << text;
  return d.value;
}

TEST(ScanNumber, ConvertsToTheNearestDouble) {
  // Each expected value is the compiler's own correctly rounded reading of
  // the same digits.
  EXPECT_EQ(0.1, scanned("0.1"));
  EXPECT_EQ(
      0.1,
      scanned("0.1000000000000000055511151231257827021181583404541015625"));
  EXPECT_EQ(87.9, scanned("87.9"));
  EXPECT_EQ(12.1, scanned("1.21e+1"));
  EXPECT_EQ(1.0, scanned("100000000000000000000000000000000000000e-38"));
  EXPECT_EQ(9007199254740993.0, scanned("9007199254740993"));
  EXPECT_EQ(4.9406564584124654e-324, scanned("4.9406564584124654e-324"));
  EXPECT_EQ(1.7976931348623157e308, scanned("1.7976931348623157e308"));
}

TEST(ScanNumber, OutOfRangeGoesToInfinityOrZero) {
  EXPECT_EQ(std::numeric_limits<double>::infinity(), scanned("1e999"));
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), scanned("-1e999"));
  EXPECT_EQ(std::numeric_limits<double>::infinity(),
            scanned("1e99999999999999999999999999"));
  EXPECT_EQ(0.0, scanned("1e-999"));
  EXPECT_EQ(0.0, scanned("0.0000000000000000000000000000001e-999"));
  // The direction is judged by the digits and the exponent together.
  std::string large = "1" + std::string(400, '0') + "e-50";   // 1e350
  std::string small = "0." + std::string(400, '0') + "1e50";  // 1e-351
  EXPECT_EQ(std::numeric_limits<double>::infinity(), scanned(large.c_str()));
  EXPECT_EQ(0.0, scanned(small.c_str()));
}

// Where the scanners stop: an exponent mark without digits ends a number
// (200e is 200 and the text "e"), except in the percentages of a mix, which
// have always read 18e as 18.
TEST(ScanNumber, AnExponentMarkWithoutDigitsIsText) {
  struct {
    const char* text;
    bool percentage;
    const char* rest;
  } cases[] = {
      {"200e", false, "e"}, {"200E+", false, "E+"},    {"200e-x", false, "e-x"},
      {"2e2", false, ""},   {"2E+2bar", false, "bar"}, {"18e", true, ""},
      {"45E+/", true, "/"}, {"45e-@", true, "@"},      {"18e5/", true, "/"},
      {"18/", true, "/"},
  };
  for (const auto& c : cases) {
    Decimal d{};
    const char* end =
        c.percentage ? scan_percentage(c.text, &d) : scan_number(c.text, &d);
    ASSERT_NE(nullptr, end) << c.text;
    EXPECT_STREQ(c.rest, end) << c.text;
  }
}

// After a pressure's number: blanks (space, tab) and at most one word of
// the unit in force, in any case; then the end, or a bank list's comma.
TEST(PressureRest, BlanksAndTheUnitInForceOnce) {
  constexpr Reason OK = REASON_NONE;
  constexpr Reason TEXT = REASON_TRAILING_TEXT;
  struct {
    const char* rest;
    bool psi;
    char stop;
    Reason reason;
    const char* end;  // where the pressure ends, when it does
  } cases[] = {
      {"", false, '\0', OK, ""},
      {" \t", false, '\0', OK, ""},
      {"bar", false, '\0', OK, ""},
      {" BarG\t", false, '\0', OK, ""},
      {"psig", true, '\0', OK, ""},
      {"\tPSI ", true, '\0', OK, ""},
      {"bar,50@100", false, ',', OK, ",50@100"},
      {" bar ,", false, ',', OK, ","},
      {"OO", false, '\0', TEXT, nullptr},
      {"x", false, '\0', TEXT, nullptr},
      {"b", false, '\0', TEXT, nullptr},
      {"e", false, '\0', TEXT, nullptr},
      {"E+", false, '\0', TEXT, nullptr},
      {"bars", false, '\0', TEXT, nullptr},
      {"barbar", false, '\0', TEXT, nullptr},
      {"bar bar", false, '\0', TEXT, nullptr},
      {"\n", false, '\0', TEXT, nullptr},  // a line break is no blank
      {" 10/70@150", false, '\0', TEXT, nullptr},
      {"psia", true, '\0', TEXT, nullptr},
      {",", false, '\0', TEXT, nullptr},
      {",5", false, '\0', REASON_DECIMAL_COMMA, nullptr},
      {",5", true, '\0', REASON_DECIMAL_COMMA, nullptr},
      {",5", false, ',', OK, ",5"},  // in a bank list the comma separates
      {"psi", false, '\0', REASON_OTHER_UNIT, nullptr},
      {" Psig", false, ',', REASON_OTHER_UNIT, nullptr},
      {"bar", true, '\0', REASON_OTHER_UNIT, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.rest + "\"" + (c.psi ? " in psi" : ""));
    const char* end = nullptr;
    EXPECT_EQ(c.reason, pressure_rest(c.rest, c.psi, c.stop, &end));
    if (c.end != nullptr) {
      EXPECT_STREQ(c.end, end);
    }
  }
}

TEST(ScanNumber, NegativeMeansBelowZeroAsTyped) {
  struct {
    const char* text;
    bool nonnegative_finite;
  } cases[] = {
      // -1e-999 reads as -0.0, yet as typed it is below zero.
      {"0", true},   {"-0", true},       {"-0.000e5", true}, {"+7", true},
      {"-7", false}, {"-1e-999", false}, {"1e999", false},   {"-1e999", false},
  };
  for (const auto& c : cases) {
    Decimal d{};
    ASSERT_NE(nullptr, scan_number(c.text, &d));
    EXPECT_EQ(c.nonnegative_finite, is_nonnegative_finite(d)) << c.text;
  }
}

TEST(SumWith100, IsExactInDecimal) {
  struct {
    const char* a;
    const char* b;
    int compared;  // with 100: -1 below, 0 equal, 1 above
  } cases[] = {
      {"21", "79", 0},
      {"12.1", "87.9", 0},  // 12.1 + 87.9 as doubles is above 100
      {"0.1", "99.9", 0},
      {"33.3", "66.7", 0},
      {"50.5", "49.5", 0},
      {"99.99", "0.01", 0},
      {"99.9999999999999999999999999", "0.0000000000000000000000001", 0},
      {"5e1", "0.5e2", 0},
      {"0.001e5", "0", 0},
      {"100", "-0", 0},
      {"0", "0", -1},
      {"18", "45", -1},
      {"50", "50.0001", 1},
      {"50", "50.00000000000001", 1},
      {"50", "50.000000000000000000000000001", 1},  // reads as 50 exactly
      {"99.99", "0.0100000001", 1},
      {"99.9999999999999999999999999", "0.00000000000000000000000011", 1},
      {"50.5", "49.6", 1},
      {"0.0011e5", "0", 1},
      {"1e3", "0", 1},
      {"100", "1e-99999999999", 1},
      {"60", "45", 1},
      {"101", "0", 1},
      // Just below 100, as a top gas must be.
      {"99.9999999999999999999999999", "0", -1},
      {"50", "49.99999999999999999", -1},  // reads as 50 + 50 in doubles
      {"0.0009999e5", "0", -1},
      {"32", "0", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    Decimal a{}, b{};
    ASSERT_NE(nullptr, scan_number(c.a, &a));
    ASSERT_NE(nullptr, scan_number(c.b, &b));
    EXPECT_EQ(c.compared, compare_sum_with_100(a, b));
    EXPECT_EQ(c.compared, compare_sum_with_100(b, a));
    EXPECT_EQ(c.compared <= 0, sum_at_most_100(a, b));
    EXPECT_EQ(c.compared <= 0, sum_at_most_100(b, a));
  }
}

TEST(SumAtMost100, EveryTenthPairThatMakes100Passes) {
  // All pairs i/10 + (1000 - i)/10, and the same pairs a tenth too high.
  char a[16], b[16], c[16];
  for (int i = 0; i <= 1000; ++i) {
    std::snprintf(a, sizeof a, "%d.%d", i / 10, i % 10);
    std::snprintf(b, sizeof b, "%d.%d", (1000 - i) / 10, (1000 - i) % 10);
    std::snprintf(c, sizeof c, "%d.%d", (1001 - i) / 10, (1001 - i) % 10);
    Decimal da{}, db{}, dc{};
    scan_number(a, &da);
    scan_number(b, &db);
    scan_number(c, &dc);
    EXPECT_TRUE(sum_at_most_100(da, db)) << a << " + " << b;
    EXPECT_FALSE(sum_at_most_100(da, dc)) << a << " + " << c;
  }
}

}  // namespace
