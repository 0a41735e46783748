#ifndef VORN_FRONTEND_SCAN_H_
#define VORN_FRONTEND_SCAN_H_

/// A number as it was typed: its nearest double and the digits behind it.
struct Decimal {
  double value;            // nearest double; +-inf beyond a double's range
  bool negative;           // a leading minus sign, even on a zero
  const char* digits;      // first character of the mantissa
  const char* digits_end;  // one past the mantissa's last digit or point
  long long exponent;      // the typed exponent, clamped far beyond use
};

/// Reads one decimal number after optional white space; returns its end, or
/// nullptr when no number starts there.
const char* scan_number(const char* text, Decimal* number);

/// Reads a mix written O2/He@pressure; returns how many of the three numbers
/// were read before the text stopped fitting.
int scan_mix(const char* text, Decimal* o2, Decimal* he, Decimal* pressure);

/// True when the number is finite and, as typed, not below zero.
bool is_nonnegative_finite(const Decimal& number);

/// Compares a + b, as typed in decimal, with 100: -1 below, 0 equal, 1
/// above; both non-negative.
int compare_sum_with_100(const Decimal& a, const Decimal& b);

/// True when a + b, as typed in decimal, is at most 100; both non-negative.
bool sum_at_most_100(const Decimal& a, const Decimal& b);

/// True when a pressure's trailing text names the unit not in force.
// That is, when it begins, past any white space and in any case, with the
// other unit's word: "psi" in bar, "bar" in psi.  Such a pressure is
// refused; the word of the unit in force is ignored.
bool names_other_unit(const char* trailing, bool psi);

#endif  // VORN_FRONTEND_SCAN_H_
