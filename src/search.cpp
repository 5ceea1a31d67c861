// The search: for start label a, the count of the ways from a visit
// (b, d) with k flips, printing a path line for every way it reaches.
//
// Rules the output follows, at a visit of state (b, d) with k flips made:
//  - a count cached for (b, d): return it, whatever k is; nothing is printed;
//  - d == n, q = A[n][b]: if q == a, close with a flip when k >= m - 1 (m - 1
//    wraps); else if b == a, close as it stands when k >= m; else 0. A close
//    prints the path text and counts 1;
//  - d < n: keep (b, d + 1, k), then flip to (q, d + 1, k + 1) with q's digit
//    appended; cache the wrapped sum when it is not 0, and return it.
//
// Skipping. A visit that has no effect (prints nothing and caches nothing,
// at or below it) returns 0 and changes nothing, so it can be skipped. The
// slack of each uncached state (slack.cpp) says at which flip counts that
// is so.
//
// The frames. The visits in progress form one way down from the first
// visit, so the search keeps one frame per cube, in tables indexed by cube
// number: its label and whether it is at its keep or its flip child. Each
// frame's flip count follows from the one below it. The path text is one
// buffer: a flip writes its digit at the position its flip count gives.
//
// The search is a loop over visits and returns:
//  - a visit that expands walks down (descend): while its keep child or,
//    failing that, its flip child expands, it pushes a frame, until a child
//    is answered in place (cached, at the last cube, or skipped);
//  - a count returned to a frame at its flip child finishes that frame, and
//    so does one returned to a frame at its keep child whose flip child is
//    answered in place (finish_frames);
//  - otherwise a count returned to a frame at its keep child sends it on to
//    its flip child. That visit, and those the frames above wait for, are
//    where the work is. The frame loop walks the visit's first way down
//    itself where that goes deeper than the visit's own state and does not
//    reach the last cube without a line, unless the walks before it keep
//    taking short ways (walk_first_way); otherwise a window (window.cpp)
//    runs these visits in bulk;
//  - once no visit still to come can print, the rest of the count is plain
//    sums (finish.cpp).
//
// The start chain. On a fresh start label nothing is cached, so the first
// visit and its keep children down to cube n expand whatever their flip
// counts: a visit without effect changes nothing when run. So the search
// starts at the last cube, and those frames are not written until they
// move on. While their count is 0 and nothing is cached, a chain frame's
// flip child has an effect exactly when its slack allows it, and the slacks
// follow from A alone, a cube at a time: the climb.
//
// What the two save, measured in instructions for the whole run at
// n = 100,099: without the start chain (walking the first way down as
// frames), random labels at m = 0 take 61 M instead of 8 M and standard cubes
// at m = n + 1 take 31 M instead of 8 M; without the climb (the chain's
// frames moving on one at a time), shuffled cubes at m = n take 431 M
// instead of 21 M, standard ones at m = 0.99 n 689 M instead of 190 M, and
// random labels at m = 3n / 4 649 M instead of 51 M.
//
// One cache. The caches of start labels never meet, so B holds one at a
// time; see cache.cpp.
//
// Cost. A visit is answered in place or expands. A state whose count is not
// 0 is cached when its first expansion ends and never expands again. One
// whose count comes out as 0 had no effect at its flip count; a later visit
// with no more flips has none either (a close only needs enough flips), and
// its slack, worked out again from below, skips that visit. So between two
// path lines a state expands again only with more flips than the last
// time, which bounds it by the flip counts it can be visited with: linear,
// not constant. On every input measured, no state expanded more than twice
// between two lines, so at most 30 times in a start label's search, which
// prints at most 14 lines. The test builds that count expansions
// (expansions.h) hold every oracle and fuzz input to both facts.
//
// That count leaves out what windows take back. A window that gives up
// undoes the expansions it ran, which then run again one at a time, and
// leaves at least its top frame out of later windows; so a state can be
// passed over by as many windows that give up as there are frames above it.
// On the slowest inputs found, windows took back at most about two
// expansions for every five that stayed, and on most of them none; before
// windows capped their growth after a give-up (run_window), up to ten for
// every one.
#include <algorithm>
#include <cstring>

#include "bulk.h"
#include "expansions.h"
#include "slack.h"

namespace FLIPPATH_ISA {

namespace {

// Whether the visit (b, n) with k flips closes a way.
inline bool closes(const Search& s, int b, int32_t k) {
  return A[n][b] == s.a ? !(wrap_sub(m, 1) > k) : b == s.a && !(k < m);
}

}  // namespace

int32_t leaf(Search& s, int b, int32_t k) {
  if (!closes(s, b, k)) return 0;
  s.lines++;
  s.window_steps = 0;
  if (s.print)
    print_path(s, k);
  else
    count_from_here();  // a line that an earlier search printed
  return 1;
}

namespace {

// Frame i, whose keep child returned `count`, moves on to its flip child.
void move_to_flip(Search& s, int32_t i, int b, int32_t count) {
  if (i < s.chain_floor) s.chain_floor = i;
  frames[i] = static_cast<uint8_t>(b | kAtFlip);
  kept[i] = count;
  if (count != 0) s.nonzero_kept++;
  path_text[s.offset + static_cast<std::size_t>(s.k)] = static_cast<char>('0' + A[i][b]);
}

// Where a descent stops: its deepest frame, with the label and the flips
// made before it. All three are as wide as the loop's own values: with an
// int32_t frame, gcc kept a narrowed copy of the index at every frame.
struct Descent {
  int64_t frame;
  std::size_t label;
  int64_t flips;
};

// The frames of a descent from frame j, at label `label` with `flips` flips:
// while the keep child or, failing that, the flip child expands, the frame
// goes to it. `below` and `opposite_row` are the rows of B and A for the
// cubes below and at the frame, and `digits` the path text's flip digits.
// Each frame's kept count is 0 (at a flip, the keep child had no effect),
// written with the frame: as one fill after the loop, callgrind counted
// its rep stosb a byte at a time, and on rows past the cache it was one
// more pass over the table. In instructions for the whole run at
// n = 100,099, standard cubes at m = 0.99 n take 81.6 M instead of 82.8 M,
// random labels at 3n / 4 31.3 M instead of 32.5 M; in time, about the same.
//
// The loop walks the rows of A and B by pointer (the frames and kept
// counts by index, which their stores take at no cost), with a label and
// flip count as wide as an index, and has a function of its own, so that
// nothing but its own values is live in it: inside descend, which works
// out the count where the way ends, it took 41 instructions a frame instead
// of 31 (50 with an index into every table). In instructions for the whole
// run at n = 100,099 that saves 3 to 4 % on standard, shuffled and blocks
// of cubes from m = n / 4 to n - 1, 7 to 10 % on random labels, mostly
// shuffled cubes and cubes of two or three labels where they are slowest,
// and up to 4 % on the periodic rows that bench/worst.py finds.
//
// With nothing cached yet for the start label (kNothingCached), no child
// is cached, and the loop leaves the cache bits out: the first way down
// after the start chain's climb, nearly the whole row on standard, shuffled
// and blocks of cubes from m = n / 4 up. In instructions for the whole run
// at n = 100,099 that takes standard cubes at m = 0.99 n from 91.8 M to
// 88.3 M, shuffled ones at n - 1 from 90.8 M to 87.2 M, and random labels at
// 3n / 4 from 40.2 M to 36.7 M; in time, about the same.
template <bool kNothingCached>
[[gnu::noinline]] Descent walk_down(const int32_t* below, const int8_t* opposite_row, int64_t j, int64_t last,
                                    uint8_t* frames, int32_t* kept, char* digits, std::size_t label, int64_t flips) {
  // Keep or flip is decided without a branch, since on some inputs it
  // follows no pattern; the branches left are for the way's end.
  for (;; below += kLabelSlots, opposite_row += kLabelSlots, j++) {
    count_expansion(static_cast<int32_t>(j), static_cast<int>(label), static_cast<int32_t>(flips));
    if (j == last) break;  // the keep child is at the last cube
    const std::size_t cached = kNothingCached ? 0 : static_cast<uint32_t>(below[7]);
    std::size_t q;
    if constexpr (kNothingCached) {
      // A load: its latency is no longer than the keep test's, which the
      // next label waits for too, and it takes three instructions fewer
      // than the shift (standard cubes at m = 0.99 n: 87.1 M instead of
      // 88.3 M for the whole run at n = 100,099, in the same time).
      q = static_cast<uint8_t>(opposite_row[label]);
    } else {
      uint64_t opposites;  // the cube's row of A in a register: q costs a shift, not a load
      std::memcpy(&opposites, opposite_row, sizeof opposites);
      q = opposites >> (8 * label) & 0xff;
    }
    if ((cached >> label & 1) != 0) break;  // the keep child is cached
    // A state whose keep child has no effect goes on to its flip child.
    const int64_t keep_slack = below[label];  // read before the stores, which may alias it for all gcc knows
    const std::size_t flip = keep_slack >= flips;
    // The flip digit is written either way: a keep leaves it to be
    // written over.
    // + rather than |, the same for a label below kAtFlip: gcc forms the
    // byte with one instruction fewer a frame, here and in walk_first_way
    // (standard cubes at m = 0.99 n: 79.0 M instead of 80.1 M for the whole
    // run at n = 100,099).
    frames[j] = static_cast<uint8_t>(label + (flip << 3));
    kept[j] = 0;
    digits[flips] = static_cast<char>('0' + q);
    // At a flip, the flip child may be cached; it never has no effect after
    // a keep child without one, for a visit that has an effect.
    if constexpr (kNothingCached) {
      // Both tests in one, so that the one branch is the way's end: as two
      // tests, gcc branched on whether the flip child has an effect, which
      // on random labels follows no pattern; random labels at m = 3n / 4
      // took a tenth more time, for 1.5 M fewer instructions.
      if (std::min(keep_slack + 1, int64_t{below[q]}) > flips) break;  // no effect either way
    } else {
      const std::size_t flip_cached = cached >> q & 1, flip_idle = below[q] > flips;
      if ((flip & (flip_cached | flip_idle)) != 0) break;  // the flip child is answered in place
    }
    label = flip ? q : label;
    flips += static_cast<int64_t>(flip);
  }
  return {j, label, flips};
}

// Expands the visit (b, i) with k flips: pushes its frame and those of its
// children while one expands, keep child first, and returns the count that
// the first child answered in place gives the deepest frame, s.t. A cached
// keep child, too, ends the descent, and the search loop takes it from
// there: going on past it to the flip child, as the walk to a line does
// (walk_first_way), made the loop's branches far less predictable on cubes
// with few distinct labels, where keep children are often cached, at about
// 30 % more time for the same instructions.
int32_t descend(Search& s, int b, int32_t i, int32_t k) {
  ensure_slack(s, i + 1);  // pushing frames leaves the cubes below as they are
  const Tables tab = tables();
  const int32_t last = tab.n - 1;
  const auto walk = cached_from == INT32_MAX ? walk_down<true> : walk_down<false>;
  const Descent way = walk(tab.cells[i + 1], tab.opposite[i], i, last, tab.frames, tab.kept, tab.path + s.offset,
                           static_cast<std::size_t>(b), k);
  const int label = static_cast<int>(way.label);
  const int64_t flips = way.flips;
  i = static_cast<int32_t>(way.frame);
  // The count where the way ends, from the child that ended it.
  const int32_t* below = tab.cells[i + 1];
  const unsigned cached = static_cast<uint32_t>(below[7]);
  int32_t count;
  if (i != last && (cached >> label & 1) == 0) {  // the flip child is answered in place
    const int q = tab.opposite[i][label];
    count = (cached >> q & 1) != 0 ? below[q] : 0;
  } else {
    tab.frames[i] = static_cast<uint8_t>(label);
    count = i != last ? below[label] : leaf(s, label, static_cast<int32_t>(flips));
  }
  k = static_cast<int32_t>(flips);
  tab.kept[i] = 0;  // the way's last frame, which the loop leaves
  s.t = i;
  s.k = k;
  return count;
}

// Caches the count of state (b, i), which is not 0.
inline void cache_count(const Tables& tab, int32_t i, int b, int32_t count) {
  tab.cells[i][b] = count;
  tab.cells[i][7] |= 1 << b;
}

// A way that walk_first_way takes.
struct Way {
  int32_t t, k;          // the deepest frame, and the flips made before its cube
  int32_t count;         // what that frame gets from the child that ends the way
  int64_t cached_keeps;  // frames at their flip child with a cached keep child
};

// Asks for the cache line `bytes` past p, which a loop reads soon. The
// address is formed as an integer: it may lie past the table's end, where a
// prefetch does nothing.
inline void prefetch(const void* p, std::size_t bytes) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + bytes));
}

// How many cubes ahead walk_first_way asks for A's rows in its run of
// frames whose keep child is cached. On long rows those loads missed the
// cache where B's rows mostly did not: blocks of cubes at m = 0.99 n and
// n = 10^7 stalled just after the load of A, and took 972 ms, median, where
// they now take 847 ms (891 against 804 in a second run; standard and
// shuffled cubes there within 1.5 %). 16 and 64 cubes ahead gained less. At
// n = 100,099 it costs an instruction a frame (0.25 % more for the whole
// sweep and the rows bench/worst.py has found, at most 1.1 %), in the same
// wall time.
constexpr std::size_t kOppositeAhead = 32;

// Whether windows are capped, since one gave up.
inline bool windows_capped(const Search& s) { return s.window_cap != INT32_MAX; }

// Walks in a row, and the most frames of their ways, after which windows
// take the frames' climb (see walk_first_way).
constexpr int32_t kShortWalks = 8, kShortWay = 8;

// The visit (b, i) with k flips, a frame's flip child that expands, walked
// down its first way: at each state, the keep child if that expands, else
// the flip child; a cached keep child returns its count to the state, which
// then takes its flip child. The way ends at the last cube, or at a state
// whose flip child, too, is answered in place (cached, or without an
// effect). The walk writes the way's frames, flip digits and kept counts
// below frame s.t as it goes (nothing reads them there), and the search
// takes them as they stand (*way). The cubes i.. have exact slacks.
//
// Two ways are not taken, and their visits go to a window instead: one that
// ends at once, at the visit's own state, and one that reaches the last
// cube without a line. After a path line, most frames' flip children end at
// once, since nearly everything below them is cached by then; a window
// takes runs of them in bulk, and finds where the rest is plain sums
// (finish.cpp). A way that goes deeper is the start of what the visit does
// itself, and where it ends in a line, a window would run a forward pass
// over all that the visit leads to, only to keep none of it but the way.
//
// What this saves, measured in instructions for the whole run at
// n = 100,099, against taking only ways that end in a line: shuffled cubes
// at m = 0.99 n take 133 M instead of 160 M, and at n / 2 71 M instead of
// 92 M; standard ones at n - 1 128 M instead of 146 M; the periodic rows
// that bench/worst.py found before this rule 10 to 36 % less (802 M to
// 510 M on the slowest). Where nearly every flip child's way is two states
// long, it costs: the rows that the climb found against this rule take up
// to 1.7 times as much (377 M to 644 M on the slowest of them, which is
// still below the 802 M above; two_states brings it to 497 M). Taking also
// the ways that end at once makes shuffled cubes at 0.99 n take 593 M;
// taking those that reach the last cube without a line costs 1 to 2 % on
// the periodic rows. Sending two-state ways to windows once a few come in a
// row mends the rows that the climb found, but costs the earlier ones as
// much again (510 M to 755 M).
//
// A way that ends at once is taken, though, while windows are capped after
// one gave up (see run_window): they are small then, and on the rows below
// a window of four waiting flip children that end at once cost about 2,700
// instructions, ten times what taking them one at a time does. In
// instructions for the whole run at n = 100,099, the two slowest rows that
// bench/worst.py has found, where sums of two counts wrap to 0 and windows
// keep giving up, take 485 M instead of 787 M and 425 M instead of 609 M;
// no other row measured changed.
//
// Nor is any way once kShortWalks walks in a row have taken ways of at most
// kShortWay frames. There the frames climb a cube at a time (the start
// chain's, or those of a way down), each flip child expanding a few states
// beside those that the frames below cached, and windows take the climb in
// bulk, twice as many frames each time; one that gives up or stops at a
// line sends the frames back to walks. In instructions for the whole run
// at n = 100,099, the slowest rows that bench/worst.py has found take 456 M
// instead of 613 M, 454 M instead of 565 M, 384 M instead of 534 M and
// 118 M instead of 477 M (where windows find the rest to be plain sums);
// four others, where a window costs more a cube than those ways, 3 to 18 %
// more (421 M to 453 M; 435 M to 513 M on the one that the climb found
// against this rule); the sweep's cells are unchanged.
//
// A bound of 16 to 32 frames takes that row to 50 M, and two other known
// rows 6 and 17 % less, but a climb against it soon found a row that then
// takes 37.5 times the parse floor's instructions instead of 23.6, above
// the slowest row known with this bound (bench/worst.py keeps it among its
// known rows); a bound of 12 costs that row as much.
//
// Kept out of finish_frames' loop, whose registers it would crowd: inlined,
// it cost that loop about a tenth more instructions on some rows.
[[gnu::noinline]] bool walk_first_way(Search& s, const Tables& tables_in, int b, int32_t i, int32_t k, Way* way) {
  if (s.short_walks >= kShortWalks) return false;
  const Tables tab = tables_in;  // a copy: through the reference, each byte stored reloaded every table
  const int32_t last = tab.n - 1;
  char* const digits = tab.path + s.offset;
  const int32_t first = i, first_k = k;
  int64_t cached_keeps = 0;
  auto take = [&](int32_t count) {
    for (int32_t j = first, flips = first_k; j <= i; j++) {
      count_expansion(j, tab.frames[j] & 7, flips);
      flips += (tab.frames[j] & kAtFlip) != 0;
    }
    s.short_walks = i - first < kShortWay ? s.short_walks + 1 : 0;
    *way = {i, k, count, cached_keeps};
    return true;
  };
  // The loop's label, flip count and index are as wide as a pointer, and
  // the rows of B below go by pointer: with int-sized ones, gcc widened them
  // again at every cube, at 34 instructions a cube instead of 28 where keep
  // children are cached (standard cubes at m = 0.99 n: 103.8 M instead of
  // 100.3 M for the whole run at n = 100,099).
  std::size_t label = static_cast<std::size_t>(b);
  int64_t j = i, flips = k;
  const int32_t* below = tab.cells[i + 1];
  // The way ends at frame j, whose flip child is answered in place.
  const auto end_at = [&](int64_t j_end, int64_t flips_end, int32_t count) {
    i = static_cast<int32_t>(j_end);
    k = static_cast<int32_t>(flips_end);
    return (i > first || windows_capped(s)) && take(count);
  };
  for (; j < last; j++, below += kLabelSlots) {
    std::size_t cached = static_cast<uint32_t>(below[7]);
    if ((cached >> label & 1) != 0) {
      // A run of frames whose keep child is cached, in a loop of its own:
      // nearly the whole way on the second line of standard, shuffled and
      // blocks of cubes from m = 0.9 n up. 26 instructions a frame instead
      // of 28; for the whole run at n = 100,099, standard cubes at
      // m = 0.99 n 85.8 M instead of 87.0 M, and blocks 81.6 M instead of
      // 82.7 M.
      const int64_t run_from = j;
      do {
        const std::size_t q = static_cast<uint8_t>(tab.opposite[j][label]);
        tab.frames[j] = static_cast<uint8_t>(label + kAtFlip);  // + rather than |: see walk_down
        tab.kept[j] = below[label];
        digits[flips] = static_cast<char>('0' + q);
        const std::size_t flip_cached = cached >> q & 1;
        if (flip_cached != 0 || below[q] >= flips + 1) {
          cached_keeps += j - run_from + 1;
          return end_at(j, flips, flip_cached != 0 ? below[q] : 0);
        }
        label = q;
        flips++;
        j++;
        below += kLabelSlots;
        prefetch(tab.opposite[j], kOppositeAhead * sizeof tab.opposite[0]);
        if (j == last) break;
        cached = static_cast<uint32_t>(below[7]);
      } while ((cached >> label & 1) != 0);
      cached_keeps += j - run_from;
      if (j == last) break;
    }
    if (below[label] < flips) {  // the keep child expands
      tab.frames[j] = static_cast<uint8_t>(label);
      continue;
    }
    const std::size_t q = static_cast<uint8_t>(tab.opposite[j][label]);
    tab.frames[j] = static_cast<uint8_t>(label + kAtFlip);
    tab.kept[j] = 0;
    digits[flips] = static_cast<char>('0' + q);
    const std::size_t flip_cached = cached >> q & 1;
    if (flip_cached != 0 || below[q] >= flips + 1) return end_at(j, flips, flip_cached != 0 ? below[q] : 0);
    label = q;
    flips++;
  }
  i = static_cast<int32_t>(j);
  b = static_cast<int>(label);
  k = static_cast<int32_t>(flips);
  if (!closes(s, b, k) && !closes(s, tab.opposite[last][b], k + 1)) return false;
  tab.frames[last] = static_cast<uint8_t>(b);  // the keep child is at the last cube
  return take(leaf(s, b, k));
}

// The visit (b, i) with k flips, a frame's flip child that expands, run in
// place where it is two states deep: one child expands, both of whose
// children are answered in place, and the other child is answered in place
// too (after the first one's count is cached, if it is the same state).
// Returns false, having changed nothing, for any other visit; otherwise
// caches the two counts that are not 0 and returns the visit's in *count.
// Cubes i.. have exact slacks, and cube i + 2 comes before the last one.
//
// After a path line, on rows where nearly every flip child is such a visit,
// taking it as a way of two frames and finishing those costs about a third
// more: in instructions for the whole run at n = 100,099, the slowest rows
// that bench/worst.py has found take 497 M instead of 644 M, and 449 M
// instead of 510 M; one other 5 % more (418 M to 439 M).
[[gnu::noinline]] bool two_states(const Tables& tab, int b, int32_t i, int32_t k, int32_t* count) {
  const int32_t* below = tab.cells[i + 1];
  const unsigned cached = static_cast<unsigned>(below[7]);
  const int q = tab.opposite[i][b];
  const unsigned keep_cached = cached >> b & 1, flip_cached = cached >> q & 1;
  const bool keep_expands = keep_cached == 0 && below[b] < k;
  if (!keep_expands && (flip_cached != 0 || below[q] >= k + 1)) return false;
  const int c = keep_expands ? b : q;  // the child that expands
  const int32_t kc = keep_expands ? k : k + 1;
  const int32_t* under = tab.cells[i + 2];
  const unsigned under_cached = static_cast<unsigned>(under[7]);
  const int cq = tab.opposite[i + 1][c];
  const unsigned keep2 = under_cached >> c & 1, flip2 = under_cached >> cq & 1;
  if ((keep2 == 0 && under[c] < kc) || (flip2 == 0 && under[cq] < kc + 1)) return false;
  const int32_t child = wrap_add(keep2 ? under[c] : 0, flip2 ? under[cq] : 0);
  int32_t other;  // what the other child returns
  if (!keep_expands) {
    other = keep_cached ? below[b] : 0;
  } else if (q == b) {
    if (child == 0) return false;  // uncached, it could expand again with more flips
    other = child;
  } else if (flip_cached != 0) {
    other = below[q];
  } else if (below[q] >= k + 1) {
    other = 0;
  } else {
    return false;
  }
  count_expansion(i, b, k);
  count_expansion(i + 1, c, kc);
  if (child != 0) cache_count(tab, i + 1, c, child);
  *count = wrap_add(child, other);
  if (*count != 0) cache_count(tab, i, b, *count);
  return true;
}

// What a run of frames at their flip child leaves (flip_run).
struct FlipRun {
  int32_t i;             // the frame above the run
  int32_t count;         // what it gets from the run's top frame
  int32_t nonzero_kept;  // the run's frames whose kept count is not 0
  int32_t cached_to;     // the run cached counts only at cubes from this one on; INT32_MAX if none
};

// Frames i, i - 1, ... down to flip_floor, while they are at their flip
// child, finish: each adds its kept count to the count that frame i's flip
// child returned, and caches the sum if it is not 0. After a path line this
// is the climb back up the way's flips, which on standard, shuffled and
// blocks of cubes from m = n / 4 up runs over nearly the whole row twice a
// start label. The loop has a function of its own, so that only its own
// values are live in it: inside finish_frames, gcc kept the frames' base and
// the floor on the stack, and the loop took 23 instructions a frame instead
// of 16. In instructions for the whole run at n = 100,099, that takes
// standard cubes at m = 0.99 n from 112.2 M to 103.8 M, and shuffled ones and
// blocks from 111 M to 107 M. finish_frames takes the first kFlipRunHere
// frames of a run itself: on the periodic rows that bench/worst.py finds,
// runs of one to three frames are common; calling for all but the first
// cost some of those rows 1.3 %, and with four here none of them rose.
[[gnu::noinline]] FlipRun flip_run(const Tables& tab, int32_t i, int32_t flip_floor, int32_t count) {
  // A frame's byte is its label plus kAtFlip here: it indexes its lane and
  // the bit of its label in this table without a mask or a shift.
  static constexpr int32_t kLabelBit[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8_t* const frames = tab.frames;
  const int32_t* const kept = tab.kept;
  int32_t* cells = tab.cells[i];
  int64_t j = i;
  int32_t nonzero = 0;
  const int32_t count_in = count;
  // The frame above the floor holds a label while the loop runs, so that a
  // frame takes one test, of its own byte, where the run ends: with a test
  // against the floor too, 16 instructions a frame instead of 14. In
  // instructions for the whole run at n = 100,099: standard cubes at
  // m = 0.99 n 89.8 M instead of 92.2 M, shuffled ones at n - 1 90.9 M
  // instead of 92.1 M.
  uint8_t* const guard = tab.frames + flip_floor - 1;  // frames has a byte for every cube from 0
  const uint8_t guarded = *guard;
  *guard = 0;
  std::size_t byte = frames[j];
  do {
    const int32_t kept_count = kept[j];
    nonzero += kept_count != 0;
    count = wrap_add(kept_count, count);
    if (count != 0) {
      cells[byte - kAtFlip] = count;
      cells[7] |= kLabelBit[byte];
    }
    j--;
    cells -= kLabelSlots;
  } while ((byte = frames[j]) >= kAtFlip);  // a label is below kAtFlip
  *guard = guarded;
  // Every count is 0 where the run starts from 0 and adds only kept counts
  // of 0; otherwise the run's top frame bounds the cubes it cached at, as
  // B's bound needs (cached_from), without a store at each frame that
  // caches: 13 instructions a frame instead of 14.
  const int32_t cached_to = count_in != 0 || nonzero != 0 ? static_cast<int32_t>(j + 1) : INT32_MAX;
  return {static_cast<int32_t>(j), count, nonzero, cached_to};
}

// Open frames finish one after another, from s.t up, while the count of
// each one's child comes back: a frame at its flip child adds the kept count;
// a frame at its keep child adds its flip child's count when that visit is
// answered in place (cached, or without an effect). Returns the count for
// frame s.t afterwards, the first one that does not finish here: at its keep
// child, with its flip child to visit. Where that flip child expands, this
// loop first walks its first way down, and goes on from the way's end where
// it takes the way (walk_first_way).
//
// After a path line, the way down to it is open frames, as many as the row
// has cubes below the frame it starts from, and most of them finish like
// this. Each needs the slacks of one cube, which the frame below it has just
// changed by caching its count, so this loop works them out a row at a time
// as it goes. A window, which runs waiting flip children in bulk, would take
// every frame a step of its forward and backward passes.
constexpr int32_t kRowsHere = 8;  // the most rows of slacks finish_frames works out itself

// Whether a cube with exact slacks is closed: each of its states cached or
// beyond any effect, so that no visit gets past it (see finish.cpp).
inline bool is_closed(const int32_t* cells) {
  return ((row_bits(row_load(cells) == row_all(kNever)) | static_cast<unsigned>(cells[7])) & 0x7f) == 0x7f;
}

constexpr int32_t kFlipRunHere = 4;  // the most frames of a run finish_frames takes before flip_run
// finish_frames takes a run's first frame before it looks for more: with
// none, the rest of the run would be taken for frames at their keep child.
static_assert(kFlipRunHere >= 1, "finish_frames takes at least one frame of a run");

// Inlined into its one caller, the search loop, as gcc did by itself until
// the slack loops grew: called, it took up to 5 % more instructions on the
// periodic rows that bench/worst.py finds.
[[gnu::always_inline]] inline int32_t finish_frames(Search& s, int32_t count) {
  const Tables tab = tables();
  const int32_t top = s.top, last = tab.n - 1;
  int32_t chain_floor = s.chain_floor;
  int32_t flip_floor = chain_floor > top ? chain_floor : top;  // chain frames are at their keep child
  int32_t i = s.t, k = s.k;
  int64_t nonzero_kept = s.nonzero_kept;
  int32_t exact_from = s.exact_from, lowest_cached = cached_from, window_floor = s.window_floor;
  const int chain_label = s.chain_label;
  bool closed = false;  // a walked way ended above a closed cube
  for (;;) {
    // A run of frames at their flip child, the common case on most rows:
    // each adds its kept count.
    // Each frame's byte is read once, before the test of i against the
    // floor (frames has a byte for every cube from 0, and i >= top - 1), and
    // k follows from the frames taken: on the slowest climbed row, 613 M
    // instructions instead of 623 M.
    unsigned frame = tab.frames[i];
    if (i >= flip_floor && (frame & kAtFlip)) {
      const int32_t deepest = i, here_to = i - kFlipRunHere;
      int32_t cached_to = INT32_MAX;
      do {
        const int32_t kept_count = tab.kept[i];
        nonzero_kept -= kept_count != 0;
        count = wrap_add(kept_count, count);
        if (count != 0) {
          cache_count(tab, i, static_cast<int>(frame & 7), count);
          cached_to = i;
        }
        i--;
      } while (i > here_to && i >= flip_floor && ((frame = tab.frames[i]) & kAtFlip));
      if (i == here_to && i >= flip_floor && ((frame = tab.frames[i]) & kAtFlip)) {
        const FlipRun run = flip_run(tab, i, flip_floor, count);
        nonzero_kept -= run.nonzero_kept;
        if (run.cached_to != INT32_MAX) cached_to = run.cached_to;
        i = run.i;
        count = run.count;
        frame = tab.frames[i];
      }
      k -= deepest - i - 1;  // frame i, at its keep child, made no flip of its own
      if (cached_to != INT32_MAX) {
        if (cached_to < lowest_cached) lowest_cached = cached_to;
        if (exact_from < deepest) exact_from = deepest;  // the rows above lean on these
      }
    }
    if (i < top) break;
    // Frame i, at its keep child.
    const int b = frame_label(tab.frames, chain_floor, chain_label, i);
    // The start chain's climb, and the flip child at the last cube, are the
    // search loop's.
    if (i == last || (count == 0 && i < chain_floor && lowest_cached == INT32_MAX)) break;
    const int q = tab.opposite[i][b];
    const int32_t* child_cube = tab.cells[i + 1];
    int32_t flip_count = 0;
    if ((child_cube[7] >> q & 1) != 0) {
      flip_count = child_cube[q];
    } else if (q == 0 && exact_from > i + 2) {
      // Frame i's label is not on its cube, so its flip child is label 0, which
      // never closes a way: that visit has no effect, needs no slack, and frame
      // i adds nothing. The frames above it with the same label, at their keep
      // child, follow while it is not on their cubes either. Where the slacks
      // below are behind, these frames leave them so: on rows where a label is
      // missing from every cube of a repeated body, the frames above often
      // never need them, or need them as one long stretch. In instructions for
      // the whole run at n = 100,099, the two slowest of the 20 rows that
      // bench/worst.py knew then take 520 M instead of 555 M and 477 M instead
      // of 527 M, and the 20 2.6 % less in all; one takes 1.6 % more (427 M to
      // 433 M), and the sweep's cells are unchanged. Where the slacks are up to
      // date, the loop below keeps them so on its way up: taking those frames
      // here too made one of the known rows 10 % dearer (258 M to 285 M), since
      // the frames above it then worked the same rows out again.
      const bool chain_goes_on = count != 0 || lowest_cached != INT32_MAX;  // see the test above
      do {
        if (count != 0) cache_count(tab, i, b, count);
        i--;
      } while (i >= top && tab.opposite[i][b] == 0 && (i < chain_floor ? chain_goes_on : tab.frames[i] == b));
      if (count != 0 && i + 1 < lowest_cached) lowest_cached = i + 1;
      if (i + 1 < window_floor) window_floor = top;  // as when the search visits them itself
      if (i >= flip_floor && (tab.frames[i] & kAtFlip)) k--;
      continue;
    } else {
      // The few rows that the frames below changed, worked out here:
      // through ensure_slack, rows where nearly every frame needs one took a
      // quarter more instructions, and rows where the frames finish a few at
      // a time after short ways down a tenth more. The one row on its own,
      // since through the loop of slack_rows such rows took a seventh more.
      if (exact_from == i + 2) {
        // Where the flip child has no effect, frame i adds nothing, and the
        // frames above it that take this same case follow in a loop of their
        // own, each taking the row of slacks that the one below it stored:
        // the climb back up a long way of keeps, where nearly every flip
        // child has no effect. On the first two of bench/worst.py's known
        // rows, 273 M instructions instead of 405 M and 171 M instead of
        // 256 M; where the case is rare, a row took up to 3 % more.
        Row below = row_load(tab.cells[i + 2]);
        int label = b, flip_label = q;
        bool moved = false;
        for (;;) {
          int32_t* const cube = tab.cells[i + 1];
          below = with_slacks(row_load(cube), cold_slack_rule(i + 1, below, below), i + 1);
          row_store(cube, below);
          exact_from = i + 1;
          if (k + 1 > cube[flip_label]) break;  // it expands
          if (i < window_floor) window_floor = top;
          if (count != 0) {
            cache_count(tab, i, label, count);
            if (i < lowest_cached) lowest_cached = i;
          }
          i--;
          moved = true;
          if (i < top || (i >= flip_floor && (tab.frames[i] & kAtFlip))) break;
          if (count == 0 && i < chain_floor && lowest_cached == INT32_MAX) break;
          label = frame_label(tab.frames, chain_floor, chain_label, i);
          flip_label = tab.opposite[i][label];
          if ((tab.cells[i + 1][7] >> flip_label & 1) != 0) break;
        }
        if (moved) {  // the search loop takes frame i from the start
          if (i >= flip_floor && (tab.frames[i] & kAtFlip)) k--;
          continue;
        }
      } else if (exact_from > i + 2 && exact_from <= i + 1 + kRowsHere) {
        slack_rows(tab.cells, exact_from, i + 1);
        exact_from = i + 1;
      } else if (exact_from > i + 2) {
        s.exact_from = exact_from;
        ensure_slack(s, i + 1);
        exact_from = s.exact_from;
      }
      if (k + 1 > child_cube[q]) {  // it expands
        if (i + 3 <= last && two_states(tab, q, i + 1, k + 1, &flip_count)) {
          if (i + 1 < lowest_cached) lowest_cached = i + 1;
          if (exact_from < i + 2) exact_from = i + 2;  // the rows above lean on its counts
        } else {
          if (i < window_floor) break;
          // Frame i moves on to its flip child, whose digit the way's path
          // line needs, and the way's frames are open.
          tab.path[s.offset + static_cast<std::size_t>(k)] = static_cast<char>('0' + q);
          Way way;
          if (!walk_first_way(s, tab, q, i + 1, k + 1, &way)) break;
          if (i < chain_floor) {
            chain_floor = i;
            flip_floor = i > top ? i : top;
          }
          tab.frames[i] = static_cast<uint8_t>(b | kAtFlip);
          tab.kept[i] = count;
          nonzero_kept += (count != 0) + way.cached_keeps;
          i = way.t;
          k = way.k;
          count = way.count;
          // Where the cube below the way's end is closed, no visit still to
          // come gets past it, and the rest is plain sums, as a window's
          // backward pass would find. In instructions for the whole run at
          // n = 100,099: the row that the climb found against the short-walk
          // rule (walk_first_way) 50 M instead of 513 M, since its walks
          // climbed up the whole row where a window finds this near its end;
          // 19 other known rows 0.3 to 14 % less (215 M instead of 251 M on
          // one), cubes of two or three labels and random labels at m = n / 2
          // and below up to 6 % less (up to 42 % at n = 4,000); three known
          // rows 0.2 to 1.7 % more, for the test after every walk.
          if (i < last && !s.whole_cache && is_closed(tab.cells[i + 1])) {
            closed = true;
            break;
          }
          continue;
        }
      }
    }
    if (i < window_floor) window_floor = top;  // as when the search visits it itself
    count = wrap_add(count, flip_count);
    if (count != 0) {
      cache_count(tab, i, b, count);
      if (i < lowest_cached) lowest_cached = i;
      if (exact_from < i) exact_from = i;  // the rows above lean on this one
    }
    i--;
    if (i >= flip_floor && (tab.frames[i] & kAtFlip)) k--;
  }
  cached_from = lowest_cached;
  s.chain_floor = chain_floor;
  s.exact_from = exact_from;
  s.window_floor = window_floor;
  s.t = i;
  s.k = k;
  s.nonzero_kept = nonzero_kept;
  if (closed) return finish(s, sums_from(i + 1, i + 1), count);
  return count;
}

// The visit (b, i) with k flips, a child of frame i - 1 or the search's first
// visit: the count it returns to the deepest frame afterwards.
int32_t visit(Search& s, int b, int32_t i, int32_t k) {
  if (is_cached(i, b)) return B[i][b];
  if (i == n) return leaf(s, b, k);
  ensure_slack(s, i);
  if (k <= B[i][b]) return 0;
  return descend(s, b, i, k);
}

// Before a search that starts with the start chain, with label b and k
// flips: clears the stale rows of B that it may read before the chain's
// climb writes over them. Where frame n - 1's count is 0 (neither of its
// children closes), the frames above it climb as the start chain, and no
// row above n - 1 is read before; climb_chain clears the rows above the
// climb. Otherwise the frames above go on from B as it stands, so all are
// cleared now. Where the climb covers most of the row, a label's first
// search then clears next to nothing: in instructions for the whole run at
// n = 100,099, the benchmark's costliest cells take about 1 % less
// (shuffled cubes at m = n - 1 77.9 M instead of 78.8 M), and at n = 10^7
// that clear took about 5 % of the time.
void clear_stale_chain_rows(const Search& s, int b, int32_t k) {
  if (stale_to >= n - 1) {
    if (stale_from <= n - 1) B[n - 1][7] = 0;
    stale_to = n - 2;
  }
  if (closes(s, b, k) || closes(s, A[n - 1][b], k + 1)) clear_stale_rows();
}

// The climb of the start chain, frames s.t up to s.top, while their count
// is 0 and nothing is cached. Returns false if no chain frame's flip child
// has an effect, so that the whole count is 0; otherwise leaves s.t at the
// first frame whose flip child does.
bool climb_chain(Search& s) {
  ensure_slack(s, s.t + 1);
  const int32_t i = climb(s.t, s.top, s.chain_label, s.k);
  if (i < s.top) return false;
  // It wrote over the rows below cube i whole, cache bits and all.
  if (stale_to > i) stale_to = i;
  clear_stale_rows();
  s.exact_from = i + 1;
  s.t = i;
  return true;
}

}  // namespace

int32_t run_search(Search& s, int32_t b, int32_t d, int32_t k) {
  s.top = d;
  s.t = d - 1;
  s.k = k;
  s.chain_floor = d;
  s.chain_label = b;
  s.nonzero_kept = 0;
  s.window = 1;
  s.window_cap = INT32_MAX;
  s.window_floor = d;
  s.top_gave_up = false;
  s.reach_to = d - 1;
  s.lines = 0;
  s.short_walks = 0;
  leaf_slacks(s);
  s.exact_from = n;

  int32_t count;
  if (s.fresh && d < n) {
    clear_stale_chain_rows(s, b, k);
    // The start chain, frames d..n - 1, at their keep children; the deepest
    // one's keep child is at the last cube.
    s.chain_floor = n;
    s.t = n - 1;
    for (int32_t i = d; i < n; i++) count_expansion(i, b, k);
    count = leaf(s, b, k);
  } else {
    clear_stale_rows();
    count = visit(s, b, d, k);
  }
  for (;;) {
    count = finish_frames(s, count);
    if (s.t < s.top) return count;
    // Frame s.t is at its keep child, and its flip child expands, or is at
    // the last cube, or the start chain climbs.
    const int32_t i = s.t;
    const int label = frame_label(s, i);
    if (count == 0 && i < s.chain_floor && cached_from == INT32_MAX && i < n - 1) {
      // Frame i belongs to the start chain, and nothing is cached yet.
      if (!climb_chain(s)) {
        s.t = s.top - 1;
        return 0;
      }
      move_to_flip(s, s.t, label, 0);
      count = descend(s, A[s.t][label], s.t + 1, s.k + 1);
      continue;
    }
    move_to_flip(s, i, label, count);
    if (i < s.window_floor) {
      s.window_floor = s.top;  // the frame a window gave up at goes on alone
    } else if (i < n - 1) {
      // finish_frames has walked this flip child's first way, not to take it.
      {
        Visit next;
        switch (run_window(s, &count, &next)) {
          case WindowEnd::kDone:
            continue;
          case WindowEnd::kPrint:
            s.short_walks = 0;
            count = visit(s, next.label, next.cube, next.flips);
            continue;
          case WindowEnd::kFinished:
            return count;
          case WindowEnd::kGaveUp:
            s.short_walks = 0;
            break;
        }
      }
    }
    count = visit(s, A[i][label], i + 1, s.k + 1);
  }
}

}  // namespace FLIPPATH_ISA
