#include "report/json.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Two spaces for each level that can be open.
constexpr char INDENT[] = "                ";
static_assert(sizeof INDENT - 1 == 2 * JSON_MAX_DEPTH);

// Long enough for any finite double in fixed notation: a sign, 309 integer
// digits (DBL_MAX is about 1.8e308), the point and the most decimals; and
// so for any in exponent notation.
constexpr int NUMBER_BUFFER = 1 + 309 + 1 + JSON_MAX_DECIMALS + 8;

// The fewest significant digits that read back as the same double, in
// fixed or exponent notation, whichever is shorter (fixed on a tie): what
// std::to_chars gives.  Made of printf and strtod because the browser's C++
// library has no floating-point to_chars, and the page must print what the
// program prints, byte for byte; the C locale's point is the only one vorn
// runs in, since it never calls setlocale.
void shortest_text(double value, char (&text)[NUMBER_BUFFER]) {
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(text, NUMBER_BUFFER, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::snprintf(text, NUMBER_BUFFER, "%.*g", digits, value);
  if (std::strchr(text, 'e') == nullptr) return;
  char fixed[NUMBER_BUFFER];
  for (int decimals = 0; decimals <= JSON_MAX_DECIMALS; ++decimals) {
    int length = std::snprintf(fixed, NUMBER_BUFFER, "%.*f", decimals, value);
    if (std::strtod(fixed, nullptr) != value) continue;
    if (length <= static_cast<int>(std::strlen(text)))
      std::memcpy(text, fixed, static_cast<std::size_t>(length) + 1);
    return;
  }
}

void write_indent(std::FILE* out, int levels) {
  std::fwrite(INDENT, 1, static_cast<std::size_t>(2 * levels), out);
}

// RFC 8259 requires only the quote, the backslash and the bytes below 0x20
// to be escaped; the five control characters with a short form get it, since
// that is how people and jq read them.
void write_string(std::FILE* out, const char* text) {
  std::fputc('"', out);
  const char* run = text;  // bytes not yet written that need no escape
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    std::fwrite(run, 1, static_cast<std::size_t>(p - run), out);
    run = p + 1;
    switch (c) {
      case '"':
        std::fputs("\\\"", out);
        break;
      case '\\':
        std::fputs("\\\\", out);
        break;
      case '\b':
        std::fputs("\\b", out);
        break;
      case '\f':
        std::fputs("\\f", out);
        break;
      case '\n':
        std::fputs("\\n", out);
        break;
      case '\r':
        std::fputs("\\r", out);
        break;
      case '\t':
        std::fputs("\\t", out);
        break;
      default:
        std::fprintf(out, "\\u%04x", static_cast<unsigned>(c));
        break;
    }
  }
  std::fputs(run, out);
  std::fputc('"', out);
}

bool refuse(JsonWriter* w) {
  w->failed = true;
  return false;
}

// Checks that a value may stand here, under this key, then writes what comes
// before it: the comma, the line break and indent, the key.  Nothing is
// written when it may not.
bool begin_value(JsonWriter* w, const char* key) {
  if (w->failed) return false;
  if (w->depth == 0) {
    if (w->done || key != nullptr) return refuse(w);
    return true;
  }
  const int level = w->depth - 1;
  if ((key == nullptr) != w->in_array[level]) return refuse(w);
  if (w->has_value[level]) std::fputc(',', w->out);
  w->has_value[level] = true;
  if (w->pretty) {
    std::fputc('\n', w->out);
    write_indent(w->out, w->depth);
  }
  if (key != nullptr) {
    write_string(w->out, key);
    std::fputs(w->pretty ? ": " : ":", w->out);
  }
  return true;
}

// A value written at the root is the whole text; a line ends it, so that the
// output is a text file and a shell prompt does not follow on the same line.
void end_value(JsonWriter* w) {
  if (w->depth != 0) return;
  std::fputc('\n', w->out);
  w->done = true;
}

void begin_container(JsonWriter* w, const char* key, bool array) {
  if (w->failed) return;
  if (w->depth == JSON_MAX_DEPTH) {
    refuse(w);
    return;
  }
  if (!begin_value(w, key)) return;
  std::fputc(array ? '[' : '{', w->out);
  w->in_array[w->depth] = array;
  w->has_value[w->depth] = false;
  ++w->depth;
}

void end_container(JsonWriter* w, bool array) {
  if (w->failed) return;
  if (w->depth == 0 || w->in_array[w->depth - 1] != array) {
    refuse(w);
    return;
  }
  --w->depth;
  // An empty container stays on its line: {} and [].
  if (w->pretty && w->has_value[w->depth]) {
    std::fputc('\n', w->out);
    write_indent(w->out, w->depth);
  }
  std::fputc(array ? ']' : '}', w->out);
  end_value(w);
}

// Writes a scalar whose text is ready: a number, true, false or null.
void write_literal(JsonWriter* w, const char* key, const char* text) {
  if (!begin_value(w, key)) return;
  std::fputs(text, w->out);
  end_value(w);
}

}  // namespace

JsonWriter json_writer(std::FILE* out, JsonLayout layout) {
  JsonWriter w{};
  w.out = out;
  w.pretty = layout == JSON_PRETTY;
  return w;
}

bool json_complete(const JsonWriter& writer) {
  return writer.done && !writer.failed;
}

void json_begin_object(JsonWriter* writer, const char* key) {
  begin_container(writer, key, false);
}

void json_end_object(JsonWriter* writer) { end_container(writer, false); }

void json_begin_array(JsonWriter* writer, const char* key) {
  begin_container(writer, key, true);
}

void json_end_array(JsonWriter* writer) { end_container(writer, true); }

void json_string(JsonWriter* writer, const char* key, const char* value) {
  if (value == nullptr) {
    refuse(writer);
    return;
  }
  if (!begin_value(writer, key)) return;
  write_string(writer->out, value);
  end_value(writer);
}

void json_bool(JsonWriter* writer, const char* key, bool value) {
  write_literal(writer, key, value ? "true" : "false");
}

void json_null(JsonWriter* writer, const char* key) {
  write_literal(writer, key, "null");
}

void json_number(JsonWriter* writer, const char* key, double value) {
  if (!std::isfinite(value)) {
    write_literal(writer, key, "null");
    return;
  }
  // -0 compares equal to 0; its sign tells a reader nothing about a fill.
  if (value == 0) value = 0;
  char text[NUMBER_BUFFER];
  shortest_text(value, text);
  write_literal(writer, key, text);
}

void json_fixed(JsonWriter* writer, const char* key, double value,
                int decimals) {
  if (decimals < 0 || decimals > JSON_MAX_DECIMALS) {
    refuse(writer);
    return;
  }
  if (!std::isfinite(value)) {
    write_literal(writer, key, "null");
    return;
  }
  // The exact binary value rounded, ties to even.
  char text[NUMBER_BUFFER];
  int length = std::snprintf(text, NUMBER_BUFFER, "%.*f", decimals, value);
  const char* end = text + length;
  // A value such as -0.04 rounds to "-0.0", which would read as a negative
  // percentage; any text whose digits are all zero is written unsigned.
  const char* start = text;
  if (text[0] == '-') {
    bool all_zero = true;
    for (const char* p = text + 1; p != end; ++p) {
      if (*p != '0' && *p != '.') all_zero = false;
    }
    if (all_zero) start = text + 1;
  }
  write_literal(writer, key, start);
}
