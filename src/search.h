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

// Each "none" of the search, by name.
constexpr int32_t kNoCube = INT32_MAX;  // no cube: of the lowest cube with a cached count, or a stale row
constexpr int32_t kNoFrame = -1;        // no frame: a window's line frame
constexpr int kNoLabel = -1;            // no label: a state to print, a waiting flip child
constexpr int32_t kUncapped = INT32_MAX;  // windows grow up to kWindowLimit
// Window steps since the last line once a window has tested whether one
// may come: far below the steps windows take between two lines, so it stays
// below 0 as they add (were it ever passed, a window would only test again).
constexpr int64_t kTestedSinceLine = INT32_MIN;
constexpr int32_t kBelowEveryCube = INT32_MIN;  // a floor that no cube is below
constexpr int32_t kNoStaleTo = -1;  // stale_from = kNoCube, stale_to = kNoStaleTo: no stale rows
constexpr int32_t kNoClosedCube = 0;  // no closed cube found (cube 0 is never one)
constexpr int32_t kNoCubeBefore = 0;  // no cube with a state that finishes before a window's line

// When windows run, and how many frames they take (run_window).
struct WindowPolicy {
  int32_t size;         // how many waiting flip children the next window takes
  int32_t cap;          // the most it grows to, until a window stops at a line; kUncapped
  int32_t floor;        // windows take no frame above this one
  int32_t short_walks;  // walks in a row that took a short way: windows take the climb from kShortWalks
  int64_t steps;        // cubes windows' passes took since the last line, or below 0: kTestedSinceLine
};

// The tables that a search reads and writes, with the row's size and
// threshold: A, B and the search's own tables (tables.h). Every function
// of the search reaches them through Search::tab or a Tables parameter.
// The loops that run a cube at a time copy them into a local: they store
// bytes, which may alias anything, and would otherwise reload every
// table's address after each store.
struct Tables {
  int8_t (*opposite)[kLabelSlots];  // A
  int32_t (*cells)[kLabelSlots];    // B
  uint8_t (*records)[kLabelSlots];
  uint8_t* frames;
  int32_t* kept;
  uint64_t* inverse;
  char* path;
  int32_t n, m;
};

// The state of one search, as every part of it sees it.
//
// The bounds on the cube axis, and how they hold together:
//  - open frames are cubes top..t; those below chain_floor (top <=
//    chain_floor) are the start chain, at their keep child with label
//    chain_label, and not written in frames[]. A frame moves on to its flip
//    child, and frames below it are written, only once chain_floor is at
//    most its cube; chain frames that finish leave chain_floor as it is;
//  - the slacks of cubes exact_from..n are exact for B as it stands, but
//    for those below a barrier cube that no visit gets past (ensure_slack
//    started there); rows above may lag, and whatever reads cube i's slacks
//    first calls ensure_slack(i). Caching a count at cube i makes the rows
//    above it lag, so whoever caches there raises exact_from to at least i;
//  - no count of the live start label is cached below cached_from (kNoCube
//    while none is); whoever caches at cube i lowers it to i. Descents leave
//    out the cache bits while it is kNoCube (walk_down);
//  - rows stale_from..stale_to of B may still hold the cache bits of the
//    start label searched before, only while cached_from is kNoCube: a
//    search clears them before it reads them (clear_stale_rows), but for
//    those that its start chain's climb writes over;
//  - records[top..reach_to][kRecReach] hold the labels the search can reach;
//  - windows.floor >= top: windows take frames windows.floor..t only.
struct Search {
  Tables tab;
  int a;                 // the start label
  int32_t top;           // the cube of the search's first visit
  int32_t t;             // the cube of the deepest open frame; top - 1 when none is open
  int32_t k;             // the flips made before cube t, on the way to frame t
  int32_t chain_floor;   // see above
  int chain_label;
  int64_t nonzero_kept;  // open frames at their flip child whose kept count is not 0
  std::size_t offset;    // the digit of flip j of the path text is at tab.path[offset + j]
  int32_t exact_from;    // see above
  int32_t cached_from;   // see above; B's, kept by f from one search to the next
  int32_t stale_from, stale_to;  // see above; no stale rows: kNoCube, kNoStaleTo
  int32_t reach_to;      // see above
  bool fresh;            // nothing is cached for the start label: the start chain applies
  bool print;            // false while earlier searches run again without printing
  bool whole_cache;      // B must end up holding all the search caches: no closing sums
  bool sums_left_out;    // set when the closing sums left counts out of B
  WindowPolicy windows;
};

// The slack of a state no visit can affect; one more than it still fits.
constexpr int32_t kNever = INT32_MAX - 1;

// Clears the stale rows' cache bits.
inline void clear_stale_rows(Search& s) {
  int32_t(*const cells)[kLabelSlots] = s.tab.cells;
  const int64_t from = s.stale_from, to = s.stale_to;  // locals: the stores may alias s
#pragma GCC unroll 4
  for (int64_t i = from; i <= to; i++) cells[i][7] = 0;  // one store a row, a test every four
  s.stale_from = kNoCube;
  s.stale_to = kNoStaleTo;
}

inline bool is_cached(const Tables& tab, int32_t i, int l) { return (tab.cells[i][7] >> l) & 1; }

// Frame i, with label `label`, goes to its flip child (at_flip 1) or its
// keep child (0), its keep child having returned kept_count. + rather than
// |, the same for a label below kAtFlip: gcc forms the byte with one
// instruction fewer.
[[gnu::always_inline]] inline void set_frame(uint8_t* frame_bytes, int32_t* kept_counts, int64_t i,
                                             std::size_t label, std::size_t at_flip, int32_t kept_count) {
  frame_bytes[i] = static_cast<uint8_t>(label + (at_flip << 3));
  kept_counts[i] = kept_count;
}

// The frames: labels, whether a frame is at its flip child. The loops that
// store bytes pass the frames table and the start chain as locals, which
// through s would be reloaded after every store.
inline int frame_label(const uint8_t* frame_bytes, int32_t chain_floor, int chain_label, int32_t i) {
  return i < chain_floor ? chain_label : frame_bytes[i] & 7;
}
inline bool frame_at_flip(const uint8_t* frame_bytes, int32_t chain_floor, int32_t i) {
  return i >= chain_floor && (frame_bytes[i] & kAtFlip);
}
inline int frame_label(const Search& s, int32_t i) { return frame_label(s.tab.frames, s.chain_floor, s.chain_label, i); }
inline bool frame_at_flip(const Search& s, int32_t i) { return frame_at_flip(s.tab.frames, s.chain_floor, i); }

// Writes the path text of a way with `flips` flips as a path line.
void print_path(const Search& s, int32_t flips);

#define FLIPPATH_SEARCH_DECLARATIONS                                                   \
  int32_t run_search(Search& s, int32_t b, int32_t d, int32_t k);                       \
  void leaf_slacks(const Search& s);                                                    \
  int32_t climb(const Tables& tab, int32_t from, int32_t top, int b, int32_t k);       \
  void ensure_slack_far(Search& s, int32_t i);                                          \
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
