#ifndef VORN_REPORT_BEST_REPORT_H_
#define VORN_REPORT_BEST_REPORT_H_

// The renderers of vorn best's record, which the renderers of a whole run
// call for a run of kind FILL_BEST, and the words for the limits a gas
// breaks, which the refusals share.

#include <cstdio>

#include "blend/best.h"
#include "report/json.h"

/// Prints the mix alone, as O2/He in percent: 20/45.
void render_best_compact(const BestRecord& best, std::FILE* out);

/// Prints the sheet of vorn best.
void render_best_sheet(const BestRecord& best, std::FILE* out);

/// Writes the members of vorn best's JSON object after "kind".
void render_best_json(JsonWriter* writer, const BestRecord& best);

/// Writes the standard gases and the limits each breaks, as "standard".
void render_standard_json(JsonWriter* writer, const BestRecord& best);

/// The name of a depth unit as the sheets print it: "m" or "ft".
const char* depth_unit_name(DepthUnit unit);

/// Writes a gas's percentages, as O2/He, into text.
void describe_gas(StandardGas gas, char* text, int size);

/// Writes the limits in breaks (Breaks) as words, "ppO2, END", into text.
void describe_breaks(unsigned breaks, char* text, int size);

#endif  // VORN_REPORT_BEST_REPORT_H_
