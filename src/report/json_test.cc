/*
 * Checks the JSON writer in two ways: against exact literal texts, and by reading its output back
 * through a small strict parser. A test passes capture a callback that drives a writer over an
 * in-memory stream, and gets back the bytes and the end state. For the read-back tests parse_json
 * flattens those bytes into a list of events, which expect_same_events compares with the list the
 * test expects. Number texts are also held against to_chars and printf, and misuse is judged by
 * the text and the two state flags. Random input comes from engines with fixed seeds, so a failing
 * run can be repeated.
 */
#include "report/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The bytes a writer produced and the state it ended in.
struct Written {
  // Built from pointer and size, so a zero byte in the output would show up in a comparison
  // instead of cutting the text short.
  std::string text;
  bool failed;
  bool complete;
};

// Runs write on a fresh writer over a memory stream and returns what came out. The writer lives on
// this stack frame, so a callback must not keep its pointer for use after capture returns.
Written capture(JsonLayout layout,
                const std::function<void(JsonWriter*)>& write) {
  char* data = nullptr;
  std::size_t size = 0;
  // The stream allocates the buffer and stores its address and length through these two pointers,
  // and the caller has to free it.
  std::FILE* out = open_memstream(&data, &size);
  JsonWriter w = json_writer(out, layout);
  write(&w);
  // Closing flushes the stream and brings data and size up to date; reading them before this could
  // miss buffered output. The buffer itself outlives the stream.
  std::fclose(out);
  Written result{std::string(data, size), w.failed, json_complete(w)};
  std::free(data);
  return result;
}

// ---------------------------------------------------------------------------
// A strict reader of RFC 8259 JSON, independent of the writer: it accepts
// exactly the grammar of the RFC (no trailing commas, no leading zeros, no
// bare control characters in strings, one value and nothing but blanks
// around it) and reports what the text says as a list of events.

enum EventKind {
  // Nesting is flattened into start and end markers, and a KEY comes right before the value it
  // names. {"a":[1]} reads as OBJECT, KEY a, ARRAY, NUMBER 1, ARRAY_END, OBJECT_END.
  OBJECT,
  OBJECT_END,
  ARRAY,
  ARRAY_END,
  KEY,
  STRING,
  NUMBER,
  TRUE_VALUE,
  FALSE_VALUE,
  NULL_VALUE,
};

// One step of a document, as read or as expected. Fields that a kind does not use stay empty or
// zero, because expect_same_events compares text for every kind.
struct Event {
  EventKind kind;
  std::string text;  // of a key or string, unescaped
  double number;     // of a number
  // Expected events only: how far a number may be from the one read; 0 asks
  // for the same double to the bit.
  double tolerance;
};

struct Reader {
  // The next unread byte. The read functions move it towards end and must compare the two before
  // looking at a byte, since they do not rely on a terminator.
  const char* p;
  const char* end;
  // Not owned. Events are appended as they are met, so after a failed parse the list holds a
  // partial document.
  std::vector<Event>* events;
  // How many read_value calls are active, which bounds the recursion.
  int depth;
};

// Takes just the four blanks of JSON. isspace would also let through a vertical tab or form feed,
// which the reader has to refuse.
void skip_blanks(Reader* r) {
  while (r->p != r->end &&
         (*r->p == ' ' || *r->p == '\t' || *r->p == '\n' || *r->p == '\r')) {
    ++r->p;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool read_hex4(Reader* r, unsigned* unit) {
  // One length check up front covers the four unchecked reads in the loop.
  if (r->end - r->p < 4) return false;
  *unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(*r->p++);
    if (h < 0) return false;
    *unit = *unit * 16 + static_cast<unsigned>(h);
  }
  return true;
}

// Encodes one code point in the shortest UTF-8 form. 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9. Surrogates are not checked here; read_string has already refused or combined
// them.
void append_utf8(std::string* s, unsigned code) {
  if (code < 0x80) {
    s->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    s->push_back(static_cast<char>(0xC0 | (code >> 6)));
    s->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    s->push_back(static_cast<char>(0xE0 | (code >> 12)));
    s->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    s->push_back(static_cast<char>(0xF0 | (code >> 18)));
    s->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Appends the unescaped content to *s and leaves the position after the closing quote. Keys and
// string values both come through here. Bytes from 0x80 up are copied without a check that they
// form valid UTF-8, which lets the tests pass a lone 0xFF through.
bool read_string(Reader* r, std::string* s) {
  if (r->p == r->end || *r->p != '"') return false;
  ++r->p;
  while (r->p != r->end) {
    // Without the unsigned type, bytes from 0x80 up would be negative where char is signed, and
    // the control character test below would refuse them.
    const auto c = static_cast<unsigned char>(*r->p++);
    if (c == '"') return true;
    if (c < 0x20) return false;
    if (c != '\\') {
      s->push_back(static_cast<char>(c));
      continue;
    }
    if (r->p == r->end) return false;
    const char e = *r->p++;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        s->push_back(e);
        break;
      case 'b':
        s->push_back('\b');
        break;
      case 'f':
        s->push_back('\f');
        break;
      case 'n':
        s->push_back('\n');
        break;
      case 'r':
        s->push_back('\r');
        break;
      case 't':
        s->push_back('\t');
        break;
      case 'u': {
        unsigned unit = 0;
        if (!read_hex4(r, &unit)) return false;
        // A low surrogate is legal only as the second half of a pair, which the next branch
        // consumes, so one met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          unsigned low = 0;
          if (r->end - r->p < 2 || r->p[0] != '\\' || r->p[1] != 'u') {
            return false;
          }
          r->p += 2;
          if (!read_hex4(r, &low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
          }
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(s, unit);
        break;
      }
      default:
        return false;
    }
  }
  // The input ended before the closing quote.
  return false;
}

// number = [ minus ] int [ frac ] [ exp ], as RFC 8259 section 6 has it.
bool read_number(Reader* r, double* value) {
  const char* start = r->p;
  const char* p = r->p;
  if (p != r->end && *p == '-') ++p;
  if (p == r->end) return false;
  // A leading zero ends the integer part. For 01 the number read is 0, and the 1 left over makes
  // the caller fail.
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p != r->end && is_digit(*p)) ++p;
  } else {
    return false;
  }
  if (p != r->end && *p == '.') {
    ++p;
    if (p == r->end || !is_digit(*p)) return false;
    while (p != r->end && is_digit(*p)) ++p;
  }
  if (p != r->end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != r->end && (*p == '+' || *p == '-')) ++p;
    if (p == r->end || !is_digit(*p)) return false;
    while (p != r->end && is_digit(*p)) ++p;
  }
  const std::from_chars_result got = std::from_chars(start, p, *value);
  // The conversion has to use exactly the text the grammar accepted. A value outside the range of
  // double comes back as an error and is refused too, not turned into infinity.
  if (got.ec != std::errc() || got.ptr != p) return false;
  r->p = p;
  return true;
}

// Matches a literal name at the current position. It does not look at what follows: in truex the x
// is left over, and the caller refuses it.
bool read_word(Reader* r, const std::string& word) {
  if (static_cast<std::size_t>(r->end - r->p) < word.size() ||
      word.compare(0, word.size(), r->p, word.size()) != 0) {
    return false;
  }
  r->p += word.size();
  return true;
}

// Declared ahead because read_members and read_value call each other.
bool read_value(Reader* r);

// Reads an object or array whose opening bracket the caller has seen but not consumed. The two
// share one loop and differ only in the key and colon before each value.
bool read_members(Reader* r, bool object) {
  const char close = object ? '}' : ']';
  r->events->push_back({object ? OBJECT : ARRAY, "", 0, 0});
  ++r->p;
  skip_blanks(r);
  // The closing bracket is accepted without a value only here, before the loop. After a comma the
  // loop demands another member, so [1,] fails when read_value meets the bracket.
  if (r->p != r->end && *r->p == close) {
    ++r->p;
  } else {
    for (;;) {
      skip_blanks(r);
      if (object) {
        std::string key;
        if (!read_string(r, &key)) return false;
        r->events->push_back({KEY, key, 0, 0});
        skip_blanks(r);
        if (r->p == r->end || *r->p++ != ':') return false;
      }
      if (!read_value(r)) return false;
      skip_blanks(r);
      if (r->p == r->end) return false;
      const char c = *r->p++;
      if (c == close) break;
      if (c != ',') return false;
    }
  }
  r->events->push_back({object ? OBJECT_END : ARRAY_END, "", 0, 0});
  return true;
}

// Picks the kind of value from its first byte; anything unrecognised goes to read_number, which
// refuses what is not a number. The event is appended even when reading fails, so the list means
// something only when parse_json returns true.
bool read_value(Reader* r) {
  // Stops runaway recursion: 64 nested values are read and the 65th is refused. The early returns
  // leave depth raised, which does no harm because a false result ends the whole parse.
  if (++r->depth > 64) return false;
  skip_blanks(r);
  if (r->p == r->end) return false;
  bool ok = false;
  const char c = *r->p;
  if (c == '{' || c == '[') {
    ok = read_members(r, c == '{');
  } else if (c == '"') {
    std::string s;
    ok = read_string(r, &s);
    r->events->push_back({STRING, s, 0, 0});
  } else if (c == 't') {
    ok = read_word(r, "true");
    r->events->push_back({TRUE_VALUE, "", 0, 0});
  } else if (c == 'f') {
    ok = read_word(r, "false");
    r->events->push_back({FALSE_VALUE, "", 0, 0});
  } else if (c == 'n') {
    ok = read_word(r, "null");
    r->events->push_back({NULL_VALUE, "", 0, 0});
  } else {
    double value = 0;
    ok = read_number(r, &value);
    r->events->push_back({NUMBER, "", value, 0});
  }
  --r->depth;
  return ok;
}

// True when text is one JSON value with nothing but blanks around it.
bool parse_json(const std::string& text, std::vector<Event>* events) {
  Reader r{text.data(), text.data() + text.size(), events, 0};
  if (!read_value(&r)) return false;
  skip_blanks(&r);
  return r.p == r.end;
}

// Compares what was read with what was written, one event at a time.
void expect_same_events(const std::vector<Event>& got,
                        const std::vector<Event>& expected) {
  // A fatal assertion here leaves only this helper, not the calling test. It also keeps the loop
  // from indexing past the shorter list.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Event& g = got[i];
    const Event& e = expected[i];
    // Fatal because once the kinds differ the lists are out of step, and later differences would
    // be noise.
    ASSERT_EQ(g.kind, e.kind) << "event " << i;
    EXPECT_EQ(g.text, e.text) << "event " << i;
    if (e.kind != NUMBER) continue;
    // The writer never prints a negative zero, from either function.
    EXPECT_FALSE(g.number == 0 && std::signbit(g.number)) << "event " << i;
    if (e.tolerance == 0) {
      // Compares bit patterns because == treats 0.0 and -0.0 as equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(g.number),
                std::bit_cast<std::uint64_t>(e.number))
          << "event " << i << ": " << e.number;
    } else {
      EXPECT_LE(std::abs(g.number - e.number), e.tolerance)
          << "event " << i << ": " << e.number;
    }
  }
}

TEST(JsonReaderInTest, RejectsWhatRfc8259Rejects) {
  // The reader must be strict for the other tests to mean anything.
  const char* const bad[] = {
      "",      "{",         "{\"a\":1,}", "[1,]",      "[1 2]",
      "01",    "1.",        ".5",         "+1",        "1e",
      "-",     "\"\x01\"",  "\"\\x\"",    "\"\\u12\"", "\"\\udc00\"",
      "[] []", "{\"a\" 1}", "{1:2}",      "nul",       "NaN",
      "\"abc", "[\"\\\"]",  "Infinity",   "\v1",
  };
  // The table includes inputs that a lenient parser tends to accept: a comma before the closing
  // bracket, a string left open because its last quote is escaped, and a vertical tab before a
  // number.
  for (const char* text : bad) {
    std::vector<Event> events;
    EXPECT_FALSE(parse_json(text, &events)) << text;
  }
  std::vector<Event> events;
  EXPECT_TRUE(parse_json(" {\"a\" : [1, -0.5e+3, true, null, \"\\u00e9\"]}\r\n",
                         &events));
}

// ---------------------------------------------------------------------------

struct StringCase {
  // Passed as a C string, so a zero byte cannot appear in a case.
  const char* value;
  const char* text;  // the whole output for the string as the root
};

// The degree sign cases are split into two literals because a \x escape takes in every hex digit
// that follows, and C is one. The lone 0xFF shows that invalid UTF-8 is passed on unchanged, not
// replaced.
TEST(JsonString, EscapesWhatJsonRequiresAndNothingElse) {
  // RFC 8259 section 7: the quote, the backslash and U+0000 to U+001F must
  // be escaped; \b \f \n \r \t are the short forms it names.
  const StringCase cases[] = {
      {"", "\"\"\n"},
      {"\"", "\"\\\"\"\n"},
      {"\\", "\"\\\\\"\n"},
      {"/", "\"/\"\n"},
      {"\b", "\"\\b\"\n"},
      {"\f", "\"\\f\"\n"},
      {"\n", "\"\\n\"\n"},
      {"\r", "\"\\r\"\n"},
      {"\t", "\"\\t\"\n"},
      {"\x01", "\"\\u0001\"\n"},
      {"\x0b", "\"\\u000b\"\n"},
      {"\x1f", "\"\\u001f\"\n"},
      {"\x7f", "\"\x7f\"\n"},  // DEL is not a control character to JSON
      {"20 \xc2\xb0"
       "C",
       "\"20 \xc2\xb0"
       "C\"\n"},  // UTF-8 passes through
      {"\xff", "\"\xff\"\n"},
      {"a\"b\\c\nd\x02", "\"a\\\"b\\\\c\\nd\\u0002\"\n"},
  };
  for (const StringCase& c : cases) {
    const Written w = capture(JSON_SINGLE_LINE, [&](JsonWriter* writer) {
      json_string(writer, nullptr, c.value);
    });
    EXPECT_EQ(w.text, c.text);
    EXPECT_TRUE(w.complete);
  }
}

// Tries each byte from 1 to 255 alone and then all of them in one string, in both layouts. Zero is
// left out because the writer takes C strings, which it would end.
TEST(JsonString, EveryByteReadsBackAsValueAndAsKey) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<std::string> values;
  // The arguments are a count and a character, so this appends a string of length one.
  for (char b : all) values.emplace_back(1, b);
  values.push_back(all);
  for (const std::string& value : values) {
    for (JsonLayout layout : {JSON_PRETTY, JSON_SINGLE_LINE}) {
      const Written w = capture(layout, [&](JsonWriter* writer) {
        json_begin_object(writer, nullptr);
        json_string(writer, value.c_str(), value.c_str());
        json_end_object(writer);
      });
      std::vector<Event> events;
      ASSERT_TRUE(parse_json(w.text, &events)) << w.text;
      expect_same_events(events, {{OBJECT, "", 0, 0},
                                  {KEY, value, 0, 0},
                                  {STRING, value, 0, 0},
                                  {OBJECT_END, "", 0, 0}});
    }
  }
}

// ---------------------------------------------------------------------------

struct NumberCase {
  double value;
  const char* text;
};

// The text json_number gives for a value written as the root, without the newline that ends a
// document. The root position takes no key, hence the null.
std::string number_text(double value) {
  const Written w = capture(JSON_SINGLE_LINE, [&](JsonWriter* writer) {
    json_number(writer, nullptr, value);
  });
  EXPECT_TRUE(w.complete);
  EXPECT_EQ(w.text.back(), '\n');
  return w.text.substr(0, w.text.size() - 1);
}

// The counterpart of number_text for json_fixed.
std::string fixed_text(double value, int decimals) {
  const Written w = capture(JSON_SINGLE_LINE, [&](JsonWriter* writer) {
    json_fixed(writer, nullptr, value, decimals);
  });
  EXPECT_TRUE(w.complete);
  EXPECT_EQ(w.text.back(), '\n');
  return w.text.substr(0, w.text.size() - 1);
}

// 0.1 + 0.2 needs all 17 digits, since fewer would read back as a neighbouring double, while
// 123456789.125 is exact in 12. NaN and the infinities have no JSON form and become null, and
// negative zero loses its sign.
TEST(JsonNumber, PrintsTheShortestTextThatReadsBack) {
  const double inf = std::numeric_limits<double>::infinity();
  // Shortest round-trip texts: a whole number below 2^53 as its digits, any
  // other in the fewest of 15 to 17 significant digits, as "%g" writes them.
  const NumberCase cases[] = {
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "1e-07"},
      {123456789.125, "123456789.125"},
      {2.5e300, "2.5e+300"},
      {232, "232"},
      {-1.5, "-1.5"},
      {1e22, "1e+22"},
      {10000, "10000"},  // a tie in length goes to fixed
      {100000, "100000"},
      {1e15 + 0.5, "1000000000000000.5"},
      {9007199254740992.0, "9007199254740992"},  // 2^53, as %.16g writes it
      {DBL_MAX, "1.7976931348623157e+308"},
      // Subnormal numbers carry fewer bits, so 15 digits read back without
      // being the fewest; they never stand for a fill.
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      {0.0, "0"},
      {-0.0, "0"},
      {std::nan(""), "null"},
      {-std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << c.text;
  }
}

TEST(JsonNumber, EveryFiniteDoubleReadsBackToTheBit) {
  std::mt19937_64 rng(20261216);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread the values evenly over the exponents, which a uniform range of doubles
    // would not. About one pattern in 2048 has the exponent of an infinity or NaN and takes the
    // null branch.
    const double value = std::bit_cast<double>(rng());
    const std::string text = number_text(value);
    if (!std::isfinite(value)) {
      EXPECT_EQ(text, "null");
      continue;
    }
    std::vector<Event> events;
    ASSERT_TRUE(parse_json(text, &events)) << text;
    // Guards the access to events[0] below.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(events[0].number),
              std::bit_cast<std::uint64_t>(value))
        << text;
  }
}

// Significant digits of a number's text: those of its mantissa, without
// the sign, the point and the zeros that only place it.
int significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // The digits of the exponent are not part of the precision.
    if (c == 'e' || c == 'E') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

// The writer builds its texts from printf, since the browser's library has
// no floating-point to_chars; here, natively, to_chars is the oracle of how
// few digits read back.  Normal values of every magnitude, and readings and
// percentages as vorn prints them.
TEST(JsonNumber, HasNoMoreDigitsThanToCharsGives) {
  std::mt19937_64 rng(20261217);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::uniform_real_distribution<double> reading(0, 5000);
  for (int i = 0; i < 40000; ++i) {
    double value = i % 2 == 0 ? std::bit_cast<double>(rng()) : reading(rng);
    // Every other reading is rounded to a tenth, so short decimals are tried as well as values
    // that need many digits.
    if (i % 4 == 1) value = std::round(value * 10) / 10;
    // Skips zero, infinities and NaN as well as subnormals, for which the writer may use more
    // digits than the fewest.
    if (!std::isnormal(value)) continue;
    char expected[64];
    // to_chars writes no terminator; the size is one less than the buffer so that there is room to
    // add one.
    std::to_chars_result r =
        std::to_chars(expected, expected + sizeof expected - 1, value);
    *r.ptr = '\0';
    std::string text = number_text(value);
    // Fewer digits count for nothing unless the text still reads back as the same value.
    EXPECT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
    if (std::fabs(value) < 9007199254740992.0 && std::trunc(value) == value)
      continue;  // written whole, with every digit
    // Digits are compared, not texts, because the two may choose differently between fixed and
    // exponent notation.
    EXPECT_LE(significant_digits(text), significant_digits(expected))
        << expected << " " << text;
  }
}

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

// printf's "%.*f" for the same value; the reference the writer must match
// except for the sign of a zero.
std::string printf_fixed(double value, int decimals) {
  // -DBL_MAX has 309 digits before the point; with the sign, the point and the terminator that
  // leaves room for 88 decimals.
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

TEST(JsonFixed, RoundsAsPrintfDoesButNeverPrintsMinusZero) {
  // The decimals a double really holds decide its rounding: 0.05 is
  // 0.05000000000000000277 and rounds up, 0.15 is 0.14999999999999999445 and
  // rounds down; 0.25, 0.125 and 2.5 are exact halves, which printf (glibc)
  // rounds to even.
  const FixedCase cases[] = {
      {0.05, 1, "0.1"},
      {0.15, 1, "0.1"},
      {0.25, 1, "0.2"},
      {0.35, 1, "0.3"},
      {0.45, 1, "0.5"},
      {0.75, 1, "0.8"},
      {0.125, 2, "0.12"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {17.95, 1, "17.9"},
      {45, 1, "45.0"},
      {100, 1, "100.0"},
      {99.96, 1, "100.0"},
      {-0.25, 1, "-0.2"},
      {-0.05, 1, "-0.1"},
      {-1.5, 0, "-2"},
      {0.1, 17, "0.10000000000000001"},
      {1e20, 1, "100000000000000000000.0"},
  };
  // Each row is checked against printf as well, so a wrong expectation in the table shows up as
  // such and is not blamed on the writer.
  for (const FixedCase& c : cases) {
    EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.text;
    EXPECT_EQ(printf_fixed(c.value, c.decimals), c.text) << c.text;
  }
  // Where printf would print a negative zero, the writer drops the sign.
  const FixedCase zeros[] = {
      {-0.0, 1, "0.0"},
      {-0.0, 0, "0"},
      {-0.04, 1, "0.0"},
      {-0.05, 0, "0"},
      {-1e-300, 3, "0.000"},
      {-0.25, 0, "0"},
      {std::nan(""), 1, "null"},
      {-std::numeric_limits<double>::infinity(), 1, "null"},
  };
  // No comparison with printf here, since these are the rows where the two differ: printf gives
  // -0.0 for -0.04 and does not write null for a NaN.
  for (const FixedCase& c : zeros) {
    EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.text;
  }
  // The longest integer part a double can have together with the most decimals allowed, to
  // exercise the writer's longest output.
  EXPECT_EQ(fixed_text(-DBL_MAX, JSON_MAX_DECIMALS),
            printf_fixed(-DBL_MAX, JSON_MAX_DECIMALS));
}

TEST(JsonFixed, MatchesPrintfOnRandomValues) {
  std::mt19937_64 rng(1216);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  // Despite the name, the draws are divided by 100 below, so 1795 stands for 17.95 and the range
  // is -200 to 200.
  std::uniform_int_distribution<int> tenths(-20000, 20000);
  std::uniform_int_distribution<int> decimals(0, 4);
  std::uniform_real_distribution<double> any(-1000, 1000);
  for (int i = 0; i < 20000; ++i) {
    // Half are a whole count of hundredths divided as vorn divides
    // percentages, the other half anything in range.
    const double value = i % 2 == 0 ? tenths(rng) / 100.0 : any(rng);
    const int d = decimals(rng);
    std::string expected = printf_fixed(value, d);
    // A text made up only of minus signs, zeros and points is a zero. -0.00 becomes 0.00, while
    // -0.01 contains a 1 and keeps its sign.
    if (expected.find_first_not_of("-0.") == std::string::npos &&
        expected[0] == '-') {
      expected.erase(0, 1);
    }
    ASSERT_EQ(fixed_text(value, d), expected) << value << " " << d;
  }
}

// ---------------------------------------------------------------------------

void write_small_document(JsonWriter* w) {
  json_begin_object(w, nullptr);
  json_string(w, "vorn", "1.1.0");
  json_null(w, "temperature");
  json_begin_object(w, "target");
  // json_fixed keeps the decimals it is asked for, so 18 prints as 18.0, while json_number prints
  // the 200 below without a point.
  json_fixed(w, "o2", 18, 1);
  json_fixed(w, "he", 45, 1);
  json_number(w, "pressure", 200);
  json_end_object(w);
  json_begin_array(w, "steps");
  json_begin_object(w, nullptr);
  json_string(w, "step", "start");
  json_number(w, "reading", 129);
  json_end_object(w);
  json_begin_array(w, nullptr);
  json_bool(w, nullptr, true);
  json_bool(w, nullptr, false);
  json_end_array(w);
  json_end_array(w);
  json_begin_object(w, "banks");
  json_end_object(w);
  json_begin_array(w, "supply");
  json_end_array(w);
  json_end_object(w);
}

TEST(JsonLayout, PrettyAndSingleLineToTheByte) {
  // The pretty layout is that of `jq .`: two spaces a level, "key": value,
  // empty containers on one line.
  const char* const pretty =
      "{\n"
      "  \"vorn\": \"1.1.0\",\n"
      "  \"temperature\": null,\n"
      "  \"target\": {\n"
      "    \"o2\": 18.0,\n"
      "    \"he\": 45.0,\n"
      "    \"pressure\": 200\n"
      "  },\n"
      "  \"steps\": [\n"
      "    {\n"
      "      \"step\": \"start\",\n"
      "      \"reading\": 129\n"
      "    },\n"
      "    [\n"
      "      true,\n"
      "      false\n"
      "    ]\n"
      "  ],\n"
      "  \"banks\": {},\n"
      "  \"supply\": []\n"
      "}\n";
  const char* const single =
      "{\"vorn\":\"1.1.0\",\"temperature\":null,\"target\":{\"o2\":18.0,"
      "\"he\":45.0,\"pressure\":200},\"steps\":[{\"step\":\"start\","
      "\"reading\":129},[true,false]],\"banks\":{},\"supply\":[]}\n";
  const Written p = capture(JSON_PRETTY, write_small_document);
  const Written s = capture(JSON_SINGLE_LINE, write_small_document);
  EXPECT_EQ(p.text, pretty);
  EXPECT_EQ(s.text, single);
  EXPECT_TRUE(p.complete);
  EXPECT_TRUE(s.complete);
  // capture always passes a layout, so testing the default argument takes a stream opened by hand.
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  JsonWriter w = json_writer(out);  // the default layout
  write_small_document(&w);
  std::fclose(out);
  EXPECT_EQ(std::string(data, size), pretty);
  std::free(data);
}

// Pretty output for the smallest documents. The final newline follows whichever call completes the
// root, be it a closing bracket or a single scalar.
TEST(JsonLayout, EmptyRootsAndScalarRoots) {
  const struct {
    std::function<void(JsonWriter*)> write;
    const char* text;
  } cases[] = {
      {[](JsonWriter* w) {
         json_begin_object(w, nullptr);
         json_end_object(w);
       },
       "{}\n"},
      {[](JsonWriter* w) {
         json_begin_array(w, nullptr);
         json_end_array(w);
       },
       "[]\n"},
      {[](JsonWriter* w) { json_null(w, nullptr); }, "null\n"},
      {[](JsonWriter* w) {
         json_begin_array(w, nullptr);
         json_number(w, nullptr, 1);
         json_end_array(w);
       },
       "[\n  1\n]\n"},
  };
  for (const auto& c : cases) {
    const Written w = capture(JSON_PRETTY, c.write);
    EXPECT_EQ(w.text, c.text);
    EXPECT_TRUE(w.complete);
  }
}

// ---------------------------------------------------------------------------

struct MisuseCase {
  // Names the case in failure messages.
  const char* what;
  std::function<void(JsonWriter*)> write;
  const char* text;  // what is written before the refused call
};

// A refused call must leave no trace: with a null string or a bad count of decimals even the key
// or separator stays unwritten. The eight brackets of the last case tie it to a JSON_MAX_DEPTH of
// 8.
TEST(JsonWriter, RefusesACallThatWouldMakeTheTextInvalidAndStops) {
  const MisuseCase cases[] = {
      {"a key at the root", [](JsonWriter* w) { json_number(w, "a", 1); }, ""},
      {"no key in an object",
       [](JsonWriter* w) {
         json_begin_object(w, nullptr);
         json_number(w, nullptr, 1);
       },
       "{"},
      {"a key in an array",
       [](JsonWriter* w) {
         json_begin_array(w, nullptr);
         json_number(w, nullptr, 1);
         json_begin_object(w, "a");
       },
       "[1"},
      {"an array closed as an object",
       [](JsonWriter* w) {
         json_begin_array(w, nullptr);
         json_end_object(w);
       },
       "["},
      {"an object closed as an array",
       [](JsonWriter* w) {
         json_begin_object(w, nullptr);
         json_end_array(w);
       },
       "{"},
      {"an end with nothing open", [](JsonWriter* w) { json_end_object(w); },
       ""},
      {"a second root",
       [](JsonWriter* w) {
         json_null(w, nullptr);
         json_null(w, nullptr);
       },
       "null\n"},
      {"no string",
       [](JsonWriter* w) {
         json_begin_object(w, nullptr);
         json_string(w, "a", nullptr);
       },
       "{"},
      {"too many decimals",
       [](JsonWriter* w) {
         json_begin_array(w, nullptr);
         json_fixed(w, nullptr, 1, JSON_MAX_DECIMALS + 1);
       },
       "["},
      {"negative decimals",
       [](JsonWriter* w) {
         json_begin_array(w, nullptr);
         json_fixed(w, nullptr, 1, -1);
       },
       "["},
      {"one level too deep",
       [](JsonWriter* w) {
         for (int i = 0; i < JSON_MAX_DEPTH + 1; ++i) {
           json_begin_array(w, nullptr);
         }
       },
       "[[[[[[[["},
  };
  for (const MisuseCase& c : cases) {
    // Whatever comes after the refused call, nothing more is written.
    const Written w = capture(JSON_SINGLE_LINE, [&](JsonWriter* writer) {
      // The calls after this one include some that would fit the state before the refusal: a
      // number in an open array, an end for an open object. They show that the failure sticks and
      // is not judged anew at each call.
      c.write(writer);
      json_number(writer, nullptr, 2);
      json_end_array(writer);
      json_end_object(writer);
      json_begin_object(writer, nullptr);
    });
    EXPECT_EQ(w.text, c.text) << c.what;
    EXPECT_TRUE(w.failed) << c.what;
    // Holds for the second root too, although its text is a whole document: a failed writer does
    // not count as complete.
    EXPECT_FALSE(w.complete) << c.what;
  }
}

TEST(JsonWriter, NestsToItsDepthAndIsCompleteOnlyWhenTheRootCloses) {
  const Written w = capture(JSON_SINGLE_LINE, [](JsonWriter* writer) {
    for (int i = 0; i < JSON_MAX_DEPTH; ++i) {
      // Only the outermost object goes without a key, as it is the root; the others are members of
      // the object around them.
      json_begin_object(writer, i == 0 ? nullptr : "a");
    }
    for (int i = 0; i < JSON_MAX_DEPTH; ++i) {
      // Checked before each end, so the document must still be incomplete with just the root left
      // open.
      EXPECT_FALSE(json_complete(*writer));
      json_end_object(writer);
    }
  });
  EXPECT_EQ(w.text,
            "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{}}}}}}}}\n");
  EXPECT_TRUE(w.complete);
  EXPECT_FALSE(w.failed);
}

// ---------------------------------------------------------------------------
// A larger document of random shape, written through the writer while the
// events it should read as are noted down.

struct Generator {
  std::mt19937_64 rng;
  // Set inside the callback, because capture creates the writer, and valid only until that
  // callback returns.
  JsonWriter* w;
  // Filled in step with the calls on the writer; an event added without its call, or the reverse,
  // makes the comparison fail.
  std::vector<Event> expected;
  // Counts the values generated so far, containers included but not the root. It limits the size
  // of the document.
  int values;
};

// A number from 0 to n - 1, both possible. n must be at least 1, or the range given to the
// distribution is invalid.
int pick(Generator* g, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(g->rng);
}

// May return an empty string but never one with a zero byte, which would cut it short when handed
// to the writer through c_str().
std::string random_text(Generator* g) {
  // Mostly printable ASCII, with what needs escaping and UTF-8 of two to
  // four bytes mixed in.
  const char* const multibyte[] = {"\xc2\xb0", "\xc3\xa9", "\xe2\x82\xac",
                                   "\xf0\x9f\x98\x80"};
  std::string s;
  const int length = pick(g, 13);
  for (int i = 0; i < length; ++i) {
    const int kind = pick(g, 10);
    if (kind < 6) {
      // Gives 0x20 to 0x7E, the space up to the tilde. The next branch gives 0x01 to 0x1F, the
      // control characters that must be escaped.
      s.push_back(static_cast<char>(0x20 + pick(g, 0x5F)));
    } else if (kind < 8) {
      s.push_back(static_cast<char>(1 + pick(g, 0x1F)));
    } else if (kind < 9) {
      s.push_back(pick(g, 2) == 0 ? '"' : '\\');
    } else {
      s += multibyte[pick(g, 4)];
    }
  }
  return s;
}

// Mixes four sources: raw bit patterns, whole numbers from 0 to 400, tenths from -100 to 100, and
// fractions scaled by a power of ten from -10 to 10.
double random_double(Generator* g) {
  switch (pick(g, 4)) {
    case 0:
      return std::bit_cast<double>(g->rng());  // NaNs, infinities, subnormals
    case 1:
      return pick(g, 401);
    case 2:
      return (pick(g, 2001) - 1000) / 10.0;
    default:
      return std::uniform_real_distribution<double>(-1, 1)(g->rng) *
             std::pow(10.0, pick(g, 21) - 10);
  }
}

// Writes one random value and notes the events it should read back as. key is null exactly when
// the value is an element of an array. depth is the number of containers already open around it.
void generate_value(Generator* g, const char* key, int depth) {
  if (key != nullptr) g->expected.push_back({KEY, key, 0, 0});
  ++g->values;
  // At full depth the writer would refuse another container, and past 3000 values the document
  // should stop growing. Without room the draw is 0 to 6, which leaves only scalars, so the
  // recursion ends.
  const bool room = depth < JSON_MAX_DEPTH && g->values < 3000;
  const int kind = pick(g, room ? 9 : 7);
  if (kind >= 7) {
    const bool object = kind == 7;
    if (object) {
      json_begin_object(g->w, key);
    } else {
      json_begin_array(g->w, key);
    }
    g->expected.push_back({object ? OBJECT : ARRAY, "", 0, 0});
    const int count = pick(g, 7);
    for (int i = 0; i < count; ++i) {
      // Held in a variable because the recursive call uses a pointer into it as the key for as
      // long as it runs. In an array the text is drawn but not used.
      const std::string member = random_text(g);
      generate_value(g, object ? member.c_str() : nullptr, depth + 1);
    }
    if (object) {
      json_end_object(g->w);
    } else {
      json_end_array(g->w);
    }
    g->expected.push_back({object ? OBJECT_END : ARRAY_END, "", 0, 0});
    return;
  }
  switch (kind) {
    case 0: {
      const std::string s = random_text(g);
      json_string(g->w, key, s.c_str());
      g->expected.push_back({STRING, s, 0, 0});
      break;
    }
    case 1:
    case 2: {
      const double value = random_double(g);
      json_number(g->w, key, value);
      if (!std::isfinite(value)) {
        g->expected.push_back({NULL_VALUE, "", 0, 0});
      } else {
        // The writer prints negative zero as 0, and with tolerance 0 the comparison is by bits, so
        // the expected value has to be the positive zero.
        g->expected.push_back({NUMBER, "", value == 0 ? 0.0 : value, 0});
      }
      break;
    }
    case 3:
    case 4: {
      const double value = random_double(g);
      const int decimals = pick(g, 4);
      json_fixed(g->w, key, value, decimals);
      if (!std::isfinite(value)) {
        g->expected.push_back({NULL_VALUE, "", 0, 0});
      } else {
        // Rounded to the decimals, then read back to the nearest double.
        const double tolerance =
            0.5 * std::pow(10.0, -decimals) + std::abs(value) * 2 * DBL_EPSILON;
        // The first term is half a unit of the last decimal: 12.34 with one decimal reads back as
        // 12.3, which is 0.04 off where 0.05 is allowed. The second covers the rounding of
        // doubles, which outweighs the first for large values. With at most 3 decimals the sum is
        // at least 0.0005, so it is never taken for the exact comparison that 0 asks for.
        g->expected.push_back({NUMBER, "", value, tolerance});
      }
      break;
    }
    case 5: {
      const bool value = pick(g, 2) == 0;
      json_bool(g->w, key, value);
      g->expected.push_back({value ? TRUE_VALUE : FALSE_VALUE, "", 0, 0});
      break;
    }
    default:
      json_null(g->w, key);
      g->expected.push_back({NULL_VALUE, "", 0, 0});
      break;
  }
}

TEST(JsonValidity, GeneratedDocumentsParseAndKeepEveryValue) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    for (JsonLayout layout : {JSON_PRETTY, JSON_SINGLE_LINE}) {
      // Seeded afresh for each layout, so both layouts get the same document.
      Generator g{std::mt19937_64(seed), nullptr, {}, 0};
      const Written w = capture(layout, [&](JsonWriter* writer) {
        g.w = writer;
        // The root is always a container, as vorn's is.
        json_begin_object(writer, nullptr);
        g.expected.push_back({OBJECT, "", 0, 0});
        // Adds members to the root until there are enough values. Random keys may be empty or
        // repeated, which the reader accepts since it lists keys in order without looking them up.
        while (g.values < 2000) {
          const std::string key = random_text(&g);
          // Depth 1 stands for the root object, which is already open.
          generate_value(&g, key.c_str(), 1);
        }
        json_end_object(writer);
        g.expected.push_back({OBJECT_END, "", 0, 0});
      });
      ASSERT_TRUE(w.complete) << "seed " << seed;
      std::vector<Event> events;
      ASSERT_TRUE(parse_json(w.text, &events)) << "seed " << seed;
      expect_same_events(events, g.expected);
      EXPECT_EQ(w.text.back(), '\n');
      // Single-line text is one line: every line break in it is the last.
      if (layout == JSON_SINGLE_LINE) {
        EXPECT_EQ(w.text.find('\n'), w.text.size() - 1);
      }
    }
  }
}

}  // namespace
