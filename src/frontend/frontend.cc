#include "frontend/frontend.h"

#include <cmath>
#include <cstring>

#include "blend/blend.h"
#include "blend/fill.h"
#include "frontend/options.h"
#include "frontend/scan.h"
#include "frontend/station_commands.h"
#include "report/report.h"

namespace {

constexpr char USAGE[] =
    "vorn trimix calculator v1.1 by The vorn developers <vorn@example.org>\n"
    "Usage: vorn <target mix> [starting mix]\n"
    "or:    vorn -t <topoff pressure> <starting mix>\n"
    "Mixes are given as e.g. 18/45@200\n";

constexpr char VERSION[] = "vorn 1.1.0\n";

constexpr char INPUT_ERROR[] = "** Error in input arguments\n";
constexpr char WRITE_ERROR[] = "** Error writing output\n";

bool is(const char* word, const char* text) {
  return std::strcmp(word, text) == 0;
}

Refusal refusal_of(ErrorCode code, Reason reason, int word) {
  return {code, reason, word};
}

// The class of each reason that a word of the operands can give.
ErrorCode code_of(Reason reason) {
  switch (reason) {
    case REASON_NOT_A_MIX:
    case REASON_NOT_A_NUMBER:
    case REASON_OTHER_UNIT:
    case REASON_TRAILING_TEXT:
    case REASON_DECIMAL_COMMA:
    case REASON_NO_OPERAND:
    case REASON_THREE_OPERANDS:
    case REASON_NO_DEPTH:
    case REASON_NOT_A_DEPTH:
      return ERROR_SYNTAX;
    case REASON_UNKNOWN_OPTION:
    case REASON_LATE_OPTION:
    case REASON_VERSION_ALONE:
    case REASON_FLAG_WITH_VALUE:
    case REASON_TOO_MANY_OPERANDS:
      return ERROR_OPTION;
    default:
      return ERROR_RANGE;
  }
}

// A word that does not read as a mix or a pressure may have been meant as
// an option: one of vorn's, too late, --version among others, one that
// takes no value given one, or another that vorn does not know, for which
// the nearest of its own is offered.  Numbers with a sign are not options.
Refusal unreadable(const char* word, Reason otherwise, int at) {
  Reason reason = otherwise;
  const char* hint = nullptr;
  Decimal number;
  if (is_option_word(word)) {
    reason = REASON_LATE_OPTION;
  } else if (is(word, "--version")) {
    reason = REASON_VERSION_ALONE;
  } else if ((hint = flag_given_value(word)) != nullptr) {
    reason = REASON_FLAG_WITH_VALUE;
  } else if (word[0] == '-' && !is(word, "-t") &&
             scan_number(word, &number) == nullptr) {
    reason = REASON_UNKNOWN_OPTION;
    hint = nearest_option(word);
  }
  Refusal refusal = refusal_of(code_of(reason), reason, at);
  refusal.hint = hint;
  return refusal;
}

// True for the forms that vorn has always had: a plan, a top-off with -t,
// or the usage text, with none of vorn's options and command words among
// the words.  Their refusal is the error line and the usage text alone, as
// it has always been; any other command line's says why.
bool is_base_form(Words words) {
  for (int i = 1; i < words.count; ++i) {
    const char* w = words.word[i];
    if (is_option_word(w) || flag_given_value(w) != nullptr ||
        is(w, "--version") || is_station_command(w) || is(w, "best"))
      return false;
  }
  return true;
}

// A pressure as typed: a number, and after it nothing but blanks and the
// unit in force.  Any other text is refused rather than ignored, since a
// typo (2OO for 200) would otherwise plan another fill.
Reason check_pressure(const Decimal& number, const char* rest, bool psi) {
  const char* end = nullptr;
  Reason reason = pressure_rest(rest, psi, '\0', &end);
  if (reason != REASON_NONE) return reason;
  if (!std::isfinite(number.value)) return REASON_NOT_FINITE;
  if (!is_nonnegative_finite(number)) return REASON_NEGATIVE;
  return REASON_NONE;
}

int refuse(FillRecord* record, Refusal refusal) {
  record->kind = FILL_ERROR;
  record->refusal = refusal;
  return -1;
}

// A refusal of the compact form is the error line and the usage text, as
// it has always been, with the reason between them for any command line
// beyond vorn's first forms; with the sheet or JSON the reason is said
// alone.  The error line goes first so that it leads also when both
// streams are one.
int report(FillRecord* record, Refusal refusal, Format format, Words words,
           std::FILE* out, std::FILE* err) {
  refuse(record, refusal);
  if (format == FORMAT_COMPACT) {
    std::fputs(INPUT_ERROR, err);
    if (!is_base_form(words)) render_refusal(*record, words, false, err);
    print_usage(out);
    return -1;
  }
  if (format == FORMAT_JSON) render_json(*record, words, out);
  render_refusal(*record, words, format == FORMAT_SHEET, err);
  return -1;
}

// A refusal before any mix is read: the record holds the options alone.
int report_alone(Options options, Refusal refusal, Words words, std::FILE* out,
                 std::FILE* err) {
  FillRecord record = {};
  record.conditions = options.conditions;
  return report(&record, refusal, options.format, words, out, err);
}

// A start as typed: a mix, or with the mix the cylinder is known to hold,
// a pressure alone after '@', read as a mix's pressure is.
Reason read_start(const char* text, bool psi, const GasMix* held,
                  GasMix* start) {
  if (held == nullptr || text[0] != '@') return read_mix(text, psi, start);
  Decimal pressure;
  const char* rest = scan_number(text + 1, &pressure);
  if (rest == nullptr) return REASON_NOT_A_MIX;
  Reason reason = check_pressure(pressure, rest, psi);
  if (reason != REASON_NONE) return reason;
  *start = {held->o2, held->he, pressure.value + 0.0};
  return REASON_NONE;
}

// Reads a plan's target and start and computes its record.
int compute_plan(int first, Words words, const Options& options,
                 FillRecord* record, const GasMix* held) {
  Conditions c = options.conditions;
  *record = {};
  record->conditions = c;
  int operands = words.count - first;
  if (operands == 3) {
    // A first word that vorn cannot read as a mix but as an option, as a
    // misspelt one, was meant as that: its name says more than the count.
    Refusal meant = unreadable(words.word[first], REASON_NONE, first);
    if (meant.reason != REASON_NONE) return refuse(record, meant);
    return refuse(record, refusal_of(ERROR_SYNTAX, REASON_THREE_OPERANDS, 0));
  }
  GasMix target = {0, 0, 0};
  GasMix start = empty_cylinder(c);  // unless one is given
  record->target = target;
  record->start = start;
  Reason reason = read_mix(words.word[first], c.psi, &target);
  if (reason == REASON_NONE && !(target.pressure >= 1))
    reason = REASON_TARGET_BELOW_1;
  if (reason != REASON_NONE)
    return refuse(record, unreadable(words.word[first], reason, first));
  record->target = target;
  if (operands == 2) {
    reason = read_start(words.word[first + 1], c.psi, held, &start);
    if (reason == REASON_NONE && start.pressure > target.pressure) {
      reason = REASON_START_ABOVE_TARGET;
      // Only the sheet and JSON offer the bleed; the compact lines refuse.
      record->has_bleed =
          options.format != FORMAT_COMPACT &&
          bleed_plans(target, start, false, c, options.quantities);
    }
    if (reason != REASON_NONE)
      return refuse(record,
                    unreadable(words.word[first + 1], reason, first + 1));
    record->start = start;
    record->start_given = true;
  }
  Detail detail =
      options.format == FORMAT_COMPACT ? DETAIL_AMOUNTS : DETAIL_STEPS;
  if (compute_fill_plan(target, start, c, options.quantities, detail, record) <
      0) {
    // The compact lines need no reason, and their plan looks for none; a
    // command line that says why, beyond the first forms, has its reason
    // looked for now.
    if (detail == DETAIL_AMOUNTS &&
        record->refusal.reason == REASON_UNREACHABLE && !is_base_form(words)) {
      FillRecord full = {};
      full.start_given = record->start_given;
      if (compute_fill_plan(target, start, c, options.quantities, DETAIL_STEPS,
                            &full) < 0)
        *record = full;
    }
    record->refusal.word = first;  // the target that cannot be reached
    return -1;
  }
  return 0;
}

// vorn -t <topoff pressure> <starting mix>.  The pressure is read as a
// mix's is: 200bar is 200, and a mix in its place is refused.
int compute_topoff(int first, Words words, const Options& options,
                   FillRecord* record, const GasMix* held) {
  Conditions c = options.conditions;
  *record = {};
  record->kind = FILL_TOPOFF;
  record->conditions = c;
  // A top-off adds the top gas alone; a stick plans a whole fill.
  if (c.method != METHOD_PARTIAL)
    return refuse(record,
                  refusal_of(ERROR_OPTION, REASON_NOT_WITH_STICK, first));
  // Nor has it an order of gases: oxygen first would be ignored where the
  // blender expects it to count.
  if (c.o2_first)
    return refuse(record, refusal_of(ERROR_OPTION, REASON_ORDER_WITH_TOPOFF,
                                     options.at[SLOT_O2_FIRST]));
  int at = first + 1;
  Decimal pressure;
  const char* rest = scan_number(words.word[at], &pressure);
  Reason reason = REASON_NOT_A_NUMBER;
  if (rest != nullptr) reason = check_pressure(pressure, rest, c.psi);
  if (reason == REASON_NONE && !(pressure.value >= 1))
    reason = REASON_TARGET_BELOW_1;
  GasMix start = {0, 0, 0};
  if (reason == REASON_NONE) {
    record->target = {0, 0, pressure.value};
    at = first + 2;
    reason = read_start(words.word[at], c.psi, held, &start);
    if (reason == REASON_NONE && start.pressure > pressure.value) {
      reason = REASON_START_ABOVE_TARGET;
      record->has_bleed =
          options.format != FORMAT_COMPACT &&
          bleed_plans(record->target, start, true, c, options.quantities);
    }
  }
  if (reason != REASON_NONE)
    return refuse(record, unreadable(words.word[at], reason, at));
  Detail detail =
      options.format == FORMAT_COMPACT ? DETAIL_AMOUNTS : DETAIL_STEPS;
  if (compute_fill_topoff(start, pressure.value, c, options.quantities, record,
                          detail) < 0) {
    record->refusal.word = first + 1;
    return -1;
  }
  return 0;
}

// vorn best <depth>: the mix for a dive, from the limits among the options.
// A bare depth is metres, or feet with --psi; the END limit is in the
// depth's unit and within it.
int best(int first, Words words, Options options, std::FILE* out,
         std::FILE* err) {
  FillRecord record = {};
  record.kind = FILL_BEST;
  record.conditions = options.conditions;
  int at = first + 1;
  if (words.count - first != 2) {
    at = words.count - first == 1 ? first : first + 2;
    return report(&record, unreadable(words.word[at], REASON_NO_DEPTH, at),
                  options.format, words, out, err);
  }
  double depth = 0;
  bool has_unit = false;
  DepthUnit unit = DEPTH_METRES;
  Reason reason = read_depth(words.word[at], &depth, &has_unit, &unit);
  if (reason != REASON_NONE)
    return report(&record, unreadable(words.word[at], reason, at),
                  options.format, words, out, err);
  if (!has_unit) unit = options.conditions.psi ? DEPTH_FEET : DEPTH_METRES;
  BestLimits limits = options.best;
  record.best.depth = depth;
  record.best.unit = unit;
  if (limits.end_given) {
    reason = REASON_NONE;
    if (options.end_has_unit && options.end_unit != unit) {
      reason = REASON_END_UNIT;
    } else if (!(limits.end <= depth)) {
      reason = REASON_END_RANGE;
    }
    if (reason != REASON_NONE)
      return report(
          &record,
          refusal_of(reason == REASON_END_RANGE ? ERROR_RANGE : ERROR_OPTION,
                     reason, options.end_word),
          options.format, words, out, err);
  }
  if (compute_fill_best(depth, unit, limits, options.conditions, &record) < 0) {
    record.refusal.word = record.refusal.reason == REASON_NO_STANDARD_GAS
                              ? options.standard_word
                              : at;
    return report(&record, record.refusal, options.format, words, out, err);
  }
  return show_record(record, options.format, words, out);
}

int dispatch(int argc, const char* const* argv, std::FILE* out,
             std::FILE* err) {
  Words words = {argc, argv};
  Options options;
  Refusal refusal;
  int first = read_options(argc, argv, &options, &refusal);
  if (first < 0) return report_alone(options, refusal, words, out, err);
  if (argc == 2 && is(argv[1], "--version")) {
    std::fputs(VERSION, out);
    return 0;
  }
  // Options with nothing after them ask for nothing that can be done.
  if (first > 1 && first == argc)
    return report_alone(options, refusal_of(ERROR_SYNTAX, REASON_NO_OPERAND, 0),
                        words, out, err);
  // The operands are dispatched as if they stood alone; a station's command
  // word is no mix and no option.
  int operands = argc - first;
  const char* head = first < argc ? argv[first] : "";
  if (is_station_command(head))
    return run_station_command(first, words, options, out, err);
  if (operands < 1 || is(head, "-h") || is(head, "--help"))
    return print_usage(out);
  if (is(head, "best")) return best(first, words, options, out, err);
  // A wrong number of words is the usage text only in the first forms: a
  // command line with vorn's options was meant to do something, and is
  // refused with the word that does not fit.
  if (operands > 3) {
    if (is_base_form(words)) return print_usage(out);
    Refusal meant = unreadable(head, REASON_NONE, first);
    if (meant.reason != REASON_NONE)
      return report_alone(options, meant, words, out, err);
    int extra = is(head, "-t") ? first + 3 : first + 2;
    return report_alone(
        options, unreadable(words.word[extra], REASON_TOO_MANY_OPERANDS, extra),
        words, out, err);
  }
  if (uses_station(options))
    return run_station_plan(first, words, options, out, err);
  return run_plan(first, words, options, out, err);
}

}  // namespace

int compute_operands(int first, Words words, const Options& options,
                     FillRecord* record, const GasMix* held) {
  if (is(words.word[first], "-t") && words.count - first == 3)
    return compute_topoff(first, words, options, record, held);
  return compute_plan(first, words, options, record, held);
}

int start_operand(int first, Words words) {
  int operands = words.count - first;
  if (is(words.word[first], "-t") && operands == 3) return first + 2;
  return operands == 2 ? first + 1 : 0;
}

int show_record(const FillRecord& record, Format format, Words words,
                std::FILE* out) {
  if (format == FORMAT_SHEET) {
    render_sheet(record, words, out);
  } else if (format == FORMAT_JSON) {
    render_json(record, words, out);
  } else {
    render_compact(record, out);
  }
  return 0;
}

int report_record(FillRecord* record, Format format, Words words,
                  std::FILE* out, std::FILE* err) {
  return report(record, record->refusal, format, words, out, err);
}

int run_plan(int first, Words words, const Options& options, std::FILE* out,
             std::FILE* err) {
  FillRecord record;
  if (compute_operands(first, words, options, &record) < 0)
    return report_record(&record, options.format, words, out, err);
  return show_record(record, options.format, words, out);
}

// The percentages become fractions by one division each, rounded once.
Reason read_mix(const char* text, bool psi, GasMix* mix) {
  Decimal o2;
  Decimal he;
  Decimal pressure;
  const char* rest = nullptr;
  int count = scan_mix(text, &o2, &he, &pressure, &rest);
  if (count != 3) {
    // 18,5/45@200: a number ended at a comma that a decimal point was
    // meant for.
    if (count > 0 && is_decimal_comma(rest)) return REASON_DECIMAL_COMMA;
    return REASON_NOT_A_MIX;
  }
  Reason reason = check_pressure(pressure, rest, psi);
  if (reason != REASON_NONE) return reason;
  if (!std::isfinite(o2.value) || !std::isfinite(he.value))
    return REASON_NOT_FINITE;
  if (!is_nonnegative_finite(o2) || !is_nonnegative_finite(he))
    return REASON_NEGATIVE;
  if (!sum_at_most_100(o2, he)) return REASON_OVER_100;
  // A typed -0 is 0, so that no output shows "-0".
  mix->o2 = o2.value / 100 + 0.0;
  mix->he = he.value / 100 + 0.0;
  mix->pressure = pressure.value + 0.0;
  return REASON_NONE;
}

int print_usage(std::FILE* out) {
  std::fputs(USAGE, out);
  return 0;
}

int run_vorn(int argc, const char* const* argv, std::FILE* out,
             std::FILE* err) {
  int status = dispatch(argc, argv, out, err);
  // A logged fill whose sheet was lost has said so with its number.
  if (status == STATUS_OUTPUT_LOST) return -1;
  // Output that never reached its file is not a result: a blender reading a
  // truncated plan must not be told that all went well.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fputs(WRITE_ERROR, err);
    return -1;
  }
  return status;
}
