#include "frontend/options.h"

#include <cmath>
#include <cstring>

#include "frontend/quantities.h"
#include "frontend/scan.h"

namespace {

// The same range in Fahrenheit; both ends come out exact.
constexpr double COLDEST_FAHRENHEIT = COLDEST_CELSIUS * 9 / 5 + 32;
constexpr double WARMEST_FAHRENHEIT = WARMEST_CELSIUS * 9 / 5 + 32;

bool is(const char* word, const char* option) {
  return std::strcmp(word, option) == 0;
}

// The options and the slot each is counted in, so that each is given once.
enum Slot {
  SLOT_REAL,
  SLOT_PSI,
  SLOT_TEMP,
  SLOT_FILL_TEMP,
  SLOT_TOP,
  SLOT_VERBOSE,
  SLOT_JSON,
  SLOT_VOLUME,
  SLOT_PRICE,
  SLOT_HE_BANK,  // the banks in the order of the steps
  SLOT_O2_BANK,
  SLOT_TOP_BANK,
  SLOT_O2_FIRST,
  SLOT_BOOSTER_FLOOR,  // the booster as the station has it, with the banks
  SLOT_NO_BOOSTER,
  SLOTS
};

struct Flag {
  const char* name;
  Slot slot;
};

constexpr Flag FLAGS[] = {
    {"-r", SLOT_REAL},
    {"--real", SLOT_REAL},
    {"--psi", SLOT_PSI},
    {"-v", SLOT_VERBOSE},
    {"--verbose", SLOT_VERBOSE},
    {"--json", SLOT_JSON},
    {"--o2-first", SLOT_O2_FIRST},
    {"--no-booster", SLOT_NO_BOOSTER},
};

// An option with a value takes it after '=' or as the next word.
struct Valued {
  const char* name;
  Slot slot;
};

constexpr Valued VALUED[] = {
    {"--temp", SLOT_TEMP},
    {"--fill-temp", SLOT_FILL_TEMP},
    {"--top", SLOT_TOP},
    {"--volume", SLOT_VOLUME},
    {"--price", SLOT_PRICE},
    {"--he-bank", SLOT_HE_BANK},
    {"--o2-bank", SLOT_O2_BANK},
    {"--top-bank", SLOT_TOP_BANK},
    {"--booster-floor", SLOT_BOOSTER_FLOOR},
};

const Flag* find_flag(const char* word) {
  for (const Flag& f : FLAGS)
    if (is(word, f.name)) return &f;
  return nullptr;
}

// The option that word names, and where its value starts: after '=', or
// nullptr when the value is the next word.
const Valued* find_valued(const char* word, const char** value) {
  for (const Valued& v : VALUED) {
    std::size_t n = std::strlen(v.name);
    if (std::strncmp(word, v.name, n) != 0) continue;
    if (word[n] == '=') {
      *value = word + n + 1;
      return &v;
    }
    if (word[n] == '\0') {
      *value = nullptr;
      return &v;
    }
  }
  return nullptr;
}

bool is_quantity(Slot slot) {
  return (slot >= SLOT_VOLUME && slot <= SLOT_TOP_BANK) ||
         slot == SLOT_BOOSTER_FLOOR || slot == SLOT_NO_BOOSTER;
}

// What a fill takes is shown on the sheet or in JSON, never in the compact
// lines, which stay what they are: asking for it implies the sheet.
Format format_of(bool verbose, bool json, bool quantities) {
  if (json && !verbose) return FORMAT_JSON;
  if ((verbose || quantities) && !json) return FORMAT_SHEET;
  return FORMAT_COMPACT;  // neither, or both, which is refused
}

// Once an option has been refused, the rest are looked at only for how the
// refusal is to be shown.
Format format_after(int from, int argc, const char* const* argv, bool verbose,
                    bool json, bool quantities) {
  for (int i = from; i < argc; ++i) {
    const char* value;
    const Flag* f = find_flag(argv[i]);
    const Valued* v = f ? nullptr : find_valued(argv[i], &value);
    if (f != nullptr) {
      verbose = verbose || f->slot == SLOT_VERBOSE;
      json = json || f->slot == SLOT_JSON;
      quantities = quantities || is_quantity(f->slot);
    } else if (v == nullptr) {
      break;
    } else {
      quantities = quantities || is_quantity(v->slot);
      if (value == nullptr) ++i;
    }
  }
  return format_of(verbose, json, quantities);
}

// The quantities are read once every option is known, since their
// pressures are in the unit that --psi, wherever it stands, puts in force.
// A booster option says how the banks are drawn, and means nothing without
// one.
Reason read_quantities(const char* const value[SLOTS], bool psi,
                       bool no_booster, Quantities* q, Slot* at) {
  *q = {};
  Reason why = REASON_NONE;
  if (value[SLOT_VOLUME] != nullptr) {
    *at = SLOT_VOLUME;
    if (!read_volume(value[SLOT_VOLUME], psi, &q->litres, &why)) return why;
    q->has_volume = true;
  }
  if (value[SLOT_PRICE] != nullptr) {
    *at = SLOT_PRICE;
    if (!read_prices(value[SLOT_PRICE], &q->prices, &why)) return why;
    q->has_prices = true;
  }
  for (int i = 0; i < STEP_GASES; ++i) {
    Slot slot = static_cast<Slot>(SLOT_HE_BANK + i);
    if (value[slot] == nullptr) continue;
    *at = slot;
    if (!read_bank_list(value[slot], psi, q->bank[i], &q->bank_count[i], &why))
      return why;
  }
  // Prices and banks are counted in free gas, which needs the volume.
  constexpr Slot COUNTED[] = {SLOT_PRICE, SLOT_HE_BANK, SLOT_O2_BANK,
                              SLOT_TOP_BANK};
  for (Slot s : COUNTED) {
    if (value[s] != nullptr && !q->has_volume) {
      *at = s;
      return REASON_NEEDS_VOLUME;
    }
  }
  q->booster.none = no_booster;
  if (value[SLOT_BOOSTER_FLOOR] != nullptr) {
    *at = SLOT_BOOSTER_FLOOR;
    if (!read_booster_floor(value[SLOT_BOOSTER_FLOOR], psi, &q->booster.floor,
                            &why))
      return why;
    if (no_booster) return REASON_BOOSTER_CONFLICT;
  }
  bool banks = false;
  for (int i = 0; i < STEP_GASES; ++i) banks = banks || q->bank_count[i] > 0;
  if (!banks && (no_booster || value[SLOT_BOOSTER_FLOOR] != nullptr)) {
    if (no_booster) *at = SLOT_NO_BOOSTER;
    return REASON_NEEDS_BANK;
  }
  return REASON_NONE;
}

// The bank whose cylinder lies beyond what the model follows, or -1.
int bank_beyond_model(Conditions c, const Quantities& q) {
  for (int i = 0; i < STEP_GASES; ++i) {
    for (int k = 0; k < q.bank_count[i]; ++k) {
      if (!bank_within_model(c, q.bank[i][k].reading)) return i;
    }
  }
  return -1;
}

// A unit or a decimal comma is a slip of syntax wherever it is typed, in
// an option as in a mix.
Refusal option_refusal(Reason reason, int word) {
  ErrorCode code = ERROR_OPTION;
  if (reason == REASON_TEMPERATURE_RANGE || reason == REASON_TOP_GAS_RANGE)
    code = ERROR_RANGE;
  if (reason == REASON_OTHER_UNIT || reason == REASON_DECIMAL_COMMA)
    code = ERROR_SYNTAX;
  if (reason == REASON_BANK_BEYOND_MODEL) code = ERROR_MODEL;
  return {code, reason, word};
}

}  // namespace

// The range is checked in the unit typed, so that 176F passes exactly and
// nothing above it does, whatever the conversion rounds to.
Reason read_temperature(const char* text, double* celsius) {
  Decimal number;
  const char* end = scan_number(text, &number);
  if (end != nullptr && is_decimal_comma(end)) return REASON_DECIMAL_COMMA;
  if (end == nullptr || !std::isfinite(number.value))
    return REASON_MALFORMED_OPTION;
  // A typed -0 is 0, so that no output shows "-0.0".
  double t = number.value + 0.0;
  if (is(end, "F") || is(end, "f")) {
    if (!(t >= COLDEST_FAHRENHEIT && t <= WARMEST_FAHRENHEIT))
      return REASON_TEMPERATURE_RANGE;
    *celsius = (t - 32) * 5 / 9;
    return REASON_NONE;
  }
  if (!is(end, "") && !is(end, "C") && !is(end, "c"))
    return REASON_MALFORMED_OPTION;
  if (!(t >= COLDEST_CELSIUS && t <= WARMEST_CELSIUS))
    return REASON_TEMPERATURE_RANGE;
  *celsius = t;
  return REASON_NONE;
}

// The percentages become fractions by one division each, rounded once, as a
// mix's do, so that 21/0 is AIR to the last bit; they are read as a mix's
// are.
Reason read_top_gas(const char* text, GasMix* top) {
  Decimal o2;
  Decimal he;
  const char* p = scan_percentage(text, &o2);
  if (p != nullptr && is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
  if (p == nullptr || *p != '/') return REASON_MALFORMED_OPTION;
  p = scan_percentage(p + 1, &he);
  if (p != nullptr && is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
  if (p == nullptr || *p != '\0') return REASON_MALFORMED_OPTION;
  if (!is_nonnegative_finite(o2) || !is_nonnegative_finite(he))
    return REASON_TOP_GAS_RANGE;
  if (compare_sum_with_100(o2, he) >= 0) return REASON_TOP_GAS_RANGE;
  *top = {o2.value / 100 + 0.0, he.value / 100 + 0.0, 0};
  return REASON_NONE;
}

bool is_option_word(const char* word) {
  const char* value;
  return find_flag(word) != nullptr || find_valued(word, &value) != nullptr;
}

int read_options(int argc, const char* const* argv, Options* options,
                 Refusal* refusal) {
  Conditions c = IDEAL_BAR;
  options->quantities = {};
  bool seen[SLOTS] = {};
  int where[SLOTS] = {};
  const char* value_of[SLOTS] = {};
  int i = 1;
  int after = 1;  // the word after the one at fault, its value included
  Reason reason = REASON_NONE;
  for (; i < argc && reason == REASON_NONE; ++i) {
    const char* word = argv[i];
    const char* value = nullptr;
    Slot slot;
    const Flag* flag = find_flag(word);
    const Valued* valued = flag ? nullptr : find_valued(word, &value);
    if (flag != nullptr) {
      slot = flag->slot;
    } else if (valued != nullptr) {
      slot = valued->slot;
    } else {
      break;  // the first operand
    }
    after = i + 1;
    if (seen[slot]) {
      reason = REASON_REPEATED_OPTION;
      break;
    }
    seen[slot] = true;
    where[slot] = i;
    if (valued != nullptr && value == nullptr) {
      if (i + 1 >= argc) {
        reason = REASON_MALFORMED_OPTION;
        break;
      }
      value = argv[++i];
      after = i + 1;
    }
    switch (slot) {
      case SLOT_REAL:
        c.real = true;
        break;
      case SLOT_PSI:
        c.psi = true;
        break;
      case SLOT_O2_FIRST:
        c.o2_first = true;
        break;
      case SLOT_NO_BOOSTER:
        break;  // read with the banks
      case SLOT_TEMP:
        reason = read_temperature(value, &c.temperature);
        break;
      case SLOT_FILL_TEMP:
        c.hot = true;
        reason = read_temperature(value, &c.fill_temperature);
        break;
      case SLOT_TOP:
        reason = read_top_gas(value, &c.top);
        break;
      default:
        value_of[slot] = value;  // read once the unit is known
        break;
    }
    if (reason != REASON_NONE) {
      // A value in the next word is at fault as part of its option.
      i = where[slot];
      break;
    }
  }
  bool verbose = seen[SLOT_VERBOSE];
  bool json = seen[SLOT_JSON];
  bool quantities = false;
  for (int q = 0; q < SLOTS; ++q)
    quantities = quantities || (seen[q] && is_quantity(static_cast<Slot>(q)));
  // What was read is kept also on a refusal, for the refusal's report.
  options->conditions = c;
  if (reason != REASON_NONE) {
    options->format =
        format_after(after, argc, argv, verbose, json, quantities);
    *refusal = option_refusal(reason, i);
    return -1;
  }
  options->format = format_of(verbose, json, quantities);
  // The temperatures matter to the real-gas model only; given without it,
  // the blender expects a correction that would not be made.
  constexpr Slot TEMPERATURES[] = {SLOT_TEMP, SLOT_FILL_TEMP};
  for (Slot s : TEMPERATURES) {
    if (seen[s] && !c.real) {
      *refusal = option_refusal(REASON_NEEDS_REAL, where[s]);
      return -1;
    }
  }
  if (verbose && json) {
    *refusal = option_refusal(REASON_TWO_FORMATS, where[SLOT_JSON]);
    return -1;
  }
  Slot at = SLOT_VOLUME;
  reason = read_quantities(value_of, c.psi, seen[SLOT_NO_BOOSTER],
                           &options->quantities, &at);
  if (reason != REASON_NONE) {
    *refusal = option_refusal(reason, where[at]);
    return -1;
  }
  // Whether a bank can be followed depends on -r, known only now.
  int bank = bank_beyond_model(c, options->quantities);
  if (bank >= 0) {
    *refusal =
        option_refusal(REASON_BANK_BEYOND_MODEL, where[SLOT_HE_BANK + bank]);
    return -1;
  }

  return i;
}
