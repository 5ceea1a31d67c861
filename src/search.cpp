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
// The mechanisms, each exact for the reason given, and where it lives:
//  1. Frames (here: run_search). The visits in progress are one way down,
//     so one frame a cube in tables by cube number holds them: its label,
//     keep or flip child, and the count its keep child returned. Flip counts
//     follow from the frames; the path text is one buffer. The rules' own
//     recursion, with its stack made explicit.
//  2. Slack skipping (slack.h, slack.cpp: ensure_slack). A visit that
//     prints nothing and caches nothing returns 0 and changes nothing, so it
//     is skipped; a state's slack is the largest flip count at which that
//     holds. Slack rows are worked out lazily, from below; a long stretch
//     starts at a barrier cube, one whose reachable states are all cached,
//     since no visit gets past it.
//  3. The start chain (here: start_search, clear_stale_chain_rows,
//     climb_chain; slack.cpp: climb). With nothing cached, the first visit
//     and its keep children down to cube n all expand, so the search starts
//     at cube n; while the chain's count is 0, its flip children's effects
//     follow from A alone, a cube at a time (the climb works out two a turn).
//  4. Descent (here: descend, walk_down). A visit that expands pushes frames
//     while a child expands, keep child first: the visits the rules make
//     next, in their order, with skipped ones answered in place (two cubes
//     a turn while nothing is cached).
//  5. Finishing frames (here: finish_frames and its steps). Counts return
//     up the frames; a frame at its keep child whose flip child is answered
//     in place (cached, skipped, or two states deep: two_states) finishes
//     at once. Runs of like frames take loops of their own. Each step is the
//     rules' sum, in their order.
//  6. Walked ways (here: walk_first_way, take_flip_child). A flip child that
//     expands, walked down its first way as frames, where that way goes
//     deeper than the child and does not reach the last cube without a line:
//     the visits the rules make next. Where the cube below the way's end is
//     closed, the rest is closing sums (9).
//  7. Windows (window.cpp: run_window). Otherwise the flip children that
//     the deepest frames wait for run in bulk, a cube at a time, in two
//     passes, up to the next path line: exact because until that line the
//     fate of each visit depends only on the cache and slacks as they stand.
//     WindowPolicy says when and how large; a window that meets a count of 0
//     that could change a later visit gives up and undoes its work.
//  8. The line test (window.cpp: line_may_come). Whether any visit still to
//     come can reach a path line, from print slacks; if none can, the rest
//     is closing sums.
//  9. Closing sums (finish.cpp: finish). Once no visit still to come can
//     print, each visit returns the plain sum of its children.
// 10. One cache (cache.cpp: f). B holds the cache of one start label at a
//     time; another label's earlier searches run again without printing.
// 11. Two builds (search.h, row.h). The sources here are built with and
//     without AVX2 against one 8-lane row type; f picks one when it first
//     runs.
// The tuning constants, which change speed only, are in tuning.h.
//
// Cost. A state whose count is not 0 is cached when its first expansion
// ends and never expands again. One whose count comes out as 0 expands
// again only with more flips than last time, since its slack, worked out
// again from below, skips any visit with no more: so a state expands at
// most as often as the flip counts it can be visited with. The test builds
// that count expansions (expansions.h) hold every oracle and fuzz input to
// kMostExpansions between two path lines. A window that gives up takes its
// expansions back, and leaves at least its top frame out of later windows.
#include <algorithm>
#include <cstring>

#include "bulk.h"
#include "expansions.h"
#include "slack.h"
#include "tuning.h"

namespace FLIPPATH_ISA {

namespace {

// Whether the visit (b, n) with k flips closes a way.
inline bool closes(const Search& s, int b, int32_t k) {
  const Tables& tab = s.tab;
  return tab.opposite[tab.n][b] == s.a ? !(wrap_sub(tab.m, 1) > k) : b == s.a && !(k < tab.m);
}

}  // namespace

int32_t leaf(Search& s, int b, int32_t k) {
  if (!closes(s, b, k)) return 0;
  s.windows.steps = 0;
  if (s.print)
    print_path(s, k);
  else
    count_from_here();  // a line that an earlier search printed
  return 1;
}

namespace {

// Frame i, whose keep child returned `count`, moves on to its flip child.
void move_to_flip(Search& s, int32_t i, int b, int32_t count) {
  const Tables tab = s.tab;
  if (i < s.chain_floor) s.chain_floor = i;
  set_frame(tab.frames, tab.kept, i, static_cast<std::size_t>(b), 1, count);
  if (count != 0) s.nonzero_kept++;
  tab.path[s.offset + static_cast<std::size_t>(s.k)] = static_cast<char>('0' + tab.opposite[i][b]);
}

// Where a descent stops: its deepest frame, with the label and the flips
// made before it. All three are as wide as the loop's own values, so that
// gcc keeps no narrowed copy of the index.
struct Descent {
  int64_t frame;
  std::size_t label;
  int64_t flips;
};

// Whether a state with `flips` flips has neither child expand, nothing being
// cached: its keep child's slack is at least flips, its flip child's more.
inline bool neither_expands(int64_t keep_slack, int64_t flip_slack, int64_t flips) {
  return std::min(keep_slack + 1, flip_slack) > flips;  // both tests in one, so that one branch is the way's end
}

// Where keep_slack >= flips (a state whose keep child has no effect flips),
// sets *label to q and *slack to slack_if_flip, by conditional moves: on
// some inputs whether it does follows no pattern, and gcc makes two
// selects on one condition a branch.
[[gnu::always_inline]] inline void select_if_flip(int64_t keep_slack, int64_t flips, std::size_t q,
                                                  int64_t slack_if_flip, std::size_t* label, int64_t* slack) {
#if defined(__x86_64__)
  asm("cmpq %[flips], %[keep]\n\t"
      "cmovgeq %[q], %[label]\n\t"
      "cmovgeq %[slack_if_flip], %[slack]"
      : [label] "+r"(*label), [slack] "+r"(*slack)
      : [keep] "r"(keep_slack), [flips] "r"(flips), [q] "r"(q), [slack_if_flip] "r"(slack_if_flip)
      : "cc");
#else
  if (keep_slack >= flips) {
    *label = q;
    *slack = slack_if_flip;
  }
#endif
}

// The frames of a descent from frame j, at label `label` with `flips` flips:
// while the keep child or, failing that, the flip child expands, the frame
// goes to it. `below` and `opposite_row` are the rows of B and A for the
// cubes below and at the frame, and `digits` the path text's flip digits.
// Each frame's kept count is 0 (at a flip, the keep child had no effect),
// written with the frame.
//
// The loop walks the rows by pointer, with a label and flip count as wide
// as an index, and has a function of its own, so that nothing but its own
// values is live in it. With nothing cached yet for the start label
// (kNothingCached), no child is cached, and the loop leaves the cache bits
// out.
template <bool kNothingCached>
[[gnu::noinline]] Descent walk_down(const int32_t* below, const int8_t* opposite_row, int64_t j, int64_t last,
                                    uint8_t* frames, int32_t* kept, char* digits, std::size_t label, int64_t flips) {
  // Keep or flip is decided without a branch, since on some inputs it
  // follows no pattern; the branches left are for the way's end.
  if constexpr (kNothingCached) {
    // Two cubes a turn while both lie above the last: the second cube's
    // keep slack is read for both labels it may have as soon as the first
    // cube's flip label is known, so that the second waits on the first
    // only through a select, not a load.
    for (; j + 1 < last; below += 2 * kLabelSlots, opposite_row += 2 * kLabelSlots, j += 2) {
      count_expansion(static_cast<int32_t>(j), static_cast<int>(label), static_cast<int32_t>(flips));
      const std::size_t q = static_cast<uint8_t>(opposite_row[label]);
      const int64_t keep_slack = below[label], flip_slack = below[q];
      std::size_t label_under = label;
      int64_t keep_slack_under = below[kLabelSlots + label];
      select_if_flip(keep_slack, flips, q, below[kLabelSlots + q], &label_under, &keep_slack_under);
      const std::size_t flip = keep_slack >= flips;
      const bool ends = neither_expands(keep_slack, flip_slack, flips);
      set_frame(frames, kept, j, label, flip, 0);
      digits[flips] = static_cast<char>('0' + q);
      if (ends) return {j, label, flips};
      flips += static_cast<int64_t>(flip);
      count_expansion(static_cast<int32_t>(j + 1), static_cast<int>(label_under), static_cast<int32_t>(flips));
      const std::size_t q_under = static_cast<uint8_t>(opposite_row[kLabelSlots + label_under]);
      const std::size_t flip_under = keep_slack_under >= flips;
      set_frame(frames, kept, j + 1, label_under, flip_under, 0);
      digits[flips] = static_cast<char>('0' + q_under);
      if (neither_expands(keep_slack_under, below[kLabelSlots + q_under], flips)) return {j + 1, label_under, flips};
      label = flip_under ? q_under : label_under;
      flips += static_cast<int64_t>(flip_under);
    }
  }
  for (;; below += kLabelSlots, opposite_row += kLabelSlots, j++) {
    count_expansion(static_cast<int32_t>(j), static_cast<int>(label), static_cast<int32_t>(flips));
    if (j == last) break;  // the keep child is at the last cube
    const std::size_t cached = kNothingCached ? 0 : static_cast<uint32_t>(below[7]);
    std::size_t q;
    if constexpr (kNothingCached) {
      q = static_cast<uint8_t>(opposite_row[label]);  // a load: no longer than the keep test the next label waits for
    } else {
      uint64_t opposites;  // the cube's row of A in a register: q costs a shift, not a load
      std::memcpy(&opposites, opposite_row, sizeof opposites);
      q = opposites >> (8 * label) & 0xff;
    }
    if ((cached >> label & 1) != 0) break;  // the keep child is cached
    // A state whose keep child has no effect goes on to its flip child.
    const int64_t keep_slack = below[label];  // read before the stores, which may alias it for all gcc knows
    const std::size_t flip = keep_slack >= flips;
    // The flip digit is written either way: a keep leaves it to be written
    // over.
    set_frame(frames, kept, j, label, flip, 0);
    digits[flips] = static_cast<char>('0' + q);
    // At a flip, the flip child may be cached; it never has no effect after
    // a keep child without one, for a visit that has an effect.
    if constexpr (kNothingCached) {
      if (neither_expands(keep_slack, below[q], flips)) break;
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
// there: going on past it makes the loop's branches far less predictable
// on cubes with few distinct labels.
int32_t descend(Search& s, int b, int32_t i, int32_t k) {
  ensure_slack(s, i + 1);  // pushing frames leaves the cubes below as they are
  const Tables tab = s.tab;
  const int32_t last = tab.n - 1;
  const auto walk = s.cached_from == kNoCube ? walk_down<true> : walk_down<false>;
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

// Whether windows are capped, since one gave up.
inline bool windows_capped(const Search& s) { return s.windows.cap != kUncapped; }

// The visit (b, i) with k flips, a frame's flip child that expands, walked
// down its first way: at each state, the keep child if that expands, else
// the flip child; a cached keep child returns its count to the state, which
// then takes its flip child. The way ends at the last cube, or at a state
// whose flip child, too, is answered in place. The walk writes the way's
// frames, flip digits and kept counts below the deepest open frame as it
// goes (nothing reads them there), and the search takes them as they stand
// (*way). The cubes i.. have exact slacks.
//
// Not taken, so that a window runs the visit instead (returns false):
//  - a way that ends at once, at the visit's own state, unless windows are
//    capped: after a line, runs of such flip children are a window's bulk
//    work, and it finds where the rest is plain sums; capped windows are
//    small, and cost more than such visits one at a time;
//  - a way that reaches the last cube without a line, where a window's
//    forward pass finds the same in bulk;
//  - any way, once kShortWalks walks in a row took ways of at most
//    kShortWay frames: the frames then climb a cube at a time, each flip
//    child expanding a few states, and windows take that climb in bulk.
// A way that goes deeper is the start of what the visit does itself; where
// it ends in a line, a window would run a forward pass over all the visit
// leads to, only to keep none of it but the way.
//
// Kept out of finish_frames' loop, whose registers it would crowd.
[[gnu::noinline]] bool walk_first_way(Search& s, const Tables& tables_in, int b, int32_t i, int32_t k, Way* way) {
  if (s.windows.short_walks >= kShortWalks) return false;
  const Tables tab = tables_in;  // a copy: through the reference, each byte stored reloads every table
  const int32_t last = tab.n - 1;
  char* const digits = tab.path + s.offset;
  const int32_t first = i, first_k = k;
  int64_t cached_keeps = 0;
  auto take = [&](int32_t count) {
    for (int32_t j = first, flips = first_k; j <= i; j++) {
      count_expansion(j, tab.frames[j] & 7, flips);
      flips += (tab.frames[j] & kAtFlip) != 0;
    }
    s.windows.short_walks = i - first < kShortWay ? s.windows.short_walks + 1 : 0;
    *way = {i, k, count, cached_keeps};
    return true;
  };
  // The loop's label, flip count and index are as wide as a pointer, and
  // the rows of B below go by pointer, so that gcc widens nothing per cube.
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
      // after a first line, much of a way runs along what the search before
      // it cached.
      const int64_t run_from = j;
      do {
        const std::size_t q = static_cast<uint8_t>(tab.opposite[j][label]);
        set_frame(tab.frames, tab.kept, j, label, 1, below[label]);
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
        prefetch(tab.opposite[j], kOppositeAhead * sizeof tab.opposite[0]);  // A's rows miss the cache on long rows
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
    set_frame(tab.frames, tab.kept, j, label, 1, 0);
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
// Where nearly every flip child after a line is such a visit, this costs
// far less than a way of two frames to push and finish.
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

// A frame at its flip child finishes: it returns what its keep child
// returned, kept_count, plus `count`, what its flip child returned, and
// caches that where it is not 0. `byte` is the frame's byte (its label
// plus kAtFlip), which indexes its lane and the bit of its label in a table
// without a mask or a shift; `cells` is its cube's row of B.
[[gnu::always_inline]] inline int32_t finish_at_flip(int32_t* cells, std::size_t byte, int32_t kept_count,
                                                     int32_t count) {
  static constexpr int32_t kLabelBit[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128};
  count = wrap_add(kept_count, count);
  if (count != 0) {
    cells[byte - kAtFlip] = count;
    cells[7] |= kLabelBit[byte];
  }
  return count;
}

// What a run of frames at their flip child leaves (flip_run).
struct FlipRun {
  int32_t i;             // the frame above the run
  int32_t count;         // what it gets from the run's top frame
  int32_t nonzero_kept;  // the run's frames whose kept count is not 0
  int32_t cached_to;     // the run cached counts at no cube above this one; kNoCube if it cached none
};

// Frames i, i - 1, ... down to flip_floor, while they are at their flip
// child, finish: each adds its kept count to the count that frame i's flip
// child returned, and caches the sum if it is not 0. After a path line this
// is the climb back up the way's flips, often nearly the whole row. The
// loop has a function of its own, so that only its own values are live in
// it.
[[gnu::noinline]] FlipRun flip_run(const Tables& tab, int32_t i, int32_t flip_floor, int32_t count) {
  const uint8_t* const frames = tab.frames;
  const int32_t* const kept = tab.kept;
  int32_t* cells = tab.cells[i];
  int64_t j = i;
  int32_t nonzero = 0;
  const int32_t count_in = count;
  // The frame above the floor holds a label while the loop runs, so that a
  // frame takes one test, of its own byte, where the run ends.
  uint8_t* const guard = tab.frames + flip_floor - 1;  // frames has a byte for every cube from 0
  const uint8_t guarded = *guard;
  *guard = 0;
  std::size_t byte = frames[j];
  do {
    const int32_t kept_count = kept[j];
    nonzero += kept_count != 0;
    count = finish_at_flip(cells, byte, kept_count, count);
    j--;
    cells -= kLabelSlots;
  } while ((byte = frames[j]) >= kAtFlip);  // a label is below kAtFlip
  *guard = guarded;
  // Every count is 0 where the run starts from 0 and adds only kept counts
  // of 0; otherwise the run's top frame bounds the cubes it cached at, as
  // cached_from needs, with no store at each frame that caches.
  const int32_t cached_to = count_in != 0 || nonzero != 0 ? static_cast<int32_t>(j + 1) : kNoCube;
  return {static_cast<int32_t>(j), count, nonzero, cached_to};
}

// Whether a cube with exact slacks is closed: each of its states cached or
// beyond any effect, so that no visit gets past it (see finish.cpp).
inline bool is_closed(const int32_t* cells) {
  return ((row_bits(row_load(cells) == row_all(kNever)) | static_cast<unsigned>(cells[7])) & 0x7f) == 0x7f;
}

// What finish_frames carries from frame to frame: the parts of Search it
// changes, as locals, which through s would be reloaded after every byte
// stored, and the count that frame i's current child returned.
struct Climb {
  int32_t i, k;            // the frame being finished, and the flips made before its cube
  int32_t count;
  int32_t chain_floor;
  int32_t flip_floor;      // max(chain_floor, top): frames above it are at their keep child
  int64_t nonzero_kept;
  int32_t exact_from;
  int32_t lowest_cached;   // cached_from
  int32_t window_floor;
};

// Frame i's label, and whether it is at its flip child.
[[gnu::always_inline]] inline int climb_label(const Tables& tab, const Climb& c, int chain_label) {
  return frame_label(tab.frames, c.chain_floor, chain_label, c.i);
}
[[gnu::always_inline]] inline bool climb_at_flip(const Tables& tab, const Climb& c) {
  return c.i >= c.flip_floor && (tab.frames[c.i] & kAtFlip);
}

// Frame i has finished: the climb goes on to the frame above, which made a
// flip of its own if it is at its flip child.
[[gnu::always_inline]] inline void climb_up(const Tables& tab, Climb& c) {
  c.i--;
  if (climb_at_flip(tab, c)) c.k--;
}

// Caches `count` for frame i's state (b, i) if it is not 0, and keeps the
// bounds of search.h: the rows above lean on it.
[[gnu::always_inline]] inline void cache_frame(const Tables& tab, Climb& c, int b) {
  if (c.count == 0) return;
  cache_count(tab, c.i, b, c.count);
  if (c.i < c.lowest_cached) c.lowest_cached = c.i;
  if (c.exact_from < c.i) c.exact_from = c.i;
}

// A run of frames at their flip child, from frame i up: each adds its kept
// count (flip_run). Leaves c at the frame above the run.
[[gnu::always_inline]] inline void finish_flip_run(const Tables& tab, Climb& c) {
  const int32_t deepest = c.i;
  const FlipRun run = flip_run(tab, c.i, c.flip_floor, c.count);
  c.nonzero_kept -= run.nonzero_kept;
  c.k -= deepest - run.i - 1;  // frame i, at its keep child, made no flip of its own
  if (run.cached_to != kNoCube) {
    if (run.cached_to < c.lowest_cached) c.lowest_cached = run.cached_to;
    if (c.exact_from < deepest) c.exact_from = deepest;  // the rows above lean on these
  }
  c.i = run.i;
  c.count = run.count;
}

// Frame i at its keep child, with label b, not on its cube (q is 0): its
// flip child, label 0, never closes a way, so the frame adds nothing; nor
// do the frames above with the same label at their keep child while it is
// not on their cubes either. Where the slacks below lag, they stay so: the
// frames above may never need them. Needs exact_from > i + 2.
[[gnu::always_inline]] inline void finish_missing_label_run(const Tables& tab, Climb& c, int b, int32_t top) {
  const bool chain_goes_on = c.count != 0 || c.lowest_cached != kNoCube;  // see start_chain_climbs
  do {
    if (c.count != 0) cache_count(tab, c.i, b, c.count);
    c.i--;
  } while (c.i >= top && tab.opposite[c.i][b] == 0 &&
           (c.i < c.chain_floor ? chain_goes_on : tab.frames[c.i] == b));
  if (c.count != 0 && c.i + 1 < c.lowest_cached) c.lowest_cached = c.i + 1;
  if (c.i + 1 < c.window_floor) c.window_floor = top;  // as when the search visits them itself
  if (climb_at_flip(tab, c)) c.k--;
}

// Whether frame i, at its keep child with count 0 and nothing cached, is
// in the start chain's climb, which the search loop takes (climb_chain).
[[gnu::always_inline]] inline bool start_chain_climbs(const Climb& c) {
  return c.count == 0 && c.i < c.chain_floor && c.lowest_cached == kNoCube;
}

// Frames at their keep child whose flip child has no effect finish, while
// each one's slacks follow from the row the frame below it stored: the
// climb back up a long way of keeps. Needs exact_from == i + 2; works out
// row i + 1 and stops at the first flip child that expands. Returns whether
// any frame finished (then finish_frames' loop takes frame i from the start).
[[gnu::always_inline]] inline bool finish_idle_flips(const Tables& tab, Climb& c, int b, int q, int32_t top,
                                                     int chain_label) {
  // The loop's own copies of what it changes, so that gcc keeps them in
  // registers across the row stores; cache_count's and frame_at_flip's
  // steps are written out for the same reason.
  int32_t i = c.i, exact_from, window_floor = c.window_floor, lowest_cached = c.lowest_cached;
  const int32_t count = c.count, k = c.k, chain_floor = c.chain_floor, flip_floor = c.flip_floor;
  // Below this the start chain climbs (start_chain_climbs): neither the
  // count nor, while it is 0, cached_from changes in the loop.
  const int32_t chain_climbs_below = count == 0 && lowest_cached == kNoCube ? chain_floor : kBelowEveryCube;
  int32_t(*const cells)[kLabelSlots] = tab.cells;
  const int8_t(*const opposite)[kLabelSlots] = tab.opposite;
  const uint8_t* const frame_bytes = tab.frames;
  Row below = row_load(cells[i + 2]);
  int label = b, flip_label = q;
  for (;;) {
    int32_t* const cube = cells[i + 1];
    below = with_slacks(row_load(cube), cold_slack_rule(row_bytes(opposite[i + 1]), below, below), i + 1);
    row_store(cube, below);
    exact_from = i + 1;
    if (k + 1 > cube[flip_label]) break;  // it expands
    if (i < window_floor) window_floor = top;
    if (count != 0) {
      cells[i][label] = count;
      cells[i][7] |= 1 << label;
      if (i < lowest_cached) lowest_cached = i;
    }
    i--;
    if (i < top || (i >= flip_floor && (frame_bytes[i] & kAtFlip))) break;
    if (i < chain_climbs_below) break;
    label = frame_label(frame_bytes, chain_floor, chain_label, i);
    flip_label = opposite[i][label];
    if ((cells[i + 1][7] >> flip_label & 1) != 0) break;
  }
  const bool moved = i != c.i;
  c.exact_from = exact_from;
  c.window_floor = window_floor;
  c.lowest_cached = lowest_cached;
  c.i = i;
  if (moved && climb_at_flip(tab, c)) c.k--;
  return moved;
}


// What became of frame i's flip child that expands (take_flip_child).
enum class FlipChild {
  kAnswered,  // run in place: *flip_count is its count, and frame i finishes
  kWalked,    // its first way is frames now: the climb goes on from the way's end
  kClosed,    // the same, and the cube below the way's end is closed
  kLeft,      // left to the search loop: a window, or a visit of its own
};

// Frame i's flip child (q, i + 1), which expands with k + 1 flips: in place
// if two states deep (two_states), else walked down its first way, unless
// it is left to the search loop.
[[gnu::always_inline]] inline FlipChild take_flip_child(Search& s, const Tables& tab, Climb& c, int b, int q,
                                                        int32_t* flip_count) {
  const int32_t i = c.i, last = tab.n - 1;
  if (i + 3 <= last && two_states(tab, q, i + 1, c.k + 1, flip_count)) {
    if (i + 1 < c.lowest_cached) c.lowest_cached = i + 1;
    if (c.exact_from < i + 2) c.exact_from = i + 2;  // the rows above lean on its counts
    return FlipChild::kAnswered;
  }
  if (i < c.window_floor) return FlipChild::kLeft;
  // The way's path line needs the flip's digit, and the way's frames are open.
  tab.path[s.offset + static_cast<std::size_t>(c.k)] = static_cast<char>('0' + q);
  Way way;
  if (!walk_first_way(s, tab, q, i + 1, c.k + 1, &way)) return FlipChild::kLeft;
  if (i < c.chain_floor) {
    c.chain_floor = i;
    c.flip_floor = i > s.top ? i : s.top;
  }
  set_frame(tab.frames, tab.kept, i, static_cast<std::size_t>(b), 1, c.count);
  c.nonzero_kept += (c.count != 0) + way.cached_keeps;
  c.i = way.t;
  c.k = way.k;
  c.count = way.count;
  // No visit still to come gets past a closed cube, and the rest is plain
  // sums, as a window's backward pass would find.
  if (c.i < last && !s.whole_cache && is_closed(tab.cells[c.i + 1])) return FlipChild::kClosed;
  return FlipChild::kWalked;
}

// Open frames finish one after another, from s.t up, while the count of
// each one's child comes back: a frame at its flip child adds the kept count;
// a frame at its keep child adds its flip child's count when that visit is
// answered in place (cached, without an effect, or two states deep). Where
// that flip child expands, this loop first walks its first way down, and
// goes on from the way's end where it takes the way (walk_first_way).
// Returns the count for frame s.t afterwards, the first one that does not
// finish here: at its keep child, with its flip child to visit.
//
// Inlined into its one caller, the search loop, which it is the hot part of.
[[gnu::always_inline]] inline int32_t finish_frames(Search& s, int32_t count) {
  const Tables tab = s.tab;
  const int32_t top = s.top, last = tab.n - 1;
  const int chain_label = s.chain_label;
  Climb c = {s.t, s.k, count, s.chain_floor, std::max(s.chain_floor, top), s.nonzero_kept,
             s.exact_from, s.cached_from, s.windows.floor};
  bool closed = false;  // a walked way ended above a closed cube
  for (;;) {
    const unsigned frame = tab.frames[c.i];  // frames has a byte for every cube from 0, and i >= top - 1
    if (c.i >= c.flip_floor && (frame & kAtFlip)) finish_flip_run(tab, c);
    if (c.i < top) break;
    // Frame i, at its keep child. The start chain's climb, and the flip
    // child at the last cube, are the search loop's.
    const int b = climb_label(tab, c, chain_label);
    if (c.i == last || start_chain_climbs(c)) break;
    const int q = tab.opposite[c.i][b];
    const int32_t* child_cube = tab.cells[c.i + 1];
    int32_t flip_count = 0;
    if ((child_cube[7] >> q & 1) != 0) {
      flip_count = child_cube[q];
    } else if (q == 0 && c.exact_from > c.i + 2) {
      finish_missing_label_run(tab, c, b, top);
      continue;
    } else {
      if (c.exact_from == c.i + 2) {
        if (finish_idle_flips(tab, c, b, q, top, chain_label)) continue;
      } else if (c.exact_from > c.i + 2) {
        s.exact_from = c.exact_from;
        ensure_slack(s, c.i + 1);
        c.exact_from = s.exact_from;
      }
      if (c.k + 1 > child_cube[q]) {  // it expands
        const FlipChild taken = take_flip_child(s, tab, c, b, q, &flip_count);
        if (taken == FlipChild::kLeft) break;
        closed = taken == FlipChild::kClosed;
        if (closed) break;
        if (taken == FlipChild::kWalked) continue;
      }
    }
    if (c.i < c.window_floor) c.window_floor = top;  // as when the search visits it itself
    c.count = wrap_add(c.count, flip_count);
    cache_frame(tab, c, b);
    climb_up(tab, c);
  }
  s.cached_from = c.lowest_cached;
  s.chain_floor = c.chain_floor;
  s.exact_from = c.exact_from;
  s.windows.floor = c.window_floor;
  s.t = c.i;
  s.k = c.k;
  s.nonzero_kept = c.nonzero_kept;
  if (closed) return finish(s, sums_from(tab, c.i + 1, c.i + 1), c.count);
  return c.count;
}

// The visit (b, i) with k flips, a child of frame i - 1 or the search's first
// visit: the count it returns to the deepest frame afterwards.
int32_t visit(Search& s, int b, int32_t i, int32_t k) {
  const Tables& tab = s.tab;
  if (is_cached(tab, i, b)) return tab.cells[i][b];
  if (i == tab.n) return leaf(s, b, k);
  ensure_slack(s, i);
  if (k <= tab.cells[i][b]) return 0;
  return descend(s, b, i, k);
}

// Before a search that starts with the start chain, with label b and k
// flips: clears the stale rows of B that it may read before the chain's
// climb writes over them. Where frame n - 1's count is 0 (neither of its
// children closes), the frames above it climb as the start chain, and no
// row above n - 1 is read before; climb_chain clears the rows above the
// climb. Otherwise the frames above go on from B as it stands, so all are
// cleared now.
void clear_stale_chain_rows(Search& s, int b, int32_t k) {
  const int32_t cubes = s.tab.n;
  if (s.stale_to >= cubes - 1) {
    if (s.stale_from <= cubes - 1) s.tab.cells[cubes - 1][7] = 0;
    s.stale_to = cubes - 2;
  }
  if (closes(s, b, k) || closes(s, s.tab.opposite[cubes - 1][b], k + 1)) clear_stale_rows(s);
}

// The climb of the start chain, frames s.t up to s.top, while their count
// is 0 and nothing is cached. Returns false if no chain frame's flip child
// has an effect, so that the whole count is 0; otherwise leaves s.t at the
// first frame whose flip child does.
bool climb_chain(Search& s) {
  ensure_slack(s, s.t + 1);
  const int32_t i = climb(s.tab, s.t, s.top, s.chain_label, s.k);
  if (i < s.top) return false;
  // It wrote over the rows below cube i whole, cache bits and all.
  if (s.stale_to > i) s.stale_to = i;
  clear_stale_rows(s);
  s.exact_from = i + 1;
  s.t = i;
  return true;
}

// Sets up a search whose first visit is (b, d) with k flips, and returns
// the count that its deepest frame gets first.
int32_t start_search(Search& s, int32_t b, int32_t d, int32_t k) {
  s.top = d;
  s.t = d - 1;
  s.k = k;
  s.chain_floor = d;
  s.chain_label = b;
  s.nonzero_kept = 0;
  s.windows = {1, kUncapped, d, 0, 0};
  s.reach_to = d - 1;
  leaf_slacks(s);
  const int32_t cubes = s.tab.n;
  s.exact_from = cubes;
  if (!s.fresh || d == cubes) {
    clear_stale_rows(s);
    return visit(s, b, d, k);
  }
  clear_stale_chain_rows(s, b, k);
  // The start chain, frames d..n - 1, at their keep children; the deepest
  // one's keep child is at the last cube.
  s.chain_floor = cubes;
  s.t = cubes - 1;
  for (int32_t i = d; i < cubes; i++) count_expansion(i, b, k);
  return leaf(s, b, k);
}

}  // namespace

int32_t run_search(Search& s, int32_t b, int32_t d, int32_t k) {
  const int32_t cubes = s.tab.n;
  const int8_t(*const opposite)[kLabelSlots] = s.tab.opposite;
  int32_t count = start_search(s, b, d, k);
  for (;;) {
    count = finish_frames(s, count);
    if (s.t < s.top) return count;
    // Frame s.t is at its keep child, and its flip child expands, or is at
    // the last cube, or the start chain climbs.
    const int32_t i = s.t;
    const int label = frame_label(s, i);
    if (count == 0 && i < s.chain_floor && s.cached_from == kNoCube && i < cubes - 1) {
      // Frame i belongs to the start chain, and nothing is cached yet.
      if (!climb_chain(s)) {
        s.t = s.top - 1;
        return 0;
      }
      move_to_flip(s, s.t, label, 0);
      count = descend(s, opposite[s.t][label], s.t + 1, s.k + 1);
      continue;
    }
    move_to_flip(s, i, label, count);
    if (i < s.windows.floor) {
      s.windows.floor = s.top;  // the frame a window gave up at goes on alone
    } else if (i < cubes - 1) {
      // finish_frames has left this flip child: not two states deep, and
      // its first way not taken.
      Visit next;
      switch (run_window(s, &count, &next)) {
        case WindowEnd::kDone:
          continue;
        case WindowEnd::kPrint:
          s.windows.short_walks = 0;
          count = visit(s, next.label, next.cube, next.flips);
          continue;
        case WindowEnd::kFinished:
          return count;
        case WindowEnd::kGaveUp:
          s.windows.short_walks = 0;
          break;
      }
    }
    count = visit(s, opposite[i][label], i + 1, s.k + 1);
  }
}

}  // namespace FLIPPATH_ISA
