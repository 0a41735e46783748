#include "report/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string escape(const std::string& text, std::size_t size = 256) {
  std::vector<char> out(size);
  escape_text(text.c_str(), out.data(), out.size());
  return out.data();
}

// Every byte that could move a terminal's cursor, turn a line around or
// hide a character is written out; the rest, UTF-8 included, stays.
TEST(EscapeText, WritesOutWhatDoesNotShowAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Ann Diver", "Ann Diver"},
      {"Zo\xc3\xab \xc3\x98", "Zo\xc3\xab \xc3\x98"},
      {"\xf0\x9f\x90\xa0", "\xf0\x9f\x90\xa0"},  // a fish, four bytes
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"a\r\nb\tc\x7f", "a\\x0d\\x0ab\\x09c\\x7f"},
      {"\xc2\x85", "\\u0085"},          // NEL, a C1 control
      {"x\xe2\x80\xaey", "x\\u202ey"},  // right-to-left override
      {"\xe2\x80\x8b", "\\u200b"},      // zero-width space
      {"\xef\xbb\xbf"
       "A",
       "\\ufeffA"},                      // byte-order mark
      {"\xe2\x81\xa6", "\\u2066"},       // left-to-right isolate
      {"\xe2\x80\xa8", "\\u2028"},       // line separator
      {"\xf3\xa0\x80\x81", "\\ue0001"},  // language tag
      {"\xff", "\\xff"},
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xe2\x82", "\\xe2\\x82"},           // cut short
      {"a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},  // a no-break space shows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, escape(c.text));
  }
  // Cut short where it does not fit, never within an escape.
  EXPECT_EQ("ab", escape("ab\x1b", 6));
  EXPECT_EQ("ab\\x1b", escape("ab\x1b", 7));
}

TEST(HiddenCharacters, AreFormatCharactersSeparatorsAndFillers) {
  for (unsigned code : {0x00adu, 0x061cu, 0x180eu, 0x200bu, 0x200fu, 0x202au,
                        0x202eu, 0x2028u, 0x2029u, 0x2060u, 0x2066u, 0x2069u,
                        0x3164u, 0xfeffu, 0xe0001u, 0xe007fu})
    EXPECT_TRUE(is_hidden_character(code)) << std::hex << code;
  for (unsigned code : {0x20u, 0x41u, 0xa0u, 0xe9u, 0x2027u, 0x202fu, 0x2070u,
                        0xfe0fu, 0x1f420u})
    EXPECT_FALSE(is_hidden_character(code)) << std::hex << code;
  for (unsigned code :
       {0xa0u, 0x1680u, 0x2000u, 0x200au, 0x202fu, 0x205fu, 0x3000u})
    EXPECT_TRUE(is_other_space(code)) << std::hex << code;
  EXPECT_FALSE(is_other_space(0x20));
  EXPECT_FALSE(is_other_space(0x200b));
}

}  // namespace
