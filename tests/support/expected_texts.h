#ifndef VORN_TESTS_SUPPORT_EXPECTED_TEXTS_H_
#define VORN_TESTS_SUPPORT_EXPECTED_TEXTS_H_

// vorn's fixed texts as its users see them, written out once more for the
// tests and the fuzzer to compare against, byte for byte.  They are kept
// apart from the program's own copies on purpose: a change to either shows.

namespace expected {

inline constexpr char USAGE[] =
    "vorn trimix calculator v1.1 by The vorn developers <vorn@example.org>\n"
    "Usage: vorn <target mix> [starting mix]\n"
    "or:    vorn -t <topoff pressure> <starting mix>\n"
    "Mixes are given as e.g. 18/45@200\n";

inline constexpr char INPUT_ERROR[] = "** Error in input arguments\n";

inline constexpr char WRITE_ERROR[] = "** Error writing output\n";

}  // namespace expected

#endif  // VORN_TESTS_SUPPORT_EXPECTED_TEXTS_H_
