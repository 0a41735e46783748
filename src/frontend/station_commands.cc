#include "frontend/station_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "blend/best.h"
#include "blend/supply.h"
#include "frontend/frontend.h"
#include "frontend/quantities.h"
#include "frontend/scan.h"
#include "report/station_report.h"
#include "station/station.h"

namespace {

bool is(const char* word, const char* text) {
  return std::strcmp(word, text) == 0;
}

// The words of a reason: a word typed, quoted as every reason quotes it.
struct Quote {
  char text[48];
};

Quote quote(const char* word) {
  Quote q;
  quote_word(word, q.text, sizeof q.text);
  return q;
}

// A refusal of the station or its commands: the reason on standard error,
// and with --json also as the JSON object, as every refusal is.  The class
// is "option" for what was typed wrong, "range" for a fill beyond what the
// cylinder may hold, "station" for what the station holds or is.
template <typename... Values>
int refuse(const Options& options, const char* code, std::FILE* out,
           std::FILE* err, const char* format, Values... values) {
  char message[1024];
  std::snprintf(message, sizeof message, format, values...);
  if (options.format == FORMAT_JSON) render_json_error(code, message, out);
  std::fprintf(err, "vorn: %s\n", message);
  return -1;
}

// A reason without values to put in it.
int refuse(const Options& options, const char* code, std::FILE* out,
           std::FILE* err, const char* message) {
  return refuse(options, code, out, err, "%s", message);
}

int refuse_why(const Options& options, const StationWhy& why, std::FILE* out,
               std::FILE* err) {
  return refuse(options, "station", out, err, "%s", why.text);
}

// Where the station lives: --station=PATH, else $VORN_STATION, else
// $XDG_DATA_HOME/vorn/station.db, else ~/.local/share/vorn/station.db.  The
// environment is read only here, when a station is asked for.
bool station_path(const Options& options, char* path, std::size_t size) {
  if (options.station.path != nullptr) {
    std::snprintf(path, size, "%s", options.station.path);
    return true;
  }
  const char* named = std::getenv("VORN_STATION");
  if (named != nullptr && named[0] != '\0') {
    std::snprintf(path, size, "%s", named);
    return true;
  }
  // A relative data folder is ignored, as the XDG rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') {
    std::snprintf(path, size, "%s/vorn/station.db", data);
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    std::snprintf(path, size, "%s/.local/share/vorn/station.db", home);
    return true;
  }
  return false;
}

// The station, opened for what a command does, and closed (rolling back a
// transaction not committed) however the command ends.
struct OpenStation {
  Station* station = nullptr;
  char path[4096] = {};
  OpenStation() = default;
  OpenStation(const OpenStation&) = delete;
  OpenStation& operator=(const OpenStation&) = delete;
  ~OpenStation() { station_close(station); }
};

int open_station(const Options& options, StationAccess access,
                 OpenStation* open, std::FILE* out, std::FILE* err) {
  if (!station_path(options, open->path, sizeof open->path))
    return refuse(options, "station", out, err,
                  "no place for the station: give --station=PATH, or set "
                  "VORN_STATION or HOME");
  StationWhy why;
  if (station_open(open->path, access, &open->station, &why) != 0 ||
      station_begin(open->station, &why) != 0)
    return refuse_why(options, why, out, err);
  return 0;
}

int commit(const Options& options, OpenStation* open, std::FILE* out,
           std::FILE* err) {
  StationWhy why;
  if (station_commit(open->station, &why) != 0)
    return refuse_why(options, why, out, err);
  return 0;
}

constexpr unsigned long long bit(OptionSlot slot) { return 1ULL << slot; }

// The options every station command takes: where the station is and how to
// show what it says.
constexpr unsigned long long EVERY_COMMAND = bit(SLOT_STATION) | bit(SLOT_JSON);

// Refuses the first option given that the command does not use: an option
// that would be ignored is a mistake the blender should hear of.
int check_options(const Options& options, Words words, const char* command,
                  unsigned long long allowed, std::FILE* out, std::FILE* err) {
  int first = 0;
  for (int s = 0; s < SLOTS; ++s) {
    int at = options.at[s];
    if (at == 0 || (allowed & bit(static_cast<OptionSlot>(s))) != 0) continue;
    if (first == 0 || at < first) first = at;
  }
  if (first == 0) return 0;
  return refuse(options, "option", out, err, "'%s' does not go with %s",
                quote(words.word[first]).text, command);
}

// A text the station stores: a serial, a name, an owner.
int check_text(const Options& options, const char* what, const char* text,
               std::FILE* out, std::FILE* err) {
  if (station_text_ok(text)) return 0;
  return refuse(options, "option", out, err,
                "'%s' cannot be %s: write 1 to %d characters of UTF-8, no "
                "control characters",
                quote(text).text, what, STATION_TEXT_CHARACTERS);
}

const char* unit_of(bool psi) { return station_unit_name(psi); }

// Today, in the station's own time zone, and now in UTC.
void today(char (&date)[STATION_DATE_BYTES]) {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
}

void now_utc(char (&time)[STATION_TIME_BYTES]) {
  std::time_t now = std::time(nullptr);
  std::tm utc = {};
  gmtime_r(&now, &utc);
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
}

// The window of `vorn --due=DAYS cylinder`: today and the day DAYS after
// it, in the station's time zone.  Noon keeps a change of summer time from
// moving the day.
DueWindow due_window(int days) {
  DueWindow w = {};
  std::time_t now = std::time(nullptr);
  std::tm day = {};
  localtime_r(&now, &day);
  std::strftime(w.today, sizeof w.today, "%Y-%m-%d", &day);
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  day.tm_mday += days;
  std::mktime(&day);
  std::strftime(w.until, sizeof w.until, "%Y-%m-%d", &day);
  w.days = days;
  return w;
}

// More than a point off in either gas is what an analyser is for: the
// fill is not what was planned.  The margin absorbs the doubles' last bits
// (19.1 less 18.1 is not exactly 1).
constexpr double POINT = 1 + 1e-9;

bool off_the_plan(double o2, double he, double planned_o2, double planned_he) {
  return std::fabs(o2 - planned_o2) > POINT ||
         std::fabs(he - planned_he) > POINT;
}

// A percentage as the sheet shows it: one decimal.
double tenths(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", fraction * 100 + 0.0);
  return std::strtod(text, nullptr);
}

// ---- The banks ----

int read_banks(const Options& options, Station* station, StationBanks* banks,
               std::FILE* out, std::FILE* err) {
  StationWhy why;
  if (station_banks(station, options.conditions.psi, banks, &why) != 0)
    return refuse_why(options, why, out, err);
  return 0;
}

// vorn bank; vorn bank he|o2|top LIST|none.
int bank_command(int first, Words words, const Options& options, std::FILE* out,
                 std::FILE* err) {
  int operands = words.count - first - 1;
  const char* gas_word = operands >= 1 ? words.word[first + 1] : "";
  int gas = is(gas_word, "he")    ? STEP_HELIUM
            : is(gas_word, "o2")  ? STEP_OXYGEN
            : is(gas_word, "top") ? STEP_TOP
                                  : -1;
  if (operands != 0 && (operands != 2 || gas < 0))
    return refuse(options, "option", out, err,
                  "bank takes a gas and a list, as bank he 50@200,50@150, "
                  "bank o2 50@180, bank top 50@200 or bank he none; bank "
                  "alone lists them");
  unsigned long long allowed = EVERY_COMMAND | bit(SLOT_PSI);
  if (gas == STEP_TOP) allowed |= bit(SLOT_TOP);
  if (check_options(options, words, "this bank command", allowed, out, err) !=
      0)
    return -1;
  bool psi = options.conditions.psi;
  BankCylinder bank[MAX_BANKS];
  int count = 0;
  if (operands == 2) {
    const char* list = words.word[first + 2];
    if (!is(list, "none") && !read_bank_list(list, psi, bank, &count))
      return refuse(options, "option", out, err,
                    "'%s' is not a bank list: write litres@pressure, up to "
                    "8, as 50@200,50@150, or none",
                    quote(list).text);
  }
  OpenStation open;
  StationWhy why;
  if (open_station(options, operands == 2 ? STATION_WRITE : STATION_READ, &open,
                   out, err) != 0)
    return -1;
  if (operands == 2 &&
      station_set_bank(open.station, static_cast<StepGas>(gas), bank, count,
                       psi, options.conditions.top, &why) != 0)
    return refuse_why(options, why, out, err);
  StationBanks banks;
  if (read_banks(options, open.station, &banks, out, err) != 0 ||
      commit(options, &open, out, err) != 0)
    return -1;
  render_banks(banks, options.conditions, options.format, out);
  return 0;
}

// ---- The prices ----

// vorn price; vorn price O2/He[/TOP].
int price_command(int first, Words words, const Options& options,
                  std::FILE* out, std::FILE* err) {
  int operands = words.count - first - 1;
  if (operands > 1)
    return refuse(options, "option", out, err,
                  "price takes the prices of oxygen, helium and optionally "
                  "the top gas and air from the compressor, as price "
                  "0.01/0.05/0.002/0.001; price alone shows them");
  if (check_options(options, words, "price", EVERY_COMMAND | bit(SLOT_PSI), out,
                    err) != 0)
    return -1;
  bool psi = options.conditions.psi;
  Prices prices = {0, 0, 0, 0};
  if (operands == 1 && !read_prices(words.word[first + 1], &prices))
    return refuse(options, "option", out, err,
                  "'%s' are not prices: write O2/He, O2/He/TOP or "
                  "O2/He/TOP/AIR, as 0.01/0.05, 0.01/0.05/0.002 or "
                  "0.01/0.05/0.002/0.001",
                  quote(words.word[first + 1]).text);
  OpenStation open;
  StationWhy why;
  if (open_station(options, operands == 1 ? STATION_WRITE : STATION_READ, &open,
                   out, err) != 0)
    return -1;
  if (operands == 1 && station_set_prices(open.station, prices, psi, &why) != 0)
    return refuse_why(options, why, out, err);
  bool has = false;
  if (station_prices(open.station, psi, &has, &prices, &why) != 0)
    return refuse_why(options, why, out, err);
  if (commit(options, &open, out, err) != 0) return -1;
  render_prices(has, prices, psi, options.format, out);
  return 0;
}

// ---- The cylinders ----

// The register as listed: every cylinder, or with --due only those due.
struct CylinderListing {
  StationListing listing;
  bool only_due;
};

void list_cylinder(const StationCylinder& cylinder, void* context) {
  auto* c = static_cast<CylinderListing*>(context);
  if (c->only_due && cylinder_due_state(cylinder, c->listing.due) == DUE_NOT)
    return;
  render_cylinder_row(&c->listing, cylinder);
}

int list_cylinders(const Options& options, Station* station, std::FILE* out,
                   std::FILE* err) {
  bool only_due = options.at[SLOT_DUE] != 0;
  DueWindow due = due_window(only_due ? options.station.due_days : DUE_DAYS);
  CylinderListing c = {
      begin_cylinder_listing(options.format, options.conditions.psi, due, out),
      only_due};
  StationWhy why;
  if (station_each_cylinder(station, options.conditions.psi, list_cylinder, &c,
                            &why) != 0)
    return refuse_why(options, why, out, err);
  end_listing(&c.listing);
  return 0;
}

int unknown_cylinder(const Options& options, const char* serial, std::FILE* out,
                     std::FILE* err) {
  return refuse(options, "station", out, err,
                "no cylinder '%s' in the station: register it with vorn "
                "--volume=LITRES cylinder SERIAL",
                quote(serial).text);
}

// vorn cylinder; vorn [fields] cylinder SERIAL.
int cylinder_command(int first, Words words, const Options& options,
                     std::FILE* out, std::FILE* err) {
  int operands = words.count - first - 1;
  if (operands > 1)
    return refuse(options, "option", out, err,
                  "cylinder takes one serial, as --volume=12 cylinder "
                  "A1234; cylinder alone lists them");
  constexpr unsigned long long FIELDS = bit(SLOT_VOLUME) | bit(SLOT_WORKING) |
                                        bit(SLOT_TEST_DUE) |
                                        bit(SLOT_INSPECT_DUE) | bit(SLOT_OWNER);
  unsigned long long allowed = EVERY_COMMAND | bit(SLOT_PSI);
  allowed |= operands == 1 ? FIELDS : bit(SLOT_DUE);
  if (check_options(options, words,
                    operands == 1 ? "cylinder" : "the list of cylinders",
                    allowed, out, err) != 0)
    return -1;
  bool change = false;
  for (int s = 0; s < SLOTS; ++s)
    if (options.at[s] != 0 && (FIELDS & bit(static_cast<OptionSlot>(s))) != 0)
      change = true;
  const StationOptions& so = options.station;
  if (operands == 1 &&
      (check_text(options, "a serial", words.word[first + 1], out, err) != 0 ||
       (so.owner != nullptr &&
        check_text(options, "an owner", so.owner, out, err) != 0)))
    return -1;
  OpenStation open;
  if (open_station(options, change ? STATION_WRITE : STATION_READ, &open, out,
                   err) != 0)
    return -1;
  if (operands == 0) {
    if (list_cylinders(options, open.station, out, err) != 0) return -1;
    return commit(options, &open, out, err);
  }
  const char* serial = words.word[first + 1];
  StationWhy why;
  bool psi = options.conditions.psi;
  if (change) {
    CylinderChange c = {options.quantities.has_volume,
                        options.quantities.litres,
                        so.has_working,
                        so.working,
                        psi,
                        so.test_due,
                        so.inspect_due,
                        so.owner};
    int put = station_put_cylinder(open.station, serial, c, &why);
    if (put < 0) return refuse_why(options, why, out, err);
    if (put > 0)
      return refuse(options, "option", out, err,
                    "'%s' is not registered yet: give its --volume",
                    quote(serial).text);
  }
  StationCylinder cylinder;
  int found = station_cylinder(open.station, serial, psi, &cylinder, &why);
  if (found < 0) return refuse_why(options, why, out, err);
  if (found > 0) return unknown_cylinder(options, serial, out, err);
  if (commit(options, &open, out, err) != 0) return -1;
  render_cylinder(cylinder, psi, due_window(DUE_DAYS), options.format, out);
  return 0;
}

// ---- The analyser's readings ----

// A fill's number: digits alone, from 1.
bool read_fill_number(const char* text, long long* id) {
  if (text[0] < '1' || text[0] > '9' || std::strlen(text) > 18) return false;
  long long n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
  }
  *id = n;
  return true;
}

// An analysis: O2/He percentages, nothing after them, at most 100 together.
bool read_analysis(const char* text, double* o2, double* he) {
  Decimal a;
  Decimal b;
  const char* p = scan_number(text, &a);
  if (p == nullptr || *p != '/') return false;
  p = scan_number(p + 1, &b);
  if (p == nullptr || *p != '\0') return false;
  if (!is_nonnegative_finite(a) || !is_nonnegative_finite(b) ||
      !sum_at_most_100(a, b))
    return false;
  *o2 = a.value + 0.0;
  *he = b.value + 0.0;
  return true;
}

// vorn [--by=NAME] analysed N O2/He.
int analysed_command(int first, Words words, const Options& options,
                     std::FILE* out, std::FILE* err) {
  int operands = words.count - first - 1;
  long long id = 0;
  double o2 = 0;
  double he = 0;
  if (operands != 2)
    return refuse(options, "option", out, err,
                  "analysed takes a fill's number and the analyser's "
                  "reading, as analysed 12 18.1/44.8");
  if (check_options(options, words, "analysed", EVERY_COMMAND | bit(SLOT_BY),
                    out, err) != 0)
    return -1;
  if (!read_fill_number(words.word[first + 1], &id))
    return refuse(options, "option", out, err,
                  "'%s' is not a fill's number: write the number the log "
                  "gives it, as 12",
                  quote(words.word[first + 1]).text);
  if (!read_analysis(words.word[first + 2], &o2, &he))
    return refuse(options, "option", out, err,
                  "'%s' is not an analysis: write O2/He in percent, as "
                  "18.1/44.8",
                  quote(words.word[first + 2]).text);
  const char* by = options.station.by;
  if (by != nullptr && check_text(options, "a name", by, out, err) != 0)
    return -1;
  OpenStation open;
  if (open_station(options, STATION_UPDATE, &open, out, err) != 0) return -1;
  StationWhy why;
  double planned_o2 = 0;
  double planned_he = 0;
  int found =
      station_fill_result(open.station, id, &planned_o2, &planned_he, &why);
  if (found < 0) return refuse_why(options, why, out, err);
  if (found > 0)
    return refuse(options, "station", out, err,
                  "there is no fill %lld in the log", id);
  char time[STATION_TIME_BYTES];
  now_utc(time);
  if (station_add_analysis(open.station, id, o2, he, by, time, &why) != 0)
    return refuse_why(options, why, out, err);
  if (commit(options, &open, out, err) != 0) return -1;
  bool off = off_the_plan(o2, he, planned_o2, planned_he);
  char warning[256] = "";
  if (off)
    std::snprintf(warning, sizeof warning,
                  "fill %lld analysed %g/%g, more than a point off the "
                  "planned %.1f/%.1f: analyse it again, or plan the fill anew",
                  id, o2, he, planned_o2, planned_he);
  AnalysisReport report = {id, planned_o2, planned_he, o2,
                           he, by,         time,       off ? warning : nullptr};
  render_analysis(report, options.format, out);
  if (off) std::fprintf(err, "vorn: %s\n", warning);
  return 0;
}

// ---- The log ----

// The label follows the analyser once a fill is analysed: its MODs from
// the analysed oxygen, in the unit of the fill's own depths.
AnalysisFacts facts_of(const LogRow& row) {
  AnalysisFacts f = {false, 0, 0, false};
  if (!row.analysed) return f;
  DepthUnit unit =
      std::strcmp(row.unit, "psi") == 0 ? DEPTH_FEET : DEPTH_METRES;
  double o2 = row.analysed_o2 / 100;
  f.mod_14 = mod_of(o2, 14, unit);
  f.mod_16 = mod_of(o2, 16, unit);
  f.has_mod = !std::isnan(f.mod_14);
  if (!f.has_mod) f.mod_14 = f.mod_16 = 0;
  f.off_plan = off_the_plan(row.analysed_o2, row.analysed_he, row.result_o2,
                            row.result_he);
  return f;
}

void list_fill(const LogRow& row, void* listing) {
  render_log_row(static_cast<StationListing*>(listing), row, facts_of(row));
}

// The one fill of `vorn log N`, as the station read it.
struct OneFill {
  const Options* options;
  std::FILE* out;
  bool found;
};

void show_fill(const LogRow& row, void* context) {
  auto* one = static_cast<OneFill*>(context);
  one->found = true;
  render_logged_fill(row, facts_of(row), one->options->format, one->out);
}

// vorn [--json] log N: fill N as it was logged, with its analysis and void.
int log_one(int first, Words words, const Options& options, std::FILE* out,
            std::FILE* err) {
  if (check_options(options, words, "log N", EVERY_COMMAND, out, err) != 0)
    return -1;
  long long id = 0;
  if (!read_fill_number(words.word[first + 1], &id))
    return refuse(options, "option", out, err,
                  "'%s' is not a fill's number: write the number the log "
                  "gives it, as 12",
                  quote(words.word[first + 1]).text);
  OpenStation open;
  if (open_station(options, STATION_READ, &open, out, err) != 0) return -1;
  LogQuery query = {nullptr, nullptr, true, nullptr, nullptr, id};
  OneFill one = {&options, out, false};
  StationWhy why;
  if (station_each_fill(open.station, query, show_fill, &one, &why) != 0)
    return refuse_why(options, why, out, err);
  if (!one.found)
    return refuse(options, "station", out, err,
                  "there is no fill %lld in the log", id);
  return commit(options, &open, out, err);
}

// vorn [--since=DATE] [--until=DATE] [--cylinder=SERIAL] [--owner=NAME]
// [--json | --csv] log, or log N.
int log_command(int first, Words words, const Options& options, std::FILE* out,
                std::FILE* err) {
  int operands = words.count - first - 1;
  if (operands == 1) return log_one(first, words, options, out, err);
  if (operands != 0)
    return refuse(options, "option", out, err,
                  "log takes at most a fill's number after it: choose the "
                  "fills with --since=DATE, --until=DATE, --cylinder=SERIAL "
                  "and --owner=NAME, or show one with log N");
  if (check_options(options, words, "log",
                    EVERY_COMMAND | bit(SLOT_SINCE) | bit(SLOT_UNTIL) |
                        bit(SLOT_CYLINDER) | bit(SLOT_OWNER) | bit(SLOT_CSV),
                    out, err) != 0)
    return -1;
  const StationOptions& so = options.station;
  const char* cylinder = so.cylinder;
  if (cylinder != nullptr &&
      check_text(options, "a serial", cylinder, out, err) != 0)
    return -1;
  if (so.owner != nullptr &&
      check_text(options, "an owner", so.owner, out, err) != 0)
    return -1;
  OpenStation open;
  if (open_station(options, STATION_READ, &open, out, err) != 0) return -1;
  StationListing listing = begin_log_listing(options.format, out);
  LogQuery query = {so.since, cylinder, options.format == FORMAT_JSON,
                    so.until, so.owner, 0};
  StationWhy why;
  if (station_each_fill(open.station, query, list_fill, &listing, &why) != 0)
    return refuse_why(options, why, out, err);
  end_listing(&listing);
  return commit(options, &open, out, err);
}

// ---- Voids ----

// vorn --by=NAME --why=TEXT void N: the fill stays in the log, marked void
// by a row of its own; the banks it drew on are set with vorn bank.
int void_command(int first, Words words, const Options& options, std::FILE* out,
                 std::FILE* err) {
  int operands = words.count - first - 1;
  if (operands != 1)
    return refuse(options, "option", out, err,
                  "void takes a fill's number, as --by=NAME --why=TEXT void "
                  "12");
  if (check_options(options, words, "void",
                    EVERY_COMMAND | bit(SLOT_BY) | bit(SLOT_WHY), out,
                    err) != 0)
    return -1;
  long long id = 0;
  if (!read_fill_number(words.word[first + 1], &id))
    return refuse(options, "option", out, err,
                  "'%s' is not a fill's number: write the number the log "
                  "gives it, as 12",
                  quote(words.word[first + 1]).text);
  const StationOptions& so = options.station;
  if (so.by == nullptr || so.why == nullptr)
    return refuse(options, "option", out, err,
                  "void needs --by=NAME and --why=TEXT: the log says who "
                  "voided a fill and why");
  if (check_text(options, "a name", so.by, out, err) != 0 ||
      check_text(options, "a reason", so.why, out, err) != 0)
    return -1;
  OpenStation open;
  if (open_station(options, STATION_UPDATE, &open, out, err) != 0) return -1;
  char time[STATION_TIME_BYTES];
  now_utc(time);
  StationWhy why;
  int done = station_void_fill(open.station, id, so.by, so.why, time, &why);
  if (done < 0) return refuse_why(options, why, out, err);
  if (done == 1)
    return refuse(options, "station", out, err,
                  "there is no fill %lld in the log", id);
  if (done == 2)
    return refuse(options, "station", out, err,
                  "fill %lld is void already: vorn log %lld says by whom and "
                  "why",
                  id, id);
  if (commit(options, &open, out, err) != 0) return -1;
  render_void({id, so.by, so.why, time}, options.format, out);
  return 0;
}

// ---- Plans with the station ----

constexpr const char* GAS_NAMES[] = {"helium", "oxygen", "top"};

// The station's banks and prices, where the command line gave none; the
// top bank only when it holds the plan's top gas.  *taken says whether any
// was taken.  A stick draws its oxygen and helium at the compressor's
// intake, at low pressure, which the bank cascade does not follow: a stick
// fill takes the prices alone, as banks typed with a stick are refused,
// and leaves the banks as they are stored.
void take_from_station(const StationBanks& banks, bool has_prices,
                       Prices prices, const Options& options, Quantities* q,
                       bool* taken) {
  constexpr OptionSlot BANK_SLOTS[] = {SLOT_HE_BANK, SLOT_O2_BANK,
                                       SLOT_TOP_BANK};
  *taken = false;
  GasMix top = options.conditions.top;
  bool cascades = options.conditions.method == METHOD_PARTIAL;
  for (int g = 0; g < STEP_GASES; ++g) {
    if (!cascades || options.at[BANK_SLOTS[g]] != 0 || banks.count[g] == 0)
      continue;
    if (g == STEP_TOP &&
        (banks.top_gas.o2 != top.o2 || banks.top_gas.he != top.he))
      continue;
    q->bank_count[g] = banks.count[g];
    for (int k = 0; k < banks.count[g]; ++k) q->bank[g][k] = banks.bank[g][k];
    *taken = true;
  }
  if (options.at[SLOT_PRICE] == 0 && has_prices) {
    q->has_prices = true;
    q->prices = prices;
    *taken = true;
  }
}

// What the log lists of a fill, beside its whole record.
struct Summary {
  char target[96];
  char start[96];
  char date[STATION_DATE_BYTES];
  char time[STATION_TIME_BYTES];
};

void mix_text(GasMix m, char* text, std::size_t size) {
  char pressure[32];
  describe_shortest(m.pressure, pressure, sizeof pressure);
  std::snprintf(text, size, "%.1f/%.1f@%s", m.o2 * 100 + 0.0, m.he * 100 + 0.0,
                pressure);
}

FillEntry entry_of(const FillRecord& r, const Options& options,
                   const char* date, Summary* summary) {
  Conditions c = r.conditions;
  bool plan = r.kind == FILL_PLAN;
  summary->target[0] = '\0';
  if (plan) mix_text(r.target, summary->target, sizeof summary->target);
  mix_text(r.start, summary->start, sizeof summary->start);
  std::snprintf(summary->date, sizeof summary->date, "%s", date);
  now_utc(summary->time);
  GasMix result = plan ? r.result : r.topoff_result;
  FillEntry e = {};
  e.date = summary->date;
  e.time = summary->time;
  e.cylinder = options.station.cylinder;
  e.blender = options.station.blender;
  e.model = c.real ? "gerg-2008" : "ideal";
  e.unit = unit_of(c.psi);
  e.target = summary->target;
  e.start = summary->start;
  e.result_o2 = tenths(result.o2);
  e.result_he = tenths(result.he);
  e.pressure = plan ? r.result.pressure : r.target.pressure;
  // A top-off's result has its MODs as a plan's has, on the sheet and in
  // the record; the log lists them for either.
  e.has_mod = !std::isnan(r.mod_14);
  e.mod_14 = e.has_mod ? r.mod_14 : 0;
  e.mod_16 = e.has_mod ? r.mod_16 : 0;
  // The bill's figures, as the record gives them, free gas in litres
  // whatever the unit of the fill.
  const Quantities& q = r.quantities;
  double litres = c.psi ? LITRES_PER_CUBIC_FOOT : 1;
  e.has_gas = q.has_volume;
  e.helium_l = e.has_gas ? r.gas.he * litres : 0;
  e.oxygen_l = e.has_gas ? r.gas.o2 * litres : 0;
  e.top_l = e.has_gas ? r.gas.top * litres : 0;
  e.has_cost = q.has_volume && q.has_prices;
  e.cost = e.has_cost ? r.cost.total : 0;
  return e;
}

// The fill's JSON object, as --json prints it, or its sheet, as -v prints
// it, into text.
bool record_text(const FillRecord& r, Words words, char* text, std::size_t size,
                 Format format = FORMAT_JSON) {
  std::FILE* memory = fmemopen(text, size, "w");
  if (memory == nullptr) return false;
  if (format == FORMAT_JSON) {
    render_json(r, words, memory);
  } else {
    render_sheet(r, words, memory);
  }
  std::fflush(memory);
  long length = std::ftell(memory);
  std::fclose(memory);
  if (length < 0 || static_cast<std::size_t>(length) >= size) return false;
  text[length] = '\0';
  return true;
}

// The checks that --log and --cylinder make of the options, in the order
// the words are given.
int check_plan_options(const Options& options, Words words, std::FILE* out,
                       std::FILE* err) {
  constexpr unsigned long long NOT_FOR_PLANS =
      bit(SLOT_WORKING) | bit(SLOT_TEST_DUE) | bit(SLOT_INSPECT_DUE) |
      bit(SLOT_OWNER) | bit(SLOT_BY) | bit(SLOT_SINCE) | bit(SLOT_CSV) |
      bit(SLOT_UNTIL) | bit(SLOT_DUE) | bit(SLOT_WHY);
  if (check_options(options, words, "a plan", ~NOT_FOR_PLANS, out, err) != 0)
    return -1;
  const StationOptions& so = options.station;
  bool log = options.at[SLOT_LOG] != 0;
  if (!log && (options.at[SLOT_BLENDER] != 0 || options.at[SLOT_DATE] != 0)) {
    int at = options.at[SLOT_BLENDER] != 0 ? options.at[SLOT_BLENDER]
                                           : options.at[SLOT_DATE];
    return refuse(options, "option", out, err,
                  "'%s' goes with --log, which records the fill",
                  quote(words.word[at]).text);
  }
  if (log && (so.blender == nullptr || so.cylinder == nullptr))
    return refuse(options, "option", out, err,
                  "--log needs --blender=NAME and --cylinder=SERIAL: the log "
                  "says who filled which cylinder");
  if (so.cylinder != nullptr && options.at[SLOT_VOLUME] != 0)
    return refuse(options, "option", out, err,
                  "'%s' with --cylinder: the cylinder's volume is "
                  "registered; change it with vorn --volume=V cylinder SERIAL",
                  quote(words.word[options.at[SLOT_VOLUME]]).text);
  if (so.cylinder != nullptr &&
      check_text(options, "a serial", so.cylinder, out, err) != 0)
    return -1;
  if (so.blender != nullptr &&
      check_text(options, "a name", so.blender, out, err) != 0)
    return -1;
  return 0;
}

// A cylinder past its test or inspection is not filled.
int check_due(const Options& options, const StationCylinder& c,
              const char* date, std::FILE* out, std::FILE* err) {
  const char* dues[] = {c.test_due, c.inspect_due};
  const char* names[] = {"test", "inspection"};
  for (int i = 0; i < 2; ++i) {
    if (dues[i][0] == '\0' || std::strcmp(dues[i], date) > 0) continue;
    return refuse(options, "station", out, err,
                  "cylinder '%s' was due for its %s on %s: it may not be "
                  "filled on %s",
                  quote(c.serial).text, names[i], dues[i], date);
  }
  return 0;
}

// A day written YYYY-MM-DD as the number YYYYMMDD, as a safety note keeps
// it.
double day_number(const char* date) {
  double n = 0;
  for (const char* p = date; *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') n = n * 10 + (*p - '0');
  return n;
}

// A plan for a cylinder past its test or inspection says so at the top of
// its sheet and among its JSON warnings, before anyone opens a valve; --log
// refuses such a fill outright.
void warn_due(const StationCylinder& c, const char* date, FillRecord* r) {
  FillWarning due = {WARNING_CYLINDER_DUE, 0, 0, 0};
  if (c.test_due[0] != '\0' && std::strcmp(c.test_due, date) <= 0)
    due.o2 = day_number(c.test_due);
  if (c.inspect_due[0] != '\0' && std::strcmp(c.inspect_due, date) <= 0)
    due.he = day_number(c.inspect_due);
  if (due.o2 == 0 && due.he == 0) return;
  if (r->warning_count < MAX_WARNINGS) r->warning[r->warning_count++] = due;
}

// The mix the station knows the cylinder to hold, for a start written as a
// pressure alone: the analysis of its last fill that is not void, else
// that fill's result.  *held nullptr when the start is a mix; 0, or -1
// refused.
int known_start(int first, Words words, const Options& options,
                Station* station, GasMix* mix, const GasMix** held,
                std::FILE* out, std::FILE* err) {
  *held = nullptr;
  int at = start_operand(first, words);
  const char* serial = options.station.cylinder;
  if (at == 0 || serial == nullptr || words.word[at][0] != '@') return 0;
  long long fill = 0;
  double o2 = 0;
  double he = 0;
  StationWhy why;
  int found = station_last_mix(station, serial, &fill, &o2, &he, &why);
  if (found < 0) return refuse_why(options, why, out, err);
  if (found > 0)
    return refuse(options, "station", out, err,
                  "'%s' starts from the mix cylinder '%s' was last filled "
                  "with, but the log holds no fill of it that is not void: "
                  "give the start's mix, as 21/0%s",
                  quote(words.word[at]).text, quote(serial).text,
                  quote(words.word[at]).text);
  *mix = {o2 / 100, he / 100, 0};
  *held = mix;
  return 0;
}

// The largest record: a fill's JSON with every bank and step, a few KB.
constexpr std::size_t RECORD_SIZE = 65536;

// The fill is logged on `date`, the day its cylinder's due dates were
// checked against; *kept is its sheet as stored, without its number.
int log_fill(FillRecord* record, Words words, const Options& options,
             const char* date, Station* station, const char** kept,
             std::FILE* out, std::FILE* err) {
  static char text[RECORD_SIZE];
  static char sheet[RECORD_SIZE];
  *kept = sheet;
  // The sheet is kept as the blender reads it, so that `vorn log N`
  // reprints it whatever later versions print; its number follows it then.
  if (!record_text(*record, words, text, sizeof text) ||
      !record_text(*record, words, sheet, sizeof sheet, FORMAT_SHEET))
    return refuse(options, "station", out, err,
                  "the fill's record could not be made");
  Summary summary;
  FillEntry entry = entry_of(*record, options, date, &summary);
  entry.record = text;
  entry.sheet = sheet;
  StationWhy why;
  long long id = 0;
  if (station_log_fill(station, entry, &id, &why) != 0)
    return refuse_why(options, why, out, err);
  // The banks are left as the fill leaves them, in the same transaction.
  const Quantities& q = record->quantities;
  for (int g = 0; g < STEP_GASES; ++g) {
    if (q.bank_count[g] == 0) continue;
    if (station_set_bank(station, static_cast<StepGas>(g), q.bank[g],
                         q.bank_count[g], options.conditions.psi,
                         options.conditions.top, &why) != 0)
      return refuse_why(options, why, out, err);
  }
  record->log_id = id;
  return 0;
}

}  // namespace

int run_station_command(int first, Words words, const Options& options,
                        std::FILE* out, std::FILE* err) {
  const char* word = words.word[first];
  if (is(word, "bank")) return bank_command(first, words, options, out, err);
  if (is(word, "price")) return price_command(first, words, options, out, err);
  if (is(word, "cylinder"))
    return cylinder_command(first, words, options, out, err);
  if (is(word, "analysed"))
    return analysed_command(first, words, options, out, err);
  if (is(word, "void")) return void_command(first, words, options, out, err);
  return log_command(first, words, options, out, err);
}

int run_station_plan(int first, Words words, const Options& options,
                     std::FILE* out, std::FILE* err) {
  if (check_plan_options(options, words, out, err) != 0) return -1;
  const StationOptions& so = options.station;
  bool log = options.at[SLOT_LOG] != 0;
  OpenStation open;
  if (open_station(options, log ? STATION_UPDATE : STATION_READ, &open, out,
                   err) != 0)
    return -1;
  bool psi = options.conditions.psi;
  StationWhy why;
  Options planned = options;
  Quantities* q = &planned.quantities;
  StationCylinder cylinder = {};
  if (so.cylinder != nullptr) {
    int found =
        station_cylinder(open.station, so.cylinder, psi, &cylinder, &why);
    if (found < 0) return refuse_why(options, why, out, err);
    if (found > 0) return unknown_cylinder(options, so.cylinder, out, err);
    q->has_volume = true;
    q->litres = cylinder.litres;
  }
  StationBanks banks;
  bool has_prices = false;
  Prices prices;
  if (read_banks(options, open.station, &banks, out, err) != 0) return -1;
  if (station_prices(open.station, psi, &has_prices, &prices, &why) != 0)
    return refuse_why(options, why, out, err);
  bool taken = false;
  take_from_station(banks, has_prices, prices, options, q, &taken);
  // The banks typed were checked with the options; one beyond the model
  // now is the station's, and is refused as the same bank typed would be.
  int beyond = bank_beyond_model(options.conditions, *q);
  if (beyond >= 0)
    return refuse(options, "model", out, err,
                  "the station's %s bank holds a bank cylinder above 700 "
                  "bar absolute, beyond GERG-2008's range for a bank; plan "
                  "it without -r",
                  GAS_NAMES[beyond]);
  if (taken && !q->has_volume)
    return refuse(options, "option", out, err,
                  "the station's banks and prices are counted in free gas: "
                  "give --cylinder=SERIAL or --volume=LITRES");
  // The options let a booster option through on the promise of the
  // station's banks; where the fill draws on none (the station keeps none
  // of its gases, or a stick takes none), it would say nothing of how
  // the fill is made, and is refused as it is without a station.
  int booster_at = options.at[SLOT_NO_BOOSTER] != 0
                       ? options.at[SLOT_NO_BOOSTER]
                       : options.at[SLOT_BOOSTER_FLOOR];
  if (!has_banks(*q) && booster_at != 0)
    return refuse(options, "option", out, err,
                  "'%s' needs a bank: --he-bank, --o2-bank or --top-bank, "
                  "and the station keeps none that this fill draws on",
                  quote(words.word[booster_at]).text);
  char date[STATION_DATE_BYTES];
  if (so.date != nullptr) {
    std::snprintf(date, sizeof date, "%s", so.date);
  } else {
    today(date);
  }
  if (log && check_due(options, cylinder, date, out, err) != 0) return -1;
  GasMix held_mix;
  const GasMix* held = nullptr;
  if (known_start(first, words, options, open.station, &held_mix, &held, out,
                  err) != 0)
    return -1;
  // A registered cylinder's fill ends at its target's reading in every
  // model, so that no reading passes the working pressure.
  if (so.cylinder != nullptr) planned.conditions.last_at_target = true;
  FillRecord record;
  int planned_ok = compute_operands(first, words, planned, &record, held);
  double pressure = record.target.pressure;
  // A plan fills to the target's whole reading, a top-off to its pressure.
  double reading =
      record.kind == FILL_TOPOFF ? pressure : round_bar(pressure) + 0.0;
  // The limit is the working pressure as the register lists it, in whole
  // units of the unit in force: a rating kept in bar is 3364.88 psi, listed
  // and converted on the page as 3365, which a fill in psi may reach.
  double limit = 0;
  if (cylinder.has_working)
    limit = std::fmax(cylinder.working, std::nearbyint(cylinder.working));
  if (so.cylinder != nullptr && cylinder.has_working &&
      (pressure > limit || reading > limit)) {
    char typed[32];
    describe_shortest(limit, typed, sizeof typed);
    if (pressure > limit)
      return refuse(options, "range", out, err,
                    "%g %s is above the working pressure of cylinder '%s', "
                    "%s %s",
                    pressure, unit_of(psi), quote(cylinder.serial).text, typed,
                    unit_of(psi));
    return refuse(options, "range", out, err,
                  "%g %s fills to a reading of %g %s, above the working "
                  "pressure of cylinder '%s', %s %s",
                  pressure, unit_of(psi), reading, unit_of(psi),
                  quote(cylinder.serial).text, typed, unit_of(psi));
  }
  if (planned_ok < 0)
    return report_record(&record, options.format, words, out, err);
  if (so.cylinder != nullptr) warn_due(cylinder, date, &record);
  if (log) {
    const char* sheet = nullptr;
    if (log_fill(&record, words, options, date, open.station, &sheet, out,
                 err) != 0 ||
        commit(options, &open, out, err) != 0)
      return -1;
    // The sheet kept is the one printed, made once: then its number.
    if (options.format == FORMAT_SHEET) {
      std::fputs(sheet, out);
      std::fprintf(out, "Logged:  fill %lld\n", record.log_id);
      return 0;
    }
  } else if (commit(options, &open, out, err) != 0) {
    return -1;
  }
  return show_record(record, options.format, words, out);
}
