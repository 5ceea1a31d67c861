// The slack rule (see slack.cpp), for the sources built twice (search.h).
#ifndef FLIPPATH_SLACK_H
#define FLIPPATH_SLACK_H

#include <type_traits>

#include "row.h"
#include "search.h"
#include "tuning.h"

namespace FLIPPATH_ISA {

// The lanes of a row of B whose count is cached; lane 7, the bits, is not.
inline Row cached_lanes(Row cells) { return row_bit_set(row_permute(cells, row_all(7))); }
// The same for a row in memory: the bits broadcast from there take no
// permute, and no register for its index (see slack_rows).
inline Row cached_lanes_at(const int32_t* cells) { return row_bit_set(row_all(cells[7])); }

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

// The rule for a cube whose row of A is `opposite`, from the cells of the
// cube below as they were.
inline Row cold_slack_rule(Row opposite, Row cells, Row slacks) {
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
// for kNever, rather than work them out again.
//
// kTwoAtATime takes two cubes a turn, so that the values one cube hands to
// the next need not move between registers: for the long stretches of
// ensure_slack_far and window_slacks. ensure_slack takes a few rows one at a
// time.
struct NoHotLanes {};

template <bool kTwoAtATime = false, typename Hot = NoHotLanes>
inline void slack_rows(const Tables& tab, int32_t from, int32_t i, Hot hot = {}) {
  int32_t(*const cells)[kLabelSlots] = tab.cells;
  const int8_t(*const opposite_rows)[kLabelSlots] = tab.opposite;
  Row below = row_load(cells[from]), slacks = below, below_cached = cached_lanes(below);
  Row most = row_all(from - 3);  // the slacks of cube j above this are as good as never
  // Cube j, from the cells of the cube below (`under`, with its cached
  // lanes) to its own (*here, *here_cached), which the next cube takes.
  const auto step = [&](int32_t j, Row under, Row under_cached, Row* here, Row* here_cached) {
    const Row opposite = row_bytes(opposite_rows[j]);
    *here = row_load(cells[j]);
    // The long plain stretches broadcast the bits from memory, which saves
    // a permute; in the other forms gcc then allocates registers worse.
    if constexpr (kTwoAtATime && std::is_same_v<Hot, NoHotLanes>)
      *here_cached = cached_lanes_at(cells[j]);
    else
      *here_cached = cached_lanes(*here);
    Row sum_zero = (under + row_permute(under, opposite)) == row_all(0), cached = under_cached;
    if constexpr (!std::is_same_v<Hot, NoHotLanes>) {
      const Row hot_below = hot(j + 1);
      sum_zero = and_not(sum_zero, hot_below | row_permute(hot_below, opposite));
      cached = cached | hot_below;
    }
    slacks = rule(opposite, cached, sum_zero, slacks);
    row_store(cells[j], stored_slacks(*here, *here_cached, slacks, most));
    most = most - row_all(1);
  };
  int32_t j = from - 1;
  if constexpr (kTwoAtATime) {
    for (; j - 1 >= i; j -= 2) {
      Row mid, mid_cached;
      step(j, below, below_cached, &mid, &mid_cached);
      step(j - 1, mid, mid_cached, &below, &below_cached);
    }
  }
  for (; j >= i; j--) {
    Row here, here_cached;
    step(j, below, below_cached, &here, &here_cached);
    below = here;
    below_cached = here_cached;
  }
}

// Makes the slacks of cubes i..n exact: a stretch of up to kRowsHere rows
// here, one at a time, and a longer one in ensure_slack_far (slack.cpp),
// which first looks for a cube that bars the way to it, then takes two
// cubes a turn.
[[gnu::always_inline]] inline void ensure_slack(Search& s, int32_t i) {
  if (s.exact_from <= i) return;
  if (s.exact_from - i <= kRowsHere) {
    slack_rows(s.tab, s.exact_from, i);
    s.exact_from = i;
    return;
  }
  ensure_slack_far(s, i);
}

}  // namespace FLIPPATH_ISA

#endif
