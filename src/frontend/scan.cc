#include "frontend/scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Far beyond any exponent a double can hold, yet small enough that digit
// positions computed from it cannot overflow.
constexpr long long EXPONENT_CLAMP = 1LL << 40;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many digits stand before the decimal point of the mantissa.
long long integer_digit_count(const Decimal& d) {
  long long n = 0;
  for (const char* p = d.digits; p != d.digits_end && *p != '.'; ++p) ++n;
  return n;
}

// The mantissa's digits, seen by their place value: digit_at(k) is the digit
// that multiplies 10^k.
struct DigitView {
  const char* digits;
  long long length;       // characters in the mantissa, point included
  long long point_index;  // where the point is, or length when there is none
  long long top;          // place value of the mantissa's first digit
};

DigitView view_of(const Decimal& d) {
  long long point = integer_digit_count(d);
  return {d.digits, d.digits_end - d.digits, point, point - 1 + d.exponent};
}

int digit_at(const DigitView& v, long long place) {
  long long index = v.top - place;
  if (index < 0) return 0;
  if (index >= v.point_index) ++index;  // step over the point
  if (index >= v.length) return 0;
  return v.digits[index] - '0';
}

// Place values of the first and the last non-zero digit; false for a zero.
bool nonzero_span(const Decimal& d, long long* first, long long* last) {
  long long place = view_of(d).top;
  bool any = false;
  for (const char* p = d.digits; p != d.digits_end; ++p) {
    if (*p == '.') continue;
    if (*p != '0') {
      if (!any) *first = place;
      *last = place;
      any = true;
    }
    --place;
  }
  return any;
}

}  // namespace

const char* scan_number(const char* text, Decimal* number) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  const char* mantissa = p;
  bool any_digit = false;
  while (is_digit(*p)) {
    ++p;
    any_digit = true;
  }
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) {
      ++p;
      any_digit = true;
    }
  }
  if (!any_digit) return nullptr;
  const char* mantissa_end = p;

  // An exponent mark with no digits after it, signed or not, still belongs to
  // the number and counts as exponent 0.
  long long exponent = 0;
  const char* convert_end = mantissa_end;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool exponent_negative = false;
    if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
    if (is_digit(*p)) {
      while (is_digit(*p)) {
        if (exponent < EXPONENT_CLAMP) exponent = exponent * 10 + (*p - '0');
        ++p;
      }
      if (exponent > EXPONENT_CLAMP) exponent = EXPONENT_CLAMP;
      if (exponent_negative) exponent = -exponent;
      convert_end = p;
    }
  }

  number->negative = negative;
  number->digits = mantissa;
  number->digits_end = mantissa_end;
  number->exponent = exponent;

  // The text from the mantissa on is now known to be plain decimal, which
  // from_chars converts to the nearest double.
  double value = 0;
  std::from_chars_result r = std::from_chars(mantissa, convert_end, value);
  if (r.ec == std::errc::result_out_of_range) {
    long long first = 0;
    long long last = 0;
    bool large = nonzero_span(*number, &first, &last) && first >= 0;
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != convert_end) {
    return nullptr;
  }
  number->value = negative ? -value : value;
  return p;
}

int scan_mix(const char* text, Decimal* o2, Decimal* he, Decimal* pressure) {
  // White space may stand before each number but never before '/' or '@'.
  const char* p = scan_number(text, o2);
  if (p == nullptr) return 0;
  if (*p != '/' || (p = scan_number(p + 1, he)) == nullptr) return 1;
  if (*p != '@' || scan_number(p + 1, pressure) == nullptr) return 2;
  return 3;
}

bool is_nonnegative_finite(const Decimal& number) {
  long long first = 0;
  long long last = 0;
  bool zero = !nonzero_span(number, &first, &last);
  return std::isfinite(number.value) && (!number.negative || zero);
}

// Walks down the place values, keeping d = (the sum of a and b down to this
// place - 100) in units of the place.  Once d is 1 or more the rest cannot
// bring the sum back to 100; once d is -2 or less the rest, below 2 units,
// cannot lift it above.  Only -1 and 0 leave the answer open, and only a run
// of non-zero digits keeps it there, so the walk ends within the digits
// typed, whatever the exponents.
int compare_sum_with_100(const Decimal& a, const Decimal& b) {
  long long a_first = 0;
  long long a_last = 0;
  long long b_first = 0;
  long long b_last = 0;
  bool a_any = nonzero_span(a, &a_first, &a_last);
  bool b_any = nonzero_span(b, &b_first, &b_last);
  long long top = 2;
  long long lowest = 2;
  if (a_any) {
    top = std::max(top, a_first);
    lowest = std::min(lowest, a_last);
  }
  if (b_any) {
    top = std::max(top, b_first);
    lowest = std::min(lowest, b_last);
  }
  DigitView va = view_of(a);
  DigitView vb = view_of(b);
  long long d = 0;
  for (long long place = top;; --place) {
    d = 10 * d + digit_at(va, place) + digit_at(vb, place) - (place == 2);
    if (d >= 1) return 1;
    if (d <= -2) return -1;
    if (place <= lowest) return d == 0 ? 0 : -1;
    if (d == 0) return 1;  // some non-zero digit is still to come
  }
}

bool sum_at_most_100(const Decimal& a, const Decimal& b) {
  return compare_sum_with_100(a, b) <= 0;
}

// White space is stepped over because the scanner steps over it before a
// number: "3000 psi", typed as one word, names a unit as much as "3000psi".
bool names_other_unit(const char* trailing, bool psi) {
  const char* word = psi ? "bar" : "psi";
  const char* p = trailing;
  while (is_space(*p)) ++p;
  for (; *word != '\0'; ++word, ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return true;
}
