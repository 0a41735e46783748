#ifndef VORN_FRONTEND_STATION_COMMANDS_H_
#define VORN_FRONTEND_STATION_COMMANDS_H_

// The station's command words (bank, price, cylinder, analysed, log) and
// the plans that take their banks, prices and cylinder from the station or
// are logged in it.  The program's build runs them on the station
// (station_commands.cc); the fill page keeps no station, and its build
// refuses them with a reason (station_commands_web.cc).

#include <cstdio>

#include "frontend/options.h"
#include "report/report.h"

/// The status of a command that changed the station but could not write
/// what it printed, and has said so on standard error: the caller adds
/// nothing, and exits with 255.
inline constexpr int STATUS_OUTPUT_LOST = -2;

/// Runs the station command at words[first]; returns 0, -1 on a refusal,
/// or STATUS_OUTPUT_LOST when an analysis was recorded but not written.
int run_station_command(int first, Words words, const Options& options,
                        std::FILE* out, std::FILE* err);

/// Plans or tops off with the station's banks, prices and cylinder, and
/// with --log records the fill; returns 0, -1 on a refusal, or
/// STATUS_OUTPUT_LOST when a fill was logged but its sheet not written.
int run_station_plan(int first, Words words, const Options& options,
                     std::FILE* out, std::FILE* err);

#endif  // VORN_FRONTEND_STATION_COMMANDS_H_
