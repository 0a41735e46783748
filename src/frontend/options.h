#ifndef VORN_FRONTEND_OPTIONS_H_
#define VORN_FRONTEND_OPTIONS_H_

#include "blend/blend.h"
#include "blend/fill.h"

/// How a run's record is shown.
enum Format {
  FORMAT_COMPACT,  // the plan's four lines, the top-off's one
  FORMAT_SHEET,    // -v: the fill sheet, reasons for refusals
  FORMAT_JSON,     // --json: one JSON object
};

/// Everything the options before the operands say.
struct Options {
  Conditions conditions;
  Quantities quantities;
  Format format;
  // The limits of vorn best, and where --end and --standard were typed (0
  // when they were not), for the refusals that need the depth to decide.
  BestLimits best = DEFAULT_LIMITS;
  int end_word = 0;
  bool end_has_unit = false;  // --end typed with m or ft, in end_unit
  DepthUnit end_unit = DEPTH_METRES;
  int standard_word = 0;
};

/// Reads the options that stand before the operands into *options and
/// returns the index of the first word after them, or -1 with the reason in
/// *refusal; options->format is set in either case.
int read_options(int argc, const char* const* argv, Options* options,
                 Refusal* refusal);

/// Reads a temperature typed as a number with an optional trailing C, or F
/// for Fahrenheit, either case, into degrees Celsius; REASON_NONE, or why not.
Reason read_temperature(const char* text, double* celsius);

/// Reads a top gas typed as O2/He percentages, nothing after the helium;
/// REASON_NONE, or why not (it must leave some nitrogen).
Reason read_top_gas(const char* text, GasMix* top);

/// Reads a depth typed as a number with an optional trailing m or ft, in any
/// case, blanks allowed around it; REASON_NONE, or why not.  *has_unit says
/// whether a unit was typed.
Reason read_depth(const char* text, double* depth, bool* has_unit,
                  DepthUnit* unit);

/// Reads standard gases typed as O2/He percentages in whole tenths, one to
/// MAX_STANDARD_GASES separated by commas, into limits; REASON_NONE, or why
/// not.
Reason read_standard_gases(const char* text, BestLimits* limits);

/// True when word is one of the options that may stand before the operands.
bool is_option_word(const char* word);

#endif  // VORN_FRONTEND_OPTIONS_H_
