// The closing sums: once some cube below every open frame is closed (each
// of its states cached or beyond any effect), no visit still to come gets
// past it. None reaches the last cube, so nothing more is printed, and an
// uncached state there either can never have an effect or reaches a cached
// count, so that every visit to it expands. So each visit just sums its
// children: state l at cube i returns its cached count, or else the sum of
// what (l, i + 1) and (A[i][l], i + 1) return, the same at every visit. An
// open frame adds to its kept count, or to its waiting flip child's count,
// what the frame below it returns.
//
// The same holds once no visit still to come can reach a path line (see
// run_window): a visit to an uncached state then has an effect only by
// caching a sum of cached counts, so it expands wherever such a sum is not
// 0, and returns 0 where it is, the plain sum either way.
//
// Once every state of a cube returns 0 and no frame above holds a nonzero
// kept count, every count above is 0 too, and the sums stop.
//
// The counts do not go into B; the search notes that B lacks them.
//
// What this saves, measured in instructions for the whole run at
// n = 100,099 against windows running to the end: shuffled cubes at m = 3
// take 8 M instead of 199 M, random labels at m = 0 8 M instead of 224 M,
// and cubes of two or three labels at m = n / 4 30 M instead of 316 M.
#include <algorithm>

#include "bulk.h"
#include "slack.h"

namespace FLIPPATH_ISA {

int32_t finish(Search& s, Row values, int32_t count) {
  // Lane 7 of `values` is left as the sums make it: no label flips to it.
  const Row live = row_not(row_lane_mask(7));
  const Tables tab = tables();
  int64_t nonzero_kept = s.nonzero_kept;
  s.sums_left_out = true;
  // A lane of `values` is read through memory: in registers, it took 40
  // instructions a frame instead of 36 (shuffled cubes at m = n - 1, where
  // the sums take every frame of the row).
  alignas(32) int32_t below[8];
  // The count of frame i, with label b, from what frame i + 1 returned, and
  // what cube i's states return to visits still to come. The frame's state
  // returns its count to later visits once it is cached, which it is unless
  // the count is 0; then a later visit sums its children afresh, and its
  // keep child may return another count now.
  auto step = [&](int32_t i, int b, bool at_flip) {
    const Row cells = row_load(tab.cells[i]);
    const Row opposite = row_bytes(tab.opposite[i]);
    if (at_flip) {
      const int32_t kept_count = tab.kept[i];
      count = wrap_add(kept_count, count);
      nonzero_kept -= kept_count != 0;
    } else {
      row_store(below, values);
      count = wrap_add(count, below[tab.opposite[i][b]]);
    }
    values = row_select(cached_lanes(cells), cells, values + row_permute(values, opposite));
    if (count != 0) values = row_with_lane(values, b, count);
    return !row_any(values, live) && nonzero_kept == 0;
  };
  int32_t i = s.t;
  const int32_t frames_end = std::max(s.chain_floor, s.top);
  for (; i >= frames_end; i--) {
    const unsigned frame = tab.frames[i];
    if (step(i, frame & 7, (frame & kAtFlip) != 0)) break;
  }
  if (i >= s.top && i < s.chain_floor)
    for (; i >= s.top; i--)
      if (step(i, s.chain_label, false)) break;
  if (i >= s.top) count = 0;  // every count above is 0 too
  s.nonzero_kept = nonzero_kept;
  s.t = s.top - 1;
  return count;
}

}  // namespace FLIPPATH_ISA
