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
// line_may_come): a visit to an uncached state then has an effect only by
// caching a sum of cached counts, so it expands wherever such a sum is not
// 0, and returns 0 where it is, the plain sum either way.
//
// Once every state of a cube returns 0 and no frame above holds a nonzero
// kept count, every count above is 0 too, and the sums stop.
//
// The counts do not go into B; the search notes that B lacks them.
#include <algorithm>

#include "bulk.h"
#include "slack.h"

namespace FLIPPATH_ISA {

int32_t finish(Search& s, Row values, int32_t count) {
  // Lane 7 of `values` is left as the sums make it: no label flips to it.
  const Row live = row_not(row_lane_mask(7));
  const Tables tab = s.tab;
  int64_t nonzero_kept = s.nonzero_kept;
  s.sums_left_out = true;
  const int64_t top = s.top, frames_floor = std::max(s.chain_floor, s.top);
  // The frame at cube j and the rows of B and A there, from s.t up.
  int64_t j = s.t;
  const int32_t* cells_row = tab.cells[j];
  // What cube j's states return to visits still to come: the sum of their
  // children, or their cached count.
  const auto sums = [&] {
    const Row cells = row_load(cells_row);
    return row_select(cached_lanes(cells), cells, values + row_permute(values, row_bytes(tab.opposite[j])));
  };
  // Whether every state of cube j returns 0 and no frame above holds a
  // nonzero kept count: every count above is 0 too. The kept counts first:
  // in a run of keep frames they stay as they are, and gcc then takes the
  // test of the sums out of the run's loop where one is not 0.
  const auto all_zero = [&] { return nonzero_kept == 0 && !row_any(values, live); };
  // The sums at cube j with frame j's count in its lane `label`: its state
  // returns that count to later visits once it is cached, which it is
  // unless the count is 0; then a later visit sums its children afresh.
  const auto frame_sums = [&](int label) {
    values = sums();
    if (count != 0) values = row_with_lane(values, label, count);
  };
  const auto up = [&] {  // to the cube above, the rows with it
    j--;
    cells_row -= kLabelSlots;
  };
  bool closed = false;
  while (j >= top) {
    const unsigned frame = j < frames_floor ? static_cast<unsigned>(s.chain_label) : tab.frames[j];
    const int b = static_cast<int>(frame & 7);
    if (frame >= kAtFlip) {
      // A run of frames at their flip child: each adds its kept count to
      // what its flip child returned.
      unsigned byte = frame;
      do {
        const int32_t kept_count = tab.kept[j];
        count = wrap_add(kept_count, count);
        nonzero_kept -= kept_count != 0;
        frame_sums(static_cast<int>(byte & 7));
        closed = all_zero();
        if (closed) break;
        up();
      } while (j >= frames_floor && (byte = tab.frames[j]) >= kAtFlip);
    } else if (row_lane(values, b) == count) {
      // A run of frames at their keep child. Each one's state is the keep
      // child of the frame above it, so they share one label b; and with
      // lane b of `values` holding `count`, lane b of the sums at the
      // frame's cube is its count (its state is open, so not cached): the
      // run needs no count of its own, and each frame is one step of the
      // sums. The start chain is such a run, and so are most frames after a
      // walk down mostly keeps.
      for (;;) {
        values = sums();
        closed = all_zero();
        if (closed) break;
        up();
        if (j >= frames_floor ? tab.frames[j] >= kAtFlip : j < top) break;
      }
      count = row_lane(values, b);
    } else {
      // A frame at its keep child whose child's lane holds the sum for later
      // visits, not what it returned now (its count was 0): it adds its flip
      // child's count to that.
      count = wrap_add(count, row_lane(values, tab.opposite[j][b]));
      frame_sums(b);
      closed = all_zero();
      if (!closed) up();
    }
    if (closed) break;
  }
  if (closed) count = 0;
  s.nonzero_kept = nonzero_kept;
  s.t = s.top - 1;
  return count;
}

}  // namespace FLIPPATH_ISA
