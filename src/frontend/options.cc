#include "frontend/options.h"

#include <cmath>
#include <cstring>

#include "frontend/scan.h"

namespace {

constexpr char TEMP_PREFIX[] = "--temp=";
constexpr std::size_t TEMP_PREFIX_LENGTH = sizeof TEMP_PREFIX - 1;
constexpr char TOP_PREFIX[] = "--top=";
constexpr std::size_t TOP_PREFIX_LENGTH = sizeof TOP_PREFIX - 1;

// The same range in Fahrenheit; both ends come out exact.
constexpr double COLDEST_FAHRENHEIT = COLDEST_CELSIUS * 9 / 5 + 32;
constexpr double WARMEST_FAHRENHEIT = WARMEST_CELSIUS * 9 / 5 + 32;

bool is(const char* word, const char* option) {
  return std::strcmp(word, option) == 0;
}

}  // namespace

// The range is checked in the unit typed, so that 176F passes exactly and
// nothing above it does, whatever the conversion rounds to.
bool read_temperature(const char* text, double* celsius) {
  Decimal number;
  const char* end = scan_number(text, &number);
  if (end == nullptr || !std::isfinite(number.value)) return false;
  double t = number.value;
  if (is(end, "F")) {
    if (!(t >= COLDEST_FAHRENHEIT && t <= WARMEST_FAHRENHEIT)) return false;
    *celsius = (t - 32) * 5 / 9;
    return true;
  }
  if (!is(end, "") && !is(end, "C")) return false;
  if (!(t >= COLDEST_CELSIUS && t <= WARMEST_CELSIUS)) return false;
  *celsius = t;
  return true;
}

// The percentages become fractions by one division each, rounded once, as a
// mix's do, so that 21/0 is AIR to the last bit.
bool read_top_gas(const char* text, GasMix* top) {
  Decimal o2;
  Decimal he;
  const char* p = scan_number(text, &o2);
  if (p == nullptr || *p != '/') return false;
  p = scan_number(p + 1, &he);
  if (p == nullptr || *p != '\0') return false;
  if (!is_nonnegative_finite(o2) || !is_nonnegative_finite(he)) return false;
  if (compare_sum_with_100(o2, he) >= 0) return false;
  *top = {o2.value / 100, he.value / 100, 0};
  return true;
}

int read_options(int argc, const char* const* argv, Conditions* conditions) {
  Conditions c = IDEAL_BAR;
  bool seen_real = false;
  bool seen_temp = false;
  bool seen_psi = false;
  bool seen_top = false;
  int i = 1;
  for (; i < argc; ++i) {
    const char* word = argv[i];
    bool* seen;
    if (is(word, "-r") || is(word, "--real")) {
      seen = &seen_real;
      c.real = true;
    } else if (is(word, "--psi")) {
      seen = &seen_psi;
      c.psi = true;
    } else if (std::strncmp(word, TEMP_PREFIX, TEMP_PREFIX_LENGTH) == 0) {
      seen = &seen_temp;
      if (!read_temperature(word + TEMP_PREFIX_LENGTH, &c.temperature))
        return -1;
    } else if (std::strncmp(word, TOP_PREFIX, TOP_PREFIX_LENGTH) == 0) {
      seen = &seen_top;
      if (!read_top_gas(word + TOP_PREFIX_LENGTH, &c.top)) return -1;
    } else {
      break;  // the first operand
    }
    if (*seen) return -1;
    *seen = true;
  }
  // The temperature matters to the real-gas model only; given without it,
  // the blender expects a correction that would not be made.
  if (seen_temp && !seen_real) return -1;
  *conditions = c;
  return i;
}
