#ifndef VORN_REPORT_JSON_H_
#define VORN_REPORT_JSON_H_

#include <cstdio>

// Every JSON text vorn prints goes through these functions, so that escaping,
// number formatting and commas are decided in one place.  Each value takes a
// key: the member's name inside an object, nullptr for an element of an
// array or for the root.  A call that would make the text invalid (a key in
// an array, none in an object, a second root, more than JSON_MAX_DEPTH open
// containers, an end that does not match its begin) writes nothing, marks
// the writer failed, and from then on every call writes nothing: the text is
// left cut short, so that no reader takes it for a whole document.  Errors
// of the stream itself are left to the stream's error flag.

/// How deeply objects and arrays may nest, the root counting as one.
inline constexpr int JSON_MAX_DEPTH = 8;

/// The most decimals json_fixed prints.
inline constexpr int JSON_MAX_DECIMALS = 17;

/// How the text is laid out.
enum JsonLayout {
  JSON_PRETTY,       // one member a line, two spaces a level, "key": value
  JSON_SINGLE_LINE,  // no blanks at all, as {"key":value,"list":[1,2]}
};

/// The state of one JSON text being written; make it with json_writer.
struct JsonWriter {
  std::FILE* out;
  bool pretty;
  bool failed;  // a call was refused; the text is cut short
  bool done;    // the root value is complete, and its newline written
  int depth;    // objects and arrays open
  bool in_array[JSON_MAX_DEPTH];   // per open level: an array, not an object
  bool has_value[JSON_MAX_DEPTH];  // per open level: something written in it
};

/// A writer to out, with nothing written yet; the root ends with a newline.
JsonWriter json_writer(std::FILE* out, JsonLayout layout = JSON_PRETTY);

/// True when a whole root value has been written and no call was refused.
bool json_complete(const JsonWriter& writer);

/// Opens an object under key (nullptr in an array or at the root).
void json_begin_object(JsonWriter* writer, const char* key);

/// Closes the innermost open container, which must be an object.
void json_end_object(JsonWriter* writer);

/// Opens an array under key (nullptr in an array or at the root).
void json_begin_array(JsonWriter* writer, const char* key);

/// Closes the innermost open container, which must be an array.
void json_end_array(JsonWriter* writer);

/// Writes a string, escaped; bytes from 0x80 up are passed through as UTF-8.
void json_string(JsonWriter* writer, const char* key, const char* value);

/// Writes true or false.
void json_bool(JsonWriter* writer, const char* key, bool value);

/// Writes null.
void json_null(JsonWriter* writer, const char* key);

/// Writes the shortest text that reads back as value; -0 as 0, NaN as null.
void json_number(JsonWriter* writer, const char* key, double value);

/// Writes a value that this writer wrote before, in its pretty layout at the
/// root, as it stands (its lines indented to their new depth); an object
/// whose text does not begin with '{' and end with '}' is written as null.
void json_object_text(JsonWriter* writer, const char* key, const char* text);

/// Writes value rounded to decimals places as "%.*f" does, but never "-0.0".
void json_fixed(JsonWriter* writer, const char* key, double value,
                int decimals);

#endif  // VORN_REPORT_JSON_H_
