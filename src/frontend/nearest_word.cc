/*
 * Scores two words by edit count, then weighs that count against the typed word's length; the
 * over-long result, like any count above 2, is never near.
 */
#include "frontend/nearest_word.h"

#include <algorithm>
#include <cstring>

namespace {

char fold(char c, bool fold_case) {
  return fold_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                           : c;
}

}  // namespace

// The optimal string alignment distance, row by row over three rows: the
// rows live on the stack, since words are short and bounded.
int word_distance(const char* a, const char* b, bool fold_case) {
  // 129, while two words of at most 64 bytes differ by 64 edits at most.
  constexpr int FAR = 2 * NEAREST_WORD_BYTES + 1;
  int n = static_cast<int>(std::strlen(a));
  int m = static_cast<int>(std::strlen(b));
  if (n > NEAREST_WORD_BYTES || m > NEAREST_WORD_BYTES) return FAR;
  int before[NEAREST_WORD_BYTES + 1];
  int last[NEAREST_WORD_BYTES + 1];
  int row[NEAREST_WORD_BYTES + 1];
  for (int j = 0; j <= m; ++j) last[j] = j;
  for (int i = 1; i <= n; ++i) {
    row[0] = i;
    char x = fold(a[i - 1], fold_case);
    for (int j = 1; j <= m; ++j) {
      char y = fold(b[j - 1], fold_case);
      int cost = x == y ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // D1243 against D1234 ends here with before[3] + 1 = 1, not two substitutions; i > 1 also
      // keeps before unread until it is filled.
      if (i > 1 && j > 1 && x == fold(b[j - 2], fold_case) &&
          fold(a[i - 2], fold_case) == y)
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Must precede the next copy, which overwrites last.
    std::memcpy(before, last, sizeof last);
    std::memcpy(last, row, sizeof row);
  }
  // Not row, which is unset when a is empty; last then gives m.
  return last[m];
}

bool is_near(const char* typed, int distance) {
  int length = static_cast<int>(std::strlen(typed));
  if (distance == 0) return true;
  if (distance == 1) return length >= 3;
  return distance == 2 && length >= 6;
}
