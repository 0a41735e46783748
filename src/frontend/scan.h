#ifndef VORN_FRONTEND_SCAN_H_
#define VORN_FRONTEND_SCAN_H_

#include "blend/fill.h"

/// A number as it was typed: its nearest double and the digits behind it.
struct Decimal {
  double value;            // nearest double; +-inf beyond a double's range
  bool negative;           // a leading minus sign, even on a zero
  const char* digits;      // first character of the mantissa
  const char* digits_end;  // one past the mantissa's last digit or point
  long long exponent;      // the typed exponent, clamped far beyond use
};

/// Reads one decimal number after optional white space; returns its end, or
/// nullptr when no number starts there.  An exponent mark with no digits
/// after it is not read: it is text after the number.
const char* scan_number(const char* text, Decimal* number);

/// Reads a percentage of a mix as scan_number does, and steps over an
/// exponent mark with no digits after it, which counts as exponent 0.
const char* scan_percentage(const char* text, Decimal* number);

/// Reads a mix written O2/He@pressure; returns how many of the three numbers
/// were read before the text stopped fitting, and into *rest where the text
/// after the last number read starts (text itself when none was).
int scan_mix(const char* text, Decimal* o2, Decimal* he, Decimal* pressure,
             const char** rest = nullptr);

/// The text after word (lower case) when text begins with it in any case;
/// else text itself.
const char* after_word(const char* text, const char* word);

/// Steps over what may follow a pressure: blanks (space, tab), at most one
/// word of the unit in force in any case (bar or barg; with psi psi or
/// psig), and blanks again.
const char* skip_pressure_unit(const char* text, bool psi);

/// Steps over what may follow a volume in litres: blanks, at most one "l"
/// in either case, and blanks again.
const char* skip_litre_unit(const char* text);

/// Judges text, what follows a pressure's number: REASON_NONE when it
/// holds blanks and the unit in force at most, up to its end or to stop (a
/// separator, or '\0' for none), with *end there; else REASON_OTHER_UNIT,
/// REASON_DECIMAL_COMMA or REASON_TRAILING_TEXT.
Reason pressure_rest(const char* text, bool psi, char stop, const char** end);

/// Steps over blanks: spaces and tabs.
const char* skip_blanks(const char* text);

/// True when text, what follows a number, is a comma with a digit after
/// it: a decimal typed with a comma.
bool is_decimal_comma(const char* text);

/// True when text, what follows a pressure, begins with the name of the unit
/// not in force, in any case: "psi" when pressures are in bar, "bar" in psi.
bool names_other_unit(const char* text, bool psi);

/// True when the number is finite and, as typed, not below zero.
bool is_nonnegative_finite(const Decimal& number);

/// Compares a + b, as typed in decimal, with 100: -1 below, 0 equal, 1
/// above; both non-negative.
int compare_sum_with_100(const Decimal& a, const Decimal& b);

/// True when a + b, as typed in decimal, is at most 100; both non-negative.
bool sum_at_most_100(const Decimal& a, const Decimal& b);

#endif  // VORN_FRONTEND_SCAN_H_
