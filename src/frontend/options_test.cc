/*
 * Checks how the words of a command line become settings: single values such as temperatures and
 * top gases, whole option lists, and the guess offered for a misspelt option. Most tests walk a
 * table of typed text and expected outcome, naming the failing row through a trace or a streamed
 * text. Tests of whole command lines go through read_words, which builds an argument list as main
 * would get it, so expected operand and refusal positions count the program's name as word 0.
 * Where outputs are filled beforehand, the values are ones that a reader which forgot to write
 * would leave visible.
 */
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/nearest_word.h"

namespace {

// The words as a trace shows them, each after a blank.
std::string line_of(const std::vector<const char*>& words) {
  std::string line;
  for (const char* word : words) line += std::string(" ") + word;
  return line;
}

// Reads the options of a command line given without the program's name.
int read_words(const std::vector<const char*>& words, Options* options,
               Refusal* refusal) {
  // The program's name takes index 0, so the first word of a case is word 1. The vector is gone
  // when this function returns, but the texts it points to are the caller's, so options that keep
  // pointers to them stay usable as long as the caller's words do.
  std::vector<const char*> argv = {"vorn"};
  argv.insert(argv.end(), words.begin(), words.end());
  // Ends the list with a null pointer, as main's argv ends. It is not counted: two words give an
  // argc of 3, while the vector holds four entries.
  argv.push_back(nullptr);
  return read_options(static_cast<int>(words.size()) + 1, argv.data(), options,
                      refusal);
}

// The range is -40 to 80 degrees Celsius with both ends included, and it is judged after
// conversion: 176F is (176 - 32) * 5 / 9 = 80 and passes, 176.0001F does not. A blank may stand
// before the number but not after it. A number too large for a double, hexadecimal and infinity
// count as malformed, not as out of range.
TEST(ReadTemperature, CelsiusOrFahrenheitWithinTheRange) {
  constexpr Reason OK = REASON_NONE;
  constexpr Reason MALFORMED = REASON_MALFORMED_OPTION;
  constexpr Reason RANGE = REASON_TEMPERATURE_RANGE;
  struct {
    const char* text;
    Reason reason;
    double celsius;
  } cases[] = {
      {"20", OK, 20},          {"20C", OK, 20},         {"68F", OK, 20},
      {"-40", OK, -40},        {"80C", OK, 80},         {"-40F", OK, -40},
      {"176F", OK, 80},        {" 20", OK, 20},         {"2e1", OK, 20},
      {"+20.5", OK, 20.5},     {"-0", OK, 0},           {"32F", OK, 0},
      {"20c", OK, 20},         {"68f", OK, 20},         {"80.0001", RANGE, 0},
      {"-40.0001", RANGE, 0},  {"176.0001F", RANGE, 0}, {"-40.0001F", RANGE, 0},
      {"176.0001f", RANGE, 0}, {"20K", MALFORMED, 0},   {"20 ", MALFORMED, 0},
      {"20CC", MALFORMED, 0},  {"", MALFORMED, 0},      {"C", MALFORMED, 0},
      {"1e999", MALFORMED, 0}, {"0x10", MALFORMED, 0},  {"+INF", MALFORMED, 0},
  };
  for (const auto& c : cases) {
    // A value outside the accepted range, so a reader that reports success without storing a
    // result fails the comparison below.
    double celsius = -99;
    EXPECT_EQ(c.reason, read_temperature(c.text, &celsius)) << c.text;
    // The 0 in the refused rows is only a filler; what the reader leaves in the output after a
    // refusal is not tested.
    if (c.reason == OK) {
      // Allows a few units in the last place, since the Fahrenheit conversion may round.
      EXPECT_DOUBLE_EQ(c.celsius, celsius) << c.text;
    }
  }
}

// The two percentages must add up to less than 100: 99.9999/0 passes, while 12.1/87.9 reaches 100
// exactly and is refused. 0/0, a top gas of nitrogen alone, is accepted.
TEST(ReadTopGas, TwoPercentagesThatLeaveNitrogen) {
  struct {
    const char* text;
    bool ok;
    double o2, he;  // fractions
  } cases[] = {
      {"32/0", true, 0.32, 0},
      {"21/0", true, 0.21, 0},
      {"10.5/50.25", true, 0.105, 0.5025},
      {" 32/ 0", true, 0.32, 0},  // blanks before a number, as in a mix
      {"3.2e1/0e", true, 0.32, 0},
      {"99.9999/0", true, 0.999999, 0},
      {"0/0", true, 0, 0},
      {"50/50", false, 0, 0},  // no nitrogen: nothing could set it
      {"100/0", false, 0, 0},
      {"12.1/87.9", false, 0, 0},
      {"60/45", false, 0, 0},
      {"-1/0", false, 0, 0},
      {"32/-0.1", false, 0, 0},
      {"1e999/0", false, 0, 0},
      {"32", false, 0, 0},
      {"32/", false, 0, 0},
      {"/0", false, 0, 0},
      {"", false, 0, 0},
      {"32/0@200", false, 0, 0},  // nothing after the helium number
      {"32/0 ", false, 0, 0},
      {"32 /0", false, 0, 0},
  };
  for (const auto& c : cases) {
    GasMix top = {-1, -1, -1};
    // Only success or refusal is compared here. Which reason is given, malformed or out of range,
    // is covered by the --top rows of SaysWhichOptionIsWrongAndWhy.
    EXPECT_EQ(c.ok, read_top_gas(c.text, &top) == REASON_NONE) << c.text;
    if (c.ok) {
      // Exact equality is meant: 10.5 typed must give the very double that the literal 0.105
      // gives, so a change in how percentages become fractions can fail here by a last bit.
      EXPECT_EQ(c.o2, top.o2) << c.text;
      EXPECT_EQ(c.he, top.he) << c.text;
    }
  }
}

// The first operand's index is also the number of words read, with the program's name. With no
// words it is 1, one past the end. A value typed as a word of its own moves it by one more: --temp
// 5 takes two places, --temp=5 one. --temp may stand before -r, so whether it has its real-gas
// model can be decided only once the options are read. A word that is no option here, such as -t
// or -h, ends them.
TEST(ReadOptions, FillsTheConditionsAndFindsTheOperands) {
  constexpr Format COMPACT = FORMAT_COMPACT;
  Conditions hot = {true, 20, false};
  hot.hot = true;
  // Reached in two ways in the table: 35 typed directly, and 95F, which is (95 - 32) * 5 / 9 = 35.
  hot.fill_temperature = 35;
  struct {
    std::vector<const char*> words;  // after the program's name
    int first;                       // index of the first operand, or -1
    Format format;
    Conditions conditions;
  } cases[] = {
      {{}, 1, COMPACT, IDEAL_BAR},
      {{"18/45@200"}, 1, COMPACT, IDEAL_BAR},
      {{"-r", "18/45@200"}, 2, COMPACT, {true, 20, false}},
      {{"--real", "--psi", "x"}, 3, COMPACT, {true, 20, true}},
      {{"--psi", "--temp=5", "-r"}, 4, COMPACT, {true, 5, true}},
      {{"--psi", "--temp", "5", "-r"}, 5, COMPACT, {true, 5, true}},
      {{"-r", "--temp", "41f", "x"}, 4, COMPACT, {true, 5, false}},
      {{"-r", "-t", "200", "21/0@0"}, 2, COMPACT, {true, 20, false}},
      {{"-h", "-r"}, 1, COMPACT, IDEAL_BAR},  // options end at an operand
      {{"--top=32/0", "-r", "x"}, 3, COMPACT, {true, 20, false, {0.32, 0, 0}}},
      {{"--top", "32/0", "-r"}, 4, COMPACT, {true, 20, false, {0.32, 0, 0}}},
      {{"-v", "x"}, 2, FORMAT_SHEET, IDEAL_BAR},
      {{"--verbose", "x"}, 2, FORMAT_SHEET, IDEAL_BAR},
      {{"--json", "x"}, 2, FORMAT_JSON, IDEAL_BAR},
      {{"-r", "--fill-temp=35", "x"}, 3, COMPACT, hot},
      {{"--fill-temp", "95F", "-r", "x"}, 4, COMPACT, hot},
  };
  for (const auto& c : cases) {
    // Starts from a temperature and a format that are not the defaults, so the rows without
    // options pass only if read_options writes the defaults itself.
    Options got = {{false, -99, false}, {}, FORMAT_JSON};
    Refusal refusal;
    int first = read_words(c.words, &got, &refusal);
    SCOPED_TRACE(c.words.size());
    // Stops the test on a wrong index, because after a refusal the conditions compared below would
    // say nothing useful.
    ASSERT_EQ(c.first, first);
    EXPECT_EQ(c.conditions.real, got.conditions.real);
    EXPECT_EQ(c.conditions.temperature, got.conditions.temperature);
    EXPECT_EQ(c.conditions.psi, got.conditions.psi);
    EXPECT_EQ(c.conditions.top.o2, got.conditions.top.o2);
    EXPECT_EQ(c.conditions.top.he, got.conditions.top.he);
    EXPECT_EQ(c.conditions.hot, got.conditions.hot);
    // The fill temperature is compared only where one was given; the other rows make no demand on
    // it.
    if (c.conditions.hot) {
      EXPECT_EQ(c.conditions.fill_temperature, got.conditions.fill_temperature);
    }
    EXPECT_EQ(c.format, got.format);
  }
}

// The word at fault is the option itself even when its value is a separate word: in -r --temp 90
// it is 2, not 3. For a repeat it is the second occurrence. The format must be right even if its
// option comes after the fault, as with --temp=90 --json, so reading cannot simply stop at the
// first error. Two formats at once fall back to the compact one.
TEST(ReadOptions, SaysWhichOptionIsWrongAndWhy) {
  struct {
    std::vector<const char*> words;  // after the program's name
    ErrorCode code;
    Reason reason;
    int word;       // the word at fault
    Format format;  // how the refusal is to be shown
  } cases[] = {
      {{"-r", "--temp=5", "--temp=5"},
       ERROR_OPTION,
       REASON_REPEATED_OPTION,
       3,
       FORMAT_COMPACT},
      {{"--psi", "-r", "--psi", "-v"},
       ERROR_OPTION,
       REASON_REPEATED_OPTION,
       3,
       FORMAT_SHEET},
      {{"--temp=5", "x"}, ERROR_OPTION, REASON_NEEDS_REAL, 1, FORMAT_COMPACT},
      {{"--json", "--fill-temp", "30", "x"},
       ERROR_OPTION,
       REASON_NEEDS_REAL,
       2,
       FORMAT_JSON},
      {{"-r", "--temp=90", "--json"},
       ERROR_RANGE,
       REASON_TEMPERATURE_RANGE,
       2,
       FORMAT_JSON},
      {{"-r", "--temp", "90", "--json"},
       ERROR_RANGE,
       REASON_TEMPERATURE_RANGE,
       2,
       FORMAT_JSON},
      {{"-r", "--temp", "hot", "-v"},
       ERROR_OPTION,
       REASON_MALFORMED_OPTION,
       2,
       FORMAT_SHEET},
      {{"-r", "--temp"},
       ERROR_OPTION,
       REASON_MALFORMED_OPTION,
       2,
       FORMAT_COMPACT},
      {{"--top=32/0", "--top=32/0"},
       ERROR_OPTION,
       REASON_REPEATED_OPTION,
       2,
       FORMAT_COMPACT},
      {{"--top=50/50", "x"},
       ERROR_RANGE,
       REASON_TOP_GAS_RANGE,
       1,
       FORMAT_COMPACT},
      {{"--top=air", "x"},
       ERROR_OPTION,
       REASON_MALFORMED_OPTION,
       1,
       FORMAT_COMPACT},
      {{"-v", "--json", "x"},
       ERROR_OPTION,
       REASON_TWO_FORMATS,
       2,
       FORMAT_COMPACT},
      // -r after the bank still decides how far the bank may go.
      {{"--psi", "--volume=12", "--o2-bank", "50@1450,50@11600", "-r", "x"},
       ERROR_MODEL,
       REASON_BANK_BEYOND_MODEL,
       3,
       FORMAT_SHEET},
      // In bar, a bank above 450 bar and a working pressure above 350 bar
      // were typed in psi, whatever the model.
      {{"--volume=12", "--o2-bank", "50@100,50@800", "-r", "x"},
       ERROR_RANGE,
       REASON_BANK_PSI,
       2,
       FORMAT_SHEET},
      {{"--working=3000", "cylinder", "A1"},
       ERROR_RANGE,
       REASON_WORKING_PSI,
       1,
       FORMAT_SHEET},
      // A value left out, where the next word is an option.
      {{"--cylinder", "--log", "x"},
       ERROR_OPTION,
       REASON_MISSING_VALUE,
       1,
       FORMAT_SHEET},
      {{"--json", "--owner", "--psi", "cylinder", "A1"},
       ERROR_OPTION,
       REASON_MISSING_VALUE,
       2,
       FORMAT_JSON},
      // A value after a space where only '=' takes one.
      {{"--station", "/tmp/s.db", "log"},
       ERROR_OPTION,
       REASON_VALUE_AFTER_SPACE,
       1,
       FORMAT_SHEET},
      {{"--stick", "nitrox", "18/45@200"},
       ERROR_OPTION,
       REASON_VALUE_AFTER_SPACE,
       1,
       FORMAT_SHEET},
  };
  for (const auto& c : cases) {
    Options got;
    // No row expects this code, reason or position, so a refusal returned without its details
    // filled in fails the checks below.
    Refusal refusal = {ERROR_SYNTAX, REASON_NONE, -1};
    SCOPED_TRACE(c.words[0]);
    ASSERT_EQ(-1, read_words(c.words, &got, &refusal));
    EXPECT_EQ(c.code, refusal.code);
    EXPECT_EQ(c.reason, refusal.reason);
    EXPECT_EQ(c.word, refusal.word);
    EXPECT_EQ(c.format, got.format);
  }
}

// A real-gas bank cylinder is followed up to 700 bar absolute (698 bar,
// 10137 psi, on the gauge); an ideal-gas one has no such range.  Typed in
// bar, one above 450 bar is refused first, in either model: no supply bank
// holds that, and the number was most likely meant in psi.
TEST(ReadOptions, BanksBeyondTheModelOnlyWithRealGas) {
  // The rows stand on either side of each limit. 450 bar passes and 450.001 does not. 6527 psi is
  // just over 450 bar (about 6526.7 psi) and still passes, because the bar limit is not applied to
  // readings typed in psi. 10137 and 10138 psi straddle the real-gas limit, and the second passes
  // without -r. In the last row only the fourth cylinder is too high, so checking the first is not
  // enough.
  struct {
    std::vector<const char*> words;  // after the program's name
    Reason reason;                   // REASON_NONE: read
  } cases[] = {
      {{"--volume=12", "--he-bank=50@400", "-r", "x"}, REASON_NONE},
      {{"--volume=12", "--he-bank=50@450", "-r", "x"}, REASON_NONE},
      {{"--volume=12", "--he-bank=50@450", "x"}, REASON_NONE},
      {{"--volume=12", "--he-bank=50@450.001", "-r", "x"}, REASON_BANK_PSI},
      {{"--volume=12", "--he-bank=50@699", "x"}, REASON_BANK_PSI},
      {{"--psi", "--volume=12", "--he-bank=50@6527", "x"}, REASON_NONE},
      {{"--psi", "--volume=12", "--he-bank=50@10138", "x"}, REASON_NONE},
      {{"--psi", "--volume=12", "--top-bank=50@10137", "-r", "x"}, REASON_NONE},
      {{"--psi", "--volume=12", "--top-bank=50@10138", "-r", "x"},
       REASON_BANK_BEYOND_MODEL},
      {{"-r", "--psi", "--volume=12", "--he-bank=50@1,50@2,50@3,50@1e6", "x"},
       REASON_BANK_BEYOND_MODEL},
  };
  for (const auto& c : cases) {
    Options got;
    Refusal refusal = {ERROR_SYNTAX, REASON_NONE, -1};
    // Traces the whole line, since many rows begin with the same option and the first word would
    // not tell them apart.
    SCOPED_TRACE(line_of(c.words));
    int first = read_words(c.words, &got, &refusal);
    if (c.reason != REASON_NONE) {
      EXPECT_EQ(-1, first);
      EXPECT_EQ(c.reason, refusal.reason);
    } else {
      // Each line ends in one operand, x, so its index equals the number of words: in a line of
      // four words, x is word 4.
      EXPECT_EQ(static_cast<int>(c.words.size()), first);
    }
  }
}

// The order and the booster: --o2-first goes into the conditions and
// changes nothing else; the booster's options into the quantities, read in
// the unit in force wherever --psi stands, and they imply the sheet.
TEST(ReadOptions, TheOrderAndTheBooster) {
  // The booster rows also give a volume and a bank, because a booster option without a bank is
  // refused, as shown after the loop. A format asked for outright wins over the implied sheet,
  // hence JSON in the third booster row. The floor of 435 psig comes before --psi and is still
  // stored as 435, not converted to bar.
  struct {
    std::vector<const char*> words;  // after the program's name
    Booster booster;
    Format format;
    bool o2_first;
  } cases[] = {
      {{"--o2-first", "x"}, {0, false}, FORMAT_COMPACT, true},
      {{"--json", "-r", "--o2-first", "x"}, {0, false}, FORMAT_JSON, true},
      {{"--volume=12", "--he-bank=50@200", "x"},
       {0, false},
       FORMAT_SHEET,
       false},
      {{"--volume=12", "--o2-bank=50@200", "--no-booster", "x"},
       {0, true},
       FORMAT_SHEET,
       false},
      {{"--no-booster", "--json", "--volume=12", "--top-bank=50@200", "x"},
       {0, true},
       FORMAT_JSON,
       false},
      {{"--booster-floor=30", "--volume=12", "--he-bank=50@200", "x"},
       {30, false},
       FORMAT_SHEET,
       false},
      {{"--booster-floor", "435 psig", "--volume=12", "--psi",
        "--he-bank=50@3000", "--o2-first", "x"},
       {435, false},
       FORMAT_SHEET,
       true},
  };
  for (const auto& c : cases) {
    Options got;
    Refusal refusal = {ERROR_SYNTAX, REASON_NONE, -1};
    SCOPED_TRACE(line_of(c.words));
    ASSERT_EQ(static_cast<int>(c.words.size()),
              read_words(c.words, &got, &refusal));
    EXPECT_EQ(c.o2_first, got.conditions.o2_first);
    EXPECT_EQ(c.booster.floor, got.quantities.booster.floor);
    EXPECT_EQ(c.booster.none, got.quantities.booster.none);
    EXPECT_EQ(c.format, got.format);
  }
  // A refused booster option still shows its refusal on the sheet.
  Options got;
  Refusal refusal;
  // Nothing is wrong with the option's own spelling; it is refused because no bank is given, and
  // the refusal points at the option.
  EXPECT_EQ(-1, read_words({"--no-booster", "x"}, &got, &refusal));
  EXPECT_EQ(REASON_NEEDS_BANK, refusal.reason);
  EXPECT_EQ(ERROR_OPTION, refusal.code);
  EXPECT_EQ(1, refusal.word);
  EXPECT_EQ(FORMAT_SHEET, got.format);
  // There is no bank on this line either, yet the unreadable value is what gets reported, so the
  // value is judged before the need for a bank.
  EXPECT_EQ(-1, read_words({"--booster-floor=x", "x"}, &got, &refusal));
  EXPECT_EQ(REASON_MALFORMED_OPTION, refusal.reason);
  EXPECT_EQ(FORMAT_SHEET, got.format);
}

// The last argument says whether letter case is ignored: d1243 against D1234 costs a changed
// letter and a swap, 2, or only the swap, 1, when it is. Swapped letters may not be edited
// further, so ca to abc costs 3; swapping to ac and then inserting b would have made it 2.
TEST(WordDistance, CountsSlipsAndSwapsOfNeighbours) {
  EXPECT_EQ(0, word_distance("D1234", "D1234", false));
  EXPECT_EQ(1, word_distance("D1243", "D1234", false));  // a swap
  EXPECT_EQ(1, word_distance("--cylindre", "--cylinder", false));
  EXPECT_EQ(1, word_distance("--jsn", "--json", false));
  EXPECT_EQ(2, word_distance("d1243", "D1234", false));
  EXPECT_EQ(1, word_distance("d1243", "D1234", true));
  EXPECT_EQ(3, word_distance("", "abc", false));
  EXPECT_EQ(3, word_distance("ca", "abc", false));  // a swap is not edited
  // One byte more than the measure takes. Such a word gets a distance above the limit even from
  // itself, so it can never pass for a near match.
  std::string long_word(NEAREST_WORD_BYTES + 1, 'a');
  EXPECT_GT(word_distance(long_word.c_str(), long_word.c_str(), false),
            NEAREST_WORD_BYTES);
}

// A value after '=' is left out of the comparison, and case is ignored. An abbreviation counts
// too: --cyl is five letters short of --cylinder but is its beginning. --sta begins both --station
// and --standard, so nothing is offered, and the same goes for --st. -x is one letter away from
// -r, yet that is not near enough in so short a word.
TEST(NearestOption, OffersTheOptionMeantOrNone) {
  struct Case {
    const char* typed;
    const char* meant;  // nullptr: none is near
  };
  const Case cases[] = {
      {"--cylindre", "--cylinder"},
      {"--cylindre=D1", "--cylinder"},
      {"--jsno", "--json"},
      {"--blendr=Bob", "--blender"},
      {"-R", "-r"},
      {"--PSI", "--psi"},
      {"--cyl=A1", "--cylinder"},
      {"--verison", "--version"},
      {"--sta", nullptr},
      {"-x", nullptr},
      {"--frobnicate", nullptr},
      {"--st", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const char* got = nearest_option(c.typed);
    if (c.meant == nullptr) {
      EXPECT_EQ(nullptr, got);
    } else {
      ASSERT_NE(nullptr, got);
      // Compares the text, not the pointer, since the option's name need not be the same string
      // object as the one in the table.
      EXPECT_STREQ(c.meant, got);
    }
  }
}

}  // namespace
