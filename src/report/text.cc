#include "report/text.h"

#include <cstdio>
#include <cstring>

int decode_utf8(const char* text, unsigned* code) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  unsigned c = p[0];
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

struct Range {
  unsigned first;
  unsigned last;
};

// Unicode's format characters (general category Cf), the line and
// paragraph separators (Zl, Zp), and the Hangul fillers, which are
// letters that show nothing.
constexpr Range HIDDEN[] = {
    {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
    {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},
    {0x08e2, 0x08e2},   {0x115f, 0x1160},   {0x180e, 0x180e},
    {0x200b, 0x200f},   {0x2028, 0x202e},   {0x2060, 0x2064},
    {0x2066, 0x206f},   {0x3164, 0x3164},   {0xfeff, 0xfeff},
    {0xffa0, 0xffa0},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
    {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a}, {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
};

// The space separators (Zs) other than U+0020.
constexpr Range SPACES[] = {
    {0x00a0, 0x00a0}, {0x1680, 0x1680}, {0x2000, 0x200a},
    {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000},
};

template <std::size_t N>
bool in(const Range (&ranges)[N], unsigned code) {
  for (const Range& r : ranges)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

}  // namespace

bool is_hidden_character(unsigned code) {
  // Below the first range, as nearly every character of a listing is.
  return code >= HIDDEN[0].first && in(HIDDEN, code);
}

bool is_other_space(unsigned code) { return in(SPACES, code); }

void escape_text(const char* text, char* escaped, std::size_t size) {
  std::size_t used = 0;
  auto put = [&](const char* part, std::size_t n) {
    if (used + n >= size) return false;
    for (std::size_t i = 0; i < n; ++i) escaped[used++] = part[i];
    return true;
  };
  for (const char* p = text; *p != '\0';) {
    // The printable characters of ASCII, most of any text, stand as they
    // are, a run at a time.
    if (*p >= 0x20 && *p < 0x7f) {
      const char* run = p;
      while (*p >= 0x20 && *p < 0x7f) ++p;
      auto n = static_cast<std::size_t>(p - run);
      if (used + n >= size) {
        // As much of the run as fits: each of its characters is one byte.
        n = size > used ? size - used - 1 : 0;
        for (std::size_t i = 0; i < n; ++i) escaped[used++] = run[i];
        break;
      }
      std::memcpy(escaped + used, run, n);
      used += n;
      continue;
    }
    unsigned code = 0;
    int n = decode_utf8(p, &code);
    char escape[16];
    bool fits = true;
    if (n == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02x",
                    static_cast<unsigned char>(*p));
      fits = put(escape, 4);
      n = 1;
    } else if (code < 0x20 || code == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\x%02x", code);
      fits = put(escape, 4);
    } else if ((code >= 0x80 && code <= 0x9f) || is_hidden_character(code)) {
      int length = std::snprintf(escape, sizeof escape, "\\u%04x", code);
      fits = put(escape, static_cast<std::size_t>(length));
    } else {
      fits = put(p, static_cast<std::size_t>(n));
    }
    if (!fits) break;
    p += n;
  }
  if (size > 0) escaped[used] = '\0';
}
