#include "report/station_report.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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

}  // namespace

const char* station_unit_name(bool psi) { return psi ? "psi" : "bar"; }

void describe_shortest(double value, char* text, std::size_t size) {
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    std::snprintf(text, size, "%.0f", value + 0.0);
    return;
  }
  for (int digits = 1; digits <= 17; ++digits) {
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

namespace {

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

}  // namespace

StationListing begin_cylinder_listing(Format format, bool psi, std::FILE* out) {
  StationListing listing = {format, psi, json_writer(out), out};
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
    json_cylinder(&listing->json, nullptr, c);
  } else {
    print_cylinder_row(listing->out, c, listing->psi);
  }
}

void end_listing(StationListing* listing) {
  if (listing->format != FORMAT_JSON) return;
  json_end_array(&listing->json);
  json_end_object(&listing->json);
}

void render_cylinder(const StationCylinder& c, bool psi, Format format,
                     std::FILE* out) {
  if (format == FORMAT_JSON) {
    JsonWriter w = open_listing(out, "cylinder", unit_of(psi));
    json_cylinder(&w, "cylinder", c);
    json_end_object(&w);
    return;
  }
  std::fputs(CYLINDER_HEADING, out);
  print_cylinder_row(out, c, psi);
}

namespace {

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
  describe_shortest(value, text, sizeof text);
  put_field(row, text);
}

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

}  // namespace

StationListing begin_log_listing(Format format, std::FILE* out) {
  StationListing listing = {format, false, json_writer(out), out};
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

void render_log_row(StationListing* listing, const LogRow& r) {
  if (listing->format == FORMAT_CSV) {
    csv_row(r, listing->out);
  } else if (listing->format == FORMAT_JSON) {
    json_row(r, &listing->json);
  } else {
    plain_row(r, listing->out);
  }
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
