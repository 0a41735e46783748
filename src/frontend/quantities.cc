#include "frontend/quantities.h"

#include <cmath>

#include "frontend/scan.h"

namespace {

bool is_positive_finite(const Decimal& number) {
  return is_nonnegative_finite(number) && number.value > 0;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text after `word` when text begins with it in any case; else text.
const char* after_word(const char* text, const char* word) {
  const char* p = text;
  for (; *word != '\0'; ++word, ++p)
    if (lower(*p) != *word) return text;
  return p;
}

// The end of a pressure's text: the unit in force, typed right after the
// number, is stepped over; the other unit's word is refused (nullptr), so
// that a pressure is never read in a unit other than the one typed.
const char* after_pressure(const char* end, bool psi) {
  if (names_other_unit(end, psi)) return nullptr;
  return after_word(end, psi ? "psi" : "bar");
}

// One volume without a count: V, or with psi CAPcf@P.
bool read_single_volume(const char* text, bool psi, double* litres) {
  Decimal v;
  const char* p = scan_number(text, &v);
  if (p == nullptr || !is_positive_finite(v)) return false;
  if (*p == '\0') {
    *litres = v.value;
    return true;
  }
  const char* q = after_word(p, "cf");
  if (!psi || q == p || *q != '@') return false;
  Decimal rated;
  p = scan_number(q + 1, &rated);
  if (p == nullptr || !is_positive_finite(rated)) return false;
  p = after_pressure(p, psi);
  if (p == nullptr || *p != '\0') return false;
  return water_litres(v.value, rated.value, litres) == 0;
}

}  // namespace

// A count is any whole number from 1 as the scanner reads it ("2", "2.0",
// "2e0"); the product must stay finite.
bool read_volume(const char* text, bool psi, double* litres) {
  Decimal count;
  const char* p = scan_number(text, &count);
  if (p != nullptr && (*p == 'x' || *p == 'X')) {
    if (!is_positive_finite(count) || count.value < 1 ||
        std::floor(count.value) != count.value)
      return false;
    double one;
    if (!read_single_volume(p + 1, psi, &one)) return false;
    double total = count.value * one;
    if (!std::isfinite(total)) return false;
    *litres = total;
    return true;
  }
  return read_single_volume(text, psi, litres);
}

bool read_prices(const char* text, Prices* prices) {
  Decimal price[3];
  int n = 0;
  const char* p = text;
  for (;;) {
    p = scan_number(p, &price[n]);
    if (p == nullptr || !is_nonnegative_finite(price[n])) return false;
    ++n;
    if (*p == '\0') break;
    if (*p != '/' || n == 3) return false;
    ++p;
  }
  if (n < 2) return false;
  // A price typed as -0 is 0, never a negative zero in a total.
  prices->o2 = price[0].value + 0.0;
  prices->he = price[1].value + 0.0;
  prices->top = n == 3 ? price[2].value + 0.0 : 0;
  return true;
}

bool read_bank_list(const char* text, bool psi, BankCylinder* bank,
                    int* count) {
  BankCylinder read[MAX_BANKS];
  int n = 0;
  const char* p = text;
  for (;;) {
    if (n == MAX_BANKS) return false;
    Decimal litres;
    Decimal reading;
    p = scan_number(p, &litres);
    if (p == nullptr || *p != '@' || !is_positive_finite(litres)) return false;
    p = scan_number(p + 1, &reading);
    if (p == nullptr || !is_nonnegative_finite(reading)) return false;
    p = after_pressure(p, psi);
    if (p == nullptr) return false;
    read[n++] = {litres.value, reading.value + 0.0};
    if (*p == '\0') break;
    if (*p != ',') return false;
    ++p;
  }
  for (int i = 0; i < n; ++i) bank[i] = read[i];
  *count = n;
  return true;
}

bool read_working_pressure(const char* text, bool psi, double* pressure) {
  Decimal p;
  const char* end = scan_number(text, &p);
  if (end == nullptr || !is_positive_finite(p)) return false;
  end = after_pressure(end, psi);
  if (end == nullptr || *end != '\0') return false;
  *pressure = p.value;
  return true;
}
