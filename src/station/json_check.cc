#include "station/json_check.h"

#include <cstring>

int station_utf8_at(const unsigned char* p, const unsigned char* end,
                    unsigned* code) {
  unsigned c = *p;
  int more = 0;
  if (c < 0x80) {
    *code = c;
    return 1;
  }
  if (c >= 0xc2 && c <= 0xdf) {
    more = 1;
    c &= 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    more = 2;
    c &= 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    more = 3;
    c &= 0x07;
  } else {
    return 0;
  }
  if (end - p <= more) return 0;
  for (int i = 1; i <= more; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3f);
  }
  constexpr unsigned SMALLEST[] = {0, 0x80, 0x800, 0x10000};
  if (c < SMALLEST[more] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
    return 0;
  *code = c;
  return more + 1;
}

namespace {

// The text being read: p moves from the start towards end, never past it.
struct Reader {
  const unsigned char* p;
  const unsigned char* end;
};

// What each byte is, looked up once: a listing reads every byte of every
// record, and most of them are the blanks of the layout and plain
// characters of strings.
enum : unsigned char { BLANK = 1, PLAIN = 2 };

struct ByteClasses {
  unsigned char of[256];
};

constexpr ByteClasses classes() {
  ByteClasses c = {};
  for (int b = 0x20; b < 0x80; ++b)
    if (b != '"' && b != '\\') c.of[b] = PLAIN;
  for (const char* b = " \n\t\r"; *b != '\0'; ++b) {
    auto at = static_cast<unsigned char>(*b);
    c.of[at] = static_cast<unsigned char>(c.of[at] | BLANK);
  }
  return c;
}

constexpr ByteClasses CLASS = classes();

void skip_blanks(Reader* r) {
  while (r->p < r->end && (CLASS.of[*r->p] & BLANK) != 0) ++r->p;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits after "\u", as a UTF-16 unit.
bool read_unit(Reader* r, unsigned* unit) {
  if (r->end - r->p < 4) return false;
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_value(r->p[i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  r->p += 4;
  *unit = value;
  return true;
}

// An escape after its backslash; a surrogate must come as a whole pair.
bool read_escape(Reader* r) {
  if (r->p == r->end) return false;
  unsigned char c = *r->p++;
  if (std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0') return true;
  if (c != 'u') return false;
  unsigned unit = 0;
  if (!read_unit(r, &unit)) return false;
  if (unit >= 0xdc00 && unit <= 0xdfff) return false;
  if (unit < 0xd800 || unit > 0xdbff) return true;
  if (r->end - r->p < 2 || r->p[0] != '\\' || r->p[1] != 'u') return false;
  r->p += 2;
  return read_unit(r, &unit) && unit >= 0xdc00 && unit <= 0xdfff;
}

// One character of UTF-8 from 0x80 up.
bool read_utf8(Reader* r) {
  unsigned code = 0;
  int bytes = station_utf8_at(r->p, r->end, &code);
  if (bytes < 2) return false;
  r->p += bytes;
  return true;
}

// A string, from its opening quote.  The plain characters, most of a
// record, are passed over in a tight loop.
bool read_string(Reader* r) {
  ++r->p;
  for (;;) {
    while (r->p < r->end && (CLASS.of[*r->p] & PLAIN) != 0) ++r->p;
    if (r->p == r->end) return false;
    unsigned char c = *r->p;
    if (c == '"') {
      ++r->p;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      ++r->p;
      if (!read_escape(r)) return false;
    } else if (!read_utf8(r)) {
      return false;
    }
  }
}

bool read_digits(Reader* r) {
  const unsigned char* start = r->p;
  while (r->p < r->end && is_digit(*r->p)) ++r->p;
  return r->p != start;
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool read_number(Reader* r) {
  if (*r->p == '-') ++r->p;
  if (r->p == r->end) return false;
  if (*r->p == '0') {
    ++r->p;
  } else if (!read_digits(r)) {
    return false;
  }
  if (r->p < r->end && *r->p == '.') {
    ++r->p;
    if (!read_digits(r)) return false;
  }
  if (r->p < r->end && (*r->p == 'e' || *r->p == 'E')) {
    ++r->p;
    if (r->p < r->end && (*r->p == '+' || *r->p == '-')) ++r->p;
    if (!read_digits(r)) return false;
  }
  return true;
}

bool read_word(Reader* r, const char* word) {
  std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(r->end - r->p) < n ||
      std::memcmp(r->p, word, n) != 0)
    return false;
  r->p += n;
  return true;
}

// A string, a number, true, false or null.
bool read_scalar(Reader* r) {
  switch (*r->p) {
    case '"':
      return read_string(r);
    case 't':
      return read_word(r, "true");
    case 'f':
      return read_word(r, "false");
    case 'n':
      return read_word(r, "null");
    default:
      return read_number(r);
  }
}

// A member's name and its colon, the blanks before the value skipped.
bool read_name(Reader* r) {
  skip_blanks(r);
  if (r->p == r->end || *r->p != '"' || !read_string(r)) return false;
  skip_blanks(r);
  if (r->p == r->end || *r->p != ':') return false;
  ++r->p;
  skip_blanks(r);
  return r->p != r->end;
}

// The first member of a record: "vorn" and its version, a string.
bool begins_with_version(Reader r) {
  ++r.p;  // the '{'
  skip_blanks(&r);
  if (!read_word(&r, "\"vorn\"")) return false;
  skip_blanks(&r);
  if (r.p == r.end || *r.p != ':') return false;
  ++r.p;
  skip_blanks(&r);
  return r.p != r.end && *r.p == '"';
}

}  // namespace

bool json_record_ok(const char* text, std::size_t length) {
  Reader r = {reinterpret_cast<const unsigned char*>(text),
              reinterpret_cast<const unsigned char*>(text) + length};
  skip_blanks(&r);
  if (r.p == r.end || *r.p != '{' || !begins_with_version(r)) return false;
  // Which containers are open, innermost last: true for an array.
  bool in_array[JSON_CHECK_DEPTH];
  int depth = 0;
  // Reads a value; a container's members or elements follow in the loop.
  for (;;) {
    if (*r.p == '{' || *r.p == '[') {
      if (depth == JSON_CHECK_DEPTH) return false;
      bool array = *r.p == '[';
      in_array[depth++] = array;
      ++r.p;
      skip_blanks(&r);
      if (r.p == r.end) return false;
      if (*r.p == static_cast<unsigned char>(array ? ']' : '}')) {
        ++r.p;
        --depth;
      } else {
        if (!array && !read_name(&r)) return false;
        continue;  // the first value of the container
      }
    } else if (!read_scalar(&r)) {
      return false;
    }
    // After a value: a comma and the next, or the ends of containers.
    for (;;) {
      skip_blanks(&r);
      if (depth == 0) return r.p == r.end;
      if (r.p == r.end) return false;
      bool array = in_array[depth - 1];
      if (*r.p == ',') {
        ++r.p;
        if (array) {
          skip_blanks(&r);
          if (r.p == r.end) return false;
        } else if (!read_name(&r)) {
          return false;
        }
        break;
      }
      if (*r.p != static_cast<unsigned char>(array ? ']' : '}')) return false;
      ++r.p;
      --depth;
    }
  }
}
