// The slack rule, a cube's eight states at a time.
//
// The slack of an uncached state (l, i) is the largest flip count at which
// a visit to it has no effect: it prints no line and caches no count, at or
// below it. Such a visit returns 0 and changes nothing, so the search skips
// it; the visit with k flips has an effect exactly when k > slack. More
// flips never hurt, which is why one number per state says it all. With
// q = A[i][l], the keep child (l, i + 1) and the flip child (q, i + 1):
//  - at cube n, q == a: w - 1, where w = m - 1 wraps in 32 bits (a closing
//    flip needs k >= w); else l == a: m - 1; else never;
//  - at i < n, both children cached: never if their counts add up to 0,
//    else -1 (the visit caches their sum);
//  - one child cached: -1 (the visit caches that count);
//  - neither: min(keep slack, flip slack - 1); a slack below -1 acts as -1.
// A window (window.cpp) counts the open frames below a cube as cached
// children with a count, since each finishes before any visit above it.
//
// A visit at cube i has made at most i - 1 flips, so a slack of i - 1 or
// more is as good as never, and is stored as kNever.
#include "slack.h"

#include <algorithm>

#include "tuning.h"

namespace FLIPPATH_ISA {

void leaf_slacks(const Search& s) {
  const Tables& tab = s.tab;
  const int32_t last = tab.n;
  const int64_t closing_flip = int64_t{wrap_sub(tab.m, 1)} - 1;  // w - 1, which does not wrap
  for (int l = 0; l < 7; l++) {
    int64_t slack;
    if (tab.opposite[last][l] == s.a)
      slack = closing_flip;
    else if (l == s.a)
      slack = int64_t{tab.m} - 1;
    else
      slack = kNever;
    tab.cells[last][l] = slack >= last - 1 ? kNever : static_cast<int32_t>(slack < -1 ? -1 : slack);
  }
  tab.cells[last][7] = 0;
}

int32_t climb(const Tables& tab, int32_t from, int32_t top, int b, int32_t k) {
  // The loop carries the slacks as the rule gives them, and stores them as
  // kNever where no visit can exceed them; nothing is cached, so the cells
  // it stores have no counts and lane 7 (no bits) stays 0. most: the slacks
  // of cube i above it are as good as never, counted down with i rather
  // than broadcast at every cube.
  //
  // It goes by stretches down to a multiple of kClimbStretch (or top), by
  // row pointer, so that a cube takes one test, for the stretch's end, and
  // within a stretch two cubes a turn (see below).
  const Row one = row_all(1), flips = row_all(k + 1), none = row_all(0), chain_lane = row_lane_mask(b);
  int8_t(*const opposite_rows)[kLabelSlots] = tab.opposite;
  int32_t(*const rows)[kLabelSlots] = tab.cells;
  Row below = row_load(rows[from + 1]), most = row_all(from - 2);
  // Cube `cells`' slacks, from the flip children's slacks there.
  const auto settle = [&](int32_t* cells, Row flip) {
    below = row_min(below, flip - one);
    row_store(cells, stored_slacks(none, none, below, most));
  };
  for (int32_t i = from;; i--) {
    const int32_t stop = std::max(top, i & -kClimbStretch);
    const int8_t(*opposite)[kLabelSlots] = opposite_rows + i;
    int32_t(*cells)[kLabelSlots] = rows + i;
    int32_t(*const stop_cells)[kLabelSlots] = rows + stop;
    Row flip;
    // Two cubes a turn while both lie above the stretch's end: the flip
    // children of the cube above are worked out from the rows below the
    // cube here, P(min(below, flip - 1)) being min(P below, P flip - 1), so
    // that the two cubes' slacks wait for each other only through a min.
    // Both rows are stored before the test: what the climb stores at or
    // above the cube it returns lags, and holds no cache bits, as the rows
    // above it do anyway.
    for (; cells - 1 > stop_cells; opposite -= 2, cells -= 2) {
      const Row opposite_here = row_bytes(opposite[0]), opposite_above = row_bytes(opposite[-1]);
      flip = row_permute(below, opposite_here);
      const Row flip_flip = row_permute(below, row_permute(opposite_here, opposite_above));
      const Row flip_above = row_min(row_permute(below, opposite_above), flip_flip - one);
      settle(*cells, flip);
      most = most - one;
      settle(cells[-1], flip_above);
      most = most - one;
      if (row_any(flips > row_min(flip, flip_above), chain_lane))
        return static_cast<int32_t>(cells - rows) - !row_any(flips > flip, chain_lane);
    }
    for (;; opposite--, cells--) {
      flip = row_permute(below, row_bytes(*opposite));
      // The chain frame's flip child has an effect.
      if (row_any(flips > flip, chain_lane)) return static_cast<int32_t>(cells - rows);
      if (cells == stop_cells) break;
      settle(*cells, flip);
      most = most - one;
    }
    i = stop;
    if (i == top) return top - 1;
    settle(rows[i], flip);
    // Once no visit to a cube can have an effect, none above it can either.
    if ((row_bits(below > most) & 0x7f) == 0x7f) return top - 1;
    most = most - one;
  }
}

namespace {

// Fills records[][kRecReach] for cubes top..i: the labels the search can
// reach there from its first visit.
void extend_reach(Search& s, int32_t i) {
  if (i <= s.reach_to) return;
  const Tables tab = s.tab;
  int32_t j = s.reach_to;
  unsigned reach;
  if (j < s.top) {
    j = s.top;
    reach = 1u << s.chain_label;  // the label of the search's first visit
    tab.records[j][kRecReach] = static_cast<uint8_t>(reach);
  } else {
    reach = tab.records[j][kRecReach];
  }
  for (; j < i; j++) {
    reach |=
        static_cast<unsigned>(row_or_lanes(shift_left(row_all(1), row_bytes(tab.opposite[j])) & row_from_bits(reach)));
    tab.records[j + 1][kRecReach] = static_cast<uint8_t>(reach);
  }
  s.reach_to = i;
}

}  // namespace

void ensure_slack_far(Search& s, int32_t i) {
  const Tables& tab = s.tab;
  int32_t from = s.exact_from;
  if (from - i > kBarrierDepth && i - s.reach_to < from - i) {
    // A cube just below i where the search caches every state it can reach
    // (but label 0, which never has an effect): no visit gets past it, so
    // the slacks below it no longer matter. Worth looking for only where
    // the search's reach costs less to learn than the slacks to recompute.
    for (int32_t r = i + 1; r < from && r <= i + kBarrierProbe; r++) {
      extend_reach(s, r);
      if ((tab.records[r][kRecReach] & ~static_cast<unsigned>(tab.cells[r][7]) & 0x7e) == 0) {
        // Its row may never have had its slacks worked out. Lane 0 gets the
        // slack label 0 has on every cube, so that the rows above, worked
        // out from it, keep visits to label 0 (the flip of a label that is
        // not on its cube) from going past it and expanding for nothing.
        tab.cells[r][0] = kNever;
        from = r;
        break;
      }
    }
  }
  slack_rows<true>(tab, from, i);
  s.exact_from = i;
}

void window_slacks(const Search& s, int32_t w) {
  // The open frames at cubes w + 1..s.t count as cached children. The
  // start chain is in locals, which the row stores would otherwise reload
  // from s.
  const uint8_t* const frame_bytes = s.tab.frames;
  const int32_t chain_floor = s.chain_floor;
  const int chain_label = s.chain_label;
  slack_rows<true>(s.tab, s.t, w,
                   [&](int32_t j) { return row_lane_mask(frame_label(frame_bytes, chain_floor, chain_label, j)); });
}

}  // namespace FLIPPATH_ISA
