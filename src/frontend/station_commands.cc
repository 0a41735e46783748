#include "frontend/station_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
// environment is read only here, when a station is asked for.  A path that
// does not fit is refused (1), never cut to name another file; 0 when it is
// written, -1 when there is no place.
int station_path(const Options& options, char* path, std::size_t size) {
  auto put = [&](const char* format, const char* text) {
    int n = std::snprintf(path, size, format, text);
    return n >= 0 && static_cast<std::size_t>(n) < size ? 0 : 1;
  };
  if (options.station.path != nullptr) return put("%s", options.station.path);
  const char* named = std::getenv("VORN_STATION");
  if (named != nullptr && named[0] != '\0') return put("%s", named);
  // A relative data folder is ignored, as the XDG rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return put("%s/vorn/station.db", data);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return put("%s/.local/share/vorn/station.db", home);
  return -1;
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
  int place = station_path(options, open->path, sizeof open->path);
  if (place < 0)
    return refuse(options, "station", out, err,
                  "no place for the station: give --station=PATH, or set "
                  "VORN_STATION or HOME");
  if (place > 0)
    return refuse(options, "station", out, err,
                  "the station's path is longer than the system allows "
                  "(%zu bytes)",
                  sizeof open->path - 1);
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
                  "the top gas, as price 0.01/0.05/0.002; price alone shows "
                  "them");
  if (check_options(options, words, "price", EVERY_COMMAND | bit(SLOT_PSI), out,
                    err) != 0)
    return -1;
  bool psi = options.conditions.psi;
  Prices prices = {0, 0, 0};
  if (operands == 1 && !read_prices(words.word[first + 1], &prices))
    return refuse(options, "option", out, err,
                  "'%s' are not prices: write O2/He or O2/He/TOP, as "
                  "0.01/0.05 or 0.01/0.05/0.002",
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

// A listing begun at its first row, so that a station that cannot be read
// at all is refused before a byte of it is printed.  A row found damaged
// after that ends the listing where it stands, cut short: the JSON is left
// without its closing brackets, so that no reader takes it for the whole,
// and the reason goes to standard error alone.
struct Lazy {
  StationListing listing;
  bool begun;
  const Options* options;
  std::FILE* out;
  bool log;
};

void begin(Lazy* lazy) {
  if (lazy->begun) return;
  lazy->begun = true;
  lazy->listing =
      lazy->log
          ? begin_log_listing(lazy->options->format, lazy->out)
          : begin_cylinder_listing(lazy->options->format,
                                   lazy->options->conditions.psi, lazy->out);
}

int refuse_listing(const Lazy& lazy, const StationWhy& why, std::FILE* err) {
  if (!lazy.begun) return refuse_why(*lazy.options, why, lazy.out, err);
  if (lazy.options->format == FORMAT_JSON) std::fputc('\n', lazy.out);
  std::fprintf(err, "vorn: %s; the listing above is cut short\n", why.text);
  return -1;
}

void list_cylinder(const StationCylinder& cylinder, void* context) {
  Lazy* lazy = static_cast<Lazy*>(context);
  begin(lazy);
  render_cylinder_row(&lazy->listing, cylinder);
}

int list_cylinders(const Options& options, Station* station, std::FILE* out,
                   std::FILE* err) {
  Lazy lazy = {{}, false, &options, out, false};
  StationWhy why;
  if (station_each_cylinder(station, options.conditions.psi, list_cylinder,
                            &lazy, &why) != 0)
    return refuse_listing(lazy, why, err);
  begin(&lazy);
  end_listing(&lazy.listing);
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
  if (operands == 1) allowed |= FIELDS;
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
  render_cylinder(cylinder, psi, options.format, out);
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
  // More than a point off in either gas is what an analyser is for: the
  // fill is not what was planned.  The margin absorbs the doubles' last
  // bits (19.1 less 18.1 is not exactly 1).
  constexpr double POINT = 1 + 1e-9;
  bool off =
      std::fabs(o2 - planned_o2) > POINT || std::fabs(he - planned_he) > POINT;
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

void list_fill(const LogRow& row, void* context) {
  Lazy* lazy = static_cast<Lazy*>(context);
  begin(lazy);
  render_log_row(&lazy->listing, row);
}

// vorn [--since=DATE] [--cylinder=SERIAL] [--json | --csv] log.
int log_command(int first, Words words, const Options& options, std::FILE* out,
                std::FILE* err) {
  if (words.count - first - 1 != 0)
    return refuse(options, "option", out, err,
                  "log takes no words after it: choose the fills with "
                  "--since=DATE and --cylinder=SERIAL");
  if (check_options(
          options, words, "log",
          EVERY_COMMAND | bit(SLOT_SINCE) | bit(SLOT_CYLINDER) | bit(SLOT_CSV),
          out, err) != 0)
    return -1;
  const char* cylinder = options.station.cylinder;
  if (cylinder != nullptr &&
      check_text(options, "a serial", cylinder, out, err) != 0)
    return -1;
  OpenStation open;
  if (open_station(options, STATION_READ, &open, out, err) != 0) return -1;
  Lazy lazy = {{}, false, &options, out, true};
  LogQuery query = {options.station.since, cylinder,
                    options.format == FORMAT_JSON, nullptr, 0};
  StationWhy why;
  if (station_each_fill(open.station, query, list_fill, &lazy, &why) != 0)
    return refuse_listing(lazy, why, err);
  begin(&lazy);
  end_listing(&lazy.listing);
  return commit(options, &open, out, err);
}

// ---- The check ----

// The problems vorn check shows one by one.
struct Problems {
  CheckProblem problem[STATION_CHECK_PROBLEMS];
  int count;
};

void note_problem(const StationProblem& p, void* context) {
  Problems* problems = static_cast<Problems*>(context);
  if (problems->count == STATION_CHECK_PROBLEMS) return;
  CheckProblem& c = problems->problem[problems->count++];
  std::snprintf(c.where, sizeof c.where, "%s", p.where);
  std::snprintf(c.what, sizeof c.what, "%s", p.what);
}

// vorn [--json] check: the whole station read, status 0 when it is sound.
int check_command(int first, Words words, const Options& options,
                  std::FILE* out, std::FILE* err) {
  if (words.count - first - 1 != 0)
    return refuse(options, "option", out, err,
                  "check takes no words after it: it reads the whole station");
  if (check_options(options, words, "check", EVERY_COMMAND, out, err) != 0)
    return -1;
  static Problems problems;
  problems.count = 0;
  long long total = 0;
  OpenStation open;
  StationWhy why;
  int place = station_path(options, open.path, sizeof open.path);
  if (place != 0) return open_station(options, STATION_READ, &open, out, err);
  // A station too damaged to open is what check is for: it is reported as
  // found, not refused.
  if (station_open(open.path, STATION_READ, &open.station, &why) != 0) {
    if (!why.damaged) return refuse_why(options, why, out, err);
    note_problem({"the file", why.text}, &problems);
    total = 1;
  } else if (station_begin(open.station, &why) != 0 ||
             station_check(open.station, note_problem, &problems, &total,
                           &why) != 0) {
    return refuse_why(options, why, out, err);
  }
  bool exists = open.station == nullptr || station_exists(open.station);
  render_check(problems.problem, problems.count, total, exists, options.format,
               out);
  if (total == 0) return commit(options, &open, out, err);
  std::fprintf(err, "vorn: the station is damaged: %lld problem%s found\n",
               total, total == 1 ? "" : "s");
  return -1;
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

// The fill's JSON object, as --json prints it, into text.
bool record_text(const FillRecord& r, Words words, char* text,
                 std::size_t size) {
  std::FILE* memory = fmemopen(text, size, "w");
  if (memory == nullptr) return false;
  render_json(r, words, memory);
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
      bit(SLOT_OWNER) | bit(SLOT_BY) | bit(SLOT_SINCE) | bit(SLOT_CSV);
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

// The largest record: a fill's JSON with every bank and step, a few KB.
constexpr std::size_t RECORD_SIZE = 65536;

// The fill is logged on `date`, the day its cylinder's due dates were
// checked against.
int log_fill(FillRecord* record, Words words, const Options& options,
             const char* date, Station* station, std::FILE* out,
             std::FILE* err) {
  static char text[RECORD_SIZE];
  if (!record_text(*record, words, text, sizeof text))
    return refuse(options, "station", out, err,
                  "the fill's record could not be made");
  Summary summary;
  FillEntry entry = entry_of(*record, options, date, &summary);
  entry.record = text;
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
  if (is(word, "check")) return check_command(first, words, options, out, err);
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
  FillRecord record;
  int planned_ok = compute_operands(first, words, planned, &record);
  double pressure = record.target.pressure;
  // The limit is the working pressure as the register lists it, in whole
  // units of the unit in force: a rating kept in bar is 3364.88 psi, listed
  // and converted on the page as 3365, which a fill in psi may reach.
  double limit = 0;
  if (cylinder.has_working)
    limit = std::fmax(cylinder.working, std::nearbyint(cylinder.working));
  if (so.cylinder != nullptr && cylinder.has_working && pressure > limit) {
    char typed[32];
    describe_shortest(limit, typed, sizeof typed);
    return refuse(options, "range", out, err,
                  "%g %s is above the working pressure of cylinder '%s', %s "
                  "%s",
                  pressure, unit_of(psi), quote(cylinder.serial).text, typed,
                  unit_of(psi));
  }
  if (planned_ok < 0)
    return report_record(&record, options.format, words, out, err);
  if (log) {
    if (log_fill(&record, words, options, date, open.station, out, err) != 0 ||
        commit(options, &open, out, err) != 0)
      return -1;
  } else if (commit(options, &open, out, err) != 0) {
    return -1;
  }
  return show_record(record, options.format, words, out);
}
