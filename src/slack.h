// The slack rule (see slack.cpp), for the sources built twice (search.h).
#ifndef FLIPPATH_SLACK_H
#define FLIPPATH_SLACK_H

#include <type_traits>

#include "row.h"
#include "search.h"

namespace FLIPPATH_ISA {

// The lanes of a row of B whose count is cached; lane 7, the bits, is not.
inline Row cached_lanes(Row cells) { return row_bit_set(row_permute(cells, row_all(7))); }

// The rule for a cube whose row of A is `opposite`, from the cube below it:
// which of that cube's states count as cached (`cached`), and where the
// counts of a state's two children, both cached, add up to 0 (`sum_zero`);
// and the slacks the rule gave that cube's uncached states (`slacks`: all
// that a loop carries from cube to cube, so that its chain of dependent
// steps stays short; they need not be stored as kNever yet). Slacks below
// -1 act as -1, so the rule does not clamp them; and since a slack of
// kNever loses at most one a cube, what the rule gives for cube i stays
// above i - 2 where it should be kNever, even for the largest n.
inline Row rule(Row opposite, Row cached, Row sum_zero, Row slacks) {
  const Row flip_cached = row_permute(cached, opposite);
  const Row settled_slack = row_select(cached & flip_cached & sum_zero, row_all(kNever), row_all(-1));
  const Row neither = row_min(slacks, row_permute(slacks, opposite) - row_all(1));
  return row_select(cached | flip_cached, settled_slack, neither);  // a child is cached, or neither
}

// The rule for cube i, from cube i + 1's cells as they were.
inline Row cold_slack_rule(int32_t i, Row cells, Row slacks) {
  const Row opposite = row_bytes(A[i]);
  return rule(opposite, cached_lanes(cells), (cells + row_permute(cells, opposite)) == row_all(0), slacks);
}

// A cube's cells with the slacks in its uncached lanes, as stored: kNever
// for slacks above `most`, which no visit there can exceed; its counts
// (`cached` marks them) and bits stay.
inline Row stored_slacks(Row cells, Row cached, Row slacks, Row most) {
  return row_select(cached | row_lane_mask(7), cells, row_select(slacks > most, row_all(kNever), slacks));
}

// The same for cube i, where a visit has made at most i - 1 flips.
inline Row with_slacks(Row cells, Row slacks, int32_t i) {
  return stored_slacks(cells, cached_lanes(cells), slacks, row_all(i - 2));
}

// Works out the slacks of cubes from - 1 down to i, from those of cube
// from. `hot(j)` marks the lanes of cube j that count as cached children
// with a count that keeps any sum nonzero: a window's open frames
// (window_slacks); the plain form has none and leaves them out of the loop.
// The loop carries each cube's cached lanes on to the next, and the bound
// for kNever: that took the row from 38 instructions to 32.
struct NoHotLanes {};

template <typename Hot>
inline void slack_rows(int32_t (*cells)[kLabelSlots], int32_t from, int32_t i, Hot hot) {
  Row below = row_load(cells[from]), slacks = below, below_cached = cached_lanes(below);
  Row most = row_all(from - 3);  // the slacks of cube j above this are as good as never
  for (int32_t j = from - 1; j >= i; j--) {
    const Row opposite = row_bytes(A[j]);
    const Row here = row_load(cells[j]), here_cached = cached_lanes(here);
    Row sum_zero = (below + row_permute(below, opposite)) == row_all(0), cached = below_cached;
    if constexpr (!std::is_same_v<Hot, NoHotLanes>) {
      const Row hot_below = hot(j + 1);
      sum_zero = and_not(sum_zero, hot_below | row_permute(hot_below, opposite));
      cached = cached | hot_below;
    }
    slacks = rule(opposite, cached, sum_zero, slacks);
    row_store(cells[j], stored_slacks(here, here_cached, slacks, most));
    most = most - row_all(1);
    below = here;
    below_cached = here_cached;
  }
}

inline void slack_rows(int32_t (*cells)[kLabelSlots], int32_t from, int32_t i) {
  slack_rows(cells, from, i, NoHotLanes{});
}

}  // namespace FLIPPATH_ISA

#endif
