// The search's own interface, shared by its sources. Those sources are built
// twice: with AVX2, into namespace avx2, and without, into namespace
// portable; f picks one when it first runs (see cache.cpp). Only plain data
// crosses between the two.
#ifndef FLIPPATH_SEARCH_H
#define FLIPPATH_SEARCH_H

#include <cstddef>
#include <cstdint>

#include "flippath.h"
#include "tables.h"

// The state of one search, as every part of it sees it.
struct Search {
  int a;                 // the start label
  int32_t top;           // the cube of the search's first visit
  int32_t t;             // the cube of the deepest open frame; top - 1 when none is open
  int32_t k;             // the flips made before cube t, on the way to frame t
  // Frames at cubes top..chain_floor - 1 belong to the start chain, are not
  // written in frames[], and have label chain_label, at their keep child.
  int32_t chain_floor;
  int chain_label;
  int64_t nonzero_kept;  // open frames at their flip child whose kept count is not 0
  std::size_t offset;    // the digit of flip j of the path text is at path_text[offset + j]
  int32_t exact_from;    // the slacks of cubes exact_from..n are up to date
  int32_t window;        // how many waiting flip children the next window takes
  int32_t window_cap;    // the most it grows to, until a window stops at a line (see run_window)
  int32_t window_floor;  // windows take no frame above this one (see run_window)
  bool top_gave_up;      // a window that took the search's top has given up (see run_window)
  bool fresh;            // nothing is cached for the start label: the start chain applies
  bool print;            // false while earlier searches run again without printing
  bool whole_cache;      // B must end up holding all the search caches: no closing sums
  bool sums_left_out;    // set when the closing sums left counts out of B
  int32_t reach_to;      // the reach of cubes top..reach_to is in records[][kRecReach]
  int64_t lines;         // the path lines the search has reached
  int32_t short_walks;   // walks in a row that took a short way (see walk_first_way)
  // The cubes that windows' passes took since the last line; set to
  // INT32_MIN, far below any count of them, once a window has tested since
  // then whether one may come, so that it stays below 0 as windows add their
  // steps to it (see run_window).
  int64_t window_steps;
};

// The slack of a state no visit can affect; one more than it still fits.
constexpr int32_t kNever = INT32_MAX - 1;

// B keeps no count of the live start label at cubes below cached_from
// (INT32_MAX: none at all), and descents leave out the cache bits while it
// is INT32_MAX (walk_down).
extern int32_t cached_from;

// Rows stale_from..stale_to of B may still hold the cache bits of the start
// label searched before (none while stale_from > stale_to). They do only
// while nothing is cached for the live label: a search clears them before
// it reads them, but for those that its start chain's climb writes over
// (run_search). clear_stale_rows clears them all.
extern int32_t stale_from, stale_to;
void clear_stale_rows();

inline bool is_cached(int32_t i, int l) { return (B[i][7] >> l) & 1; }

// The tables, copied into a local in the loops that run a cube at a time:
// they store bytes, which may alias anything, and would otherwise reload
// every table's address after each store.
struct Tables {
  int8_t (*opposite)[kLabelSlots];
  int32_t (*cells)[kLabelSlots];
  uint8_t (*records)[kLabelSlots];
  uint8_t* frames;
  int32_t* kept;
  char* path;
  int32_t n;
};
inline Tables tables() { return {A, B, records, frames, kept, path_text, n}; }

// The frames: labels, whether a frame is at its flip child. The loops that
// store bytes pass the frames table and the start chain as locals, which
// through s would be reloaded after every store.
inline int frame_label(const uint8_t* frame_bytes, int32_t chain_floor, int chain_label, int32_t i) {
  return i < chain_floor ? chain_label : frame_bytes[i] & 7;
}
inline bool frame_at_flip(const uint8_t* frame_bytes, int32_t chain_floor, int32_t i) {
  return i >= chain_floor && (frame_bytes[i] & kAtFlip);
}
inline int frame_label(const Search& s, int32_t i) { return frame_label(frames, s.chain_floor, s.chain_label, i); }
inline bool frame_at_flip(const Search& s, int32_t i) { return frame_at_flip(frames, s.chain_floor, i); }

// Writes the path text of a way with `flips` flips as a path line.
void print_path(const Search& s, int32_t flips);

#define FLIPPATH_SEARCH_DECLARATIONS                                                   \
  int32_t run_search(Search& s, int32_t b, int32_t d, int32_t k);                       \
  void leaf_slacks(const Search& s);                                                    \
  int32_t climb(int32_t from, int32_t top, int b, int32_t k);                           \
  void ensure_slack(Search& s, int32_t i);                                              \
  void extend_reach(Search& s, int32_t i);                                              \
  void window_slacks(const Search& s, int32_t w);                                       \
  int32_t leaf(Search& s, int b, int32_t k);

namespace avx2 {
FLIPPATH_SEARCH_DECLARATIONS
}
namespace portable {
FLIPPATH_SEARCH_DECLARATIONS
}

#undef FLIPPATH_SEARCH_DECLARATIONS

#if defined(__AVX2__)
#define FLIPPATH_ISA avx2
#else
#define FLIPPATH_ISA portable
#endif

#endif
