#include "frontend/quantities.h"

#include <cmath>

#include "frontend/scan.h"

namespace {

bool is_positive_finite(const Decimal& number) {
  return is_nonnegative_finite(number) && number.value > 0;
}

// Sets *why, where the caller asked for it, and says whether all was well.
bool succeeded(Reason reason, Reason* why) {
  if (why != nullptr) *why = reason;
  return reason == REASON_NONE;
}

// What follows a pressure of an option, up to stop: the other unit and a
// decimal comma have reasons of their own; other text makes the option
// malformed, whose reason shows how it is written.
Reason check_pressure_rest(const char* text, bool psi, char stop,
                           const char** end) {
  Reason reason = pressure_rest(text, psi, stop, end);
  return reason == REASON_TRAILING_TEXT ? REASON_MALFORMED_OPTION : reason;
}

// One volume without a count: V, optionally followed by "l", or with psi
// CAPcf@P.
Reason read_single_volume(const char* text, bool psi, double* litres) {
  Decimal v;
  const char* p = scan_number(text, &v);
  if (p == nullptr) return REASON_MALFORMED_OPTION;
  if (is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
  if (!is_positive_finite(v)) return REASON_MALFORMED_OPTION;
  if (*skip_litre_unit(p) == '\0') {
    *litres = v.value;
    return REASON_NONE;
  }
  const char* q = after_word(p, "cf");
  if (!psi || q == p || *q != '@') return REASON_MALFORMED_OPTION;
  Decimal rated;
  p = scan_number(q + 1, &rated);
  if (p == nullptr) return REASON_MALFORMED_OPTION;
  Reason reason = check_pressure_rest(p, psi, '\0', &p);
  if (reason != REASON_NONE) return reason;
  if (!is_positive_finite(rated) ||
      water_litres(v.value, rated.value, litres) != 0)
    return REASON_MALFORMED_OPTION;
  return REASON_NONE;
}

// A count is any whole number from 1 as the scanner reads it ("2", "2.0",
// "2e0"); the product must stay finite.
Reason read_any_volume(const char* text, bool psi, double* litres) {
  Decimal count;
  const char* p = scan_number(text, &count);
  if (p == nullptr || (*p != 'x' && *p != 'X'))
    return read_single_volume(text, psi, litres);
  if (!is_positive_finite(count) || count.value < 1 ||
      std::floor(count.value) != count.value)
    return REASON_MALFORMED_OPTION;
  double one;
  Reason reason = read_single_volume(p + 1, psi, &one);
  if (reason != REASON_NONE) return reason;
  double total = count.value * one;
  if (!std::isfinite(total)) return REASON_MALFORMED_OPTION;
  *litres = total;
  return REASON_NONE;
}

// Blanks may follow the last price, nothing else; the separator '/' stands
// right after a number, as in a mix.
Reason read_any_prices(const char* text, Prices* prices) {
  Decimal price[4];
  int n = 0;
  const char* p = text;
  for (;;) {
    p = scan_number(p, &price[n]);
    if (p == nullptr) return REASON_MALFORMED_OPTION;
    if (is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
    if (!is_nonnegative_finite(price[n])) return REASON_MALFORMED_OPTION;
    ++n;
    if (*skip_blanks(p) == '\0') break;
    if (*p != '/' || n == 4) return REASON_MALFORMED_OPTION;
    ++p;
  }
  if (n < 2) return REASON_MALFORMED_OPTION;
  // A price typed as -0 is 0, never a negative zero in a total.
  prices->o2 = price[0].value + 0.0;
  prices->he = price[1].value + 0.0;
  prices->top = n >= 3 ? price[2].value + 0.0 : 0;
  // Two or three prices charge air from the compressor as the top gas, as
  // they always have; a fourth gives it its own.
  prices->air = n == 4 ? price[3].value + 0.0 : prices->top;
  return REASON_NONE;
}

// Litres stand right before the '@', so a comma there can only be a decimal
// one; after a reading a comma separates the cylinders.
Reason read_any_bank_list(const char* text, bool psi, BankCylinder* bank,
                          int* count) {
  BankCylinder read[MAX_BANKS];
  int n = 0;
  const char* p = text;
  for (;;) {
    if (n == MAX_BANKS) return REASON_MALFORMED_OPTION;
    Decimal litres;
    Decimal reading;
    p = scan_number(p, &litres);
    if (p == nullptr) return REASON_MALFORMED_OPTION;
    if (is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
    if (*p != '@' || !is_positive_finite(litres))
      return REASON_MALFORMED_OPTION;
    p = scan_number(p + 1, &reading);
    if (p == nullptr) return REASON_MALFORMED_OPTION;
    Reason reason = check_pressure_rest(p, psi, ',', &p);
    if (reason != REASON_NONE) return reason;
    if (!is_nonnegative_finite(reading)) return REASON_MALFORMED_OPTION;
    read[n++] = {litres.value, reading.value + 0.0};
    if (*p == '\0') break;
    ++p;  // the ','
  }
  for (int i = 0; i < n; ++i) bank[i] = read[i];
  *count = n;
  return REASON_NONE;
}

// One pressure, as a bank's reading is written, with nothing after it but
// the unit in force.
Reason read_any_floor(const char* text, bool psi, double* floor) {
  Decimal reading;
  const char* p = scan_number(text, &reading);
  if (p == nullptr) return REASON_MALFORMED_OPTION;
  if (is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
  Reason reason = check_pressure_rest(p, psi, '\0', &p);
  if (reason != REASON_NONE) return reason;
  if (!is_nonnegative_finite(reading)) return REASON_MALFORMED_OPTION;
  *floor = reading.value + 0.0;
  return REASON_NONE;
}

}  // namespace

bool read_booster_floor(const char* text, bool psi, double* floor,
                        Reason* why) {
  return succeeded(read_any_floor(text, psi, floor), why);
}

bool read_volume(const char* text, bool psi, double* litres, Reason* why) {
  return succeeded(read_any_volume(text, psi, litres), why);
}

bool read_prices(const char* text, Prices* prices, Reason* why) {
  return succeeded(read_any_prices(text, prices), why);
}

bool read_bank_list(const char* text, bool psi, BankCylinder* bank, int* count,
                    Reason* why) {
  return succeeded(read_any_bank_list(text, psi, bank, count), why);
}

bool read_working_pressure(const char* text, bool psi, double* pressure) {
  Decimal p;
  const char* end = scan_number(text, &p);
  if (end == nullptr || !is_positive_finite(p)) return false;
  if (pressure_rest(end, psi, '\0', &end) != REASON_NONE) return false;
  *pressure = p.value;
  return true;
}
