#ifndef VORN_FRONTEND_FRONTEND_H_
#define VORN_FRONTEND_FRONTEND_H_

#include <cstdio>

/// Writes the usage text to out; returns 0.
int print_usage(std::FILE* out = stdout);

/// Runs one command line, results and usage to out, the error line to err;
/// returns the exit status, 0 or -1.
int run_vorn(int argc, const char* const* argv, std::FILE* out,
             std::FILE* err);

#endif  // VORN_FRONTEND_FRONTEND_H_
