#ifndef VORN_FRONTEND_NEAREST_WORD_H_
#define VORN_FRONTEND_NEAREST_WORD_H_

// How far a word typed lies from one vorn knows, for the refusals that
// offer the nearest: an option misspelt (--cylindre for --cylinder), a
// serial with two digits swapped (D1243 for D1234).

/// The longest word that is compared; a longer one is far from every other.
inline constexpr int NEAREST_WORD_BYTES = 64;

/// The number of single-byte insertions, deletions, substitutions and swaps
/// of two neighbours that turn a into b, or a number above every such count
/// when either is longer than NEAREST_WORD_BYTES.  With fold_case, the
/// letters A to Z equal their lower case.
int word_distance(const char* a, const char* b, bool fold_case);

/// True when a typed word at distance from a known one is likely that word
/// mistyped: one slip in a word of three bytes or more, two in one of six
/// or more.
bool is_near(const char* typed, int distance);

#endif  // VORN_FRONTEND_NEAREST_WORD_H_
