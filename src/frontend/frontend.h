#ifndef VORN_FRONTEND_FRONTEND_H_
#define VORN_FRONTEND_FRONTEND_H_

#include <cstdio>

#include "blend/blend.h"
#include "blend/fill.h"
#include "frontend/options.h"
#include "report/report.h"

/// Writes the usage text to out; returns 0.
int print_usage(std::FILE* out = stdout);

/// Reads a mix as typed into fractions; REASON_NONE, or why not: it must hold
/// three numbers, none negative or infinite, oxygen and helium at most 100
/// percent, and no word of the other unit after the pressure.
Reason read_mix(const char* text, bool psi, GasMix* mix);

/// Runs one command line, results and usage to out, the error line to err;
/// returns the exit status, 0 or -1.
int run_vorn(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

/// Reads the operands of a plan or a top-off from words[first] on and
/// computes its record; 0, or -1 with the refusal in the record.
// held, when given, is the mix the station knows the cylinder to hold: a
// start written as a pressure alone (@80) is that mix at that pressure.
int compute_operands(int first, Words words, const Options& options,
                     FillRecord* record, const GasMix* held = nullptr);

/// The index of the starting mix among the operands from words[first] on,
/// or 0 when the command line has none.
int start_operand(int first, Words words);

/// Prints a record in the format asked for; returns 0.
int show_record(const FillRecord& record, Format format, Words words,
                std::FILE* out);

/// Reports the refusal that a record holds as the format asks; returns -1.
int report_record(FillRecord* record, Format format, Words words,
                  std::FILE* out, std::FILE* err);

/// Plans or tops off the operands from words[first] on and prints it.
int run_plan(int first, Words words, const Options& options, std::FILE* out,
             std::FILE* err);

#endif  // VORN_FRONTEND_FRONTEND_H_
