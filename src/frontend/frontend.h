#ifndef VORN_FRONTEND_FRONTEND_H_
#define VORN_FRONTEND_FRONTEND_H_

#include <cstdio>

#include "blend/blend.h"

/// Writes the usage text to out; returns 0.
int print_usage(std::FILE* out = stdout);

/// Reads a mix as typed into fractions; false unless it holds three numbers,
/// none negative or infinite, oxygen and helium at most 100 percent.
bool read_mix(const char* text, GasMix* mix);

/// Runs one command line, results and usage to out, the error line to err;
/// returns the exit status, 0 or -1.
int run_vorn(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

#endif  // VORN_FRONTEND_FRONTEND_H_
