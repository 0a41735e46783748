#include "frontend/station_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "blend/supply.h"
#include "frontend/frontend.h"
#include "frontend/quantities.h"
#include "frontend/scan.h"
#include "report/json.h"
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

const char* unit_of(bool psi) { return psi ? "psi" : "bar"; }

// Opens the object of a listing or a result: the version, its kind and,
// where pressures are in it, their unit.
JsonWriter open_listing(std::FILE* out, const char* kind,
                        const char* unit = nullptr) {
  JsonWriter w = json_writer(out);
  json_begin_object(&w, nullptr);
  json_string(&w, "vorn", JSON_VERSION);
  json_string(&w, "kind", kind);
  if (unit != nullptr) json_string(&w, "unit", unit);
  return w;
}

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

// The shortest text that reads back as value, for the pressures typed: a
// whole number as its digits, any other with the fewest that read back.
void shortest(double value, char* text, std::size_t size) {
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    std::snprintf(text, size, "%.0f", value + 0.0);
    return;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, size, "%.*g", digits, value + 0.0);
    if (std::strtod(text, nullptr) == value) return;
  }
}

// A percentage as the sheet shows it: one decimal.
double tenths(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", fraction * 100 + 0.0);
  return std::strtod(text, nullptr);
}

// ---- The banks ----

constexpr const char* GAS_NAMES[] = {"helium", "oxygen", "top"};

// A percentage as it was typed: the number with the fewest digits whose
// hundredth is the fraction kept (32.25 for 0.3225, where 0.3225 * 100 is
// not 32.25 and a tenth would be 32.3), so that a plan's --top typed as
// the listing shows it draws on the bank.
double percent(double fraction) {
  char text[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, fraction * 100 + 0.0);
    double typed = std::strtod(text, nullptr);
    if (typed / 100 == fraction) return typed + 0.0;
  }
  return fraction * 100 + 0.0;
}

void show_banks(const StationBanks& b, const Options& options, std::FILE* out) {
  bool psi = options.conditions.psi;
  if (options.format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "banks", unit_of(psi));
    json_begin_object(&w, "banks");
    for (int g = 0; g < STEP_GASES; ++g) {
      json_begin_array(&w, GAS_NAMES[g]);
      for (int k = 0; k < b.count[g]; ++k) {
        json_begin_object(&w, nullptr);
        json_number(&w, "volume", b.bank[g][k].litres);
        json_number(&w, "pressure", b.bank[g][k].reading);
        json_end_object(&w);
      }
      json_end_array(&w);
    }
    json_end_object(&w);
    json_begin_object(&w, "top_gas");
    json_number(&w, "o2", percent(b.top_gas.o2));
    json_number(&w, "he", percent(b.top_gas.he));
    json_end_object(&w);
    json_end_object(&w);
    return;
  }
  constexpr const char* LABELS[] = {"Helium:  ", "Oxygen:  ", "Top:     "};
  for (int g = 0; g < STEP_GASES; ++g) {
    std::fputs(LABELS[g], out);
    if (b.count[g] == 0) std::fputs("none", out);
    if (g == STEP_TOP && b.count[g] > 0) {
      // Named as the sheet names a top gas: air, or its percentages.
      Conditions top = options.conditions;
      top.top = b.top_gas;
      char name[64];
      describe_gas_name(top, STEP_TOP, name, sizeof name);
      std::fprintf(out, "%s, ", name);
    }
    for (int k = 0; k < b.count[g]; ++k)
      std::fprintf(out, "%s%g l at %.0f %s", k == 0 ? "" : ", ",
                   b.bank[g][k].litres, round_bar(b.bank[g][k].reading) + 0.0,
                   unit_of(psi));
    std::fputs("\n", out);
  }
}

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
  show_banks(banks, options, out);
  return 0;
}

// ---- The prices ----

void show_prices(bool has, Prices p, const Options& options, std::FILE* out) {
  bool psi = options.conditions.psi;
  if (options.format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "prices");
    json_string(&w, "per", psi ? "cf" : "l");
    if (has) {
      json_begin_object(&w, "prices");
      json_number(&w, "oxygen", p.o2);
      json_number(&w, "helium", p.he);
      json_number(&w, "top", p.top);
      json_end_object(&w);
    } else {
      json_null(&w, "prices");
    }
    json_end_object(&w);
    return;
  }
  if (!has) {
    std::fputs("Prices:  none set\n", out);
    return;
  }
  std::fprintf(out, "Prices:  oxygen %g, helium %g, top gas %g per %s\n", p.o2,
               p.he, p.top,
               psi ? "cubic foot of free gas" : "litre of free gas");
}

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
  show_prices(has, prices, options, out);
  return 0;
}

// ---- The cylinders ----

// Pads text to width characters (not bytes: names are UTF-8).
void print_padded(std::FILE* out, const char* text, int width) {
  int characters = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80) ++characters;
  std::fputs(text, out);
  for (int i = characters; i < width; ++i) std::fputc(' ', out);
}

void json_text_or_null(JsonWriter* w, const char* key, const char* text) {
  if (text != nullptr && text[0] != '\0') {
    json_string(w, key, text);
  } else {
    json_null(w, key);
  }
}

void json_cylinder(JsonWriter* w, const char* key, const StationCylinder& c) {
  json_begin_object(w, key);
  json_string(w, "serial", c.serial);
  json_number(w, "volume", c.litres);
  if (c.has_working) {
    json_number(w, "working_pressure", c.working);
  } else {
    json_null(w, "working_pressure");
  }
  json_text_or_null(w, "test_due", c.test_due);
  json_text_or_null(w, "inspect_due", c.inspect_due);
  json_text_or_null(w, "owner", c.owner);
  json_end_object(w);
}

const char* or_dash(const char* text) { return text[0] != '\0' ? text : "-"; }

void print_cylinder_row(std::FILE* out, const StationCylinder& c, bool psi) {
  char volume[32];
  char working[32] = "-";
  std::snprintf(volume, sizeof volume, "%g l", c.litres);
  if (c.has_working)
    std::snprintf(working, sizeof working, "%.0f %s", c.working + 0.0,
                  unit_of(psi));
  print_padded(out, c.serial, 16);
  std::fputs("  ", out);
  print_padded(out, volume, 8);
  std::fputs("  ", out);
  print_padded(out, working, 9);
  std::fputs("  ", out);
  print_padded(out, or_dash(c.test_due), 10);
  std::fputs("  ", out);
  print_padded(out, or_dash(c.inspect_due), 11);
  std::fprintf(out, "  %s\n", or_dash(c.owner));
}

constexpr char CYLINDER_HEADING[] =
    "serial            volume    working    test due    inspect due  owner\n";

// The listing gathers the register's rows for its renderer.
struct CylinderList {
  const Options* options;
  JsonWriter* json;
  std::FILE* out;
};

void list_cylinder(const StationCylinder& c, void* context) {
  auto* list = static_cast<CylinderList*>(context);
  if (list->json != nullptr) {
    json_cylinder(list->json, nullptr, c);
  } else {
    print_cylinder_row(list->out, c, list->options->conditions.psi);
  }
}

int list_cylinders(const Options& options, Station* station, std::FILE* out,
                   std::FILE* err) {
  bool psi = options.conditions.psi;
  StationWhy why;
  JsonWriter w = json_writer(out);
  CylinderList list = {&options, nullptr, out};
  if (options.format == FORMAT_JSON) {
    w = open_listing(out, "cylinders", unit_of(psi));
    json_begin_array(&w, "cylinders");
    list.json = &w;
  } else {
    std::fputs(CYLINDER_HEADING, out);
  }
  if (station_each_cylinder(station, psi, list_cylinder, &list, &why) != 0)
    return refuse_why(options, why, out, err);
  if (list.json != nullptr) {
    json_end_array(&w);
    json_end_object(&w);
  }
  return 0;
}

void show_cylinder(const StationCylinder& c, const Options& options,
                   std::FILE* out) {
  bool psi = options.conditions.psi;
  if (options.format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "cylinder", unit_of(psi));
    json_cylinder(&w, "cylinder", c);
    json_end_object(&w);
    return;
  }
  std::fputs(CYLINDER_HEADING, out);
  print_cylinder_row(out, c, psi);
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
  show_cylinder(cylinder, options, out);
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
  if (options.format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "analysis");
    json_number(&w, "id", static_cast<double>(id));
    json_begin_object(&w, "planned");
    json_fixed(&w, "o2", planned_o2, 1);
    json_fixed(&w, "he", planned_he, 1);
    json_end_object(&w);
    json_begin_object(&w, "analysed");
    json_number(&w, "o2", o2);
    json_number(&w, "he", he);
    json_text_or_null(&w, "by", by);
    json_string(&w, "time", time);
    json_end_object(&w);
    json_begin_array(&w, "warnings");
    if (off) {
      json_begin_object(&w, nullptr);
      json_string(&w, "code", "analysis");
      json_string(&w, "message", warning);
      json_end_object(&w);
    }
    json_end_array(&w);
    json_end_object(&w);
  } else {
    std::fprintf(out, "Fill %lld analysed %g/%g", id, o2, he);
    if (by != nullptr) std::fprintf(out, " by %s", by);
    std::fprintf(out, ", planned %.1f/%.1f\n", planned_o2, planned_he);
  }
  if (off) std::fprintf(err, "vorn: %s\n", warning);
  return 0;
}

// ---- The log ----

// The CSV's columns, in the order the log promises, then two more.
constexpr char CSV_HEADER[] =
    "id,date,cylinder,owner,blender,model,unit,target,start,result_o2,"
    "result_he,pressure,mod_1_4,mod_1_6,analysed_o2,analysed_he,analysed_by,"
    "time,analysed_time\r\n";

// A row of CSV is gathered here and written at once.
struct Row {
  char text[4096];
  std::size_t length;
};

void put(Row* row, const char* text, std::size_t n) {
  if (row->length + n >= sizeof row->text)
    n = sizeof row->text - 1 - row->length;
  std::memcpy(row->text + row->length, text, n);
  row->length += n;
}

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a
// line break, its quotes doubled.  A field is never longer than the row.
void put_field(Row* row, const char* text, bool first = false) {
  if (!first) put(row, ",", 1);
  if (text == nullptr) return;
  std::size_t n = std::strcspn(text, ",\"\r\n");
  if (text[n] == '\0') {
    put(row, text, n);
    return;
  }
  put(row, "\"", 1);
  for (const char* p = text; *p != '\0'; ++p) {
    put(row, p, 1);
    if (*p == '"') put(row, "\"", 1);
  }
  put(row, "\"", 1);
}

// Whole numbers and tenths are written digit by digit: printf's exact
// conversion of a double would cost more than the rest of the row.
void put_whole(Row* row, long long n, bool first = false) {
  char text[24];
  char* p = text + sizeof text;
  bool negative = n < 0;
  unsigned long long u =
      negative ? 0ULL - static_cast<unsigned long long>(n) : n;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) *--p = '-';
  if (!first) put(row, ",", 1);
  put(row, p, static_cast<std::size_t>(text + sizeof text - p));
}

// A percentage stored to a tenth, as the sheet printed it.
void put_tenths(Row* row, double value) {
  long long tenths = std::llround(value * 10);
  put_whole(row, tenths / 10);
  char decimal[2] = {'.', static_cast<char>('0' + tenths % 10)};
  put(row, decimal, 2);
}

// Any other number: its digits when whole, else the fewest that read back.
void put_number(Row* row, double value) {
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    put_whole(row, static_cast<long long>(value));
    return;
  }
  char text[64];
  shortest(value, text, sizeof text);
  put_field(row, text);
}

struct LogOutput {
  const Options* options;
  JsonWriter* json;
  std::FILE* out;
  int rows;
};

void csv_row(const LogRow& r, std::FILE* out) {
  Row row;
  row.length = 0;
  put_whole(&row, r.id, true);
  put_field(&row, r.date);
  put_field(&row, r.cylinder);
  put_field(&row, r.owner);
  put_field(&row, r.blender);
  put_field(&row, r.model);
  put_field(&row, r.unit);
  put_field(&row, r.target);
  put_field(&row, r.start);
  put_tenths(&row, r.result_o2);
  put_tenths(&row, r.result_he);
  put_number(&row, r.pressure);
  if (r.has_mod) {
    put_number(&row, r.mod_14);
    put_number(&row, r.mod_16);
  } else {
    put_field(&row, nullptr);
    put_field(&row, nullptr);
  }
  if (r.analysed) {
    put_number(&row, r.analysed_o2);
    put_number(&row, r.analysed_he);
  } else {
    put_field(&row, nullptr);
    put_field(&row, nullptr);
  }
  put_field(&row, r.analysed_by);
  put_field(&row, r.time);
  put_field(&row, r.analysed ? r.analysed_time : nullptr);
  put(&row, "\r\n", 2);
  std::fwrite(row.text, 1, row.length, out);
}

void json_row(const LogRow& r, JsonWriter* w) {
  json_begin_object(w, nullptr);
  json_number(w, "id", static_cast<double>(r.id));
  json_string(w, "date", r.date);
  json_string(w, "time", r.time);
  json_string(w, "cylinder", r.cylinder);
  json_text_or_null(w, "owner", r.owner);
  json_string(w, "blender", r.blender);
  json_object_text(w, "fill", r.record);
  if (r.analysed) {
    json_begin_object(w, "analysed");
    json_number(w, "o2", r.analysed_o2);
    json_number(w, "he", r.analysed_he);
    json_text_or_null(w, "by", r.analysed_by);
    json_string(w, "time", r.analysed_time);
    json_end_object(w);
  } else {
    json_null(w, "analysed");
  }
  json_end_object(w);
}

// The plain log's columns after the number and the date.
void print_log_columns(std::FILE* out, const char* cylinder,
                       const char* blender, const char* fill,
                       const char* result, const char* analysed) {
  print_padded(out, cylinder, 16);
  std::fputs("  ", out);
  print_padded(out, blender, 16);
  std::fputs("  ", out);
  print_padded(out, fill, 20);
  std::fputs("  ", out);
  print_padded(out, result, 9);
  std::fprintf(out, "  %s\n", analysed);
}

void print_log_heading(std::FILE* out) {
  std::fputs("    id  date        ", out);
  print_log_columns(out, "cylinder", "blender", "fill", "result", "analysed");
}

void plain_row(const LogRow& r, std::FILE* out) {
  char fill[64];
  if (r.target[0] != '\0') {
    std::snprintf(fill, sizeof fill, "%s %s", r.target, r.unit);
  } else {
    std::snprintf(fill, sizeof fill, "top-off to %.0f %s", r.pressure + 0.0,
                  r.unit);
  }
  char result[32];
  std::snprintf(result, sizeof result, "%.1f/%.1f", r.result_o2 + 0.0,
                r.result_he + 0.0);
  char analysed[STATION_TEXT_BYTES + 64] = "-";
  if (r.analysed) {
    int n = std::snprintf(analysed, sizeof analysed, "%g/%g", r.analysed_o2,
                          r.analysed_he);
    if (r.analysed_by != nullptr && n > 0)
      std::snprintf(analysed + n, sizeof analysed - n, " by %s", r.analysed_by);
  }
  std::fprintf(out, "%6lld  %s  ", r.id, r.date);
  print_log_columns(out, r.cylinder, r.blender, fill, result, analysed);
}

void list_fill(const LogRow& r, void* context) {
  auto* log = static_cast<LogOutput*>(context);
  ++log->rows;
  if (log->options->format == FORMAT_CSV) {
    csv_row(r, log->out);
  } else if (log->json != nullptr) {
    json_row(r, log->json);
  } else {
    plain_row(r, log->out);
  }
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
  JsonWriter w = json_writer(out);
  LogOutput log = {&options, nullptr, out, 0};
  if (options.format == FORMAT_JSON) {
    w = open_listing(out, "log");
    json_begin_array(&w, "fills");
    log.json = &w;
  } else if (options.format == FORMAT_CSV) {
    std::fputs(CSV_HEADER, out);
  } else {
    print_log_heading(out);
  }
  LogQuery query = {options.station.since, cylinder,
                    options.format == FORMAT_JSON};
  StationWhy why;
  if (station_each_fill(open.station, query, list_fill, &log, &why) != 0)
    return refuse_why(options, why, out, err);
  if (log.json != nullptr) {
    json_end_array(&w);
    json_end_object(&w);
  }
  return commit(options, &open, out, err);
}

// ---- Plans with the station ----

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
  shortest(m.pressure, pressure, sizeof pressure);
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
    shortest(limit, typed, sizeof typed);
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
