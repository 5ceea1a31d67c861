// Expansion counts, in a test build only (FLIPPATH_COUNT_EXPANSIONS): how
// often each state of a search expands between two of its path lines, and
// with how many flips. The search's cost rests on these, so the tests built
// this way check them on every input they run. In the program these calls
// are empty.
//
// A state expands when the search pushes its frame (the start chain, the
// descent) or when a window's forward pass has it expand. A window that
// gives up takes its expansions back: the search runs them again itself.
#ifndef FLIPPATH_EXPANSIONS_H
#define FLIPPATH_EXPANSIONS_H

#include <cstdint>

#ifdef FLIPPATH_COUNT_EXPANSIONS
// Between two path lines, no state has expanded more often than this on any
// input tried (the second time always with more flips), and none has twice
// with no more flips than before; the tests hold the search to both.
constexpr int64_t kMostExpansions = 2;

struct Expansions {
  int64_t most;      // the most expansions of one state between two lines
  int64_t repeated;  // expansions with no more flips than the state's last one
  int64_t total;     // all expansions
  int64_t undone;    // those that windows which gave up took back (not in total)
};
void count_expansion(int32_t cube, int label, int32_t flips);
void count_window_expansion(int32_t cube, int label, int32_t flips);  // the same, in a window
void count_from_here();        // a line is reached or a search begins: counts restart
void count_window_begins();    // expansions from here on are a window's
void count_window_undone();    // the window gave up: its expansions did not happen
Expansions take_expansions();  // the figures since the last call
#else
inline void count_expansion(int32_t, int, int32_t) {}
inline void count_window_expansion(int32_t, int, int32_t) {}
inline void count_from_here() {}
inline void count_window_begins() {}
inline void count_window_undone() {}
#endif

#endif
