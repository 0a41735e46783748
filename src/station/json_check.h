#ifndef VORN_STATION_JSON_CHECK_H_
#define VORN_STATION_JSON_CHECK_H_

// A strict reader of the JSON that vorn writes, which only says whether a
// text is such JSON: the station keeps each fill's JSON object as text, and
// a listing prints it as it stands, so that a record damaged on the disk
// (a flipped bit, a row written by another program) must be told before it
// is printed.  It builds nothing and allocates nothing.

#include <cstddef>

/// How deeply a record's objects and arrays may nest, the root counting one.
inline constexpr int JSON_CHECK_DEPTH = 16;

/// True when text[0, length) is one JSON object as vorn's writer makes its
/// records: the grammar of RFC 8259 exactly, strings of UTF-8 in its
/// shortest form, at most JSON_CHECK_DEPTH levels, blanks after it only,
/// and "vorn" (a string, the version) as its first member.
bool json_record_ok(const char* text, std::size_t length);

#endif  // VORN_STATION_JSON_CHECK_H_
