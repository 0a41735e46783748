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

/// The days that decide whether a cylinder is due: today, and the last day
/// of the window ahead, each YYYY-MM-DD.
struct DueWindow {
  char today[STATION_DATE_BYTES];
  char until[STATION_DATE_BYTES];
  int days;
};

/// Whether a cylinder's test or inspection is due.
enum DueState { DUE_NOT, DUE_SOON, DUE_OVERDUE };

/// The state of c: overdue when a date is on or before today, due soon when
/// one is within the window.
DueState cylinder_due_state(const StationCylinder& c, const DueWindow& window);

/// A listing being printed row by row.
struct StationListing {
  Format format;
  bool psi;
  JsonWriter json;
  std::FILE* out;
  DueWindow due;  // cylinders: the window their marks are for
  bool marked;    // cylinders: a mark was printed, and its legend is due
};

/// Prints the heading of the register's listing; its rows follow.
StationListing begin_cylinder_listing(Format format, bool psi,
                                      const DueWindow& due, std::FILE* out);

/// Prints one cylinder of the register's listing, marked when it is due.
void render_cylinder_row(StationListing* listing, const StationCylinder& c);

/// Ends a listing of cylinders or fills.
void end_listing(StationListing* listing);

/// Prints one cylinder as `vorn cylinder SERIAL` shows it, marked when due.
void render_cylinder(const StationCylinder& cylinder, bool psi,
                     const DueWindow& due, Format format, std::FILE* out);

/// Prints the heading of the fill log in format (text, JSON or CSV).
StationListing begin_log_listing(Format format, std::FILE* out);

/// What the front end makes of a fill's analysis: the depths of its label
/// from the analysed oxygen, and whether it is more than a point off the
/// plan.
struct AnalysisFacts {
  bool has_mod;  // analysed, with oxygen in it
  double mod_14;
  double mod_16;
  bool off_plan;
};

/// Prints one fill of the log.
void render_log_row(StationListing* listing, const LogRow& row,
                    const AnalysisFacts& facts);

/// Prints one fill as `vorn log N` shows it: its sheet as it was logged
/// (or, for a fill logged before sheets were kept, what the log holds),
/// its number, analysis and void; with JSON, its object in the log.
void render_logged_fill(const LogRow& row, const AnalysisFacts& facts,
                        Format format, std::FILE* out);

/// A fill marked void, as `vorn void N` reports it.
struct VoidReport {
  long long id;
  const char* by;
  const char* why;
  const char* time;  // YYYY-MM-DDTHH:MM:SSZ
};

/// Prints a void entered (text or JSON).
void render_void(const VoidReport& report, Format format, std::FILE* out);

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
