#include "blend/types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// What the sheet prints of a fraction, in tenths of a percent, read back.
double tenths_in_text(double fraction) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", fraction * 100 + 0.0);
  return std::nearbyint(std::strtod(text, nullptr) * 10);
}

// The tenths that decide a hypoxic note and a label are those the sheet
// prints, halves included: 7.45 % typed prints 7.4 (the double lies below
// the half), 17.95 % prints 17.9, while the product fraction * 1000 of
// each comes to the half itself and rounded up.
TEST(PrintedTenths, AreTheTenthsThatTheSheetPrints) {
  struct {
    double percent;
    double tenths;
  } cases[] = {
      {7.45, 74}, {17.95, 179}, {10.25, 102}, {0.15, 1},
      {18, 180},  {0, 0},       {100, 1000},
  };
  for (const auto& c : cases) {
    double fraction = c.percent / 100;
    EXPECT_EQ(c.tenths, printed_tenths(fraction)) << c.percent;
    EXPECT_EQ(tenths_in_text(fraction), printed_tenths(fraction)) << c.percent;
  }
  // Every percentage typed with up to three decimals, and fractions as the
  // equation of state leaves them.
  for (int k = 0; k <= 100000; ++k) {
    double fraction = (k / 1000.0) / 100;
    ASSERT_EQ(tenths_in_text(fraction), printed_tenths(fraction)) << k;
  }
  std::mt19937_64 rng(19);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int i = 0; i < 200000; ++i) {
    double fraction = uniform(rng);
    ASSERT_EQ(tenths_in_text(fraction), printed_tenths(fraction)) << fraction;
  }
}

}  // namespace
