#ifndef VORN_STATION_JSON_CHECK_H_
#define VORN_STATION_JSON_CHECK_H_

// A strict reader of the JSON that vorn writes, which only says whether a
// text is such JSON: the station keeps each fill's JSON object as text, and
// a listing prints it as it stands, so that a record damaged on the disk
// (a flipped bit, a row written by another program) must be told before it
// is printed.  It builds nothing and allocates nothing.

#include <cstddef>

/// The bytes of the UTF-8 character at p, read into *code, when it is a
/// whole sequence of its shortest form before end, no surrogate and at most
/// U+10FFFF; else 0.  p must be before end.
int station_utf8_at(const unsigned char* p, const unsigned char* end,
                    unsigned* code);

/// How deeply a record's objects and arrays may nest, the root counting one.
inline constexpr int JSON_CHECK_DEPTH = 16;

/// True when text[0, length) is one JSON object as vorn's writer makes its
/// records: the grammar of RFC 8259 exactly, strings of UTF-8 in its
/// shortest form, at most JSON_CHECK_DEPTH levels, blanks after it only,
/// and "vorn" (a string, the version) as its first member.
bool json_record_ok(const char* text, std::size_t length);

#endif  // VORN_STATION_JSON_CHECK_H_
