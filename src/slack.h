// The slack rule (see slack.cpp), for the sources built twice (search.h).
#ifndef FLIPPATH_SLACK_H
#define FLIPPATH_SLACK_H

#include "row.h"
#include "search.h"

namespace FLIPPATH_ISA {

// The lanes of a row of B whose count is cached; lane 7, the bits, is not.
inline Row cached_lanes(Row cells) { return row_bit_set(row_permute(cells, row_all(7))); }

// Never for slacks that no visit at cube i can exceed.
inline Row as_never(Row slacks, int32_t i) { return row_select(slacks > row_all(i - 2), row_all(kNever), slacks); }

// The rule for cube i, from cube i + 1: its cells as they were, for which
// states are cached and their counts, and the slacks the rule gave its
// uncached states (`slacks`: all that a loop carries from cube to cube, so
// that its chain of dependent steps stays short; they need not be stored as
// kNever yet). `hot` marks the lanes of cube i + 1 that count as cached
// children with a count that keeps any sum nonzero. Slacks below -1 act as
// -1, so the rule does not clamp them; and since a slack of kNever loses at
// most one a cube, what the rule gives stays above i - 2 where it should be
// kNever, even for the largest n.
inline Row slack_rule(int32_t i, Row cells, Row slacks, Row hot) {
  const Row none = row_all(-1);
  const Row opposite = row_bytes(A[i]);
  const Row keep_cached = cached_lanes(cells) | hot;
  const Row flip_cached = row_permute(keep_cached, opposite);
  const Row sum_zero = and_not((cells + row_permute(cells, opposite)) == row_all(0), hot | row_permute(hot, opposite));
  const Row settled = keep_cached | flip_cached;  // a child is cached
  const Row settled_slack = row_select(keep_cached & flip_cached, row_select(sum_zero, row_all(kNever), none), none);
  const Row neither = row_min(slacks, row_permute(slacks, opposite) - row_all(1));
  return row_select(settled, settled_slack, neither);
}

// Cube i's cells with the slacks in its uncached lanes, as stored: kNever
// where no visit can exceed them; its counts and bits stay.
inline Row with_slacks(Row cells, Row slacks, int32_t i) {
  return row_select(cached_lanes(cells) | row_lane_mask(7), cells, as_never(slacks, i));
}

// Works out the slacks of cubes from - 1 down to i, from those of cube
// from, with no frames counted as cached.
inline void slack_rows(int32_t (*cells)[kLabelSlots], int32_t from, int32_t i) {
  Row below = row_load(cells[from]), slacks = below;
  for (int32_t j = from - 1; j >= i; j--) {
    const Row here = row_load(cells[j]);
    slacks = slack_rule(j, below, slacks, row_all(0));
    row_store(cells[j], with_slacks(here, slacks, j));
    below = here;
  }
}

}  // namespace FLIPPATH_ISA

#endif
