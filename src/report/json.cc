#include "report/json.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Two spaces for each level that can be open.
constexpr char INDENT[] = "                ";
static_assert(sizeof INDENT - 1 ==
              2 * static_cast<std::size_t>(JSON_MAX_DEPTH));

// Long enough for any finite double in fixed notation: a sign, 309 integer
// digits (DBL_MAX is about 1.8e308), the point and the most decimals; and
// so for any in exponent notation.
constexpr int NUMBER_BUFFER = 1 + 309 + 1 + JSON_MAX_DECIMALS + 8;

// Writes the significant digits digit[0..count) with the decimal exponent
// of the first, as "%g" would with trailing zeros gone: in fixed notation
// when the exponent is from -4 up to count - 1, else in exponent notation.
void write_digits(bool negative, const char* digit, int count, int exponent,
                  char (&text)[NUMBER_BUFFER]) {
  while (count > 1 && digit[count - 1] == '0') --count;
  char* p = text;
  if (negative) *p++ = '-';
  if (exponent >= -4 && exponent < 17) {
    if (exponent < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = -1; i > exponent; --i) *p++ = '0';
      for (int i = 0; i < count; ++i) *p++ = digit[i];
    } else {
      for (int i = 0; i <= exponent; ++i) *p++ = i < count ? digit[i] : '0';
      if (count > exponent + 1) {
        *p++ = '.';
        for (int i = exponent + 1; i < count; ++i) *p++ = digit[i];
      }
    }
    *p = '\0';
    return;
  }
  *p++ = digit[0];
  if (count > 1) {
    *p++ = '.';
    for (int i = 1; i < count; ++i) *p++ = digit[i];
  }
  std::snprintf(p, static_cast<std::size_t>(text + NUMBER_BUFFER - p),
                "e%c%02d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
}

// The shortest text that reads back as the same double.  A whole number
// below 2^53 is its digits, the common case of readings and amounts.  Any
// other is printed once to 17 significant digits, which always read back;
// those digits rounded to 16 and to 15 are tried in turn, and the fewest
// that read back are written.  For a normal double a text of 15 digits
// that reads back is the shortest there is: no decimal of fewer digits
// lies as close.  Made of printf and strtod, not to_chars, because the
// browser's C++ library has no floating-point to_chars and the page must
// print what the program prints, byte for byte; vorn never calls
// setlocale, so the point is the C locale's.
void shortest_text(double value, char (&text)[NUMBER_BUFFER]) {
  constexpr double WHOLE_LIMIT = 9007199254740992.0;  // 2^53
  if (std::fabs(value) < WHOLE_LIMIT && std::trunc(value) == value) {
    std::snprintf(text, NUMBER_BUFFER, "%lld", static_cast<long long>(value));
    return;
  }
  // "-d.dddddddddddddddde-ddd": the digits and the exponent.
  char printed[40];
  std::snprintf(printed, sizeof printed, "%.16e", value);
  bool negative = printed[0] == '-';
  const char* m = printed + (negative ? 1 : 0);
  char digit[17];
  digit[0] = m[0];
  for (int i = 1; i < 17; ++i) digit[i] = m[i + 1];
  int exponent = static_cast<int>(std::strtol(m + 19, nullptr, 10));
  write_digits(negative, digit, 17, exponent, text);
  for (int count = 16; count >= 15; --count) {
    // The digits cut at count, rounded down and up; where what is cut is
    // exactly a half of the 17 printed digits, the value itself may lie on
    // either side of it, so both are tried.
    bool half = digit[count] == '5' && (count == 16 || digit[16] == '0');
    bool up = digit[count] > '5' || (digit[count] == '5' && !half);
    bool found = false;
    for (int pass = 0; pass < 2 && !found; ++pass) {
      bool round_up = half ? pass == 1 : up;
      if (pass == 1 && !half) break;
      char shorter[17];
      int e = exponent;
      for (int i = 0; i < count; ++i) shorter[i] = digit[i];
      if (round_up) {
        // A carry out of the first digit makes it 1 and raises the exponent.
        int i = count - 1;
        while (i >= 0 && shorter[i] == '9') shorter[i--] = '0';
        if (i >= 0) {
          ++shorter[i];
        } else {
          shorter[0] = '1';
          ++e;
        }
      }
      char candidate[NUMBER_BUFFER];
      write_digits(negative, shorter, count, e, candidate);
      if (std::strtod(candidate, nullptr) == value) {
        std::memcpy(text, candidate, sizeof candidate);
        found = true;
      }
    }
    if (!found) break;
  }
}

void write_indent(std::FILE* out, int levels) {
  std::fwrite(INDENT, 1, 2 * static_cast<std::size_t>(levels), out);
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
// True when text can be written between quotes as it is.
bool needs_no_escape(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') return false;
  }
  return true;
}

// What stands before a value: the comma after the one before it, the new
// line and indent, the key.  Gathered and written at once, since each call
// to the stream costs more than the few bytes it writes.
bool begin_value(JsonWriter* w, const char* key) {
  if (w->failed) return false;
  if (w->depth == 0) {
    if (w->done || key != nullptr) return refuse(w);
    return true;
  }
  const int level = w->depth - 1;
  if ((key == nullptr) != w->in_array[level]) return refuse(w);
  constexpr std::size_t KEY_ROOM = 64;
  char prefix[2 + 2 * JSON_MAX_DEPTH + KEY_ROOM + 4];
  std::size_t n = 0;
  if (w->has_value[level]) prefix[n++] = ',';
  w->has_value[level] = true;
  if (w->pretty) {
    prefix[n++] = '\n';
    for (int i = 0; i < 2 * w->depth; ++i) prefix[n++] = ' ';
  }
  if (key != nullptr && std::strlen(key) < KEY_ROOM && needs_no_escape(key)) {
    prefix[n++] = '"';
    for (const char* p = key; *p != '\0'; ++p) prefix[n++] = *p;
    prefix[n++] = '"';
    prefix[n++] = ':';
    if (w->pretty) prefix[n++] = ' ';
    key = nullptr;
  }
  std::fwrite(prefix, 1, n, w->out);
  if (key != nullptr) {
    write_string(w->out, key);
    std::fputs(w->pretty ? ": " : ":", w->out);
  }
  return true;
}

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

// "%.*f" of value: the exact binary value rounded, ties to even.  With few
// decimals and a moderate value the scaled value, rounded once in the
// multiplication, is far enough from a half to round the same way, and the
// text is written from whole numbers; printf, whose exact conversion costs
// tens of times more, takes the rest.  Returns the text's length.
int fixed_text(double value, int decimals, char (&text)[NUMBER_BUFFER]) {
  constexpr double SCALE[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  constexpr int FAST_DECIMALS = 6;
  if (decimals <= FAST_DECIMALS) {
    double scaled = value * SCALE[decimals];
    double below = std::floor(scaled);
    double from_half = std::fabs(scaled - below - 0.5);
    if (std::fabs(scaled) < 1e9 && from_half > 1e-6) {
      double rounded = scaled - below > 0.5 ? below + 1 : below;
      auto whole = static_cast<long long>(std::fabs(rounded));
      auto unit = static_cast<long long>(SCALE[decimals]);
      const char* sign = rounded < 0 ? "-" : "";
      if (decimals == 0)
        return std::snprintf(text, NUMBER_BUFFER, "%s%lld", sign, whole);
      return std::snprintf(text, NUMBER_BUFFER, "%s%lld.%0*lld", sign,
                           whole / unit, decimals, whole % unit);
    }
  }
  return std::snprintf(text, NUMBER_BUFFER, "%.*f", decimals, value);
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

void json_object_text(JsonWriter* writer, const char* key, const char* text) {
  if (text == nullptr) {
    refuse(writer);
    return;
  }
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == '\n') --length;
  if (length < 2 || text[0] != '{' || text[length - 1] != '}') {
    write_literal(writer, key, "null");
    return;
  }
  if (!begin_value(writer, key)) return;
  // The lines go out through a buffer of their own, with their new indent
  // after each line break: a listing prints thousands of records of some
  // eighty lines each, and a write for each line and indent would cost more
  // than all the rest of the listing.
  constexpr std::size_t ROOM = 16384;
  char buffer[ROOM];
  std::size_t used = 0;
  std::size_t indent =
      writer->pretty ? 2 * static_cast<std::size_t>(writer->depth) : 0;
  auto put = [&](const char* bytes, std::size_t n) {
    if (used + n > ROOM) {
      std::fwrite(buffer, 1, used, writer->out);
      used = 0;
    }
    if (n > ROOM) {
      std::fwrite(bytes, 1, n, writer->out);
      return;
    }
    std::memcpy(buffer + used, bytes, n);
    used += n;
  };
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* line_end =
        found != nullptr ? static_cast<const char*>(found) : end;
    put(p, static_cast<std::size_t>(line_end - p));
    if (line_end == end) break;
    put("\n", 1);
    put(INDENT, indent);
    p = line_end + 1;
  }
  std::fwrite(buffer, 1, used, writer->out);
  end_value(writer);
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
  char text[NUMBER_BUFFER];
  int length = fixed_text(value, decimals, text);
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
