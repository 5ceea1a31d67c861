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
// Once every state of a cube returns 0 and no frame above holds a nonzero
// kept count, every count above is 0 too, and the sums stop.
//
// The counts do not go into B; the search notes that B lacks them.
//
// What this saves, measured in instructions for the whole run at
// n = 100,099 against windows running to the end: shuffled cubes at m = 3
// take 8 M instead of 199 M, random labels at m = 0 8 M instead of 224 M,
// and cubes of two or three labels at m = n / 4 30 M instead of 316 M.
#include "bulk.h"

namespace FLIPPATH_ISA {

int32_t finish(Search& s, Row values, int32_t count) {
  const Row zero = row_all(0);
  const Row live = row_not(row_lane_mask(7));
  s.sums_left_out = true;
  for (int32_t i = s.t; i >= s.top; i--) {
    // count: what frame i + 1 returned to frame i, its parent.
    const int b = frame_label(s, i);
    const int q = A[i][b];
    const Row cells = row_load(B[i]);
    const unsigned bits = static_cast<unsigned>(B[i][7]);
    const Row cached = row_from_bits(bits & 0x7f);
    const Row sums = values + row_permute(values, row_bytes(A[i]));
    if (frame_at_flip(s, i)) {
      count = wrap_add(kept[i], count);
      if (kept[i] != 0) s.nonzero_kept--;
    } else {
      count = wrap_add(count, row_lane(values, q));
    }
    // The frame's state returns its count to later visits once it is
    // cached, which it is unless the count is 0; then a later visit sums
    // its children afresh, and its keep child may return another count now.
    values = row_select(cached, cells, sums);
    if (count != 0) values = row_with_lane(values, b, count);
    values = values & live;
    if (row_bits(values != zero) == 0 && s.nonzero_kept == 0) {
      count = 0;
      break;
    }
  }
  s.t = s.top - 1;
  return count;
}

}  // namespace FLIPPATH_ISA
