#include "report/station_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The shortest form by its definition: the fewest significant digits that
// read back as the value.
std::string shortest_by_search(double value) {
  char text[64];
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    std::snprintf(text, sizeof text, "%.0f", value + 0.0);
    return text;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value + 0.0);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string shortest(double value) {
  char text[64];
  describe_shortest(value, text, sizeof text);
  return text;
}

// Prices, costs and litres as a listing writes them, and doubles of every
// kind: the quick forms print what the search prints, digit for digit.
TEST(DescribeShortest, PrintsTheFewestDigitsThatReadBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {58.176, "58.176"},
      {7.4879999999999995, "7.4879999999999995"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-2.5, "-2.5"},
      {1e9 + 0.5, "1000000000.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.000001, "123456.000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, shortest(c.value)) << c.value;
  // A fixed seed, so that a failure is seen again.
  std::mt19937_64 random(26);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    double amount = static_cast<double>(random() % 100000000) / 1000.0;
    double cost = static_cast<double>(random() % 100000) * 0.01 * 0.05;
    double near = std::nextafter(1e-4 * static_cast<double>(random() % 100000),
                                 (random() & 1) != 0 ? 1e300 : 0.0);
    for (double v : {any, amount, -amount, cost, near}) {
      if (!std::isfinite(v)) continue;
      ASSERT_EQ(shortest_by_search(v), shortest(v)) << v;
    }
  }
}

}  // namespace
