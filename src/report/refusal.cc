#include <cmath>
#include <cstdio>
#include <cstring>

#include "report/best_report.h"
#include "report/report.h"

namespace {

// Each reason's text; %s is the word at fault where the text names one.
struct ReasonText {
  Reason reason;
  const char* text;
};

constexpr ReasonText TEXTS[] = {
    {REASON_NOT_A_MIX, "'%s' is not a mix: write O2/He@pressure, as 18/45@200"},
    {REASON_NOT_A_NUMBER, "'%s' is not a pressure"},
    {REASON_NEGATIVE, "'%s' holds a number below zero"},
    {REASON_NOT_FINITE, "'%s' holds a number too large for any fill"},
    {REASON_OVER_100, "'%s': oxygen and helium add up to more than 100 %%"},
    {REASON_NO_OPERAND,
     "no mix after the options: give a target, as 18/45@200"},
    {REASON_THREE_OPERANDS,
     "three words after the options, but the first is not -t: a plan takes "
     "a target and a starting mix"},
    {REASON_UNKNOWN_OPTION, "'%s' is not an option of vorn (see man vorn)"},
    {REASON_LATE_OPTION,
     "'%s' stands after a mix: options come before the mixes"},
    {REASON_REPEATED_OPTION, "'%s' is given twice"},
    {REASON_TEMPERATURE_RANGE,
     "'%s': temperatures lie from -40 to 80 C (-40 to 176 F)"},
    {REASON_TOP_GAS_RANGE,
     "'%s': the top gas must bring nitrogen: oxygen and helium below 100 %%"},
    {REASON_NEEDS_REAL,
     "'%s' needs -r: temperatures change only a real-gas plan"},
    {REASON_NEEDS_VOLUME, "'%s' needs --volume, the cylinder's water litres"},
    {REASON_TWO_FORMATS, "-v and --json together: choose one"},
    {REASON_CSV_AND_FORMAT, "--csv with -v or --json: choose one"},
    {REASON_NO_ANSWER,
     "GERG-2008 found no state for this fill; plan it without -r"},
    {REASON_QUANTITY_TOO_LARGE,
     "the free gas, cost or banks of this fill are too large for any number: "
     "check --volume, --price and the banks"},
    {REASON_BANK_BEYOND_MODEL,
     "'%s' holds a bank cylinder above 700 bar absolute, beyond GERG-2008's "
     "range for a bank; plan it without -r"},
    {REASON_STICK_MAX_RANGE,
     "'%s': a stick's oxygen limit lies from 21 to 100 %%"},
    {REASON_NEEDS_STICK, "'%s' needs --stick or --stick=nitrox"},
    {REASON_NOT_WITH_STICK,
     "'%s' does not go with --stick, which fills from the compressor's air "
     "with no top gas, banks or top-off"},
    {REASON_ORDER_WITH_TOPOFF,
     "'%s' does not go with -t: a top-off adds the top gas alone, in no "
     "order of gases"},
    {REASON_NO_DEPTH,
     "best takes one depth after it, as best 60, best 60m or best 200ft"},
    {REASON_NOT_A_DEPTH, "'%s' is not a depth: write 60, 60m or 200ft"},
    {REASON_PPO2_RANGE, "'%s': ppO2 limits lie from 0.16 to 2.0"},
    {REASON_END_RANGE, "'%s': the END limit lies from 0 to the dive's depth"},
    {REASON_DENSITY_RANGE, "'%s': density limits lie from 1 to 10 g/l"},
    {REASON_ONLY_FOR_BEST,
     "'%s' is a limit of best: vorn [options] best DEPTH"},
    {REASON_NOT_FOR_BEST, "'%s' does not apply to best"},
    {REASON_NEEDS_BANK,
     "'%s' needs a bank: --he-bank, --o2-bank or --top-bank"},
    {REASON_BOOSTER_CONFLICT,
     "'%s' with --no-booster: a station without a booster has no floor"},
    {REASON_TOO_MANY_OPERANDS,
     "too many words from '%s' on: a plan takes a target and a starting "
     "mix, -t a pressure and a starting mix"},
    {REASON_VERSION_ALONE, "'%s' goes alone: vorn --version"},
    {REASON_WORKING_PSI,
     "'%s': no scuba cylinder's working pressure is above 350 bar: is the "
     "number in psi? then give --psi"},
    {REASON_BANK_PSI,
     "'%s' holds a bank cylinder above 450 bar, more than a supply bank "
     "holds: is the number in psi? then give --psi"},
};

const char* text_of(Reason reason) {
  for (const ReasonText& t : TEXTS)
    if (t.reason == reason) return t.text;
  return "the input cannot be planned";
}

// How each option with a value is written, for the reason that names one
// written otherwise.
struct OptionForm {
  const char* prefix;
  const char* form;
};

constexpr OptionForm FORMS[] = {
    {"--temp", "--temp=20, --temp=68F"},
    {"--fill-temp", "--fill-temp=35, --fill-temp=95F"},
    {"--top", "--top=32/0"},
    {"--volume", "--volume=12, --volume=2x12, with --psi --volume=77.4cf@3000"},
    {"--price", "--price=0.01/0.05 or --price=0.01/0.05/0.002"},
    {"--he-bank", "--he-bank=50@200,50@150: litres@pressure, up to 8"},
    {"--o2-bank", "--o2-bank=50@200,50@150: litres@pressure, up to 8"},
    {"--top-bank", "--top-bank=50@200: litres@pressure, up to 8"},
    {"--stick-max", "--stick-max=40, the most oxygen at the intake in %"},
    {"--stick", "--stick or --stick=nitrox"},
    {"--ppo2", "--ppo2=1.4"},
    {"--end", "--end=30, --end=30m, --end=100ft"},
    {"--o2-narcotic", "--o2-narcotic=yes or --o2-narcotic=no"},
    {"--density", "--density=5.2"},
    {"--standard", "--standard=21/35,18/45: O2/He in tenths, up to 8"},
    {"--date", "--date=YYYY-MM-DD, a day of the calendar"},
    {"--test-due", "--test-due=YYYY-MM-DD, a day of the calendar"},
    {"--inspect-due", "--inspect-due=YYYY-MM-DD, a day of the calendar"},
    {"--since", "--since=YYYY-MM-DD, a day of the calendar"},
    {"--until", "--until=YYYY-MM-DD, a day of the calendar"},
    {"--due", "--due or --due=DAYS, whole days from 0 to 3660"},
    {"--why", "--why=TEXT"},
    {"--working", "--working=232: the working pressure in the unit in force"},
    {"--cylinder", "--cylinder=SERIAL"},
    {"--blender", "--blender=NAME"},
    {"--owner", "--owner=NAME"},
    {"--by", "--by=NAME"},
    {"--booster-floor", "--booster-floor=30: a pressure in the unit in force"},
};

const char* form_of(const char* word) {
  for (const OptionForm& f : FORMS) {
    std::size_t n = std::strlen(f.prefix);
    if (std::strncmp(word, f.prefix, n) == 0 &&
        (word[n] == '=' || word[n] == '\0'))
      return f.form;
  }
  return "an option and its value";
}

const char* unit_of(const FillRecord& r) {
  return r.conditions.psi ? "psi" : "bar";
}

constexpr int QUOTE_SIZE = 48;

const char* word_of(const FillRecord& r, Words words,
                    char (&quote)[QUOTE_SIZE]) {
  int i = r.refusal.word;
  quote_word(i > 0 && i < words.count ? words.word[i] : "", quote, QUOTE_SIZE);
  return quote;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal typed with a comma, shown as vorn reads it: the first comma with
// digits on both sides, and the digits around it with a point for it.
// Where the number already holds a point or another comma (1.000,5 or
// 1,000,5: thousands grouped) there is no one way to read it, and only the
// rule is said; where it may be one group of thousands (3,000), both ways
// are shown.
void describe_decimal_comma(const char* word, char* text, int size) {
  const char* comma = word;
  while (*comma != '\0' && !(*comma == ',' && comma > word &&
                             is_digit(comma[-1]) && is_digit(comma[1])))
    ++comma;
  const char* first = comma;
  const char* last = comma;
  if (*comma != '\0') {
    while (first > word && is_digit(first[-1])) --first;
    if (first > word && (first[-1] == '+' || first[-1] == '-')) --first;
    last = comma + 1;
    while (is_digit(*last)) ++last;
  }
  bool plain = *comma != '\0' && !(first > word && first[-1] == '.') &&
               *last != '.' && *last != ',';
  if (!plain) {
    std::snprintf(text, size,
                  "'%s': vorn writes decimals with a point, not a comma", word);
    return;
  }
  int whole = static_cast<int>(comma - first);
  int fraction = static_cast<int>(last - comma - 1);
  // One to three digits, the first not 0, then a comma and three digits is
  // how thousands are grouped too: 3,000 psi is 3000 as often as 3.000, and
  // saying 3.000 alone would lead to a fill of 3 psi.
  const char* digits = is_digit(*first) ? first : first + 1;
  int leading = static_cast<int>(comma - digits);
  if (fraction == 3 && leading >= 1 && leading <= 3 && *digits != '0') {
    std::snprintf(text, size,
                  "'%s': vorn writes numbers with no thousands separator and "
                  "decimals with a point: %.*s%.*s or %.*s.%.*s, not %.*s,%.*s",
                  word, whole, first, fraction, comma + 1, whole, first,
                  fraction, comma + 1, whole, first, fraction, comma + 1);
    return;
  }
  std::snprintf(text, size,
                "'%s': vorn writes decimals with a point: %.*s.%.*s, not "
                "%.*s,%.*s",
                word, whole, first, fraction, comma + 1, whole, first, fraction,
                comma + 1);
}

const char* gas_name(Gas gas) {
  switch (gas) {
    case Gas::OXYGEN:
      return "oxygen";
    case Gas::HELIUM:
      return "helium";
    case Gas::NITROGEN:
      return "nitrogen";
  }
  return "gas";
}

// Which gas stands in the way of the target, and why.
void describe_obstacle(const FillRecord& r, const char* word, char* text,
                       int size) {
  const Diagnosis& d = r.diagnosis;
  const char* unit = unit_of(r);
  char top[64];
  if (is_air(r.conditions.top)) {
    std::snprintf(top, sizeof top, "air");
  } else {
    std::snprintf(top, sizeof top, "the top gas %g/%g",
                  r.conditions.top.o2 * 100 + 0.0,
                  r.conditions.top.he * 100 + 0.0);
  }
  int n = std::snprintf(text, size, "'%s' cannot be reached: ", word);
  if (n < 0 || n >= size) return;
  text += n;
  size -= n;
  if (d.obstacle == Obstacle::TOP_GAS_OXYGEN &&
      r.conditions.method != METHOD_PARTIAL) {
    std::snprintf(text, size,
                  "the compressor's intake would need less oxygen than the "
                  "air it draws brings with its nitrogen");
    return;
  }
  switch (d.obstacle) {
    case Obstacle::TOP_GAS_OXYGEN:
    case Obstacle::TOP_GAS_HELIUM:
      std::snprintf(
          text, size,
          "%s brings more %s with the nitrogen the mix needs than "
          "the mix holds",
          top, d.obstacle == Obstacle::TOP_GAS_OXYGEN ? "oxygen" : "helium");
      return;
    case Obstacle::TOP_GAS_LEAN:
      std::snprintf(text, size,
                    "the mix holds more nitrogen than %s, which would bring "
                    "too much oxygen and helium with it",
                    top);
      return;
    case Obstacle::RESIDUAL:
      std::snprintf(text, size,
                    "even bled to 0 %s the cylinder holds too much %s: an "
                    "atmosphere of its gas stays in",
                    unit, gas_name(d.gas));
      return;
    case Obstacle::BLEED_CONFLICT:
      std::snprintf(text, size,
                    "the cylinder holds too much %s unless bled to %.1f %s, "
                    "but %s brings too much %s unless %.1f %s are kept",
                    gas_name(d.gas), d.keep_at_most, unit, top,
                    gas_name(d.other), d.keep_at_least, unit);
      return;
    case Obstacle::BETWEEN_READINGS:
      std::snprintf(text, size,
                    "only a start from %.1f to %.1f %s would do, and no whole "
                    "reading lies there",
                    d.keep_at_least, d.keep_at_most, unit);
      return;
    case Obstacle::NONE:
      break;
  }
  std::snprintf(text, size, "no plan from this start reaches it");
}

// The limit that no mix keeps at the depth, with its value.
void describe_no_mix(const FillRecord& r, const char* word, char* text,
                     int size) {
  const BestLimits& l = r.best.limits;
  if (r.best.failed == BREAKS_HYPOXIC) {
    std::snprintf(text, size,
                  "'%s': the ppO2 limit of %g allows only a hypoxic mix at "
                  "this depth, ppO2 below 0.18",
                  word, l.ppo2);
    return;
  }
  char limit[64];
  if (r.best.failed == BREAKS_PPO2) {
    std::snprintf(limit, sizeof limit, "ppO2 limit of %g", l.ppo2);
  } else if (r.best.failed == BREAKS_END) {
    std::snprintf(limit, sizeof limit, "END limit of %g %s", l.end,
                  depth_unit_name(r.best.unit));
  } else {
    std::snprintf(limit, sizeof limit, "density limit of %g g/l", l.density);
  }
  std::snprintf(text, size, "'%s': no mix keeps the %s at this depth", word,
                limit);
}

// Each standard gas and the limits it breaks.
void describe_no_standard(const FillRecord& r, const char* word, char* text,
                          int size) {
  const BestRecord& b = r.best;
  int used = std::snprintf(
      text, size, "'%s': no standard gas keeps the limits at %g %s:", word,
      b.depth, depth_unit_name(r.best.unit));
  for (int i = 0; i < b.limits.standard_count && used >= 0 && used < size;
       ++i) {
    char gas[32];
    char breaks[64];
    describe_gas(b.limits.standard[i], gas, sizeof gas);
    describe_breaks(b.candidate_breaks[i], breaks, sizeof breaks);
    used += std::snprintf(text + used, size - used, "%s %s %s",
                          i == 0 ? "" : ";", gas, breaks);
  }
}

// The step that the banks leave short without a booster, and how far they
// bring the cylinder: the reading of the last bank cylinder's close, whole
// as the sheet rounds a bank's readings, or to a tenth, cut down, where it
// would round up to the step's own reading, which it does not reach.
void describe_shortfall(const FillRecord& r, char* text, int size) {
  static constexpr const char* BANKS[] = {"the helium bank (--he-bank)",
                                          "the oxygen bank (--o2-bank)",
                                          "the top-gas bank (--top-bank)"};
  const Shortfall& s = r.shortfall;
  const char* unit = unit_of(r);
  char name[32];
  describe_gas_name(r.conditions, s.step, name, sizeof name);
  char step[48];
  if (s.topoff) {
    std::snprintf(step, sizeof step, "the top-off");
  } else {
    std::snprintf(step, sizeof step, "the %s step", name);
  }
  double reading = r.step[s.step].reading;
  if (r.supply[s.step].stop_count == 0) {
    std::snprintf(text, size,
                  "%s fills to %g %s, but without a booster %s cannot fill "
                  "it: no bank cylinder is above the cylinder's %g %s",
                  step, reading, unit, BANKS[s.step], s.reached, unit);
    return;
  }
  double reached = round_bar(s.reached) + 0.0;
  int decimals = 0;
  if (!(reached < reading)) {
    reached = std::floor(s.reached * 10) / 10 + 0.0;
    decimals = 1;
  }
  std::snprintf(text, size,
                "%s fills to %g %s, but without a booster %s brings the "
                "cylinder only to %.*f %s",
                step, reading, unit, BANKS[s.step], decimals, reached, unit);
}

}  // namespace

// The word at fault as a reason quotes it: printable ASCII, anything else
// as '?', since a word is any bytes at all and the reason goes into JSON,
// which must be valid UTF-8; cut short where it is longer than any mix.
void quote_word(const char* word, char* quote, int size) {
  int n = 0;
  for (; word[n] != '\0' && n < size - 1; ++n) {
    unsigned char c = static_cast<unsigned char>(word[n]);
    quote[n] = c >= 0x20 && c < 0x7f ? word[n] : '?';
  }
  quote[n] = '\0';
  if (word[n] != '\0') {
    quote[n - 3] = quote[n - 2] = quote[n - 1] = '.';
  }
}

void describe_refusal(const FillRecord& r, Words words, char* text, int size) {
  char quote[QUOTE_SIZE];
  const char* word = word_of(r, words, quote);
  const char* unit = unit_of(r);
  switch (r.refusal.reason) {
    case REASON_OTHER_UNIT:
      std::snprintf(text, size,
                    "'%s' is typed in %s, but pressures are in %s here%s", word,
                    r.conditions.psi ? "bar" : "psi", unit,
                    r.conditions.psi ? "" : ": give --psi to fill in psi");
      return;
    case REASON_TRAILING_TEXT:
      std::snprintf(text, size,
                    "'%s' has text after the pressure's number: write the "
                    "number alone, or followed by %s",
                    word, unit);
      return;
    case REASON_DECIMAL_COMMA:
      describe_decimal_comma(word, text, size);
      return;
    case REASON_NOT_A_MIX:
      if (std::strcmp(word, "-t") == 0) {
        std::snprintf(text, size,
                      "-t takes a pressure and a starting mix, as -t 200 "
                      "21/35@150");
        return;
      }
      std::snprintf(text, size, text_of(r.refusal.reason), word);
      return;
    case REASON_MALFORMED_OPTION:
      std::snprintf(text, size, "'%s' is malformed: write %s", word,
                    form_of(word));
      return;
    case REASON_TARGET_BELOW_1:
      std::snprintf(text, size, "'%s': fill to at least 1 %s", word, unit);
      return;
    case REASON_START_ABOVE_TARGET:
      std::snprintf(text, size,
                    "'%s': the cylinder holds more than the %g %s to fill to",
                    word, r.target.pressure, unit);
      return;
    case REASON_BEYOND_MODEL:
      // No scuba cylinder is filled beyond the model's range: a number
      // that large in bar was most likely typed in psi.
      std::snprintf(text, size,
                    "%g %s is beyond GERG-2008's range of 350 bar absolute; "
                    "%splan it without -r",
                    r.target.pressure, unit,
                    r.conditions.psi ? ""
                                     : "is the number in psi? then give "
                                       "--psi; else ");
      return;
    case REASON_UNKNOWN_OPTION:
      if (r.refusal.hint == nullptr) break;
      std::snprintf(text, size,
                    "'%s' is not an option of vorn; did you mean %s?", word,
                    r.refusal.hint);
      return;
    case REASON_FLAG_WITH_VALUE:
      std::snprintf(text, size, "'%s': %s takes no value", word,
                    r.refusal.hint);
      return;
    case REASON_VALUE_AFTER_SPACE:
      if (std::strcmp(word, "--stick") == 0) {
        std::snprintf(text, size,
                      "--stick takes nitrox after '=': --stick=nitrox");
      } else if (std::strcmp(word, "--due") == 0) {
        std::snprintf(text, size, "--due takes its days after '=': --due=DAYS");
      } else {
        std::snprintf(text, size,
                      "--station takes its path after '=': --station=PATH");
      }
      return;
    case REASON_MISSING_VALUE: {
      int next = r.refusal.word + 1;
      char after[QUOTE_SIZE];
      quote_word(next < words.count ? words.word[next] : "", after, QUOTE_SIZE);
      std::snprintf(text, size,
                    "'%s' has no value: '%s' after it is an option; write %s",
                    word, after, form_of(word));
      return;
    }
    case REASON_ROUNDS_BEYOND_MODEL:
      std::snprintf(text, size,
                    "'%s' ends at a whole reading of %.0f %s, beyond "
                    "GERG-2008's range of 350 bar absolute; plan it without -r",
                    word, r.step[STEP_TOP].reading, unit);
      return;
    case REASON_UNREACHABLE:
      describe_obstacle(r, word, text, size);
      return;
    case REASON_STICK_OVER_MAX:
      std::snprintf(text, size,
                    "'%s' needs %.1f %% oxygen at the compressor's intake, "
                    "above the stick's limit of %g %%",
                    word, r.stick.intake.o2 * 100 + 0.0,
                    r.conditions.stick_max * 100 + 0.0);
      return;
    case REASON_END_UNIT:
      std::snprintf(text, size, "'%s' is in %s, but the depth is in %s", word,
                    r.best.unit == DEPTH_FEET ? "metres" : "feet",
                    r.best.unit == DEPTH_FEET ? "feet" : "metres");
      return;
    case REASON_NO_MIX_AT_DEPTH:
      describe_no_mix(r, word, text, size);
      return;
    case REASON_NO_STANDARD_GAS:
      describe_no_standard(r, word, text, size);
      return;
    case REASON_NO_BOOSTER:
      describe_shortfall(r, text, size);
      return;
    default:
      break;
  }
  std::snprintf(text, size, text_of(r.refusal.reason), word);
}

// A word with a blank in it ('18/45@200 bar', typed quoted) is quoted
// again, so that the command still reads as the same words when copied.
const char* quote_mark(const char* word) {
  return std::strpbrk(word, " \t") != nullptr &&
                 std::strchr(word, '\'') == nullptr
             ? "'"
             : "";
}

// Writes the command line as typed into text, with the word at `at` written
// as `instead` and, when `insert` is given, that word put before the word at
// `at`.  A word is quoted as typed: the replacement keeps the typed word's
// quotes, since it keeps whatever text followed its number.
void describe_command(Words words, int at, const char* instead,
                      const char* insert, char* text, int size) {
  int used = std::snprintf(text, size, "vorn");
  for (int i = 1; i < words.count && used >= 0 && used < size; ++i) {
    const char* word = words.word[i];
    const char* mark = quote_mark(word);
    if (i == at && insert != nullptr)
      used += std::snprintf(text + used, size - used, " %s", insert);
    if (used < 0 || used >= size) break;
    used += std::snprintf(text + used, size - used, " %s%s%s", mark,
                          i == at && instead != nullptr ? instead : word, mark);
  }
}

// The command line as typed, with the nearest mix in place of the target:
// the pressure keeps its typed text, a unit word included.
void describe_nearest(const FillRecord& r, Words words, char* text, int size) {
  int at = r.refusal.word;
  const char* word = at > 0 && at < words.count ? words.word[at] : "";
  const char* pressure = std::strchr(word, '@');
  char mix[512];
  std::snprintf(mix, sizeof mix, "%.1f/%.1f@%s", r.nearest.o2 * 100 + 0.0,
                r.nearest.he * 100 + 0.0,
                pressure != nullptr ? pressure + 1 : "");
  describe_command(words, at, mix, nullptr, text, size);
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' ||
         c == 'e' || c == 'E';
}

// The command line as typed, with the offered pressure in place of the one
// typed, in the target's mix after its '@' or as the top-off pressure: the
// oxygen and helium as typed, and the text after the number, a unit word.
void describe_lower_pressure(const FillRecord& r, Words words, char* text,
                             int size) {
  int at = r.refusal.word;
  const char* word = at > 0 && at < words.count ? words.word[at] : "";
  const char* number = std::strchr(word, '@');
  number = number != nullptr ? number + 1 : word;
  while (*number == ' ' || *number == '\t') ++number;
  const char* rest = number;
  while (is_number_char(*rest)) ++rest;
  char lowered[512];
  std::snprintf(lowered, sizeof lowered, "%.*s%.0f%s",
                static_cast<int>(number - word), word, r.shortfall.pressure,
                rest);
  describe_command(words, at, lowered, nullptr, text, size);
}

// The number of a pressure word as typed: after the mix's '@' (or from
// the start of a top-off's pressure) and any blanks, up to the text after
// it; *rest is where that text begins.
const char* typed_number(const char* word, const char** rest) {
  const char* number = std::strchr(word, '@');
  number = number != nullptr ? number + 1 : word;
  while (*number == ' ' || *number == '\t') ++number;
  const char* end = number;
  while (is_number_char(*end)) ++end;
  *rest = end;
  return number;
}

// The command line as typed, with the start bled to the pressure to fill
// to: the start's number becomes the target's (or top-off's) number as
// typed, so that the two read as the same pressure, and the start's mix and
// the text after its number stay.
void describe_bleed(const FillRecord& r, Words words, char* text, int size) {
  int at = r.refusal.word;
  const char* start = at > 1 && at < words.count ? words.word[at] : "";
  const char* target = at > 1 && at < words.count ? words.word[at - 1] : "";
  const char* start_rest = nullptr;
  const char* start_number = typed_number(start, &start_rest);
  const char* target_rest = nullptr;
  const char* target_number = typed_number(target, &target_rest);
  char bled[512];
  std::snprintf(bled, sizeof bled, "%.*s%.*s%s",
                static_cast<int>(start_number - start), start,
                static_cast<int>(target_rest - target_number), target_number,
                start_rest);
  describe_command(words, at, bled, nullptr, text, size);
}

void render_refusal(const FillRecord& r, Words words, bool with_nearest,
                    std::FILE* err) {
  char text[512];
  describe_refusal(r, words, text, sizeof text);
  std::fprintf(err, "vorn: %s\n", text);
  if (!with_nearest) return;
  if (r.has_nearest) {
    describe_nearest(r, words, text, sizeof text);
    std::fprintf(err, "vorn: the nearest mix that plans: %s\n", text);
  }
  if (r.refusal.reason == REASON_START_ABOVE_TARGET && r.has_bleed) {
    describe_bleed(r, words, text, sizeof text);
    std::fprintf(err, "vorn: bleed to %g %s first: %s\n", r.target.pressure,
                 unit_of(r), text);
  }
  if (r.refusal.code != ERROR_SUPPLY) return;
  if (r.shortfall.has_pressure) {
    describe_lower_pressure(r, words, text, sizeof text);
    std::fprintf(err,
                 "vorn: the highest %s that the banks fill without a "
                 "booster: %s\n",
                 r.shortfall.topoff ? "top-off" : "pressure", text);
  }
  if (r.shortfall.o2_first) {
    describe_command(words, r.refusal.word, nullptr, "--o2-first", text,
                     sizeof text);
    std::fprintf(err,
                 "vorn: oxygen first, the banks fill it without a booster: "
                 "%s\n",
                 text);
  }
}
