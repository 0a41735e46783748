#ifndef VORN_REPORT_TEXT_H_
#define VORN_REPORT_TEXT_H_

// The characters of a text typed or stored: read as UTF-8, judged for
// whether they show, and escaped where they do not, so that a serial or a
// name never hides a character that the eye cannot see or that turns the
// direction of what follows it.

#include <cstddef>

/// Reads the UTF-8 character at text into *code; the bytes it takes, or 0
/// when they are not a character's shortest form (a surrogate, beyond
/// U+10FFFF, cut short).  text must not be at its end.
int decode_utf8(const char* text, unsigned* code);

/// True for a character that shows nothing or changes the direction of the
/// text: Unicode's format characters (zero-width spaces and joiners,
/// bidirectional controls, the byte-order mark, ...), the line and
/// paragraph separators, and the Hangul fillers.
bool is_hidden_character(unsigned code);

/// True for a space other than U+0020, which looks like it on the screen.
bool is_other_space(unsigned code);

/// Writes text into escaped with every control character, hidden character
/// and byte that is no UTF-8 written out: \x1b for a byte or a control
/// character of ASCII, \u202e for any other character; cut short, each
/// character whole, where it does not fit in size.
void escape_text(const char* text, char* escaped, std::size_t size);

#endif  // VORN_REPORT_TEXT_H_
