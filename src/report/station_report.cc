#include "report/station_report.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "report/text.h"

namespace {

const char* unit_of(bool psi) { return station_unit_name(psi); }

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

// The shortest form of a value with at most six decimals, such as the
// station's prices and costs, found in whole numbers: printf's exact
// conversion would cost more than the rest of a listing's row.  Below
// 1e9, value * 10^decimals is within a quarter of its nearest whole number
// whenever that number over 10^decimals reads back as value, so the first
// such form is the one %g of the fewest digits prints.
bool few_decimals(double value, char* text, std::size_t size) {
  double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e9)) return false;
  constexpr double SCALES[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  for (int decimals = 0; decimals <= 6; ++decimals) {
    double scale = SCALES[decimals];
    long long m = std::llround(magnitude * scale);
    if (static_cast<double>(m) / scale != magnitude) continue;
    // The digits from the last, the point after the decimals, the sign.
    char digits[32];
    char* p = digits + sizeof digits;
    *--p = '\0';
    for (int i = 0; i < decimals || m > 0 || i <= decimals; ++i) {
      if (i == decimals && decimals > 0) *--p = '.';
      *--p = static_cast<char>('0' + m % 10);
      m /= 10;
    }
    if (value < 0) *--p = '-';
    auto length = static_cast<std::size_t>(digits + sizeof digits - p);
    if (length > size) return false;
    std::memcpy(text, p, length);
    return true;
  }
  return false;
}

}  // namespace

const char* station_unit_name(bool psi) { return psi ? "psi" : "bar"; }

void describe_shortest(double value, char* text, std::size_t size) {
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    std::snprintf(text, size, "%.0f", value + 0.0);
    return;
  }
  if (few_decimals(value, text, size)) return;
  // Fifteen digits round-trip every normal double whose shortest form has
  // at most fifteen, and then print that form itself (%g drops the zeros
  // after it); only the others need sixteen or seventeen.  Subnormals,
  // with fewer digits of their own, are tried from one.
  int first = std::fabs(value) >= DBL_MIN ? 15 : 1;
  for (int digits = first; digits <= 17; ++digits) {
    std::snprintf(text, size, "%.*g", digits, value + 0.0);
    if (std::strtod(text, nullptr) == value) return;
  }
}

void render_banks(const StationBanks& b, Conditions conditions, Format format,
                  std::FILE* out) {
  bool psi = conditions.psi;
  if (format == FORMAT_JSON) {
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
      Conditions top = conditions;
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

void render_prices(bool has, Prices p, bool psi, Format format,
                   std::FILE* out) {
  if (format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "prices");
    json_string(&w, "per", psi ? "cf" : "l");
    if (has) {
      json_begin_object(&w, "prices");
      json_number(&w, "oxygen", p.o2);
      json_number(&w, "helium", p.he);
      json_number(&w, "top", p.top);
      json_number(&w, "air", p.air);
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
  // Air from the compressor is named only where it has a price of its own.
  std::fprintf(out, "Prices:  oxygen %g, helium %g, top gas %g", p.o2, p.he,
               p.top);
  if (p.air != p.top) std::fprintf(out, ", air from the compressor %g", p.air);
  std::fprintf(out, " per %s\n",
               psi ? "cubic foot of free gas" : "litre of free gas");
}

namespace {

// Room for a text of the station escaped: its 64 characters, each of
// which may take six bytes, or more of a text that vorn did not write.
constexpr std::size_t ESCAPED_BYTES = 1024;

// Text read from the station as a listing shows it: escaped, so that a
// control or hidden character written by a damaged or foreign file can
// neither move the terminal's cursor nor turn the line around.
struct Escaped {
  char text[ESCAPED_BYTES];
};

Escaped escaped(const char* text) {
  Escaped e;
  escape_text(text != nullptr ? text : "", e.text, sizeof e.text);
  return e;
}

// Pads text, escaped, to width characters (not bytes: names are UTF-8).
void print_padded(std::FILE* out, const char* text, int width) {
  Escaped e = escaped(text);
  int characters = 0;
  for (const char* p = e.text; *p != '\0'; ++p)
    if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80) ++characters;
  std::fputs(e.text, out);
  for (int i = characters; i < width; ++i) std::fputc(' ', out);
}

void json_text_or_null(JsonWriter* w, const char* key, const char* text) {
  if (text != nullptr && text[0] != '\0') {
    json_string(w, key, text);
  } else {
    json_null(w, key);
  }
}

// A due date's state: on or before today, or within the window ahead.
DueState date_state(const char* date, const DueWindow& window) {
  if (date[0] == '\0') return DUE_NOT;
  if (std::strcmp(date, window.today) <= 0) return DUE_OVERDUE;
  if (std::strcmp(date, window.until) <= 0) return DUE_SOON;
  return DUE_NOT;
}

void json_cylinder(JsonWriter* w, const char* key, const StationCylinder& c,
                   const DueWindow& due) {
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
  // Only a cylinder that is due says so, so that the register of one that
  // is not reads as it always has.
  DueState state = cylinder_due_state(c, due);
  if (state != DUE_NOT)
    json_string(w, "due", state == DUE_OVERDUE ? "overdue" : "soon");
  json_end_object(w);
}

const char* or_dash(const char* text) { return text[0] != '\0' ? text : "-"; }

// A due date with its mark: '!' when it has passed, '*' when it comes
// within the window; the mark takes the first of the blanks after it, so
// that a register without marks is laid out as it always was.
void print_due(std::FILE* out, const char* date, const DueWindow& due,
               int width, bool* marked) {
  DueState state = date_state(date, due);
  char text[STATION_DATE_BYTES + 2];
  std::snprintf(text, sizeof text, "%s%s", or_dash(date),
                state == DUE_OVERDUE ? "!"
                : state == DUE_SOON  ? "*"
                                     : "");
  *marked = *marked || state != DUE_NOT;
  print_padded(out, text, width);
}

void print_cylinder_row(std::FILE* out, const StationCylinder& c, bool psi,
                        const DueWindow& due, bool* marked) {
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
  print_due(out, c.test_due, due, 11, marked);
  std::fputs(" ", out);
  print_due(out, c.inspect_due, due, 11, marked);
  std::fprintf(out, "  %s\n", escaped(or_dash(c.owner)).text);
}

// What the marks mean, once under a listing that shows any.
void print_due_legend(std::FILE* out, const DueWindow& due) {
  std::fprintf(out, "! overdue, * due within %d day%s\n", due.days,
               due.days == 1 ? "" : "s");
}

constexpr char CYLINDER_HEADING[] =
    "serial            volume    working    test due    inspect due  owner\n";

}  // namespace

DueState cylinder_due_state(const StationCylinder& c, const DueWindow& window) {
  DueState test = date_state(c.test_due, window);
  DueState inspection = date_state(c.inspect_due, window);
  return test > inspection ? test : inspection;
}

StationListing begin_cylinder_listing(Format format, bool psi,
                                      const DueWindow& due, std::FILE* out) {
  StationListing listing = {format, psi, json_writer(out), out, due, false};
  if (format == FORMAT_JSON) {
    listing.json = open_listing(out, "cylinders", unit_of(psi));
    json_begin_array(&listing.json, "cylinders");
  } else {
    std::fputs(CYLINDER_HEADING, out);
  }
  return listing;
}

void render_cylinder_row(StationListing* listing, const StationCylinder& c) {
  if (listing->format == FORMAT_JSON) {
    json_cylinder(&listing->json, nullptr, c, listing->due);
  } else {
    print_cylinder_row(listing->out, c, listing->psi, listing->due,
                       &listing->marked);
  }
}

void end_listing(StationListing* listing) {
  if (listing->format != FORMAT_JSON) {
    if (listing->marked) print_due_legend(listing->out, listing->due);
    return;
  }
  json_end_array(&listing->json);
  json_end_object(&listing->json);
}

void render_cylinder(const StationCylinder& c, bool psi, const DueWindow& due,
                     Format format, std::FILE* out) {
  if (format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "cylinder", unit_of(psi));
    json_cylinder(&w, "cylinder", c, due);
    json_end_object(&w);
    return;
  }
  std::fputs(CYLINDER_HEADING, out);
  bool marked = false;
  print_cylinder_row(out, c, psi, due, &marked);
  if (marked) print_due_legend(out, due);
}

namespace {

// The CSV's columns, in the order the log promises, then two more.
constexpr char CSV_HEADER[] =
    "id,date,cylinder,owner,blender,model,unit,target,start,result_o2,"
    "result_he,pressure,mod_1_4,mod_1_6,analysed_o2,analysed_he,analysed_by,"
    "time,analysed_time,analysed_mod_1_4,analysed_mod_1_6,helium_l,oxygen_l,"
    "top_l,cost,void_by,void_why\r\n";

// A row of CSV is gathered here and written at once: room for each of its
// thirteen text cells escaped, their quotes doubled, and its numbers.
constexpr std::size_t TEXT_CELLS = 13;
struct Row {
  char text[TEXT_CELLS * 2 * ESCAPED_BYTES + 1024];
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

// A text cell: escaped as every listing escapes the station's text, and
// with a leading ' where it begins as a spreadsheet's formula does (=, +,
// -, @, a tab or a carriage return), so that opening the export in one
// never runs what a serial or a name holds.
void put_text(Row* row, const char* text) {
  if (text == nullptr) {
    put_field(row, nullptr);
    return;
  }
  Escaped e = escaped(text);
  char c = e.text[0];
  bool formula =
      c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
  if (!formula) {
    put_field(row, e.text);
    return;
  }
  // The guard and as much of the text as fits after it.
  char guarded[ESCAPED_BYTES + 1];
  std::size_t n = std::strlen(e.text);
  if (n > ESCAPED_BYTES - 1) n = ESCAPED_BYTES - 1;
  guarded[0] = '\'';
  std::memcpy(guarded + 1, e.text, n);
  guarded[n + 1] = '\0';
  put_field(row, guarded);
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
  describe_shortest(value, text, sizeof text);
  put_field(row, text);
}

// A number, or an empty field for one the fill does not have.
void put_optional(Row* row, bool has, double value) {
  if (has) {
    put_number(row, value);
  } else {
    put_field(row, nullptr);
  }
}

void csv_row(const LogRow& r, const AnalysisFacts& facts, std::FILE* out) {
  Row row;
  row.length = 0;
  put_whole(&row, r.id, true);
  put_text(&row, r.date);
  put_text(&row, r.cylinder);
  put_text(&row, r.owner);
  put_text(&row, r.blender);
  put_text(&row, r.model);
  put_text(&row, r.unit);
  put_text(&row, r.target);
  put_text(&row, r.start);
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
  put_text(&row, r.analysed_by);
  put_text(&row, r.time);
  put_text(&row, r.analysed ? r.analysed_time : nullptr);
  // The bill's columns follow those the log always had.
  put_optional(&row, facts.has_mod, facts.mod_14);
  put_optional(&row, facts.has_mod, facts.mod_16);
  put_optional(&row, r.has_gas, r.helium_l);
  put_optional(&row, r.has_gas, r.oxygen_l);
  put_optional(&row, r.has_gas, r.top_l);
  put_optional(&row, r.has_cost, r.cost);
  put_text(&row, r.voided ? r.void_by : nullptr);
  put_text(&row, r.voided ? r.void_why : nullptr);
  put(&row, "\r\n", 2);
  std::fwrite(row.text, 1, row.length, out);
}

// The depths of a label, in the unit of the fill's own: feet with psi.
void json_mod(JsonWriter* w, const LogRow& r, const AnalysisFacts& facts) {
  if (!facts.has_mod) {
    json_null(w, "mod");
    return;
  }
  json_begin_object(w, "mod");
  json_number(w, "1.4", facts.mod_14);
  json_number(w, "1.6", facts.mod_16);
  json_string(w, "unit", std::strcmp(r.unit, "psi") == 0 ? "ft" : "m");
  json_end_object(w);
}

void json_row_members(const LogRow& r, const AnalysisFacts& facts,
                      JsonWriter* w) {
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
    json_mod(w, r, facts);
    json_bool(w, "off_plan", facts.off_plan);
    json_end_object(w);
  } else {
    json_null(w, "analysed");
  }
  // A void fill says who voided it, why and when; the others read as they
  // always have.
  if (r.voided) {
    json_string(w, "void_by", r.void_by);
    json_string(w, "void_why", r.void_why);
    json_string(w, "void_time", r.void_time);
  }
}

void json_row(const LogRow& r, const AnalysisFacts& facts, JsonWriter* w) {
  json_begin_object(w, nullptr);
  json_row_members(r, facts, w);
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
  std::fprintf(out, "  %s\n", analysed);  // escaped where it was made
}

void print_log_heading(std::FILE* out) {
  std::fputs("    id  date        ", out);
  print_log_columns(out, "cylinder", "blender", "fill", "result", "analysed");
}

void plain_row(const LogRow& r, const AnalysisFacts& facts, std::FILE* out) {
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
  // The analysis, marked where it is more than a point off the plan, and
  // a void with who voided it and why, after all the rest; the station's
  // text escaped.
  char analysed[3 * ESCAPED_BYTES + 64] = "-";
  int n = 1;
  if (r.analysed) {
    n = std::snprintf(analysed, sizeof analysed, "%g/%g", r.analysed_o2,
                      r.analysed_he);
    if (r.analysed_by != nullptr && n > 0)
      n += std::snprintf(analysed + n, sizeof analysed - n, " by %s",
                         escaped(r.analysed_by).text);
    if (facts.off_plan && n > 0)
      n += std::snprintf(analysed + n, sizeof analysed - n, ", off the plan");
  }
  if (r.voided && n > 0 && static_cast<std::size_t>(n) < sizeof analysed)
    std::snprintf(analysed + n, sizeof analysed - n, "  VOID by %s: %s",
                  escaped(r.void_by).text, escaped(r.void_why).text);
  std::fprintf(out, "%6lld  %s  ", r.id, r.date);
  print_log_columns(out, r.cylinder, r.blender, fill, result, analysed);
}

}  // namespace

StationListing begin_log_listing(Format format, std::FILE* out) {
  StationListing listing = {format, false, json_writer(out), out, {}, false};
  if (format == FORMAT_JSON) {
    listing.json = open_listing(out, "log");
    json_begin_array(&listing.json, "fills");
  } else if (format == FORMAT_CSV) {
    std::fputs(CSV_HEADER, out);
  } else {
    print_log_heading(out);
  }
  return listing;
}

void render_log_row(StationListing* listing, const LogRow& r,
                    const AnalysisFacts& facts) {
  if (listing->format == FORMAT_CSV) {
    csv_row(r, facts, listing->out);
  } else if (listing->format == FORMAT_JSON) {
    json_row(r, facts, &listing->json);
  } else {
    plain_row(r, facts, listing->out);
  }
}

namespace {

// What the log holds of a fill logged before its sheet was kept.
void print_summary(const LogRow& r, std::FILE* out) {
  if (r.target[0] != '\0') {
    std::fprintf(out, "Fill:    %s %s from %s %s\n", r.target, r.unit, r.start,
                 r.unit);
  } else {
    std::fprintf(out, "Top-off: %s %s, up to %.0f %s\n", r.start, r.unit,
                 r.pressure + 0.0, r.unit);
  }
  std::fprintf(out, "Model:   %s\n", r.model);
  std::fprintf(out, "Result:  %.1f/%.1f at %.0f %s\n", r.result_o2 + 0.0,
               r.result_he + 0.0, r.pressure + 0.0, r.unit);
  std::fprintf(out,
               "         its sheet was not kept: it was logged before vorn "
               "kept sheets; vorn --json log %lld gives its record\n",
               r.id);
}

void print_logged(const LogRow& r, const AnalysisFacts& facts, std::FILE* out) {
  if (r.sheet != nullptr) {
    std::fputs(r.sheet, out);
  } else {
    print_summary(r, out);
  }
  std::fprintf(out, "Logged:  fill %lld, %s, cylinder %s", r.id, r.date,
               r.cylinder);
  if (r.owner != nullptr) std::fprintf(out, " of %s", r.owner);
  std::fprintf(out, ", blender %s, at %s\n", r.blender, r.time);
  if (r.analysed) {
    std::fprintf(out, "Analysed: %g/%g", r.analysed_o2, r.analysed_he);
    if (r.analysed_by != nullptr) std::fprintf(out, " by %s", r.analysed_by);
    std::fprintf(out, " at %s\n", r.analysed_time);
    const char* depth = std::strcmp(r.unit, "psi") == 0 ? "ft" : "m";
    if (facts.has_mod) {
      std::fprintf(out,
                   "         label it: MOD %.0f %s at ppO2 1.4, %.0f %s at "
                   "ppO2 1.6\n",
                   facts.mod_14, depth, facts.mod_16, depth);
    } else {
      std::fputs("         label it: no MOD, the mix holds no oxygen\n", out);
    }
    if (facts.off_plan)
      std::fprintf(out,
                   "         more than a point off the planned %.1f/%.1f: "
                   "analyse it again, or plan the fill anew\n",
                   r.result_o2 + 0.0, r.result_he + 0.0);
  }
  if (r.voided)
    std::fprintf(out, "VOID:    by %s at %s: %s\n", r.void_by, r.void_time,
                 r.void_why);
}

}  // namespace

void render_logged_fill(const LogRow& r, const AnalysisFacts& facts,
                        Format format, std::FILE* out) {
  if (format != FORMAT_JSON) {
    print_logged(r, facts, out);
    return;
  }
  JsonWriter w = open_listing(out, "fill");
  json_row_members(r, facts, &w);
  json_end_object(&w);
}

void render_void(const VoidReport& v, Format format, std::FILE* out) {
  if (format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "void");
    json_number(&w, "id", static_cast<double>(v.id));
    json_string(&w, "by", v.by);
    json_string(&w, "why", v.why);
    json_string(&w, "time", v.time);
    json_end_object(&w);
    return;
  }
  std::fprintf(out, "Fill %lld void by %s at %s: %s\n", v.id, v.by, v.time,
               v.why);
}

void render_analysis(const AnalysisReport& a, Format format, std::FILE* out) {
  if (format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "analysis");
    json_number(&w, "id", static_cast<double>(a.id));
    json_begin_object(&w, "planned");
    json_fixed(&w, "o2", a.planned_o2, 1);
    json_fixed(&w, "he", a.planned_he, 1);
    json_end_object(&w);
    json_begin_object(&w, "analysed");
    json_number(&w, "o2", a.o2);
    json_number(&w, "he", a.he);
    json_text_or_null(&w, "by", a.by);
    json_string(&w, "time", a.time);
    json_end_object(&w);
    json_begin_array(&w, "warnings");
    if (a.warning != nullptr) {
      json_begin_object(&w, nullptr);
      json_string(&w, "code", "analysis");
      json_string(&w, "message", a.warning);
      json_end_object(&w);
    }
    json_end_array(&w);
    json_end_object(&w);
    return;
  }
  std::fprintf(out, "Fill %lld analysed %g/%g", a.id, a.o2, a.he);
  if (a.by != nullptr) std::fprintf(out, " by %s", a.by);
  std::fprintf(out, ", planned %.1f/%.1f\n", a.planned_o2, a.planned_he);
}

void render_check(const CheckProblem* problems, int shown, long long total,
                  bool exists, Format format, std::FILE* out) {
  long long more = total - shown;
  if (format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "check");
    json_bool(&w, "ok", total == 0);
    json_begin_array(&w, "problems");
    for (int i = 0; i < shown; ++i) {
      json_begin_object(&w, nullptr);
      json_string(&w, "where", problems[i].where);
      json_string(&w, "problem", problems[i].what);
      json_end_object(&w);
    }
    json_end_array(&w);
    json_number(&w, "unlisted", static_cast<double>(more));
    json_end_object(&w);
    return;
  }
  if (!exists) {
    std::fputs(
        "There is no station here yet: nothing is kept, so nothing is "
        "damaged.\n",
        out);
    return;
  }
  if (total == 0) {
    std::fputs(
        "The station is sound: SQLite's integrity check, its schema and every "
        "row read as vorn writes them.\n",
        out);
    return;
  }
  for (int i = 0; i < shown; ++i)
    std::fprintf(out, "%s: %s\n", problems[i].where, problems[i].what);
  if (more > 0) std::fprintf(out, "and %lld more problems\n", more);
  std::fprintf(out, "The station is damaged: %lld problem%s found.\n", total,
               total == 1 ? "" : "s");
}
