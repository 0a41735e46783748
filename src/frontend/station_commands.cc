#include "frontend/station_commands.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "blend/best.h"
#include "blend/supply.h"
#include "frontend/frontend.h"
#include "frontend/nearest_word.h"
#include "frontend/quantities.h"
#include "frontend/scan.h"
#include "report/station_report.h"
#include "report/text.h"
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

// A refusal in the words a plan's refusal gives for the same slip (a
// decimal comma, a sum above 100 %, a number in psi), for the word at.
int refuse_as_plans_do(const Options& options, const char* code, Reason reason,
                       int at, Words words, std::FILE* out, std::FILE* err) {
  FillRecord record = {};
  record.conditions = options.conditions;
  record.refusal = {ERROR_RANGE, reason, at};
  char text[512];
  describe_refusal(record, words, text, sizeof text);
  return refuse(options, code, out, err, "%s", text);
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

// ---- Text typed for the station ----

// A blank: a space, a tab, or a space of another width.
bool blank_at(const char* p, int* bytes) {
  unsigned code = 0;
  *bytes = decode_utf8(p, &code);
  if (*bytes == 0) *bytes = 1;
  return code == ' ' || code == '\t' || is_other_space(code);
}

// A text typed for the station without the blanks around it, as it is
// stored and looked for: "K1 " is K1.
struct Trimmed {
  char text[STATION_TEXT_BYTES];
};

// A text too long to be kept whole is left as typed, and refused for its
// length.
const char* trim(const char* typed, Trimmed* trimmed) {
  if (typed == nullptr) return nullptr;
  int bytes = 0;
  const char* begin = typed;
  while (*begin != '\0' && blank_at(begin, &bytes)) begin += bytes;
  const char* end = begin;
  for (const char* p = begin; *p != '\0';) {
    bool blank = blank_at(p, &bytes);
    p += bytes;
    if (!blank) end = p;
  }
  auto length = static_cast<std::size_t>(end - begin);
  if (length >= sizeof trimmed->text) return typed;
  std::memcpy(trimmed->text, begin, length);
  trimmed->text[length] = '\0';
  return trimmed->text;
}

// The texts among the options, trimmed.
struct StationTexts {
  Trimmed cylinder;
  Trimmed blender;
  Trimmed owner;
  Trimmed by;
  Trimmed why;
};

Options trimmed_options(const Options& typed, StationTexts* texts) {
  Options options = typed;
  StationOptions& so = options.station;
  so.cylinder = trim(so.cylinder, &texts->cylinder);
  so.blender = trim(so.blender, &texts->blender);
  so.owner = trim(so.owner, &texts->owner);
  so.by = trim(so.by, &texts->by);
  so.why = trim(so.why, &texts->why);
  return options;
}

// A text the station stores: a serial, a name, an owner, trimmed.  Blank
// text says nothing, and a character that does not show, turns the text
// around or only looks like a space would make two serials or names that
// read alike differ.
int check_text(const Options& options, const char* what, const char* text,
               std::FILE* out, std::FILE* err) {
  if (text[0] == '\0')
    return refuse(options, "option", out, err,
                  "a blank text cannot be %s: write 1 to %d characters", what,
                  STATION_TEXT_CHARACTERS);
  for (const char* p = text; *p != '\0';) {
    unsigned code = 0;
    int bytes = decode_utf8(p, &code);
    if (bytes == 0) break;  // not UTF-8, refused below
    if (is_hidden_character(code))
      return refuse(options, "option", out, err,
                    "'%s' cannot be %s: it holds U+%04X, which does not show "
                    "or turns the text's direction; type it without it",
                    quote(text).text, what, code);
    if (is_other_space(code))
      return refuse(options, "option", out, err,
                    "'%s' cannot be %s: it holds U+%04X, a space other than "
                    "the plain one; type a plain space",
                    quote(text).text, what, code);
    p += bytes;
  }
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

// What a command wrote to the station stays there whatever becomes of what
// it prints.  Where that cannot be written (a full disk, a closed output, a
// reader gone), the blender must hear what was done all the same, so that
// it is not done twice: a pipe whose reader is gone is an error to say,
// not a signal to die of.
void ignore_lost_reader() { std::signal(SIGPIPE, SIG_IGN); }

// 0 once out is written; else `done` said on standard error, and
// STATUS_OUTPUT_LOST.
int said_if_lost(std::FILE* out, std::FILE* err, const char* done) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  std::fprintf(err, "vorn: %s\n", done);
  return STATUS_OUTPUT_LOST;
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
    if (!psi && bank_above_bar(bank, count))
      return refuse_as_plans_do(options, "range", REASON_BANK_PSI, first + 2,
                                words, out, err);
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
  if (operands == 2) ignore_lost_reader();
  render_banks(banks, options.conditions, options.format, out);
  if (operands != 2) return 0;
  return said_if_lost(out, err,
                      "the bank was set, but its listing could not be written");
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
  if (operands == 1) ignore_lost_reader();
  render_prices(has, prices, psi, options.format, out);
  if (operands != 1) return 0;
  return said_if_lost(out, err,
                      "the prices were set, but they could not be written");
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
  DueWindow due;  // the register's: the dates it marks
  bool only_due;  // the register's: with --due, only the cylinders due
};

void begin(Lazy* lazy) {
  if (lazy->begun) return;
  lazy->begun = true;
  const Options& o = *lazy->options;
  lazy->listing = lazy->log ? begin_log_listing(o.format, lazy->out)
                            : begin_cylinder_listing(o.format, o.conditions.psi,
                                                     lazy->due, lazy->out);
}

int refuse_listing(const Lazy& lazy, const StationWhy& why, std::FILE* err) {
  if (!lazy.begun) return refuse_why(*lazy.options, why, lazy.out, err);
  if (lazy.options->format == FORMAT_JSON) std::fputc('\n', lazy.out);
  std::fprintf(err, "vorn: %s; the listing above is cut short\n", why.text);
  return -1;
}

// The register as listed: every cylinder, or with --due only those due.
void list_cylinder(const StationCylinder& cylinder, void* context) {
  auto* lazy = static_cast<Lazy*>(context);
  begin(lazy);
  if (lazy->only_due && cylinder_due_state(cylinder, lazy->due) == DUE_NOT)
    return;
  render_cylinder_row(&lazy->listing, cylinder);
}

int list_cylinders(const Options& options, Station* station, std::FILE* out,
                   std::FILE* err) {
  bool only_due = options.at[SLOT_DUE] != 0;
  DueWindow due = due_window(only_due ? options.station.due_days : DUE_DAYS);
  Lazy lazy = {{}, false, &options, out, false, due, only_due};
  StationWhy why;
  if (station_each_cylinder(station, options.conditions.psi, list_cylinder,
                            &lazy, &why) != 0)
    return refuse_listing(lazy, why, err);
  begin(&lazy);
  end_listing(&lazy.listing);
  return 0;
}

// The registered serials nearest to one typed that is not registered.
struct NearestSerials {
  static constexpr int MOST = 3;
  const char* typed;
  int distance;
  int count;
  char serial[MOST][STATION_TEXT_BYTES];
};

void consider_serial(const StationCylinder& cylinder, void* context) {
  auto* n = static_cast<NearestSerials*>(context);
  int d = word_distance(n->typed, cylinder.serial, true);
  if (!is_near(n->typed, d) || d > n->distance) return;
  if (d < n->distance) {
    n->distance = d;
    n->count = 0;
  }
  if (n->count < NearestSerials::MOST)
    std::snprintf(n->serial[n->count++], STATION_TEXT_BYTES, "%s",
                  cylinder.serial);
}

// "; did you mean D1234?" (or two or three serials), or nothing when no
// registered serial lies near the one typed.
void did_you_mean(Station* station, const char* typed, char* text,
                  std::size_t size) {
  text[0] = '\0';
  NearestSerials nearest = {typed, NEAREST_WORD_BYTES, 0, {}};
  StationWhy why;
  if (station_each_cylinder(station, false, consider_serial, &nearest, &why) !=
          0 ||
      nearest.count == 0)
    return;
  std::size_t used = 0;
  for (int i = 0; i < nearest.count && used < size; ++i) {
    char shown[4 * STATION_TEXT_BYTES];
    escape_text(nearest.serial[i], shown, sizeof shown);
    const char* before = i == 0                   ? "; did you mean "
                         : i == nearest.count - 1 ? " or "
                                                  : ", ";
    int n = std::snprintf(text + used, size - used, "%s%s", before, shown);
    if (n < 0) return;
    used += static_cast<std::size_t>(n);
  }
  if (used + 1 < size) std::snprintf(text + used, size - used, "?");
}

int unknown_cylinder(const Options& options, Station* station,
                     const char* serial, std::FILE* out, std::FILE* err) {
  char nearest[512];
  did_you_mean(station, serial, nearest, sizeof nearest);
  if (nearest[0] != '\0')
    return refuse(options, "station", out, err,
                  "no cylinder '%s' in the station%s", quote(serial).text,
                  nearest);
  return refuse(options, "station", out, err,
                "no cylinder '%s' in the station: register it with vorn "
                "--volume=LITRES cylinder SERIAL",
                quote(serial).text);
}

// vorn cylinder; vorn [fields] cylinder SERIAL.
int cylinder_command(int first, Words words, const Options& options,
                     std::FILE* out, std::FILE* err) {
  Trimmed trimmed;
  const char* serial =
      words.count - first > 1 ? trim(words.word[first + 1], &trimmed) : "";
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
      (check_text(options, "a serial", serial, out, err) != 0 ||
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
    if (put > 0) {
      char nearest[512];
      did_you_mean(open.station, serial, nearest, sizeof nearest);
      return refuse(options, "option", out, err,
                    "'%s' is not registered yet: give its --volume%s",
                    quote(serial).text, nearest);
    }
  }
  StationCylinder cylinder;
  int found = station_cylinder(open.station, serial, psi, &cylinder, &why);
  if (found < 0) return refuse_why(options, why, out, err);
  if (found > 0)
    return unknown_cylinder(options, open.station, serial, out, err);
  if (commit(options, &open, out, err) != 0) return -1;
  if (change) ignore_lost_reader();
  render_cylinder(cylinder, psi, due_window(DUE_DAYS), options.format, out);
  if (!change) return 0;
  return said_if_lost(out, err,
                      "the cylinder was registered, but its row could not be "
                      "written");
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

// The refusal of a word that was to be a fill's number.
int refuse_fill_number(const char* word, const Options& options, std::FILE* out,
                       std::FILE* err) {
  return refuse(options, "option", out, err,
                "'%s' is not a fill's number: write the number the log gives "
                "it, as 12",
                quote(word).text);
}

// An analysis: O2/He percentages, or the oxygen alone of a nitrox reading
// (32.2 is 32.2/0), nothing but blanks after them, at most 100 together;
// REASON_NONE, or why not, the slips of a mix named as a mix's are.
Reason read_analysis(const char* text, double* o2, double* he) {
  Decimal a;
  Decimal b = {};
  const char* p = scan_number(text, &a);
  if (p != nullptr && is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
  if (p == nullptr || (*p != '/' && *skip_blanks(p) != '\0'))
    return REASON_NOT_A_MIX;
  if (*p == '/') {
    p = scan_number(p + 1, &b);
    if (p != nullptr && is_decimal_comma(p)) return REASON_DECIMAL_COMMA;
    if (p == nullptr || *skip_blanks(p) != '\0') return REASON_NOT_A_MIX;
  } else {
    scan_number("0", &b);
  }
  if (!std::isfinite(a.value) || !std::isfinite(b.value))
    return REASON_NOT_FINITE;
  if (!is_nonnegative_finite(a) || !is_nonnegative_finite(b))
    return REASON_NEGATIVE;
  if (!sum_at_most_100(a, b)) return REASON_OVER_100;
  *o2 = a.value + 0.0;
  *he = b.value + 0.0;
  return REASON_NONE;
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
    return refuse_fill_number(words.word[first + 1], options, out, err);
  Reason reading = read_analysis(words.word[first + 2], &o2, &he);
  if (reading == REASON_NOT_A_MIX)
    return refuse(options, "option", out, err,
                  "'%s' is not an analysis: write O2/He in percent, as "
                  "18.1/44.8, or the oxygen alone of a nitrox, as 32.2",
                  quote(words.word[first + 2]).text);
  if (reading != REASON_NONE)
    return refuse_as_plans_do(
        options, reading == REASON_DECIMAL_COMMA ? "syntax" : "range", reading,
        first + 2, words, out, err);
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
  ignore_lost_reader();
  render_analysis(report, options.format, out);
  if (off) std::fprintf(err, "vorn: %s\n", warning);
  char done[128];
  std::snprintf(done, sizeof done,
                "the analysis of fill %lld was recorded, but it could not be "
                "written",
                id);
  return said_if_lost(out, err, done);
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

void list_fill(const LogRow& row, void* context) {
  auto* lazy = static_cast<Lazy*>(context);
  begin(lazy);
  render_log_row(&lazy->listing, row, facts_of(row));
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
    return refuse_fill_number(words.word[first + 1], options, out, err);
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
  StationWhy why;
  // The fills of a cylinder that is not registered are none: the serial
  // was mistyped, and an empty listing would say that it was never filled.
  StationCylinder registered;
  if (cylinder != nullptr) {
    int found =
        station_cylinder(open.station, cylinder, false, &registered, &why);
    if (found < 0) return refuse_why(options, why, out, err);
    if (found > 0)
      return unknown_cylinder(options, open.station, cylinder, out, err);
    cylinder = registered.serial;
  }
  Lazy lazy = {{}, false, &options, out, true, {}, false};
  LogQuery query = {so.since, cylinder, options.format == FORMAT_JSON,
                    so.until, so.owner, 0};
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
    return refuse_fill_number(words.word[first + 1], options, out, err);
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
  ignore_lost_reader();
  render_void({id, so.by, so.why, time}, options.format, out);
  char lost[128];
  std::snprintf(lost, sizeof lost,
                "fill %lld was made void, but it could not be written", id);
  return said_if_lost(out, err, lost);
}

// ---- Plans with the station ----

constexpr const char* GAS_NAMES[] = {"helium", "oxygen", "top"};
constexpr const char* GAS_WORDS[] = {"he", "o2", "top"};
constexpr OptionSlot BANK_SLOTS[] = {SLOT_HE_BANK, SLOT_O2_BANK, SLOT_TOP_BANK};

// The station's banks and prices, where the command line gave none; the
// top bank only when it holds the plan's top gas.  *taken says whether any
// was taken.  A stick draws its oxygen and helium at the compressor's
// intake, at low pressure, which the bank cascade does not follow: a stick
// fill takes the prices alone, as banks typed with a stick are refused,
// and leaves the banks as they are stored.
void take_from_station(const StationBanks& banks, bool has_prices,
                       Prices prices, const Options& options, bool today,
                       Quantities* q, bool* taken) {
  *taken = false;
  GasMix top = options.conditions.top;
  // A past fill drew on the banks as they were then, which the station no
  // longer knows.
  bool cascades = options.conditions.method == METHOD_PARTIAL && today;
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
             const char* date, bool past, Station* station, const char** kept,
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
  // The banks are left as the fill leaves them, in the same transaction;
  // a past fill leaves them as they are, today's.
  const Quantities& q = record->quantities;
  for (int g = 0; g < STEP_GASES && !past; ++g) {
    if (q.bank_count[g] == 0) continue;
    if (station_set_bank(station, static_cast<StepGas>(g), q.bank[g],
                         q.bank_count[g], options.conditions.psi,
                         options.conditions.top, &why) != 0)
      return refuse_why(options, why, out, err);
  }
  record->log_id = id;
  record->past_fill = past;
  return 0;
}

// Two pressures or volumes the same to the last bits that a conversion
// between units may change.
bool same_number(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::fmax(std::fabs(a), std::fabs(b));
}

// An option with its value as one word, --he-bank=50@60, however typed.
void typed_option(Words words, int at, char* text, std::size_t size) {
  const char* word = words.word[at];
  if (std::strchr(word, '=') != nullptr || at + 1 >= words.count) {
    std::snprintf(text, size, "%s", quote(word).text);
  } else {
    std::snprintf(text, size, "%s=%s", quote(word).text,
                  quote(words.word[at + 1]).text);
  }
}

// With --log the station's banks are the banks: a bank typed otherwise
// would replace them with what the fill leaves in it, dropping the bank
// cylinders it does not name.
int check_typed_banks(const Options& options, Words words,
                      const StationBanks& banks, std::FILE* out,
                      std::FILE* err) {
  const Quantities& q = options.quantities;
  for (int g = 0; g < STEP_GASES; ++g) {
    int at = options.at[BANK_SLOTS[g]];
    if (at == 0) continue;
    bool same = q.bank_count[g] == banks.count[g];
    if (g == STEP_TOP)
      same = same && banks.top_gas.o2 == options.conditions.top.o2 &&
             banks.top_gas.he == options.conditions.top.he;
    for (int k = 0; same && k < q.bank_count[g]; ++k)
      same = same_number(q.bank[g][k].litres, banks.bank[g][k].litres) &&
             same_number(q.bank[g][k].reading, banks.bank[g][k].reading);
    if (same) continue;
    char typed[128];
    typed_option(words, at, typed, sizeof typed);
    const char* list = std::strchr(typed, '=') + 1;
    char top[128] = "";
    if (g == STEP_TOP && options.at[SLOT_TOP] != 0) {
      typed_option(words, options.at[SLOT_TOP], top, sizeof top - 1);
      std::strncat(top, " ", sizeof top - std::strlen(top) - 1);
    }
    return refuse(options, "option", out, err,
                  "'%s' with --log: the station keeps the banks; set them "
                  "with vorn %sbank %s %s first",
                  typed, top, GAS_WORDS[g], list);
  }
  return 0;
}

// A logged fill above 300 bar is above any scuba cylinder's working
// pressure unless the cylinder's own allows it: typed in bar, the number
// was most likely meant in psi.  A registered working pressure above 350
// bar cannot be registered now, and allows nothing.
bool logged_above_bar(const Options& options, const StationCylinder& c,
                      double pressure) {
  constexpr double MOST_FILL_BAR = 300;
  constexpr double MOST_WORKING_BAR = 350;
  if (options.conditions.psi || !(pressure > MOST_FILL_BAR)) return false;
  return !(c.has_working && c.working <= MOST_WORKING_BAR &&
           pressure <= c.working);
}

}  // namespace

int run_station_command(int first, Words words, const Options& typed,
                        std::FILE* out, std::FILE* err) {
  StationTexts texts;
  Options options = trimmed_options(typed, &texts);
  const char* word = words.word[first];
  if (is(word, "bank")) return bank_command(first, words, options, out, err);
  if (is(word, "price")) return price_command(first, words, options, out, err);
  if (is(word, "cylinder"))
    return cylinder_command(first, words, options, out, err);
  if (is(word, "analysed"))
    return analysed_command(first, words, options, out, err);
  if (is(word, "void")) return void_command(first, words, options, out, err);
  if (is(word, "check")) return check_command(first, words, options, out, err);
  return log_command(first, words, options, out, err);
}

int run_station_plan(int first, Words words, const Options& typed,
                     std::FILE* out, std::FILE* err) {
  StationTexts texts;
  Options options = trimmed_options(typed, &texts);
  if (check_plan_options(options, words, out, err) != 0) return -1;
  const StationOptions& so = options.station;
  bool log = options.at[SLOT_LOG] != 0;
  // The fill's day: today, or with --date one before it, from a paper log;
  // never one that has not come.
  char today_date[STATION_DATE_BYTES];
  today(today_date);
  const char* date = so.date != nullptr ? so.date : today_date;
  if (std::strcmp(date, today_date) > 0)
    return refuse(options, "range", out, err,
                  "'%s': the fill's date is after today, %s; a fill is "
                  "logged on its day or later",
                  quote(words.word[options.at[SLOT_DATE]]).text, today_date);
  bool past = std::strcmp(date, today_date) < 0;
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
    if (found > 0)
      return unknown_cylinder(options, open.station, so.cylinder, out, err);
    q->has_volume = true;
    q->litres = cylinder.litres;
    planned.station.cylinder = cylinder.serial;  // as registered
  }
  StationBanks banks;
  bool has_prices = false;
  Prices prices;
  if (read_banks(options, open.station, &banks, out, err) != 0) return -1;
  if (station_prices(open.station, psi, &has_prices, &prices, &why) != 0)
    return refuse_why(options, why, out, err);
  if (log && !past && check_typed_banks(options, words, banks, out, err) != 0)
    return -1;
  bool taken = false;
  take_from_station(banks, has_prices, prices, options, !past, q, &taken);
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
                  "and %s",
                  quote(words.word[booster_at]).text,
                  past ? "a past fill draws on none of the station's, which "
                         "are today's"
                       : "the station keeps none that this fill draws on");
  if (log && check_due(options, cylinder, date, out, err) != 0) return -1;
  GasMix held_mix;
  const GasMix* held = nullptr;
  // The cylinder as registered, whatever the case it was typed in.
  if (known_start(first, words, planned, open.station, &held_mix, &held, out,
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
  bool in_psi = logged_above_bar(options, cylinder, pressure);
  const char* ask_psi = in_psi ? ": is the number in psi? then give --psi" : "";
  if (so.cylinder != nullptr && cylinder.has_working &&
      (pressure > limit || reading > limit)) {
    char rating[32];
    describe_shortest(limit, rating, sizeof rating);
    if (pressure > limit)
      return refuse(options, "range", out, err,
                    "%g %s is above the working pressure of cylinder '%s', "
                    "%s %s%s",
                    pressure, unit_of(psi), quote(cylinder.serial).text, rating,
                    unit_of(psi), ask_psi);
    return refuse(options, "range", out, err,
                  "%g %s fills to a reading of %g %s, above the working "
                  "pressure of cylinder '%s', %s %s",
                  pressure, unit_of(psi), reading, unit_of(psi),
                  quote(cylinder.serial).text, rating, unit_of(psi));
  }
  if (log && in_psi)
    return refuse(options, "range", out, err,
                  "%g bar is above what a scuba cylinder holds, and cylinder "
                  "'%s' has no working pressure registered that allows it%s",
                  pressure, quote(cylinder.serial).text, ask_psi);
  if (planned_ok < 0)
    return report_record(&record, options.format, words, out, err);
  if (so.cylinder != nullptr) warn_due(cylinder, date, &record);
  if (!log) {
    if (commit(options, &open, out, err) != 0) return -1;
    return show_record(record, options.format, words, out);
  }
  const char* sheet = nullptr;
  if (log_fill(&record, words, planned, date, past, open.station, &sheet, out,
               err) != 0 ||
      commit(options, &open, out, err) != 0)
    return -1;
  // The fill is in the log now, whatever becomes of its sheet.  The sheet
  // kept is the one printed, made once: then its number.
  ignore_lost_reader();
  if (options.format == FORMAT_SHEET) {
    std::fputs(sheet, out);
    std::fprintf(out, "Logged:  fill %lld%s\n", record.log_id,
                 past ? ", recorded as a past fill; banks unchanged" : "");
  } else {
    show_record(record, options.format, words, out);
  }
  char done[128];
  std::snprintf(done, sizeof done,
                "fill %lld was logged, but its sheet could not be written",
                record.log_id);
  return said_if_lost(out, err, done);
}
