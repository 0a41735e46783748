#include "frontend/options.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "frontend/nearest_word.h"
#include "frontend/quantities.h"
#include "frontend/scan.h"

namespace {

// The most that a scuba cylinder's working pressure and a supply bank's
// cylinder reach in bar: a number above either was most likely typed in
// psi, where 3000 psi is a common rating and 6000 psi storage.
constexpr double MOST_WORKING_BAR = 350;
constexpr double MOST_BANK_BAR = 450;

// The same range in Fahrenheit; both ends come out exact.
constexpr double COLDEST_FAHRENHEIT = COLDEST_CELSIUS * 9 / 5 + 32;
constexpr double WARMEST_FAHRENHEIT = WARMEST_CELSIUS * 9 / 5 + 32;

bool is(const char* word, const char* option) {
  return std::strcmp(word, option) == 0;
}

using Slot = OptionSlot;

struct Flag {
  const char* name;
  Slot slot;
};

// A bare --station is a flag: its path comes only after '=', so that the
// word after it is never taken for one.
constexpr Flag FLAGS[] = {
    {"-r", SLOT_REAL},
    {"--real", SLOT_REAL},
    {"--psi", SLOT_PSI},
    {"-v", SLOT_VERBOSE},
    {"--verbose", SLOT_VERBOSE},
    {"--json", SLOT_JSON},
    {"--log", SLOT_LOG},
    {"--csv", SLOT_CSV},
    {"--station", SLOT_STATION},
    {"--stick", SLOT_STICK},
    {"--stick=nitrox", SLOT_STICK},
    {"--o2-first", SLOT_O2_FIRST},
    {"--no-booster", SLOT_NO_BOOSTER},
    {"--due", SLOT_DUE},
};

// --stick takes a value only after '=', and only nitrox: the next word is
// the target.  Any other value is the option malformed.
constexpr Flag MALFORMED_STICK = {"--stick=", SLOT_STICK};

// --due takes its days only after '=': bare, it looks DUE_DAYS ahead, and
// the next word is the command.
constexpr Flag DUE_WITH_DAYS = {"--due=", SLOT_DUE};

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
    {"--station", SLOT_STATION},
    {"--cylinder", SLOT_CYLINDER},
    {"--blender", SLOT_BLENDER},
    {"--date", SLOT_DATE},
    {"--working", SLOT_WORKING},
    {"--test-due", SLOT_TEST_DUE},
    {"--inspect-due", SLOT_INSPECT_DUE},
    {"--owner", SLOT_OWNER},
    {"--by", SLOT_BY},
    {"--since", SLOT_SINCE},
    {"--until", SLOT_UNTIL},
    {"--why", SLOT_WHY},
    {"--stick-max", SLOT_STICK_MAX},
    {"--booster-floor", SLOT_BOOSTER_FLOOR},
};

// The limits of vorn best, options with a value like the others.
constexpr Valued LIMITS[] = {
    {"--ppo2", SLOT_PPO2},
    {"--end", SLOT_END},
    {"--o2-narcotic", SLOT_O2_NARCOTIC},
    {"--density", SLOT_DENSITY},
    {"--standard", SLOT_STANDARD},
};

// Every option begins with a dash; a mix, the first word after them, is
// known at once.
const Flag* find_flag(const char* word) {
  if (word[0] != '-') return nullptr;
  for (const Flag& f : FLAGS)
    if (is(word, f.name)) return &f;
  if (std::strncmp(word, MALFORMED_STICK.name, 8) == 0) return &MALFORMED_STICK;
  if (std::strncmp(word, DUE_WITH_DAYS.name, 6) == 0) return &DUE_WITH_DAYS;
  return nullptr;
}

// The option that word names, and where its value starts: after '=', or
// nullptr when the value is the next word.
const Valued* find_in(const Valued* table, std::size_t count, const char* word,
                      const char** value) {
  for (const Valued* v = table; v != table + count; ++v) {
    std::size_t n = std::strlen(v->name);
    if (std::strncmp(word, v->name, n) != 0) continue;
    if (word[n] == '=') {
      *value = word + n + 1;
      return v;
    }
    if (word[n] == '\0') {
      *value = nullptr;
      return v;
    }
  }
  return nullptr;
}

const Valued* find_valued(const char* word, const char** value) {
  if (word[0] != '-') return nullptr;
  const Valued* v = find_in(VALUED, std::size(VALUED), word, value);
  return v != nullptr ? v : find_in(LIMITS, std::size(LIMITS), word, value);
}

// The words that begin an operand: a command word, -t, a request for the
// usage or the version, or the start of a mix (its oxygen and a slash).
bool could_be_operand(const char* word) {
  if (is_station_command(word) || is(word, "best") || is(word, "-t") ||
      is(word, "-h") || is(word, "--help") || is(word, "--version"))
    return true;
  Decimal o2;
  Decimal he;
  Decimal pressure;
  return scan_mix(word, &o2, &he, &pressure) >= 2;
}

// The quantities and the station's options other than --csv, which the
// slots list on both sides of it.
bool is_quantity(Slot slot) {
  return slot >= SLOT_VOLUME && slot < SLOTS && slot != SLOT_CSV;
}

// What a fill takes is shown on the sheet or in JSON, never in the compact
// lines, which stay what they are: asking for it, or for the station that
// keeps it, implies the sheet.
Format format_of(bool verbose, bool json, bool quantities, bool csv = false) {
  if (csv && !json && !verbose) return FORMAT_CSV;
  if (json && !verbose) return FORMAT_JSON;
  if ((verbose || quantities) && !json) return FORMAT_SHEET;
  return FORMAT_COMPACT;  // neither, or both, which is refused
}

// Once an option has been refused, the rest are looked at only for how the
// refusal is to be shown.
Format format_after(int from, int argc, const char* const* argv, bool verbose,
                    bool json, bool quantities, bool csv) {
  for (int i = from; i < argc; ++i) {
    const char* value;
    const Flag* f = find_flag(argv[i]);
    const Valued* v = f ? nullptr : find_valued(argv[i], &value);
    if (f != nullptr) {
      verbose = verbose || f->slot == SLOT_VERBOSE;
      json = json || f->slot == SLOT_JSON;
      csv = csv || f->slot == SLOT_CSV;
      quantities = quantities || is_quantity(f->slot);
      quantities = quantities || f->slot == SLOT_STICK;
    } else if (v == nullptr) {
      break;
    } else {
      quantities = quantities || is_quantity(v->slot);
      if (value == nullptr) ++i;
    }
  }
  return format_of(verbose, json, quantities, csv);
}

// The quantities are read once every option is known, since their
// pressures are in the unit that --psi, wherever it stands, puts in force.
// A booster option says how the banks are drawn, and means nothing without
// one: typed, or kept by the station, which a plan reads only later.
Reason read_quantities(const char* const value[SLOTS], bool psi,
                       bool no_booster, bool station_banks, Quantities* q,
                       StationOptions* station, Slot* at) {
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
  if (value[SLOT_WORKING] != nullptr) {
    *at = SLOT_WORKING;
    if (!read_working_pressure(value[SLOT_WORKING], psi, &station->working))
      return REASON_MALFORMED_OPTION;
    if (!psi && station->working > MOST_WORKING_BAR) return REASON_WORKING_PSI;
    station->has_working = true;
  }
  for (int i = 0; i < STEP_GASES; ++i) {
    Slot slot = static_cast<Slot>(SLOT_HE_BANK + i);
    if (value[slot] == nullptr) continue;
    *at = slot;
    if (!read_bank_list(value[slot], psi, q->bank[i], &q->bank_count[i], &why))
      return why;
    if (!psi && bank_above_bar(q->bank[i], q->bank_count[i]))
      return REASON_BANK_PSI;
  }
  // Prices and banks are counted in free gas, which needs the volume.
  constexpr Slot COUNTED[] = {SLOT_PRICE, SLOT_HE_BANK, SLOT_O2_BANK,
                              SLOT_TOP_BANK};
  for (Slot s : COUNTED) {
    if (value[s] != nullptr && !q->has_volume && station->cylinder == nullptr) {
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
  bool banks = station_banks || has_banks(*q);
  if (!banks && (no_booster || value[SLOT_BOOSTER_FLOOR] != nullptr)) {
    if (no_booster) *at = SLOT_NO_BOOSTER;
    return REASON_NEEDS_BANK;
  }
  return REASON_NONE;
}

// A unit or a decimal comma is a slip of syntax wherever it is typed, in
// an option as in a mix.
Refusal option_refusal(Reason reason, int word) {
  ErrorCode code = ERROR_OPTION;
  if (reason == REASON_TEMPERATURE_RANGE || reason == REASON_TOP_GAS_RANGE ||
      reason == REASON_STICK_MAX_RANGE || reason == REASON_PPO2_RANGE ||
      reason == REASON_END_RANGE || reason == REASON_DENSITY_RANGE ||
      reason == REASON_WORKING_PSI || reason == REASON_BANK_PSI)
    code = ERROR_RANGE;
  if (reason == REASON_OTHER_UNIT || reason == REASON_DECIMAL_COMMA)
    code = ERROR_SYNTAX;
  if (reason == REASON_BANK_BEYOND_MODEL) code = ERROR_MODEL;
  return {code, reason, word};
}

// A limit of vorn best: a plain number, nothing after it, from low to high.
Reason read_limit(const char* text, double low, double high, Reason range,
                  double* limit) {
  Decimal number;
  const char* end = scan_number(text, &number);
  if (end != nullptr && is_decimal_comma(end)) return REASON_DECIMAL_COMMA;
  if (end == nullptr || *skip_blanks(end) != '\0' || std::isnan(number.value))
    return REASON_MALFORMED_OPTION;
  if (!(number.value >= low && number.value <= high)) return range;
  *limit = number.value;
  return REASON_NONE;
}

// The END limit: a depth, in the unit of the dive's depth unless typed;
// whether it lies within the depth is known once the depth is read.
Reason read_end(const char* text, Options* options) {
  double end = 0;
  Reason reason =
      read_depth(text, &end, &options->end_has_unit, &options->end_unit);
  if (reason == REASON_NEGATIVE) return REASON_END_RANGE;
  if (reason == REASON_DECIMAL_COMMA) return reason;
  if (reason != REASON_NONE) return REASON_MALFORMED_OPTION;
  options->best.end_given = true;
  options->best.end = end;
  return REASON_NONE;
}

Reason read_narcotic(const char* text, bool* narcotic) {
  if (text == nullptr || !(is(text, "yes") || is(text, "no")))
    return REASON_MALFORMED_OPTION;
  *narcotic = is(text, "yes");
  return REASON_NONE;
}

// A percentage in whole tenths: the double of k tenths is k / 10, the one
// nearest to what was typed.
bool in_tenths(double percent, int* tenths) {
  double k = std::nearbyint(percent * 10);
  if (k / 10 != percent) return false;
  *tenths = static_cast<int>(k);
  return true;
}

// Whole days, 0 to MOST_DUE_DAYS, digits alone.
bool read_days(const char* text, int* days) {
  int n = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > MOST_DUE_DAYS) return false;
  }
  *days = n;
  return true;
}

// The options that only vorn best takes, and those it does not take.
constexpr Slot BEST_SLOTS[] = {SLOT_PPO2, SLOT_END, SLOT_O2_NARCOTIC,
                               SLOT_DENSITY, SLOT_STANDARD};
constexpr Slot FILL_SLOTS[] = {
    SLOT_FILL_TEMP, SLOT_TOP,           SLOT_VOLUME,
    SLOT_PRICE,     SLOT_HE_BANK,       SLOT_O2_BANK,
    SLOT_TOP_BANK,  SLOT_STICK,         SLOT_STICK_MAX,
    SLOT_STATION,   SLOT_CYLINDER,      SLOT_LOG,
    SLOT_BLENDER,   SLOT_DATE,          SLOT_WORKING,
    SLOT_TEST_DUE,  SLOT_INSPECT_DUE,   SLOT_OWNER,
    SLOT_BY,        SLOT_SINCE,         SLOT_CSV,
    SLOT_O2_FIRST,  SLOT_BOOSTER_FLOOR, SLOT_NO_BOOSTER,
    SLOT_UNTIL,     SLOT_DUE,           SLOT_WHY};

// The first of slots given, by where it was typed, or SLOTS.
Slot first_given(const Slot* slots, int count, const bool seen[SLOTS],
                 const int where[SLOTS]) {
  Slot first = SLOTS;
  for (int k = 0; k < count; ++k) {
    Slot s = slots[k];
    if (seen[s] && (first == SLOTS || where[s] < where[first])) first = s;
  }
  return first;
}

}  // namespace

bool bank_above_bar(const BankCylinder* bank, int count) {
  for (int k = 0; k < count; ++k)
    if (bank[k].reading > MOST_BANK_BAR) return true;
  return false;
}

int bank_beyond_model(Conditions c, const Quantities& q) {
  for (int i = 0; i < STEP_GASES; ++i) {
    for (int k = 0; k < q.bank_count[i]; ++k) {
      if (!bank_within_model(c, q.bank[i][k].reading)) return i;
    }
  }
  return -1;
}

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

// The stick's limit is a percentage of oxygen, from air's 21 (a stick for
// helium alone) to 100; the compressor's maker sets it, most often at 40.
Reason read_stick_max(const char* text, double* limit) {
  double percent = 0;
  Reason reason = read_limit(text, 21, 100, REASON_STICK_MAX_RANGE, &percent);
  if (reason == REASON_NONE) *limit = percent / 100;
  return reason;
}

Reason read_depth(const char* text, double* depth, bool* has_unit,
                  DepthUnit* unit) {
  Decimal number;
  const char* end = scan_number(text, &number);
  if (end != nullptr && is_decimal_comma(end)) return REASON_DECIMAL_COMMA;
  if (end == nullptr || std::isnan(number.value)) return REASON_NOT_A_DEPTH;
  // After the number, as after a pressure: blanks and the unit's word in
  // any case, and nothing else.
  const char* word = skip_blanks(end);
  const char* rest = after_word(word, "ft");
  *unit = DEPTH_FEET;
  if (rest == word) {
    rest = after_word(word, "m");
    *unit = DEPTH_METRES;
  }
  *has_unit = rest != word;
  if (*skip_blanks(rest) != '\0') return REASON_NOT_A_DEPTH;
  // A depth too large for a double is deeper than any mix allows, and is
  // refused as such once the limits are known.
  bool deep = number.value > 0 && std::isinf(number.value);
  if (!deep && !is_nonnegative_finite(number)) return REASON_NEGATIVE;
  *depth = number.value + 0.0;
  return REASON_NONE;
}

// Each gas as a top gas is read, but in whole tenths and allowed to hold no
// nitrogen; the sum is checked in decimal, as a mix's is.
Reason read_standard_gases(const char* text, BestLimits* limits) {
  const char* p = text;
  int count = 0;
  for (;;) {
    Decimal o2;
    Decimal he;
    p = scan_number(p, &o2);
    if (p == nullptr || *p != '/') return REASON_MALFORMED_OPTION;
    p = scan_number(p + 1, &he);
    if (p == nullptr || (*p != ',' && *p != '\0'))
      return REASON_MALFORMED_OPTION;
    StandardGas gas;
    if (count == MAX_STANDARD_GASES || !is_nonnegative_finite(o2) ||
        !is_nonnegative_finite(he) || !sum_at_most_100(o2, he) ||
        !in_tenths(o2.value, &gas.o2_tenths) ||
        !in_tenths(he.value, &gas.he_tenths))
      return REASON_MALFORMED_OPTION;
    limits->standard[count++] = gas;
    if (*p == '\0') break;
    ++p;
  }
  limits->standard_count = count;
  return REASON_NONE;
}

// Four digits of the year, two of the month and two of the day, which must
// be one of that month's: 2028-02-29 is, 2026-02-29 is not.
bool is_date(const char* text) {
  for (int i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    char c = text[i];
    if (dash ? c != '-' : (c < '0' || c > '9')) return false;
  }
  if (text[10] != '\0') return false;
  auto number = [&](int from, int count) {
    int n = 0;
    for (int i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  int year = number(0, 4);
  int month = number(5, 2);
  int day = number(8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

bool is_station_command(const char* word) {
  constexpr const char* WORDS[] = {"bank", "price", "cylinder", "analysed",
                                   "log",  "void",  "check"};
  for (const char* w : WORDS)
    if (is(word, w)) return true;
  return false;
}

bool uses_station(const Options& options) {
  for (int s = SLOT_STATION; s < SLOTS; ++s)
    if (options.at[s] != 0) return true;
  return false;
}

bool is_option_word(const char* word) {
  const char* value;
  return find_flag(word) != nullptr || find_valued(word, &value) != nullptr;
}

const char* flag_given_value(const char* word) {
  const char* equals = std::strchr(word, '=');
  if (word[0] != '-' || equals == nullptr) return nullptr;
  for (const Flag& f : FLAGS) {
    std::size_t n = std::strlen(f.name);
    if (static_cast<std::size_t>(equals - word) == n &&
        std::strncmp(word, f.name, n) == 0 && f.slot != SLOT_STATION &&
        f.slot != SLOT_STICK)
      return f.name;
  }
  return nullptr;
}

const char* nearest_option(const char* word) {
  // The option's name as typed: all before its '='.
  char name[NEAREST_WORD_BYTES + 1];
  std::size_t n = std::strcspn(word, "=");
  if (n > NEAREST_WORD_BYTES) return nullptr;
  std::memcpy(name, word, n);
  name[n] = '\0';
  constexpr const char* OTHERS[] = {"--version", "--help"};
  const char* names[std::size(FLAGS) + std::size(VALUED) + std::size(LIMITS) +
                    std::size(OTHERS)];
  int count = 0;
  for (const Flag& f : FLAGS)
    if (std::strchr(f.name, '=') == nullptr) names[count++] = f.name;
  for (const Valued& v : VALUED) names[count++] = v.name;
  for (const Valued& v : LIMITS) names[count++] = v.name;
  for (const char* o : OTHERS) names[count++] = o;
  const char* best = nullptr;
  int best_distance = NEAREST_WORD_BYTES;
  const char* prefix_of = nullptr;
  int prefixes = 0;
  for (int k = 0; k < count; ++k) {
    // -R for -r: a letter in the other case, however short the word.
    if (word_distance(name, names[k], true) == 0) return names[k];
    int d = word_distance(name, names[k], false);
    if (d < best_distance) {
      best = names[k];
      best_distance = d;
    }
    if (n >= 4 && std::strncmp(names[k], name, n) == 0) {
      prefix_of = names[k];
      ++prefixes;
    }
  }
  if (best != nullptr && is_near(name, best_distance)) return best;
  // --cyl for --cylinder: the beginning of one option alone.
  return prefixes == 1 ? prefix_of : nullptr;
}

int read_options(int argc, const char* const* argv, Options* options,
                 Refusal* refusal) {
  Conditions c = IDEAL_BAR;
  options->quantities = {};
  options->best = DEFAULT_LIMITS;
  options->end_word = 0;
  options->end_has_unit = false;
  options->end_unit = DEPTH_METRES;
  options->standard_word = 0;
  options->station = {};
  for (int& a : options->at) a = 0;
  StationOptions* station = &options->station;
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
      // An option where its value should be is a value left out: taking
      // it as the value would drop that option unheard.
      if (is_option_word(argv[i + 1])) {
        reason = REASON_MISSING_VALUE;
        break;
      }
      value = argv[++i];
      after = i + 1;
    }
    // A bare --station names the default station, a bare --stick the
    // trimix stick and a bare --due 30 days; their values follow only '='.
    // The word after each is an operand or another option, and anything
    // else was meant as the value, with a space where the '=' belongs.
    if (flag != nullptr &&
        (slot == SLOT_STATION || slot == SLOT_STICK || slot == SLOT_DUE) &&
        is(word, flag->name) && i + 1 < argc) {
      const char* next = argv[i + 1];
      Decimal days;
      const char* end = scan_number(next, &days);
      bool apart = slot == SLOT_STICK ? is(next, "nitrox")
                   : slot == SLOT_DUE
                       ? end != nullptr && *end == '\0'
                       : next[0] != '-' && !could_be_operand(next);
      if (apart) {
        reason = REASON_VALUE_AFTER_SPACE;
        break;
      }
    }
    switch (slot) {
      case SLOT_REAL:
        c.real = true;
        break;
      case SLOT_PSI:
        c.psi = true;
        break;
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
      case SLOT_STICK:
        c.method =
            is(word, "--stick=nitrox") ? METHOD_STICK_NITROX : METHOD_STICK;
        if (flag == &MALFORMED_STICK) reason = REASON_MALFORMED_OPTION;
        break;
      case SLOT_STICK_MAX:
        reason = read_stick_max(value, &c.stick_max);
        break;
      case SLOT_O2_FIRST:
        c.o2_first = true;
        break;
      case SLOT_NO_BOOSTER:
        break;  // read with the banks
      case SLOT_PPO2:
        reason = read_limit(value, 0.16, 2.0, REASON_PPO2_RANGE,
                            &options->best.ppo2);
        break;
      case SLOT_END:
        options->end_word = i;
        reason = read_end(value, options);
        break;
      case SLOT_O2_NARCOTIC:
        reason = read_narcotic(value, &options->best.o2_narcotic);
        break;
      case SLOT_DENSITY:
        reason = read_limit(value, 1, 10, REASON_DENSITY_RANGE,
                            &options->best.density);
        break;
      case SLOT_STANDARD:
        options->standard_word = i;
        reason = read_standard_gases(value, &options->best);
        break;
      case SLOT_STATION:
        station->path = value;  // nullptr for the bare flag
        break;
      case SLOT_CYLINDER:
        station->cylinder = value;
        break;
      case SLOT_BLENDER:
        station->blender = value;
        break;
      case SLOT_OWNER:
        station->owner = value;
        break;
      case SLOT_BY:
        station->by = value;
        break;
      case SLOT_WHY:
        station->why = value;
        break;
      case SLOT_DUE:
        station->due_days = DUE_DAYS;
        if (flag == &DUE_WITH_DAYS &&
            !read_days(word + std::strlen(DUE_WITH_DAYS.name),
                       &station->due_days))
          reason = REASON_MALFORMED_OPTION;
        break;
      case SLOT_DATE:
      case SLOT_TEST_DUE:
      case SLOT_INSPECT_DUE:
      case SLOT_SINCE:
      case SLOT_UNTIL: {
        if (!is_date(value)) {
          reason = REASON_MALFORMED_OPTION;
          break;
        }
        const char** date[] = {&station->date, &station->test_due,
                               &station->inspect_due, &station->since,
                               &station->until};
        int k = slot == SLOT_DATE          ? 0
                : slot == SLOT_TEST_DUE    ? 1
                : slot == SLOT_INSPECT_DUE ? 2
                : slot == SLOT_SINCE       ? 3
                                           : 4;
        *date[k] = value;
        break;
      }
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
  bool csv = seen[SLOT_CSV];
  // A stick's plan has no compact lines either.
  bool quantities = seen[SLOT_STICK];
  for (int q = SLOT_VOLUME; q < SLOTS; ++q)
    quantities = quantities || (seen[q] && is_quantity(static_cast<Slot>(q)));
  // What was read is kept also on a refusal, for the refusal's report.
  options->conditions = c;
  for (int s = 0; s < SLOTS; ++s) options->at[s] = seen[s] ? where[s] : 0;
  if (reason != REASON_NONE) {
    options->format =
        format_after(after, argc, argv, verbose, json, quantities, csv);
    *refusal = option_refusal(reason, i);
    return -1;
  }
  options->format = format_of(verbose, json, quantities, csv);
  options->best.temperature = c.temperature;
  // vorn best takes its limits and none of a fill's gases or quantities; a
  // fill takes none of its limits.  Either, given to the other, would be
  // ignored where the blender expects it to count.
  bool best = i < argc && is(argv[i], "best");
  Slot wrong =
      best ? first_given(FILL_SLOTS, std::size(FILL_SLOTS), seen, where)
           : first_given(BEST_SLOTS, std::size(BEST_SLOTS), seen, where);
  if (wrong != SLOTS) {
    *refusal = option_refusal(best ? REASON_NOT_FOR_BEST : REASON_ONLY_FOR_BEST,
                              where[wrong]);
    return -1;
  }
  // The temperatures matter to the real-gas model only; given without it,
  // the blender expects a correction that would not be made.  vorn best
  // always takes the density from GERG-2008, at --temp.
  constexpr Slot TEMPERATURES[] = {SLOT_TEMP, SLOT_FILL_TEMP};
  for (Slot s : TEMPERATURES) {
    if (seen[s] && !c.real && !best) {
      *refusal = option_refusal(REASON_NEEDS_REAL, where[s]);
      return -1;
    }
  }
  if (verbose && json) {
    *refusal = option_refusal(REASON_TWO_FORMATS, where[SLOT_JSON]);
    return -1;
  }
  if (csv && (verbose || json)) {
    *refusal = option_refusal(REASON_CSV_AND_FORMAT, where[SLOT_CSV]);
    return -1;
  }
  Slot at = SLOT_VOLUME;
  reason = read_quantities(value_of, c.psi, seen[SLOT_NO_BOOSTER],
                           uses_station(*options), &options->quantities,
                           station, &at);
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
  if (seen[SLOT_STICK_MAX] && !seen[SLOT_STICK]) {
    *refusal = option_refusal(REASON_NEEDS_STICK, where[SLOT_STICK_MAX]);
    return -1;
  }
  // A stick blends into the compressor's air, drawing its oxygen and helium
  // at low pressure: no other top gas, and no banks to cascade from.  Its
  // oxygen goes in with the air, never first.
  constexpr Slot NOT_WITH_STICK[] = {SLOT_TOP, SLOT_HE_BANK, SLOT_O2_BANK,
                                     SLOT_TOP_BANK, SLOT_O2_FIRST};
  for (Slot s : NOT_WITH_STICK) {
    if (!seen[SLOT_STICK] || !seen[s] || (s == SLOT_TOP && is_air(c.top)))
      continue;
    *refusal = option_refusal(REASON_NOT_WITH_STICK, where[s]);
    return -1;
  }

  return i;
}
