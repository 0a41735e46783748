/*
 * Table-driven tests of the readers that turn option text into cylinder volumes, gas prices and
 * bank cylinders, and of the check for a pressure unit that contradicts the one in force. Each
 * test walks its rows in one loop and puts the typed text in the failure message, so a failing row
 * can be found by what was typed. The tests of values set the outputs to marker values before each
 * call, so that a reader which reports success without writing is caught. The last test runs the
 * same readers through their optional reason argument and compares why a text was refused.
 */
#include "frontend/quantities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/scan.h"

namespace {

// The word is matched as a prefix, after white space and without regard to case. So "Psig" counts
// in bar because it begins with "psi", while "ps" is too short and "x bar" has other text in
// front.
TEST(NamesOtherUnit, TheOtherWordInAnyCase) {
  struct {
    const char* trailing;
    // psi is the unit in force, names whether the trailing text must be taken as the other one.
    bool psi, names;
  } cases[] = {
      {"psi", false, true},  {"PSI", false, true},  {"Psig", false, true},
      {" psi", false, true}, {"bar", false, false}, {"ps", false, false},
      {"", false, false},    {"bar", true, true},   {"BARG", true, true},
      {"psi", true, false},  {"ba", true, false},   {"x bar", true, false},
  };
  for (const auto& t : cases)
    EXPECT_EQ(t.names, names_other_unit(t.trailing, t.psi))
        << '"' << t.trailing << '"' << (t.psi ? " in psi" : " in bar");
}

// The aluminium 80's water volume is checked in supply_test.cc; here only
// that the option reaches it.
TEST(ReadVolume, LitresSetsAndRatedCapacities) {
  double al80 = 0;
  // The expected litres come from the conversion itself, so the rows below check only the parsing
  // and the count of cylinders. A failure here ends the test, since those rows would compare
  // against a meaningless value.
  ASSERT_EQ(0, water_litres(77.4, 3000, &al80));
  struct {
    const char* text;
    bool psi;
    double litres;  // NAN: refused
  } cases[] = {
      {"12", false, 12},
      {"11.1", true, 11.1},
      {"2x12", false, 24},
      {"2X12", false, 24},
      {"3x7", false, 21},
      {"2.0x12", false, 24},
      {"77.4cf@3000", true, al80},
      {"77.4CF@3000psi", true, al80},
      {"2x77.4cf@3000", true, 2 * al80},
      {"77.4cf@3000", false, NAN},  // a rated capacity is in psi
      {"77.4cf@3000bar", true, NAN},
      {"77.4cf@207bar", false, NAN},
      {"77.4cf@3000 ", true, al80},  // blanks may follow a pressure
      {"77.4cf@3000 PSIG ", true, al80},
      {"77.4cf@3000e", true, NAN},
      {"77.4cf@3000x", true, NAN},
      {"77.4cf@0", true, NAN},
      {"77.4cf@9000", true, NAN},  // beyond GERG-2008's 350 bar
      {"77.4cf", true, NAN},
      {"0", false, NAN},
      {"-12", false, NAN},
      {"-0", false, NAN},
      {"0x12", false, NAN},
      {"1.5x12", false, NAN},
      {"-2x12", false, NAN},
      {"2x0", false, NAN},
      {"2x", false, NAN},
      {"x12", false, NAN},
      {"2 x 12", false, NAN},
      {"12l", false, 12},
      {"12 L ", false, 12},
      {"2x12l", false, 24},
      {"12ll", false, NAN},
      {"12 l l", false, NAN},
      {"12e", false, NAN},  // an exponent mark without digits is text
      {"12e+", false, NAN},
      {"2ex12", false, NAN},
      {"12,5", false, NAN},
      {"12,", false, NAN},
      {"", false, NAN},
      {"inf", false, NAN},
      {"1e999", false, NAN},
      {"1e300x1e300", false, NAN},
  };
  for (const auto& t : cases) {
    // No row expects -1, so a volume reported as read but never stored fails the comparison.
    double litres = -1;
    bool read = read_volume(t.text, t.psi, &litres);
    // NAN has to be tested with isnan, as it compares unequal even to itself.
    EXPECT_EQ(!std::isnan(t.litres), read) << t.text;
    if (read) {
      EXPECT_DOUBLE_EQ(t.litres, litres) << t.text;
    }
  }
}

TEST(ReadPrices, TwoThreeOrFourNotNegative) {
  // Two or three prices charge air from the compressor as the top gas; a
  // fourth is air's own.
  struct {
    const char* text;
    bool read;
    // Given as oxygen, helium, top gas and air. Refused rows leave it empty, and the loop skips
    // them before it is compared.
    Prices prices;
  } cases[] = {
      {"0.01/0.05", true, {0.01, 0.05, 0, 0}},
      {"0.01/0.05/0.002", true, {0.01, 0.05, 0.002, 0.002}},
      {"0.01/0.05/0.002/0.001", true, {0.01, 0.05, 0.002, 0.001}},
      {"0.01/0.05/0/0.001", true, {0.01, 0.05, 0, 0.001}},
      {"0/0", true, {0, 0, 0, 0}},
      {"-0/1", true, {0, 1, 0, 0}},
      {"0.01", false, {}},
      {"0.01/", false, {}},
      {"0.01/0.05/", false, {}},
      {"0.01/0.05/1/", false, {}},
      {"0.01/0.05/1/2/3", false, {}},
      {"0.01/0.05/1/-2", false, {}},
      {"-0.01/0.05", false, {}},
      {"0.01/0.05x", false, {}},
      {"0.01//0.05", false, {}},
      {"0.01/0.05 \t", true, {0.01, 0.05, 0, 0}},  // blanks may follow
      {"0.01 /0.05", false, {}},  // but not stand before the '/'
      {"0.01/0.05e", false, {}},
      {"0.01/0.05 l", false, {}},
      {"0,01/0.05", false, {}},
      {"1e999/1", false, {}},
  };
  for (const auto& t : cases) {
    // Every field starts negative, so "0.01/0.05" passes only if the top and air prices are really
    // set to 0, not just left alone.
    Prices p = {-1, -1, -1, -1};
    EXPECT_EQ(t.read, read_prices(t.text, &p)) << t.text;
    if (!t.read) continue;
    EXPECT_EQ(t.prices.o2, p.o2) << t.text;
    EXPECT_EQ(t.prices.he, p.he) << t.text;
    EXPECT_EQ(t.prices.top, p.top) << t.text;
    EXPECT_EQ(t.prices.air, p.air) << t.text;
    // The "-0/1" row is accepted, and -0.0 == 0 would let a negative zero through the comparison
    // above; only the sign bit tells them apart.
    EXPECT_FALSE(std::signbit(p.o2)) << t.text;
  }
}

TEST(ReadBankList, CylindersAsTypedInTheUnitInForce) {
  struct {
    const char* text;
    bool psi;
    int count;  // -1: refused
    // For a list of one cylinder both are the same entry.
    BankCylinder first, last;
  } cases[] = {
      {"50@120", false, 1, {50, 120}, {50, 120}},
      {"50@120,50@150,50@200", false, 3, {50, 120}, {50, 200}},
      {"50@120bar,40@0BAR", false, 2, {50, 120}, {40, 0}},
      {"80@3000psi", true, 1, {80, 3000}, {80, 3000}},
      {"1@1,1@2,1@3,1@4,1@5,1@6,1@7,1@8", false, 8, {1, 1}, {1, 8}},
      {"1@1,1@2,1@3,1@4,1@5,1@6,1@7,1@8,1@9", false, -1, {}, {}},
      {"50@3000psi", false, -1, {}, {}},
      {"50@200bar", true, -1, {}, {}},
      {"50@200Bar", true, -1, {}, {}},
      {"50@120,,50@150", false, -1, {}, {}},
      {"50@120,", false, -1, {}, {}},
      {",50@120", false, -1, {}, {}},
      {"", false, -1, {}, {}},
      {"50", false, -1, {}, {}},
      {"50@", false, -1, {}, {}},
      {"0@120", false, -1, {}, {}},
      {"-50@120", false, -1, {}, {}},
      {"50@-1", false, -1, {}, {}},
      {"50@120x", false, -1, {}, {}},
      {"50@120barx", false, -1, {}, {}},
      {"50@120 bar", false, 1, {50, 120}, {50, 120}},
      {"50@120\tbarg ,40@0", false, 2, {50, 120}, {40, 0}},
      {"50@120 bar bar", false, -1, {}, {}},
      {"50@120e", false, -1, {}, {}},
      {"50e@120", false, -1, {}, {}},
      {"50,5@120", false, -1, {}, {}},
      {"50@120;50@150", false, -1, {}, {}},
  };
  for (const auto& t : cases) {
    // Zero litres marks an untouched entry, since "0@120" is refused and no accepted cylinder can
    // have it.
    BankCylinder bank[MAX_BANKS] = {};
    int count = -1;
    bool read = read_bank_list(t.text, t.psi, bank, &count);
    EXPECT_EQ(t.count >= 0, read) << t.text;
    if (!read) {
      // In "50@120," the first cylinder is good and the fault comes after it, so a reader that
      // stored cylinders as it went would fail here. The list must be judged whole before the
      // first entry is written.
      EXPECT_EQ(0, bank[0].litres) << t.text << ": written though refused";
      continue;
    }
    // This must stop the test on a mismatch, because count indexes the array below.
    ASSERT_EQ(t.count, count) << t.text;
    EXPECT_EQ(t.first.litres, bank[0].litres) << t.text;
    EXPECT_EQ(t.first.reading, bank[0].reading) << t.text;
    EXPECT_EQ(t.last.litres, bank[count - 1].litres) << t.text;
    EXPECT_EQ(t.last.reading, bank[count - 1].reading) << t.text;
  }
}

// Why an option is refused: a unit or a decimal comma has a reason of its
// own, anything else is malformed.
TEST(QuantityReasons, TheOtherUnitAndADecimalCommaAreNamed) {
  constexpr Reason UNIT = REASON_OTHER_UNIT;
  constexpr Reason COMMA = REASON_DECIMAL_COMMA;
  constexpr Reason MALFORMED = REASON_MALFORMED_OPTION;
  enum Reader { VOLUME, PRICES, BANKS };
  struct {
    Reader reader;
    const char* text;
    bool psi;
    // REASON_NONE marks a text that must be accepted.
    Reason reason;
  } cases[] = {
      {VOLUME, "12", false, REASON_NONE},
      {VOLUME, "12,5", false, COMMA},
      {VOLUME, "2x12,5", false, COMMA},
      {VOLUME, "12,", false, MALFORMED},
      {VOLUME, "12e", false, MALFORMED},
      {VOLUME, "77.4cf@3000bar", true, UNIT},
      {VOLUME, "77.4cf@3000,5", true, COMMA},
      {PRICES, "0,5/2", false, COMMA},
      {PRICES, "0.5/2,25", false, COMMA},
      {PRICES, "0.5/2e", false, MALFORMED},
      {BANKS, "50@200psi", false, UNIT},
      {BANKS, "50@200 PSIG", false, UNIT},
      {BANKS, "50@100,50@3000bar", true, UNIT},
      {BANKS, "50,5@200", false, COMMA},
      {BANKS, "50@200,5", false, MALFORMED},  // a bank of 5 with no '@'
      {BANKS, "50@200x", false, MALFORMED},
  };
  for (const auto& t : cases) {
    // Reset for each row, so that a reason cannot carry over from the row before.
    Reason why = REASON_NONE;
    // The outputs stay unset because only the verdict and the reason are compared here.
    double litres;
    Prices prices;
    BankCylinder bank[MAX_BANKS];
    int count;
    // Prices have no pressure unit, so psi has no effect in their rows.
    bool read = t.reader == VOLUME ? read_volume(t.text, t.psi, &litres, &why)
                : t.reader == PRICES
                    ? read_prices(t.text, &prices, &why)
                    : read_bank_list(t.text, t.psi, bank, &count, &why);
    EXPECT_EQ(t.reason == REASON_NONE, read) << t.text;
    EXPECT_EQ(t.reason, why) << t.text;
  }
}

}  // namespace
