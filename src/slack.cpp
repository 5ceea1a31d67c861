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
//  - neither: min(keep slack, flip slack - 1), and at least -1.
// A window (window.cpp) counts the open frames below a cube as cached
// children with a count, since each finishes before any visit above it.
//
// A visit at cube i has made at most i - 1 flips, so a slack of i - 1 or
// more is as good as never, and is stored as kNever. Finite slacks thus stay
// within -1..i - 2, and kNever - 1 still reads as never one cube up.
#include "row.h"
#include "search.h"

namespace FLIPPATH_ISA {

namespace {

// The lanes of a row of B whose count is cached; lane 7, the bits, is not.
inline Row cached_lanes(Row cells) { return row_bit_set(row_permute(cells, row_all(7))); }

// Never for slacks that no visit at cube i can exceed.
inline Row as_never(Row slacks, int32_t i) { return row_select(slacks > row_all(i - 2), row_all(kNever), slacks); }

// The rule for cube i, from the cells of cube i + 1; `hot` marks the lanes of
// cube i + 1 that count as cached children with a count that keeps any sum
// nonzero.
inline Row slack_rule(int32_t i, Row below, Row hot) {
  const Row none = row_all(-1);
  Row opposite = row_bytes(A[i]);
  Row keep_cached = cached_lanes(below) | hot;
  Row flip_cached = row_permute(keep_cached, opposite);
  Row flip_cells = row_permute(below, opposite);
  Row neither = row_min(below, row_max(flip_cells - row_all(1), none));
  Row sum_zero = and_not((below + flip_cells) == row_all(0), hot | row_permute(hot, opposite));
  Row both = row_select(sum_zero, row_all(kNever), none);
  Row either = row_select(keep_cached | flip_cached, none, neither);
  return as_never(row_select(keep_cached & flip_cached, both, either), i);
}

// Cube i's cells with the slacks in its uncached lanes: its counts and bits
// stay.
inline Row with_slacks(Row cells, Row slacks) {
  return row_select(cached_lanes(cells) | row_lane_mask(7), cells, slacks);
}

}  // namespace

void leaf_slacks(const Search& s) {
  const int64_t closing_flip = int64_t{wrap_sub(m, 1)} - 1;  // w - 1, which does not wrap
  for (int l = 0; l < 7; l++) {
    int64_t slack;
    if (A[n][l] == s.a)
      slack = closing_flip;
    else if (l == s.a)
      slack = int64_t{m} - 1;
    else
      slack = kNever;
    B[n][l] = slack >= n - 1 ? kNever : static_cast<int32_t>(slack < -1 ? -1 : slack);
  }
  B[n][7] = 0;
}

int32_t climb(int32_t from, int32_t top, int b, int32_t k) {
  const Row never = row_all(kNever), none = row_all(-1), one = row_all(1);
  const Row label = row_all(b);
  Row below = row_load(B[from + 1]);
  for (int32_t i = from;; i--) {
    const Row flip = row_permute(below, row_bytes(A[i]));
    if (k + 1 > row_lane(row_permute(flip, label), 0)) return i;
    if (i == top) return top - 1;
    below = row_with_lane(as_never(row_min(below, row_max(flip - one, none)), i), 7, 0);
    row_store(B[i], below);
    // Once a whole cube is beyond any effect, so is every cube above it.
    if ((i & 15) == 0 && (row_bits(below == never) & 0x7f) == 0x7f) return top - 1;
  }
}

void ensure_slack(Search& s, int32_t i) {
  if (s.exact_from <= i) return;
  const Row cold = row_all(0);
  Row below = row_load(B[s.exact_from]);
  for (int32_t j = s.exact_from - 1; j >= i; j--) {
    below = with_slacks(row_load(B[j]), slack_rule(j, below, cold));
    row_store(B[j], below);
  }
  s.exact_from = i;
}

void window_slacks(const Search& s, int32_t w) {
  Row below = row_load(B[s.t]);
  for (int32_t i = s.t - 1; i >= w; i--) {
    below = with_slacks(row_load(B[i]), slack_rule(i, below, row_lane_mask(frame_label(s, i + 1))));
    row_store(B[i], below);
  }
}

}  // namespace FLIPPATH_ISA
