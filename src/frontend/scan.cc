#include "frontend/scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#ifndef __cpp_lib_to_chars
#include <cerrno>
#include <cstdlib>
#endif

namespace {

// Far beyond any exponent a double can hold, yet small enough that digit
// positions computed from it cannot overflow.
constexpr long long EXPONENT_CLAMP = 1LL << 40;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The blanks that may stand around a unit's word: a space or a tab, never a
// line break, which no one types inside a word on purpose.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

#ifdef __cpp_lib_to_chars
// Converts the plain decimal text [first, last) to the nearest double.
std::errc convert_decimal(const char* first, const char* last, double* value) {
  std::from_chars_result r = std::from_chars(first, last, *value);
  if (r.ec == std::errc() && r.ptr != last) return std::errc::invalid_argument;
  return r.ec;
}
#else
// The C++ library of the browser build (Emscripten's libc++) has no
// floating-point from_chars.  Its C library's strtod also rounds to the
// nearest double, and on text the scanner has already checked it stops where
// from_chars would, with one exception: it reads "0x" as the start of a
// hexadecimal number, where the scanner took only the 0.  Like from_chars, a
// value beyond a double's range or too small to be anything but zero is out
// of range, while a subnormal value is kept.
std::errc convert_decimal(const char* first, const char* last, double* value) {
  if (last - first == 1 && *first == '0') {
    *value = 0;
    return std::errc();
  }
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(first, &end);
  if (end != last) return std::errc::invalid_argument;
  if (errno == ERANGE && (v == 0 || std::isinf(v)))
    return std::errc::result_out_of_range;
  *value = v;
  return std::errc();
}
#endif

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

  // An exponent mark with no digits after it, signed or not, is no part of
  // the number: it is text after it (200e is a typo, not 200).
  long long exponent = 0;
  const char* e = p;
  if (*e == 'e' || *e == 'E') {
    ++e;
    bool exponent_negative = false;
    if (*e == '+' || *e == '-') exponent_negative = *e++ == '-';
    if (is_digit(*e)) {
      while (is_digit(*e)) {
        if (exponent < EXPONENT_CLAMP) exponent = exponent * 10 + (*e - '0');
        ++e;
      }
      if (exponent > EXPONENT_CLAMP) exponent = EXPONENT_CLAMP;
      if (exponent_negative) exponent = -exponent;
      p = e;
    }
  }
  const char* convert_end = p;

  number->negative = negative;
  number->digits = mantissa;
  number->digits_end = mantissa_end;
  number->exponent = exponent;

  // The text from the mantissa on is now known to be plain decimal, which
  // from_chars converts to the nearest double.
  double value = 0;
  std::errc ec = convert_decimal(mantissa, convert_end, &value);
  if (ec == std::errc::result_out_of_range) {
    long long first = 0;
    long long last = 0;
    bool large = nonzero_span(*number, &first, &last) && first >= 0;
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return nullptr;
  }
  number->value = negative ? -value : value;
  return p;
}

const char* scan_percentage(const char* text, Decimal* number) {
  const char* p = scan_number(text, number);
  if (p == nullptr || (*p != 'e' && *p != 'E')) return p;
  ++p;
  if (*p == '+' || *p == '-') ++p;
  return p;
}

int scan_mix(const char* text, Decimal* o2, Decimal* he, Decimal* pressure,
             const char** rest) {
  // White space may stand before each number but never before '/' or '@'.
  const char* p = scan_percentage(text, o2);
  int count = 0;
  const char* stop = text;
  if (p != nullptr) {
    ++count;
    stop = p;
    if (*p == '/' && (p = scan_percentage(p + 1, he)) != nullptr) {
      ++count;
      stop = p;
      if (*p == '@' && (p = scan_number(p + 1, pressure)) != nullptr) {
        ++count;
        stop = p;
      }
    }
  }
  if (rest != nullptr) *rest = stop;
  return count;
}

const char* after_word(const char* text, const char* word) {
  const char* p = text;
  for (; *word != '\0'; ++word, ++p)
    if (lower(*p) != *word) return text;
  return p;
}

namespace {

// Whatever follows the unit's word is the caller's to judge: the end of the
// word, a comma before the next bank cylinder, or text that is refused.
const char* skip_unit(const char* text, const char* const* words) {
  const char* p = skip_blanks(text);
  for (; *words != nullptr; ++words) {
    const char* q = after_word(p, *words);
    if (q != p) {
      p = q;
      break;
    }
  }
  return skip_blanks(p);
}

}  // namespace

const char* skip_pressure_unit(const char* text, bool psi) {
  // The longer word first, so that "barg" is not read as "bar" and a "g".
  static constexpr const char* BAR[] = {"barg", "bar", nullptr};
  static constexpr const char* PSI[] = {"psig", "psi", nullptr};
  return skip_unit(text, psi ? PSI : BAR);
}

const char* skip_litre_unit(const char* text) {
  static constexpr const char* LITRES[] = {"l", nullptr};
  return skip_unit(text, LITRES);
}

bool is_decimal_comma(const char* text) {
  return text[0] == ',' && is_digit(text[1]);
}

const char* skip_blanks(const char* text) {
  while (is_blank(*text)) ++text;
  return text;
}

// The other unit's word is judged first, so that "200 psi" in bar is a
// unit refused, not text; in a bank list a comma is the separator, never a
// decimal comma.
Reason pressure_rest(const char* text, bool psi, char stop, const char** end) {
  if (names_other_unit(text, psi)) return REASON_OTHER_UNIT;
  const char* p = skip_pressure_unit(text, psi);
  if (*p == '\0' || (stop != '\0' && *p == stop)) {
    *end = p;
    return REASON_NONE;
  }
  if (stop != ',' && is_decimal_comma(text)) return REASON_DECIMAL_COMMA;
  return REASON_TRAILING_TEXT;
}

// Any other text after a pressure is refused, but a unit that contradicts
// the one in force gets its own reason, since using the number in the
// other unit would fill 14.5 times too much or too little.  A unit typed
// after a blank, inside one quoted word, is as much the user's.
bool names_other_unit(const char* text, bool psi) {
  const char* other = psi ? "bar" : "psi";
  while (is_space(*text)) ++text;
  return after_word(text, other) != text;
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
