#ifndef VORN_REPORT_STATION_REPORT_H_
#define VORN_REPORT_STATION_REPORT_H_

// The renderers of what the fill station holds: its banks, prices and
// cylinders, an analysis entered, and the fill log, as plain text, JSON and
// (the log) CSV.  They print the records the station returns and read
// nothing from it themselves; a listing is printed row by row, in the order
// the station reads its rows, so that a long log is never held whole.

#include <cstdio>

#include "blend/fill.h"
#include "report/json.h"
#include "report/report.h"
#include "station/station.h"

/// "psi" or "bar": the unit of a station's pressures as listings name it.
const char* station_unit_name(bool psi);

/// Writes the shortest text that reads back as value: a whole number as its
/// digits, any other with the fewest significant digits that read back.
void describe_shortest(double value, char* text, std::size_t size);

/// Prints the banks as `vorn bank` lists them, in format (text or JSON).
void render_banks(const StationBanks& banks, Conditions conditions,
                  Format format, std::FILE* out);

/// Prints the prices (has false: none set), per cubic foot with psi.
void render_prices(bool has, Prices prices, bool psi, Format format,
                   std::FILE* out);

/// A listing being printed row by row.
struct StationListing {
  Format format;
  bool psi;
  JsonWriter json;
  std::FILE* out;
};

/// Prints the heading of the register's listing; its rows follow.
StationListing begin_cylinder_listing(Format format, bool psi, std::FILE* out);

/// Prints one cylinder of the register's listing.
void render_cylinder_row(StationListing* listing, const StationCylinder& c);

/// Ends a listing of cylinders or fills.
void end_listing(StationListing* listing);

/// Prints one cylinder as `vorn cylinder SERIAL` shows it.
void render_cylinder(const StationCylinder& cylinder, bool psi, Format format,
                     std::FILE* out);

/// Prints the heading of the fill log in format (text, JSON or CSV).
StationListing begin_log_listing(Format format, std::FILE* out);

/// Prints one fill of the log.
void render_log_row(StationListing* listing, const LogRow& row);

/// An analysis as entered, beside what the fill planned.
struct AnalysisReport {
  long long id;
  double planned_o2;  // percent, to a tenth
  double planned_he;
  double o2;  // percent, as read
  double he;
  const char* by;       // nullptr when not said
  const char* time;     // YYYY-MM-DDTHH:MM:SSZ
  const char* warning;  // nullptr, or why the reading is off the plan
};

/// Prints an analysis entered (text or JSON); its warning, if any, is the
/// caller's to say on standard error.
void render_analysis(const AnalysisReport& analysis, Format format,
                     std::FILE* out);

/// One problem that `vorn check` found: where and what, as the station
/// said them.
struct CheckProblem {
  char where[STATION_TEXT_BYTES + 64];
  char what[640];
};

/// Prints what `vorn check` found: shown of the problems, out of total
/// found (none: the station is sound, or does not exist yet), in format
/// (text or JSON).
void render_check(const CheckProblem* problems, int shown, long long total,
                  bool exists, Format format, std::FILE* out);

#endif  // VORN_REPORT_STATION_REPORT_H_
