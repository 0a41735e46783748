#ifndef VORN_REPORT_REPORT_H_
#define VORN_REPORT_REPORT_H_

// The renderers of a fill's record: the compact lines, the fill sheet and
// JSON.  They print what the record holds and compute nothing of the fill.

#include <cstdio>

#include "blend/fill.h"

/// How a run's record is shown.
enum Format {
  FORMAT_COMPACT,  // the plan's four lines, the top-off's one
  FORMAT_SHEET,    // -v: the fill sheet, reasons for refusals
  FORMAT_JSON,     // --json: one JSON object
  FORMAT_CSV,      // --csv: the fill log as comma-separated values
};

/// The version that every JSON object names first.
inline constexpr char JSON_VERSION[] = "1.1.0";

/// The command line as typed, for the words a refusal names.
struct Words {
  int count;
  const char* const* word;
};

/// Prints a plan's four lines or a top-off's one.
void render_compact(const FillRecord& record, std::FILE* out);

/// Prints the fill sheet of a plan or a top-off.
void render_sheet(const FillRecord& record, Words words, std::FILE* out);

/// Prints the record as one JSON object.
void render_json(const FillRecord& record, Words words, std::FILE* out);

/// Prints a refusal that has no fill record as one JSON object: its code
/// and its reason.
void render_json_error(const char* code, const char* message, std::FILE* out);

/// Prints a refusal's reason after "vorn: ", and with_nearest the nearest
/// mix as a command to copy, one line each.
void render_refusal(const FillRecord& record, Words words, bool with_nearest,
                    std::FILE* err);

/// Writes a refusal's reason, one line without its newline, into text.
void describe_refusal(const FillRecord& record, Words words, char* text,
                      int size);

/// Writes word as a reason quotes it into quote: printable ASCII, any other
/// byte as '?', cut short with "..." where it does not fit in size.
void quote_word(const char* word, char* quote, int size);

/// Writes the command that plans the nearest mix into text.
void describe_nearest(const FillRecord& record, Words words, char* text,
                      int size);

/// Room for free gas as text: the largest double has 309 whole digits.
inline constexpr int FREE_GAS_SIZE = 320;

/// Room for a safety note's message, a shortage of all three gases in it.
inline constexpr int WARNING_SIZE = 4 * FREE_GAS_SIZE;

/// Writes free gas as the sheet shows it, whole litres or cubic feet to a
/// tenth ("30 l", "1.1 cf"), into text.
void describe_free_gas(Conditions conditions, double gas, char* text, int size);

/// Writes the name of a step's gas as the sheet gives it into text:
/// "helium", "oxygen", and for the top gas "air" or its percentages.
void describe_gas_name(Conditions conditions, int step, char* text, int size);

/// The name of a safety note's code, as JSON gives it ("hypoxic", ...).
const char* warning_code_name(WarningCode code);

/// Writes a safety note's message, one line without its newline, into text.
void describe_warning(const FillRecord& record, const FillWarning& warning,
                      char* text, int size);

#endif  // VORN_REPORT_REPORT_H_
