// A window: the flip children that the deepest open frames wait for, run in
// bulk, a cube at a time, instead of a visit at a time.
//
// Frame s.t's keep child has just returned; it and the frames above it, up
// to frame w, wait for their flip children in turn, deepest first (frames at
// their flip child in between just finish). Everything those visits lead to
// until the next path line, in the search's order, depends only on the
// cache and the slacks as they stand now:
//  - each open frame finishes before any later visit reaches its state, so
//    it counts as a cached child for the slacks above it (window_slacks);
//  - a visit that expands either prints somewhere below or caches a count
//    that only cached counts make up, and such counts change no slack that
//    a later visit before the next line depends on, save that an expanded
//    state is then cached. (A cold state, one that reaches no cached count,
//    keeps its slack until something below it prints.)
// So a visit's fate is its first effective arrival: the first edge, in the
// search's order, whose flip count exceeds the child's slack.
//
// Forward pass, cube by cube down from w + 1: the states each cube's visits
// expand, with the flip count and position in the search's order of the
// arrival that expands them. The order of two visits at the same cube is the
// order of their ways down; a key per state keeps it: keep edge 2 key + 2,
// flip edge 2 key + 3, and 0 for a frame's waiting flip child, which comes
// before all that the frames above it lead to. Keys grow a bit a cube and
// are replaced by their ranks now and then.
//
// If a state at cube n - 1 expands, it prints: the first such, in the
// search's order, is the next path line. Everything before it in the order
// is finished by then and has the count the backward pass gives it; the
// way down to it becomes frames again, and the search goes on from there.
//
// Backward pass, cube by cube up: counts. A state returns its cached count,
// its sum if it expanded, the count of an open frame, or 0. Expanded states
// with a count cache it; the frames of the window are done.
//
// Counts that come out as 0: such a state stays uncached, and a later visit
// to it expands it again. That changes nothing if each of its children
// returns the same for good and can have no effect (it is inert); otherwise
// a later visit could behave differently from the first, and if one comes
// within the window, the window gives up and undoes what it cached.
//
// Closed cubes: once every state of some cube at or below w is cached or can
// never have an effect, no visit still to come gets past it, none reaches
// the last cube, and each just sums its children: finish.cpp does the rest.
#include <algorithm>

#include "bulk.h"
#include "expansions.h"
#include "slack.h"
#include "tuning.h"

namespace FLIPPATH_ISA {

namespace {

// Keys of states that did not expand; kept ones stay below kFar / 4.
constexpr int32_t kFar = 1 << 30;

// The ranks, 0 up, of the keys of the lanes that have one.
Row ranks(Row keys) {
  const Row lanes = row_lanes();
  Row below = row_all(0);
  for (int j = 1; j < 8; j++) below = below - (row_permute(keys, lanes + row_all(j)) < keys);
  return row_select(keys == row_all(kFar), keys, below);
}

// Whether every pair of a cube's labels is mutual: then the one flip parent
// of each label is its opposite.
inline bool mutual(Row opposite) {
  return row_bits((row_permute(opposite, opposite) == row_lanes()) | (opposite == row_all(0))) == 0xff;
}

// inverse[i] holds parent j of each label c = 1..6, three bits each (7 for
// none), at bit 9 ((c - 1) / 2) + 3 j of the low word for even c and of the
// high word for odd c. Bits 27-29 of both words hold 7, which lanes 0 and
// 7 read: those labels have no flip parent on any cube. So a 64-bit
// broadcast puts the word of each label's parents in its lane, and three
// shifts take them out; and a filled entry is never 0. Eight bytes a cube
// keep the tables within 64 bytes a cube.
constexpr uint64_t kNotFilled = 0;  // an entry not filled yet: no filled entry is 0
constexpr uint64_t kNoParents = 0x3fffffff3fffffff;  // bits 0-29 of both words: 7 everywhere
constexpr int kNoParentBit = 27;                      // where lanes 0 and 7 read their 7
// Parent 0 of label c: bit 32 (c & 1) + 9 ((c - 1) / 2).
constexpr int kFirstParentBit[kLabelSlots] = {0, 32, 0, 41, 9, 50, 18, 0};
constexpr int kParentBits = 3;
// Where parent j of label c starts in inverse[i].
constexpr int parent_bit(int c, int j) { return kFirstParentBit[c] + kParentBits * j; }

// The shift that takes parent j out of each lane's word, after a 64-bit
// broadcast of inverse[i].
struct ParentShifts {
  alignas(32) int32_t of[3][kLabelSlots];
};
constexpr ParentShifts parent_shifts() {
  ParentShifts shifts{};
  for (int j = 0; j < 3; j++)
    for (int c = 0; c < kLabelSlots; c++) shifts.of[j][c] = c == 0 || c == 7 ? kNoParentBit : parent_bit(c, j) % 32;
  return shifts;
}

// Fills inverse[i] for a cube whose pairs are not all mutual.
[[gnu::noinline]] void fill_inverse(const Tables& tab, int32_t i) {
  uint64_t packed = kNoParents;
  int next_bit[kLabelSlots];
  std::copy(kFirstParentBit, kFirstParentBit + kLabelSlots, next_bit);
  for (int l = 1; l <= 6; l++) {
    const int q = tab.opposite[i][l];
    if (q == 0) continue;
    packed ^= static_cast<uint64_t>(7 ^ l) << next_bit[q];  // 7 becomes l
    next_bit[q] += kParentBits;
  }
  tab.inverse[i] = packed;
}

inline const uint64_t* inverse_at(const Tables& tab, int32_t i) {
  if (tab.inverse[i] == kNotFilled) fill_inverse(tab, i);
  return &tab.inverse[i];
}

// The flip parents of cube i + 1's labels at cube i, in the records' order:
// on a cube whose pairs are all mutual, the one parent is the opposite;
// otherwise the first, second and third (7 for none), from inverse[i].
// They serve only as permute indices, so only their low three bits count.
struct FlipParents {
  bool mutual;
  Row parent[3];
};

inline FlipParents flip_parents(const Tables& tab, int32_t i, Row opposite) {
  FlipParents parents;
  parents.mutual = mutual(opposite);
  parents.parent[0] = opposite;
  if (!parents.mutual) {
    static constexpr ParentShifts kShifts = parent_shifts();
    const Row words = row_all_pair(inverse_at(tab, i));
    for (int j = 0; j < 3; j++) parents.parent[j] = shift_right(words, row_load(kShifts.of[j]));
  }
  return parents;
}

// The label each state of cube i + 1 was first reached from at cube i.
Row arrival_parent(const Tables& tab, int32_t below, const FlipParents& parents) {
  const uint8_t* rec = tab.records[below];
  const Row flip = row_from_bits(rec[kRecFlip]);
  Row parent = parents.parent[0];
  if (!parents.mutual) {
    const Row low = row_from_bits(rec[kRecParentLow]), high = row_from_bits(rec[kRecParentHigh]);
    parent = row_select(high, parents.parent[2], row_select(low, parents.parent[1], parent));
  }
  return row_select(flip, parent, row_lanes());
}

// True if frame i of the window waits for its flip child: frame s.t, and
// the frames above it at their keep child.
bool waits(const Search& s, int32_t i) { return i == s.t || !frame_at_flip(s, i); }

struct Forward {
  int32_t deepest;  // the deepest cube where a state expanded, w if none did
  int print_label;  // the state at cube n - 1 that prints first, or kNoLabel
};

// The keys of cube i's states (kFar for those that did not expand) as keep
// edges, 2 key + 2, and the flip counts of those that did.
struct Wave {
  Row keep_keys;
  Row flips;
};

// Steps the wave from cube i to cube i + 1, records it there and returns the
// states that expand, with their keys in *keys. `hit` marks the states of
// cube i + 1 that are cached or an open frame; a frame at cube i that waits
// for its flip child, `waiting` (kNoLabel if none), sends it there with
// `waiting_flips` flips.
[[gnu::always_inline]] inline unsigned forward_step(const Tables& tab, int32_t i, Wave& wave, unsigned hit, int waiting,
                                                    int32_t waiting_flips, Row* keys) {
  const Row one = row_all(1);
  const Row opposite = row_bytes(tab.opposite[i]);
  const Row cells = row_load(tab.cells[i + 1]);  // slacks where uncached
  const Row hits = row_from_bits(hit);
  // An edge that has no effect, or that reaches a cached state or a frame,
  // gets its key's top bit set, above every real key; the edges of states
  // that did not expand have such keys already.
  const Row beyond = cells + one;  // an edge has an effect with more flips than the slack
  const Row keep_key = wave.keep_keys | (beyond > wave.flips) | hits;
  Row flip_flips, flip_key;
  unsigned parent_low = 0, parent_high = 0;
  const FlipParents parents = flip_parents(tab, i, opposite);
  if (parents.mutual) {
    flip_flips = row_permute(wave.flips, opposite) + one;
    flip_key = row_permute(wave.keep_keys + one, opposite) | (beyond > flip_flips);
  } else {
    // Up to three flip parents a label: the first arrival among them is
    // the one with the least key, ties going to the earlier parent. An
    // edge without an effect has the top key, so the least has an effect
    // unless none has.
    Row key[3], k_flips[3];
    for (int j = 0; j < 3; j++) {
      const Row p = parents.parent[j];
      k_flips[j] = row_permute(wave.flips, p) + one;
      key[j] = row_permute(wave.keep_keys + one, p) | (beyond > k_flips[j]);
    }
    flip_key = row_min_unsigned(key[0], row_min_unsigned(key[1], key[2]));
    const Row first = key[0] == flip_key, second = and_not(key[1] == flip_key, first);
    flip_flips = row_select(first, k_flips[0], row_select(second, k_flips[1], k_flips[2]));
    parent_low = row_bits(second);
    parent_high = ~row_bits(first | second) & 0xff;
  }
  flip_key = flip_key | hits;
  Row best = row_min_unsigned(keep_key, flip_key);
  const Row by_keep = best == keep_key;
  Row flips = row_select(by_keep, wave.flips, flip_flips);
  unsigned from_frame = 0;
  if (waiting != kNoLabel && waiting_flips > tab.cells[i + 1][waiting] && !(hit >> waiting & 1)) {
    const Row lane = row_lane_mask(waiting);
    best = row_select(lane, row_all(0), best);
    flips = row_select(lane, row_all(waiting_flips), flips);
    from_frame = 1u << waiting;
  }
  const unsigned expanded = row_bits(best > row_all(-1));
  *keys = row_min_unsigned(best, row_all(kFar));
  wave.keep_keys = *keys + *keys + row_all(2);
  wave.flips = flips;
  uint8_t* rec = tab.records[i + 1];
  rec[kRecExpanded] = static_cast<uint8_t>(expanded);
#ifdef FLIPPATH_COUNT_EXPANSIONS
  // Not at the last cube: the search's own visit expands the state there
  // that prints, and the others come after its line.
  for (int l = 0; l < 8 && i + 1 < tab.n - 1; l++)
    if (expanded >> l & 1) count_window_expansion(i + 1, l, row_lane(flips, l));
#endif
  rec[kRecFlip] = static_cast<uint8_t>((~row_bits(by_keep) | from_frame) & expanded);
  rec[kRecFrame] = static_cast<uint8_t>(from_frame);
  rec[kRecParentLow] = static_cast<uint8_t>(parent_low);
  rec[kRecParentHigh] = static_cast<uint8_t>(parent_high);
  return expanded;
}

// The forward pass: records for cubes w + 1.., and what it found.
Forward forward_pass(const Search& s, int32_t w, int32_t k_w) {
  const Tables tab = s.tab;
  const int32_t t = s.t;
  const int32_t last = tab.n - 1;  // states that expand here print
  Wave wave = {row_all(static_cast<int32_t>(2u * kFar + 2)), row_all(0)};
  Row keys = row_all(kFar);
  Forward found = {w, kNoLabel};
  unsigned expanded = 0;
  int since_ranked = 0;
  int32_t i = w;
  auto rank = [&] {
    if (++since_ranked == kRankEvery) {
      const Row ranked = ranks(keys);
      wave.keep_keys = ranked + ranked + row_all(2);
      since_ranked = 0;
    }
  };
  // The window's frames, cubes w..t: they send their waiting flip children
  // down and count as cached below them. The start chain is in locals, as
  // the stores of the records would otherwise reload it from s at every
  // cube.
  const int32_t chain_floor = s.chain_floor;
  const int chain_label = s.chain_label;
  // Each frame's label is read once, for the cube above it too.
  int label = frame_label(tab.frames, chain_floor, chain_label, i);
  for (int32_t k_frame = k_w; i <= t; i++) {
    const bool at_flip = frame_at_flip(tab.frames, chain_floor, i);
    const int waiting = i == t || !at_flip ? tab.opposite[i][label] : kNoLabel;
    const int below = i + 1 <= t ? frame_label(tab.frames, chain_floor, chain_label, i + 1) : kNoLabel;
    if (expanded == 0 && waiting == kNoLabel) {
      for (int r = 0; r <= kRecParentHigh; r++) tab.records[i + 1][r] = 0;  // only the frames reach cube i + 1
    } else {
      unsigned hit = static_cast<unsigned>(tab.cells[i + 1][7]);
      if (below != kNoLabel) hit |= 1u << below;
      expanded = forward_step(tab, i, wave, hit, waiting, k_frame + 1, &keys);
      if (expanded != 0) found.deepest = i + 1;
      if (i + 1 == last) break;
      rank();
    }
    if (at_flip) k_frame++;
    label = below;
  }
  // Below the frames.
  for (; expanded != 0 && i + 1 < last; i++) {
    expanded = forward_step(tab, i, wave, static_cast<unsigned>(tab.cells[i + 1][7]), kNoLabel, 0, &keys);
    if (expanded != 0) found.deepest = i + 1;
    rank();
  }
  if (i + 1 == last && expanded != 0) {
    if (i > t) expanded = forward_step(tab, i, wave, static_cast<unsigned>(tab.cells[i + 1][7]), kNoLabel, 0, &keys);
    if (expanded != 0) found.deepest = last;
    for (int l = 0; l < 7; l++)
      if ((expanded >> l & 1) && (found.print_label == kNoLabel || row_lane(keys, l) < row_lane(keys, found.print_label)))
        found.print_label = l;
  }
  return found;
}

// The visits that arrive at cube i's states: from the states of cube i - 1
// that expanded, from frame i - 1's waiting flip child, and, with a path
// line to come from frame line_frame (kNoFrame for none), from the keep edge of
// the way's state at cube i - 1 where the way flips there: that keep child
// comes before the line. Bit l of *arrived is set if one does at (l, i), of
// *twice if more than one does.
void arrivals(const Search& s, int32_t w, int32_t i, int32_t line_frame, unsigned* arrived, unsigned* twice) {
  const Tables& tab = s.tab;
  const unsigned parents = i - 1 > w ? tab.records[i - 1][kRecExpanded] : 0;
  const Row expanded = row_from_bits(parents);
  const Row opposite = row_bytes(tab.opposite[i - 1]);
  const FlipParents flip_from = flip_parents(tab, i - 1, opposite);
  Row any = expanded, more = row_all(0);
  for (int j = 0; j < (flip_from.mutual ? 1 : 3); j++) {
    const Row flip = row_permute(expanded, flip_from.parent[j]);
    more = more | (any & flip);
    any = any | flip;
  }
  *arrived = row_bits(any);
  *twice = row_bits(more);
  const auto arrive = [&](int label) {
    const unsigned lane = 1u << label;
    *twice |= *arrived & lane;
    *arrived |= lane;
  };
  const int32_t frame = i - 1;
  if (frame <= s.t && frame >= w && waits(s, frame)) arrive(tab.opposite[frame][frame_label(s, frame)]);
  if (line_frame != kNoFrame && i - 1 > line_frame && (tab.records[i][kRecFlip] >> tab.records[i][kRecWay] & 1) != 0)
    arrive(tab.records[i - 1][kRecWay]);
}

// With a path line to come: traces the way down to it from the state at
// cube n - 1 that prints, into records[i][kRecWay], and leaves expanded bits
// only on the states that finish before the line: those whose first
// arrival comes from one that does, from the keep edge of a state on the
// way that goes on by its flip edge, or from the waiting flip child of a
// frame below the one the way starts from. Returns that frame's cube, and
// the deepest cube with a state that finishes before the line in
// *deepest_before (kNoCubeBefore if there is none).
int32_t mark_before_line(const Tables& tab, int print_label, int32_t* deepest_before) {
  const int32_t last = tab.n - 1;
  int l = print_label;
  int32_t line_frame = 0;
  for (int32_t i = last;; i--) {
    uint8_t* rec = tab.records[i];
    rec[kRecWay] = static_cast<uint8_t>(l);
    if (rec[kRecFrame] >> l & 1) {
      line_frame = i - 1;
      break;
    }
    if (rec[kRecFlip] >> l & 1) {
      // Flip parent j of l. The forward step that recorded the flip filled
      // inverse[i - 1] if cube i - 1 repeats a label; 0 there means its
      // pairs are all mutual, and the one parent is l's opposite.
      const int j = (rec[kRecParentLow] >> l & 1) + 2 * (rec[kRecParentHigh] >> l & 1);
      const uint64_t packed = tab.inverse[i - 1];
      l = packed == kNotFilled ? tab.opposite[i - 1][l] : static_cast<int>(packed >> parent_bit(l, j) & 7);
    }
  }
  unsigned before = 0;
  for (int32_t i = line_frame + 1; i <= last; i++) {
    uint8_t* rec = tab.records[i];
    const int way = rec[kRecWay];
    const unsigned others = rec[kRecExpanded] & ~(1u << way);
    unsigned now = 0;
    if (others != 0) {
      // Where nothing at the cube above finishes before the line, nothing
      // arrives from it, and its parents need no looking up.
      const unsigned flip = rec[kRecFlip];
      unsigned gathered = 0;
      if (before != 0) {
        const FlipParents parents = flip_parents(tab, i - 1, row_bytes(tab.opposite[i - 1]));
        gathered = row_bits(row_permute(row_from_bits(before), arrival_parent(tab, i, parents)));
      }
      if (i > line_frame + 1) {
        // The way flips into cube i: its keep child comes first.
        if (flip >> way & 1) gathered |= (1u << tab.records[i - 1][kRecWay]) & ~flip;
        gathered |= rec[kRecFrame];  // frames below line_frame
      }
      now = gathered & others;
    }
    rec[kRecExpanded] = static_cast<uint8_t>(now);
    if (now != 0) *deepest_before = i;
    before = now;
  }
  return line_frame;
}

struct Backward {
  bool gave_up;
  int32_t undo_from;  // on giving up: the cubes whose counts to undo start here
  int32_t closed;     // the shallowest closed cube found, or kNoClosedCube
  int32_t top_count;  // the count of frame w
};

// Whether a visit to one of the states of cube i in `which` may come after
// another one (`twice`), or at all, within the window (before the line that
// comes from frame line_frame, if it is not kNoFrame).
[[gnu::noinline]] bool arrives(const Search& s, int32_t w, int32_t i, int32_t line_frame, unsigned which, bool twice) {
  unsigned arrived, more;
  arrivals(s, w, i, line_frame, &arrived, &more);
  return ((twice ? more : arrived) & which) != 0;
}

// What the states of one cube return to the cube above, and which of them
// are inert: they return the same for good and can have no effect.
struct Returns {
  Row values;
  Row inert;
};

// One cube of the backward pass, frames aside: sums the expanded states'
// children, caches the sums that are not 0, and returns the new bits
// (the window gives up, via false, where a count of 0 could make a later
// visit differ, before the line from frame line_frame if it is not kNoFrame).
// *sum and *both_inert are the children's sums and whether both children
// are inert, for a frame at cube i.
[[gnu::always_inline]] inline bool backward_step(const Search& s, const Tables& tab, int32_t w, int32_t i,
                                                 int32_t line_frame, Returns& below, Row* sum, Row* both_inert,
                                                 Row* new_cells, unsigned* new_bits) {
  const Row zero = row_all(0);
  const Row opposite = row_bytes(tab.opposite[i]);
  const Row cells = row_load(tab.cells[i]);
  const Row cached = cached_lanes(cells);
  const Row expanded = i > w ? row_from_bits(tab.records[i][kRecExpanded]) : zero;
  *sum = below.values + row_permute(below.values, opposite);
  *both_inert = below.inert & row_permute(below.inert, opposite);
  const Row zero_sum = expanded & (*sum == zero);
  const unsigned doubtful = row_bits(zero_sum) & ~row_bits(*both_inert);
  if (doubtful != 0 && arrives(s, w, i, line_frame, doubtful, true)) return false;
  const Row caches = and_not(expanded, zero_sum);
  *new_cells = row_select(caches, *sum, cells);
  *new_bits = row_bits(caches);
  below.values = *new_cells & (caches | cached);
  below.inert = cached | caches | (zero_sum & *both_inert) | and_not(cells == row_all(kNever), expanded | cached);
  return true;
}

// Stores cube i's new cells with the bits of the counts cached here, and
// notes them for an undo.
inline void store_cube(const Tables& tab, int32_t w, int32_t i, Row new_cells, unsigned cached_here) {
  if (cached_here == 0) return;
  const unsigned bits = static_cast<unsigned>(tab.cells[i][7]) | cached_here;
  row_store(tab.cells[i], row_with_lane(new_cells, 7, static_cast<int32_t>(bits)));
  if (i > w) tab.records[i][kRecCached] = static_cast<uint8_t>(cached_here);
}

// The backward pass over cubes from_cube down to lowest: counts, and the
// frames of the window from min(t, from_cube) down to lowest, with a path
// line to come from frame line_frame (kNoFrame for none). Without kStore, for a
// window that leaves no visit to come, it caches nothing.
template <bool kStore>
Backward backward_pass(Search& s, int32_t w, int32_t lowest, int32_t from_cube, int32_t line_frame) {
  const Tables tab = s.tab;
  const int32_t t = s.t;
  Backward result = {false, 0, kNoClosedCube, 0};
  const Row cells_below = row_load(tab.cells[from_cube + 1]);
  const Row cached_below = cached_lanes(cells_below);
  Returns below = {cells_below & cached_below, cached_below | (cells_below == row_all(kNever))};
  bool cached_any = false;
  // Cube i is closed where all its states are inert.
  auto closed = [&](int32_t i) {
    if ((~row_bits(below.inert) & 0x7f) == 0) result.closed = i;
  };
  Row sum, both_inert, new_cells;
  unsigned cached_here;
  // The start chain in locals, which the stores would otherwise reload
  // from s at every frame.
  const int32_t chain_floor = s.chain_floor;
  const int chain_label = s.chain_label;
  int32_t i = from_cube;
  for (; i > t; i--) {
    if (i > w) tab.records[i][kRecCached] = 0;
    if (!backward_step(s, tab, w, i, line_frame, below, &sum, &both_inert, &new_cells, &cached_here)) {
      result = {true, i + 1, kNoClosedCube, 0};
      return result;
    }
    if (kStore) {
      store_cube(tab, w, i, new_cells, cached_here);
      cached_any |= cached_here != 0;
      closed(i);
    }
  }
  for (; i >= lowest; i--) {
    if (i > w) tab.records[i][kRecCached] = 0;
    const Returns from_below = below;
    if (!backward_step(s, tab, w, i, line_frame, below, &sum, &both_inert, &new_cells, &cached_here)) {
      result = {true, i + 1, kNoClosedCube, 0};
      return result;
    }
    // The frame at cube i, in its lane b: its count, and whether it is inert.
    const int b = frame_label(tab.frames, chain_floor, chain_label, i);
    const Row lane = row_lane_mask(b);
    Row count, frame_inert;
    if (frame_at_flip(tab.frames, chain_floor, i)) {
      // Its keep child returned kept[i] before the window; a later visit
      // gets the same only if that was a cached count, or if the keep child
      // returns 0 for good.
      const int q = tab.opposite[i][b];
      const int32_t kept_count = tab.kept[i];
      count = row_all(wrap_add(kept_count, row_lane(from_below.values, q)));
      const bool keep_same =
          kept_count != 0 || (row_lane(from_below.inert, b) != 0 && row_lane(from_below.values, b) == 0);
      frame_inert = row_all(keep_same && row_lane(from_below.inert, q) != 0 ? -1 : 0);
    } else {
      count = sum;
      frame_inert = both_inert;
    }
    const Row nonzero = lane & (count != row_all(0));
    if (row_bits(and_not(lane, nonzero | frame_inert)) != 0 && i > w && arrives(s, w, i, line_frame, 1u << b, false)) {
      result = {true, i + 1, kNoClosedCube, 0};
      return result;
    }
    new_cells = row_select(nonzero, count, new_cells);
    cached_here |= row_bits(nonzero);
    below.values = row_select(lane, count, below.values);
    below.inert = row_select(lane, nonzero | frame_inert, below.inert);
    if (i == w) result.top_count = row_lane(count, b);
    if (kStore) {
      store_cube(tab, w, i, new_cells, cached_here);
      cached_any |= cached_here != 0;
      closed(i);
    }
  }
  if (cached_any && lowest < s.cached_from) s.cached_from = lowest;
  return result;
}

}  // namespace

// What the states of cube w return to any later visit, from the closed
// cube `closed` up: its cached counts and 0 there, then each state's
// cached count or, if it has none, the sum of its children.
Row sums_from(const Tables& tab, int32_t closed, int32_t w) {
  const Row cells = row_load(tab.cells[closed]);
  Row sums = cells & cached_lanes(cells);
  for (int32_t i = closed - 1; i >= w; i--) {
    const Row here = row_load(tab.cells[i]);
    sums = row_select(cached_lanes(here), here, sums + row_permute(sums, row_bytes(tab.opposite[i]))) &
           row_not(row_lane_mask(7));
  }
  return sums;
}

namespace {

// Whether a visit still to come may reach a path line, when frames top..t
// are all open. A line comes only along a way of uncached states down to
// the last cube with enough flips, so it needs more flips than the print
// slack: the slack rule with cached states barring the way (never) and no
// others settled, from the last cube's slacks up. The open frames' states
// are not barred, since one whose count comes out as 0 stays uncached. So
// this says no only where none of the frames' waiting flip children, with
// their flip counts, can reach a line. One pass, cubes n - 1 up to top.
bool line_may_come(const Search& s) {
  const Tables tab = s.tab;
  const Row one = row_all(1), never = row_all(kNever), minus_one = row_all(-1);
  const int32_t top = s.top, t = s.t, chain_floor = s.chain_floor;
  const int chain_label = s.chain_label;
  // The print slacks of cube i from those of cube i + 1, whose cached
  // states are never.
  const auto up = [&](int32_t i, Row below) {
    return row_max(row_min(below, row_permute(below, row_bytes(tab.opposite[i])) - one), minus_one);
  };
  const auto open = [&](int32_t i, Row print_slacks) {
    return row_select(cached_lanes_at(tab.cells[i]), never, print_slacks);
  };
  Row print_slacks = row_load(tab.cells[tab.n]);  // the last cube caches nothing
  int32_t i = tab.n - 1;
  for (; i > t; i--) print_slacks = up(i, open(i + 1, print_slacks));
  if (i < top) return false;
  // A waiting frame at cube i may reach a line where its flip child, with
  // k + 1 flips for the k before cube i, has more than the print slack of
  // its state below. child_flips holds k + 1 in every lane, so that the
  // test is a compare with the row below, not a lane taken out of it.
  Row child_flips = row_all(s.k + 1);
  const auto reaches = [&](int32_t cube, int label, Row below) {
    return (row_bits(child_flips > below) >> tab.opposite[cube][label] & 1) != 0;
  };
  Row below = open(i + 1, print_slacks);
  if (reaches(i, frame_label(s, i), below)) return true;  // frame t waits
  print_slacks = up(i, below);
  for (i--; i >= std::max(top, chain_floor); i--) {
    below = open(i + 1, print_slacks);
    const int frame = tab.frames[i];
    if ((frame & kAtFlip) != 0)
      child_flips = child_flips - one;  // its flip comes after the cubes above it
    else if (reaches(i, frame, below))
      return true;
    print_slacks = up(i, below);
  }
  for (; i >= top; i--) {  // the start chain: every frame waits, and none flips
    below = open(i + 1, print_slacks);
    if (reaches(i, chain_label, below)) return true;
    print_slacks = up(i, below);
  }
  return false;
}

// Clears the bits that the backward pass set at cubes from..to before it
// gave up; the slacks it overwrote are recomputed when next needed.
void undo(const Tables& tab, int32_t from, int32_t to) {
  for (int32_t i = from; i <= to; i++) tab.cells[i][7] &= ~static_cast<int32_t>(tab.records[i][kRecCached]);
}

// The window policy: when windows run, and which frames they take.
//  - Size: a window takes frames from t up to its size-th waiting flip
//    child. The size doubles after each window that finishes its frames,
//    up to the cap and kWindowLimit; after a line it starts again at 1,
//    uncapped: after a line, windows climb back up the way to it.
//  - Giving up (give_up): a window that gives up undoes its work; frame t's
//    flip child goes on alone, and the next windows start at size 1, grow
//    to at most 1 / kWindowCapShare of its size, and take no frame above
//    windows.floor, which leaves out the frames that may fail again: frame
//    w, every frame down to the one a line was to come from, and those above
//    the cube where it failed, if that lies among its frames.
//  - The line test (line_test_first): where no line can come, the rest is
//    closing sums, with no passes at all. The test is a pass over every
//    cube below the top, so a window takes it first only where its frames,
//    or the steps that windows took since the line, are at least one in
//    kTestFirst of those cubes, and at most once between two lines.

// The frames of the next window, w up to t, by the policy's size; *k_w
// gets the flips made before cube w.
int32_t window_frames(const Search& s, int32_t* k_w) {
  int32_t w = s.t, k = s.k;
  for (int32_t waiting = 1; w > s.windows.floor && waiting < s.windows.size;) {
    w--;
    if (frame_at_flip(s, w))
      k--;
    else
      waiting++;
  }
  *k_w = k;
  return w;
}

// Whether the window of frames w..t takes the line test before its passes.
bool line_test_first(const Search& s, int32_t w) {
  if (s.whole_cache) return false;
  const int64_t cubes = int64_t{s.tab.n} - s.top + 1, frames_here = int64_t{s.t} - w + 1;
  if (w == s.top) return s.windows.steps >= 0 && cubes <= kTestFirst * frames_here;  // not tested since the line
  return cubes <= kTestFirst * (s.windows.steps + frames_here);
}

// The line test: if no line can come, the search's count, from closing
// sums, goes to *value.
bool no_line_to_come(Search& s, int32_t* value) {
  if (line_may_come(s)) return false;
  const Row values = sums_from(s.tab, s.tab.n, s.t + 1);
  *value = finish(s, values, row_lane(values, s.tab.opposite[s.t][frame_label(s, s.t)]));
  return true;
}

// A window gave up: its cached counts go, and the policy shrinks and moves
// its floor (see above). `lowest` is the shallowest frame the backward
// pass was to finish: w, or the frame below a line's frame.
void give_up(Search& s, int32_t w, int32_t lowest, int32_t undo_from, int32_t from_cube) {
  undo(s.tab, undo_from, from_cube);
  count_window_undone();
  s.windows.cap = std::max(s.windows.size / kWindowCapShare, 1);
  s.windows.size = 1;
  const int32_t failed_at = undo_from - 1;
  s.windows.floor = std::max({w + 1, lowest, failed_at <= s.t ? failed_at : w + 1});
}

// Frames from..t are done: their kept counts leave nonzero_kept.
void drop_kept(Search& s, int32_t from) {
  for (int32_t i = from; i <= s.t; i++)
    if (frame_at_flip(s, i) && s.tab.kept[i] != 0) s.nonzero_kept--;
}

// The window's frames w..t are done, and no line came: frame w - 1 is the
// deepest open one, and done.top_count what frame w returned to it.
WindowEnd frames_done(Search& s, int32_t w, int32_t k_w, bool last, const Backward& done, int32_t* value) {
  drop_kept(s, w);
  s.t = w - 1;
  if (last) s.sums_left_out = true;
  if (s.chain_floor > w) s.chain_floor = w;
  s.k = k_w;
  if (s.t >= s.top && frame_at_flip(s, s.t)) s.k--;
  if (s.windows.size <= kWindowLimit / 2 && s.windows.size < s.windows.cap) s.windows.size *= 2;
  if (done.closed != kNoClosedCube && s.t >= s.top && !s.whole_cache) {
    *value = finish(s, sums_from(s.tab, done.closed, w), done.top_count);
    return WindowEnd::kFinished;
  }
  *value = done.top_count;
  return WindowEnd::kDone;
}

// A line comes from frame line_frame: the frames below it are done, it goes
// on to its flip child, and the way down to the line (records[][kRecWay])
// becomes frames. *next is the visit at cube n - 1 that prints.
void open_way_to_line(Search& s, int32_t w, int32_t k_w, int32_t line_frame, int print_label, Visit* next) {
  drop_kept(s, line_frame + 1);
  int32_t k = k_w;
  for (int32_t i = w; i < line_frame; i++)
    if (frame_at_flip(s, i)) k++;
  const Tables tab = s.tab;
  int64_t nonzero_kept = s.nonzero_kept;
  // Frame i, with label b, moves on to its flip child: its keep child
  // finished before the line, cached if its count is not 0.
  auto to_flip = [&](int32_t i, int b) {
    const int32_t keep_count = (tab.cells[i + 1][7] >> b & 1) != 0 ? tab.cells[i + 1][b] : 0;
    set_frame(tab.frames, tab.kept, i, static_cast<std::size_t>(b), 1, keep_count);
    nonzero_kept += keep_count != 0;
  };
  if (line_frame != s.t) {  // its keep child is the frame below it
    const int b = frame_label(s, line_frame);
    if (line_frame < s.chain_floor) s.chain_floor = line_frame;
    to_flip(line_frame, b);
  }
  char* const digits = tab.path + s.offset;
  digits[k] = static_cast<char>('0' + tab.records[line_frame + 1][kRecWay]);
  k++;
  int32_t t_way = line_frame, k_way = k - 1;  // the deepest frame so far, and the flips before it
  for (int32_t i = line_frame + 1; i < tab.n - 1; i++) {
    const int b = tab.records[i][kRecWay];
    const int on = tab.records[i + 1][kRecWay];
    t_way = i;
    k_way = k;
    if (tab.records[i + 1][kRecFlip] >> on & 1) {  // the way flips here
      to_flip(i, b);
      digits[k] = static_cast<char>('0' + on);
      k++;
    } else {
      tab.frames[i] = static_cast<uint8_t>(b);
    }
  }
  s.t = t_way;
  s.k = k_way;
  s.nonzero_kept = nonzero_kept;
  *next = {print_label, tab.n - 1, k};
  s.windows.size = 1;
  s.windows.cap = kUncapped;
}

}  // namespace

WindowEnd run_window(Search& s, int32_t* value, Visit* next) {
  count_window_begins();
  int32_t k_w;
  const int32_t w = window_frames(s, &k_w);
  if (line_test_first(s, w)) {
    if (no_line_to_come(s, value)) return WindowEnd::kFinished;
    s.windows.steps = kTestedSinceLine;
  }
  // Slacks: exact below frame t, frames counted as cached above it, up to
  // cube w (whose slacks only tell whether it is closed).
  ensure_slack(s, s.t);
  window_slacks(s, w);
  Forward found = forward_pass(s, w, k_w);
  int32_t line_frame = kNoFrame, lowest = w;
  if (found.print_label != kNoLabel) {
    // Only the states that finish before the line, and the frames below
    // line_frame, are counted.
    int32_t deepest_before = kNoCubeBefore;
    line_frame = mark_before_line(s.tab, found.print_label, &deepest_before);
    lowest = line_frame + 1;
    found.deepest = deepest_before;
  }
  const int32_t from_cube = std::max(found.deepest, s.t);
  s.windows.steps += from_cube - w + 1;
  // With no line to come and the search's top in the window, no visit
  // comes after it: its counts need not go into B.
  const bool last = found.print_label == kNoLabel && w == s.top && !s.whole_cache;
  const Backward done = last ? backward_pass<false>(s, w, lowest, from_cube, line_frame)
                             : backward_pass<true>(s, w, lowest, from_cube, line_frame);
  if (s.exact_from <= from_cube) s.exact_from = from_cube + 1;
  if (done.gave_up) {
    give_up(s, w, lowest, done.undo_from, from_cube);
    return WindowEnd::kGaveUp;
  }
  if (found.print_label == kNoLabel) return frames_done(s, w, k_w, last, done, value);
  open_way_to_line(s, w, k_w, line_frame, found.print_label, next);
  return WindowEnd::kPrint;
}

}  // namespace FLIPPATH_ISA
