// The search: f counts, for start label a, the ways through cubes d..n that
// close back on a with enough flips, printing a path line for each it reaches.
//
// Rules the output follows, at a visit of state (a, b, d) with k flips made:
//  - B[d][b] nonzero: return it, whatever k is; nothing is printed.
//  - d == n, q = A[n][b]: if q == a, close with a flip when k >= m - 1 (m - 1
//    wraps); else if b == a, close as it stands when k >= m; else 0. A close
//    prints the path text and counts 1.
//  - d < n: keep (b, d + 1, k), then flip to (q, d + 1, k + 1) with q's digit
//    appended; store the wrapped sum in B when it is nonzero, return it.
//
// Skipping visits. A visit that finds no cached count has an effect if it, or
// any visit below it, prints a line or stores a nonzero count. A visit
// without an effect returns 0 and changes nothing, so it can be skipped. The
// visit's effect depends only on k and the cache, and more flips never hurt,
// so each uncached state has a slack: the largest k at which a visit has no
// effect. With q = A[d][b]:
//  - at cube n: w - 1 if q == a (w = m - 1 wrapped; this - 1 does not wrap),
//    else m - 1 if b == a, else never (no visit has an effect);
//  - at d < n, keep child (b, d + 1), flip child (q, d + 1):
//      both cached: never if their counts wrap-sum to 0, else -1;
//      one cached: -1 (the sum is that count, nonzero);
//      neither: min(slack of keep, slack of flip - 1).
// A visit with k <= slack returns 0 at once. A state's slack changes only
// when a cache entry below it goes from 0 to nonzero, which happens once per
// entry; a store at cube d makes the slacks of cubes before d stale. They are
// recomputed lazily, deepest first, down to the cube a visit asks about. The
// climb back up to that cube pays for the recomputation.
//
// k at cube d is at most d - 1, so a slack of at least n - 1 at cube n is as
// good as never; finite slacks stay within -1..n - 2.
//
// The start chain. The first visit and its keep children down to cube n
// are never cached on a fresh start label and need no slack check: if one
// has no effect, neither has any below it, and running a visit without
// effect changes nothing. So a fresh search starts at the last cube, and the
// chain's frames are written only when the climb back up reaches them.
// While the chain's count is 0 and nothing is cached, every slack follows
// from the children's slacks alone, so the climb computes one row of them a
// cube and checks the chain's flip child against it, with no frame written.
//
// Closed cubes. A cube is closed when each of its states is cached or can
// never have an effect; both are for good. Once a cube below every open
// frame is closed, no later visit gets past it, none reaches the last cube,
// and each just sums its children. So the rest is plain sums, cube by cube
// up to the start, and stops early once every count is 0 (and so stays 0).
// Each store checks whether its cube is now closed, and each finished chain
// frame checks a cube a little below it. Where counts grow, they wrap to 0
// within a few dozen to a few thousand cubes of the end, so the sums stop
// there.
//
// One cache. The caches of different start labels never meet, so B holds
// only the one in use. f hands B to another start label by clearing it and
// running that label's earlier searches again without printing; a search
// depends only on the input and its own label's cache, so this leaves B as
// those searches left it. Only a second report in one process needs it.
// Bulk sums write their rows into B only during such reruns: a search of
// its own leaves them out and marks B as partial.
//
// Depth: one frame per cube, in tables indexed by cube number, not on the
// machine stack. The path text is one buffer: a flip writes its digit at the
// position its flip count gives, so returning needs no undo.
//
// Cost. A visit that is not skipped has an effect: a line printed or a count
// stored at or below it. Each state stores once, and each state at cube
// n - 1 prints at most two lines. Between the first visit with an effect and
// the first closed cube, the inputs measured expand one way down to the end
// and a few states near it, or, with a threshold of n / 2 or more on cubes
// that never repeat a label, one way down, back up and down again beside
// it; the climbs, the rebuilt slack rows and the sums are single passes.
// That is linear in n, but it is measured, not proved.
// Status: compared byte for byte with a literal recursive implementation on
// thousands of seeded random inputs, with a literal one that remembers
// visits without effect for n up to 200, and with the literal one under a
// coverage-guided fuzzer.
#include "flippath.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
// FLIPPATH_PORTABLE_SLACKS leaves out the AVX2 kernels, so that the tests
// can hold the portable ones to the same oracles.
#if defined(__x86_64__) && !defined(FLIPPATH_PORTABLE_SLACKS)
#define FLIPPATH_AVX2 1
#include <immintrin.h>
#endif

alignas(32) int32_t B[kCubeSlots][kLabelSlots];
std::FILE* output = stdout;

namespace {

// Slack of a state no visit can affect. One less than a slack this large is
// still far above any flip count, so "never" survives the min-and-subtract
// of the rule without a special case; finite slacks stay below n.
constexpr int32_t kNever = 1 << 30;
bool never(int32_t s) { return s > kMaxCubes; }

// How far below a finished start-chain frame to look for a closed cube.
constexpr int32_t kClosedProbe = 4;

// slack[d][b]: slack of (a, b, d) for the current start label a, meaningful
// while B[d][b] is 0 and d >= slack_valid_from.
alignas(32) int32_t slack[kCubeSlots][kLabelSlots];
int32_t slack_valid_from;

// The frame of the visit in progress at cube d, in one byte: its label,
// whether it has moved on to the flip child, and whether its keep child
// counted nonzero. Its flip count need not be kept: it is the flip count of
// the visit below, less one if the frame is at its flip child.
uint8_t frame[kCubeSlots];
constexpr uint8_t kLabelBits = 7;
constexpr uint8_t kFlipping = 8;
constexpr uint8_t kKeptCount = 16;

// The nonzero keep counts of the frames at their flip child, deepest last.
// Such frames finish deepest first, so a stack holds their counts.
int32_t kept_counts[kCubeSlots];

// B holds no count at cubes below cached_from, so the slack rule there need
// not read B, a visit there need not look it up, and clearing B need not go
// there.
int32_t cached_from = kCubeSlots;

void note_cached(int32_t d) { cached_from = std::min(cached_from, d); }

// The start label whose cache B holds (0 for none yet), and whether a
// search has run on it, so that B may hold counts.
int live_label;
bool live_searched;

// The searches from each start label so far, to run again when B is to
// hold that label's cache once more.
struct Search {
  int32_t b, d, k;
  std::string p;
};
std::vector<Search> searches[kLabelSlots];

// No line is printed while earlier searches run again.
bool silent;

int32_t last_cube_slack(int32_t a, int b) {
  int64_t s;
  if (A[n][b] == a)
    s = int64_t{wrap_sub(m, 1)} - 1;
  else if (b == a)
    s = int64_t{m} - 1;
  else
    return kNever;
  if (s >= n - 1) return kNever;
  return static_cast<int32_t>(std::max<int64_t>(s, -1));
}

// The slacks of cube d from those of cube d + 1, by the rule above. States
// that are cached get a slack too; it is never asked for.
void compute_cube(int32_t d) {
  for (int b = 0; b < kLabelSlots; b++) {
    int q = A[d][b];
    int32_t keep = B[d + 1][b];
    int32_t flip = B[d + 1][q];
    if (keep != 0 && flip != 0)
      slack[d][b] = wrap_add(keep, flip) == 0 ? kNever : -1;
    else if (keep != 0 || flip != 0)
      slack[d][b] = -1;
    else
      slack[d][b] = std::min(slack[d + 1][b], std::max(slack[d + 1][q] - 1, -1));
  }
}

// The same for a cube d + 1 that holds no count: the slacks of the keep and
// flip children alone, from the row `below` of cube d + 1.
void uncached_row(const int32_t below[], int32_t d, int32_t row[]) {
  for (int b = 0; b < kLabelSlots; b++) row[b] = std::min(below[b], std::max(below[A[d][b]] - 1, -1));
}

void compute_uncached_cube(int32_t d) { uncached_row(slack[d + 1], d, slack[d]); }

#if FLIPPATH_AVX2
// The same rules for all eight labels of cube d at once, with AVX2, from the
// counts and the slacks of cube d + 1.
[[gnu::target("avx2")]] inline __m256i cube_slacks_avx2(__m256i counts_below, __m256i slacks_below, int32_t d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i none = _mm256_set1_epi32(-1);
  __m256i opposite = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(A[d])));
  __m256i flip = _mm256_permutevar8x32_epi32(counts_below, opposite);
  __m256i flip_slack = _mm256_max_epi32(_mm256_add_epi32(_mm256_permutevar8x32_epi32(slacks_below, opposite), none), none);
  __m256i neither = _mm256_min_epi32(slacks_below, flip_slack);
  __m256i keep_free = _mm256_cmpeq_epi32(counts_below, zero);
  __m256i flip_free = _mm256_cmpeq_epi32(flip, zero);
  __m256i sum_zero = _mm256_cmpeq_epi32(_mm256_add_epi32(counts_below, flip), zero);
  __m256i both_cached = _mm256_andnot_si256(_mm256_or_si256(keep_free, flip_free), none);
  __m256i cached = _mm256_blendv_epi8(none, _mm256_set1_epi32(kNever), _mm256_and_si256(both_cached, sum_zero));
  return _mm256_blendv_epi8(cached, neither, _mm256_and_si256(keep_free, flip_free));
}

[[gnu::target("avx2")]] void compute_cubes_avx2(int32_t from, int32_t to) {
  for (int32_t d = from; d >= to; d--) {
    __m256i counts_below = _mm256_load_si256(reinterpret_cast<const __m256i*>(B[d + 1]));
    __m256i slacks_below = _mm256_load_si256(reinterpret_cast<const __m256i*>(slack[d + 1]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(slack[d]), cube_slacks_avx2(counts_below, slacks_below, d));
  }
}

[[gnu::target("avx2")]] inline __m256i uncached_slacks_avx2(__m256i below, int32_t d) {
  const __m256i none = _mm256_set1_epi32(-1);
  __m256i opposite = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(A[d])));
  __m256i flip_slack = _mm256_max_epi32(_mm256_add_epi32(_mm256_permutevar8x32_epi32(below, opposite), none), none);
  return _mm256_min_epi32(below, flip_slack);
}

// Rows from..to by the shorter rule, up from the row `below_row` of cube
// from + 1, into rows[d - first].
[[gnu::target("avx2")]] void uncached_rows_avx2(const int32_t* below_row, int32_t from, int32_t to, int32_t (*rows)[kLabelSlots], int32_t first) {
  __m256i below = _mm256_load_si256(reinterpret_cast<const __m256i*>(below_row));
  for (int32_t d = from; d >= to; d--) {
    below = uncached_slacks_avx2(below, d);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows[d - first]), below);
  }
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

// Recomputes the slacks of cubes from - 1 down to `to`, deepest first.
void compute_slacks(int32_t a, int32_t from, int32_t to) {
  int32_t d = from - 1;
  if (d == n) {
    for (int b = 0; b < kLabelSlots; b++) slack[d][b] = last_cube_slack(a, b);
    d--;
  }
  // Cubes whose children's row holds no count, d + 1 < cached_from,
  // take the shorter rule.
  int32_t full_to = std::max(to, cached_from - 1);
#if FLIPPATH_AVX2
  if (has_avx2()) {
    if (d >= full_to) compute_cubes_avx2(d, full_to);
    if (std::min(d, full_to - 1) >= to) {
      int32_t start = std::min(d, full_to - 1);
      uncached_rows_avx2(slack[start + 1], start, to, slack, 0);
    }
    return;
  }
#endif
  for (; d >= to; d--)
    if (d >= full_to)
      compute_cube(d);
    else
      compute_uncached_cube(d);
}

// The slack rows of a fresh climb. With nothing cached for the start label,
// a row follows from the row below it and A alone, so the climb keeps one
// row in kStride, and a visit that asks for a row rebuilds the rows around
// it from the kept rows. This leaves most of the slack table untouched.
// Rows fresh_top..slack_valid_from - 1 are held so while nothing is cached
// for the start label.
// The tests also build the search with a small stride, so that rows of a
// few dozen cubes go through kept rows and rebuilds.
#ifndef FLIPPATH_SLACK_STRIDE
#define FLIPPATH_SLACK_STRIDE 64
#endif
constexpr int32_t kStride = FLIPPATH_SLACK_STRIDE;
constexpr int32_t kSpan = 4 * kStride;  // rows rebuilt at a time
// kept_rows[a][i]: row i * kStride of start label a's fresh climb.
alignas(32) int32_t kept_rows[kLabelSlots][kCubeSlots / kStride + 1][kLabelSlots];
int32_t fresh_top;
alignas(32) int32_t rebuilt_rows[kSpan][kLabelSlots];  // row rebuilt_base + j
int32_t rebuilt_base, rebuilt_from, rebuilt_to;

void forget_fresh_rows() {
  fresh_top = kCubeSlots;
  rebuilt_from = kCubeSlots;
  rebuilt_to = -1;
}

#if FLIPPATH_AVX2
// Rebuilds the kSpan rows from cube base on, four blocks side by side: each
// block's rows hang on one chain of rows, so four chains keep the vector
// unit busy where one would wait on each row in turn.
[[gnu::target("avx2")]] void rebuild_span_avx2(int32_t a, int32_t base) {
  const int32_t(*kept)[kLabelSlots] = kept_rows[a] + base / kStride;
  __m256i below0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kept[1]));
  __m256i below1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kept[2]));
  __m256i below2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kept[3]));
  __m256i below3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kept[4]));
  for (int32_t j = kStride - 1; j >= 0; j--) {
    below0 = uncached_slacks_avx2(below0, base + j);
    below1 = uncached_slacks_avx2(below1, base + kStride + j);
    below2 = uncached_slacks_avx2(below2, base + 2 * kStride + j);
    below3 = uncached_slacks_avx2(below3, base + 3 * kStride + j);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rebuilt_rows[j]), below0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rebuilt_rows[kStride + j]), below1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rebuilt_rows[2 * kStride + j]), below2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rebuilt_rows[3 * kStride + j]), below3);
  }
}
#endif

// Rebuilds the fresh rows of the span of kSpan rows that holds row d, a
// block of kStride rows at a time from the kept row, or for the last fresh
// row the table row, just below the block.
void rebuild(int32_t a, int32_t d) {
  const int32_t base = d / kSpan * kSpan;
  const int32_t from = std::min(base + kSpan - 1, slack_valid_from - 1);
  const int32_t to = std::max(base, fresh_top);
  rebuilt_base = base;
  rebuilt_from = to;
  rebuilt_to = from;
#if FLIPPATH_AVX2
  if (has_avx2() && to == base && base + kSpan < slack_valid_from) {
    rebuild_span_avx2(a, base);
    return;
  }
#endif
  for (int32_t block_to = from / kStride * kStride;; block_to -= kStride) {
    int32_t block_from = std::min(from, block_to + kStride - 1);
    int32_t last = std::max(block_to, to);
    const int32_t* below = block_from + 1 == slack_valid_from ? slack[block_from + 1] : kept_rows[a][(block_from + 1) / kStride];
#if FLIPPATH_AVX2
    if (has_avx2()) {
      uncached_rows_avx2(below, block_from, last, rebuilt_rows, base);
    } else
#endif
    {
      for (int32_t r = block_from; r >= last; r--) {
        uncached_row(below, r, rebuilt_rows[r - base]);
        below = rebuilt_rows[r - base];
      }
    }
    if (block_to <= to) break;
  }
}

// The slacks of cube d for the current start label a.
const int32_t* slack_row(int32_t a, int32_t d) {
  if (d >= slack_valid_from) return slack[d];
  if (d >= fresh_top && cached_from == kCubeSlots) {
    if (d < rebuilt_from || d > rebuilt_to) rebuild(a, d);
    return rebuilt_rows[d - rebuilt_base];
  }
#if FLIPPATH_AVX2
  if (d + 1 == slack_valid_from && d + 1 < n && has_avx2()) {
    compute_cubes_avx2(d, d);  // the usual case after a store: one row
    slack_valid_from = d;
    return slack[d];
  }
#endif
  compute_slacks(a, slack_valid_from, d);
  slack_valid_from = d;
  return slack[d];
}

int32_t slack_of(int32_t a, int32_t d, int b) { return slack_row(a, d)[b]; }

// A visit at the last cube: 1 if the way closes with enough flips, after
// printing its path text, else 0.
int32_t close_at_last_cube(int32_t a, int b, int32_t k, const std::string& path, std::size_t length) {
  bool closes;
  if (A[n][b] == a)
    closes = !(wrap_sub(m, 1) > k);
  else
    closes = b == a && !(k < m);
  if (!closes) return 0;
  if (!silent) {
    std::fwrite(path.data(), 1, length, output);
    std::fputc('\n', output);
    std::fflush(output);
  }
  return 1;
}

// Answers a visit that needs no frame of its own: false if it must expand.
inline bool settle(int32_t a, int b, int32_t d, int32_t k, const std::string& path, std::size_t length, int32_t* count) {
  if (d >= cached_from && B[d][b] != 0) {
    *count = B[d][b];
  } else if (d == n) {
    *count = close_at_last_cube(a, b, k, path, length);
  } else if (k <= slack_of(a, d, b)) {
    *count = 0;
  } else {
    return false;
  }
  return true;
}


// A cube is closed when every state there is cached or can never have an
// effect. Both are for good: a cached count never changes, and a state no
// visit can affect has only such states or cached ones below it.
#if FLIPPATH_AVX2
[[gnu::target("avx2")]] bool closed_row_avx2(const int32_t* counts, const int32_t* slacks) {
  __m256i cached = _mm256_load_si256(reinterpret_cast<const __m256i*>(counts));
  __m256i free = _mm256_cmpeq_epi32(cached, _mm256_setzero_si256());
  __m256i never_slack = _mm256_cmpgt_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(slacks)), _mm256_set1_epi32(kMaxCubes));
  return _mm256_testc_si256(never_slack, free);  // every free state has a "never" slack
}
#endif

bool closed(int32_t a, int32_t d) {
  const int32_t* slacks = slack_row(a, d);
#if FLIPPATH_AVX2
  if (has_avx2()) return closed_row_avx2(B[d], slacks);
#endif
  for (int x = 0; x < kLabelSlots; x++)
    if (B[d][x] == 0 && !never(slacks[x])) return false;
  return true;
}

// The climb of a fresh start chain while its count is 0. With nothing
// cached for a, each chain frame from cube d up to `top` has a keep child
// that counted 0 and a flip child (A[i][b], i + 1) with k + 1 flips whose
// effect its slack decides; the slacks come from the shorter rule, a row a
// step, from the row of cube d + 2. The climb ends at the first chain frame
// whose flip child has an effect, or at `top` - 1 when none has, and so the
// count is 0. A cube whose slacks are all "never" ends the climb early: all
// cubes above have only "never" slacks too. Checking one cube in 16 for
// that is enough.
struct Climb {
  int32_t end;  // the chain frame whose flip child has an effect, or top - 1
  int32_t fresh_top;  // the highest row kept
};

Climb climb_uncached(int32_t a, const int32_t* below_row, int32_t d, int32_t top, int b, int32_t k) {
  int32_t below[kLabelSlots], row[kLabelSlots];
  std::copy(below_row, below_row + kLabelSlots, below);
  for (; d >= top; d--) {
    uncached_row(below, d + 1, row);
    std::copy(row, row + kLabelSlots, below);
    if ((d + 1) % kStride == 0) std::copy(row, row + kLabelSlots, kept_rows[a][(d + 1) / kStride]);
    if (d % 16 == 0 && std::all_of(row, row + kLabelSlots, never)) return {top - 1, d + 1};
    if (k + 1 > row[A[d][b]]) return {d, d + 1};
  }
  return {top - 1, top + 1};
}

#if FLIPPATH_AVX2
// The standard climbs, from cube n - 2 with no flips up to cube 1, of the
// start labels whose bits are set in `wanted`, side by side: one climb
// waits on each row in turn, and several keep the vector unit busy. Their
// slacks do not depend on the search, so each start label's search takes
// its climb from here.
bool climb_ready[kLabelSlots];
Climb ready_climb[kLabelSlots];

[[gnu::target("avx2")]] void climb_side_by_side_avx2(unsigned wanted) {
  const __m256i never_from = _mm256_set1_epi32(kMaxCubes);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i one = _mm256_set1_epi32(1);
  // row[j]: start label j + 1's row of cube d + 1 at the top of step d.
  __m256i row[6];
#pragma GCC unroll 6
  for (int j = 0; j < 6; j++) {
    alignas(32) int32_t last[kLabelSlots];
    for (int x = 0; x < kLabelSlots; x++) last[x] = last_cube_slack(j + 1, x);
    row[j] = uncached_slacks_avx2(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)), n - 1);
  }
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  unsigned left = wanted;
  for (int32_t d = n - 2; d >= 1 && left != 0; d--) {
    if ((d + 1) % kStride == 0)
      for (int j = 0; j < 6; j++) _mm256_store_si256(reinterpret_cast<__m256i*>(kept_rows[j + 1][(d + 1) / kStride]), row[j]);
    const __m256i opposite = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(A[d])));
    // Lane j + 1 of start label j + 1's row permuted by cube d's opposites
    // is the slack of its chain frame's flip child, A[d][j + 1] at cube
    // d + 1; `effect` gathers those lanes where 1 flip is above the slack.
    __m256i flip[6];
    __m256i effect = _mm256_setzero_si256();
#pragma GCC unroll 6
    for (int j = 0; j < 6; j++) {
      flip[j] = _mm256_permutevar8x32_epi32(row[j], opposite);
      __m256i lane = _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(j + 1));
      effect = _mm256_or_si256(effect, _mm256_and_si256(lane, _mm256_cmpgt_epi32(one, flip[j])));
    }
    unsigned ends = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(effect))) & left;
    unsigned all_never = 0;
    if (d % 16 == 0)
      for (int j = 0; j < 6; j++)
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(row[j], never_from))) == 0xFF) all_never |= 1u << (j + 1);
    all_never &= left;
    if ((ends | all_never) != 0) {
      for (int x = 1; x <= 6; x++) {
        if (!((ends | all_never) & (1u << x))) continue;
        ready_climb[x] = {all_never & (1u << x) ? 0 : d, d + 1};
        climb_ready[x] = true;
      }
      left &= ~(ends | all_never);
    }
#pragma GCC unroll 6
    for (int j = 0; j < 6; j++) row[j] = _mm256_min_epi32(row[j], _mm256_max_epi32(_mm256_add_epi32(flip[j], none), none));
  }
  for (int j = 0; j < 6; j++)
    if (left & (1u << (j + 1))) {
      ready_climb[j + 1] = {0, 2};
      climb_ready[j + 1] = true;
    }
}

[[gnu::target("avx2")]] Climb climb_uncached_avx2(int32_t a, const int32_t* below_row, int32_t d, int32_t top, int b, int32_t k) {
  const __m256i never_from = _mm256_set1_epi32(kMaxCubes);
  __m256i below = _mm256_load_si256(reinterpret_cast<const __m256i*>(below_row));
  for (; d >= top; d--) {
    below = uncached_slacks_avx2(below, d + 1);
    if ((d + 1) % kStride == 0) _mm256_store_si256(reinterpret_cast<__m256i*>(kept_rows[a][(d + 1) / kStride]), below);
    __m256i is_never = _mm256_cmpgt_epi32(below, never_from);
    if (d % 16 == 0 && _mm256_movemask_ps(_mm256_castsi256_ps(is_never)) == 0xFF) return {top - 1, d + 1};
    int32_t flip_slack = _mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(below, _mm256_set1_epi32(A[d][b])));
    if (k + 1 > flip_slack) return {d, d + 1};
  }
  return {top - 1, top + 1};
}
#endif

// The climb of start label a's fresh chain from chain frame d, as above.
Climb climb(int32_t a, int32_t d, int32_t top, int b, int32_t k) {
#if FLIPPATH_AVX2
  if (has_avx2()) {
    bool standard = d == n - 2 && top == 1 && k == 0 && b == a;
    if (standard && !climb_ready[a]) {
      // The first standard climb of a run: climb for every start label
      // not searched from yet too.
      unsigned wanted = 1u << a;
      for (int x = 1; x <= 6; x++)
        if (searches[x].empty()) wanted |= 1u << x;
      climb_side_by_side_avx2(wanted);
    }
    if (standard) {
      slack_row(a, n);  // the row the climb started from
      climb_ready[a] = false;
      return ready_climb[a];
    }
    return climb_uncached_avx2(a, slack_row(a, d + 2), d, top, b, k);
  }
#endif
  return climb_uncached(a, slack_row(a, d + 2), d, top, b, k);
}

// Expands the visit (b, d) with k flips and its descendants while one child
// of each is answered in place and the other expands, above cube `last`:
// the keep child when its slack lets it, else the flip child, with the keep
// child's count (cached, or 0 when its slack skips it) kept on the stack.
// Writes their frames and flip digits and leaves (b, d, k) at the first
// visit whose flip child is answered too, or whose children neither expand;
// the general loop takes that one.
[[gnu::noinline]] void descend(int32_t a, int32_t* d, int* b, int32_t* k, int32_t* kept, char* digits, int32_t last) {
  int32_t at = *d, flips = *k;
  int label = *b;
  const int32_t cached = cached_from;
  while (at < last) {
    // Rows at + 1..end follow one another from `below` on, in the table or
    // rebuilt.
    const int32_t* below = slack_row(a, at + 1);
    int32_t end = at + 1 >= slack_valid_from ? last : std::min(last, rebuilt_to);
    const uint8_t* opposite_row = reinterpret_cast<const uint8_t*>(A[at]);
    uint8_t* state = frame + at;
    if (at + 1 < cached) {
      // No counts cached below: the slacks alone decide.
      end = std::min(end, cached - 1);
      for (; at < end; at++, below += kLabelSlots, opposite_row += kLabelSlots, state++) {
        if (flips > below[label]) {
          *state = static_cast<uint8_t>(label);  // the keep child expands
          continue;
        }
        uint64_t opposites;  // the cube's row of A in a register: q costs a shift, not a load
        std::memcpy(&opposites, opposite_row, sizeof opposites);
        unsigned q = static_cast<unsigned>(opposites >> (8 * label)) & 0xff;
        if (flips + 1 <= below[q]) {
          last = at;  // neither child expands
          break;
        }
        // The keep child counts 0; the flip child expands.
        *state = static_cast<uint8_t>(label | kFlipping);
        digits[flips++] = static_cast<char>('0' + q);
        label = static_cast<int>(q);
      }
      continue;
    }
    for (; at < end; at++, below += kLabelSlots, opposite_row += kLabelSlots, state++) {
      const int32_t* counts = B[at + 1];
      const int32_t keep_count = counts[label];
      if (keep_count == 0 && flips > below[label]) {
        *state = static_cast<uint8_t>(label);  // the keep child expands
        continue;
      }
      uint64_t opposites;
      std::memcpy(&opposites, opposite_row, sizeof opposites);
      unsigned q = static_cast<unsigned>(opposites >> (8 * label)) & 0xff;
      if (counts[q] != 0 || flips + 1 <= below[q]) {
        last = at;  // the flip child is answered too, or neither expands
        break;
      }
      // The keep child is answered with keep_count; the flip child expands.
      uint8_t flipping = static_cast<uint8_t>(label | kFlipping);
      if (keep_count != 0) {
        kept_counts[(*kept)++] = keep_count;
        flipping |= kKeptCount;
      }
      *state = flipping;
      digits[flips++] = static_cast<char>('0' + q);
      label = static_cast<int>(q);
    }
  }
  *d = at;
  *k = flips;
  *b = label;
}

// Row i of the bulk sums, from row i + 1 in sum, in place: the cached count
// where B has one (rows below cached_from have none), else
// sum[x] + sum[A[i][x]]; then `count`, when nonzero, as label b's. With
// `write`, the row goes into B unless it is all 0. Returns whether it was
// all 0 before `count` went in.
bool sum_row(int32_t i, int32_t sum[], int b, int32_t count, bool write) {
  int32_t row[kLabelSlots];
  bool cached = i >= cached_from;
  bool all_zero = true;
  for (int x = 0; x < kLabelSlots; x++) {
    row[x] = cached && B[i][x] != 0 ? B[i][x] : wrap_add(sum[x], sum[A[i][x]]);
    all_zero = all_zero && row[x] == 0;
  }
  if (count != 0) row[b] = count;
  if (write && (!all_zero || count != 0)) std::copy(row, row + kLabelSlots, B[i]);
  std::copy(row, row + kLabelSlots, sum);
  return all_zero;
}

// The open frames of a search: one at each cube from `top` down to the
// deepest. Frames above `chain_floor` belong to the start chain and are not
// written yet: they have the chain's label and wait for their keep child.
struct OpenFrames {
  int32_t top;
  int32_t chain_floor;
  int chain_label;
  int32_t kept;  // how many of kept_counts are in use
};

#if FLIPPATH_AVX2
// Finishes a run of frames from cube *d up that are done with their flip
// child and each cache a nonzero count, as the general loop would, with the
// rows of B and of the slacks passed on in registers: each frame caches its
// count, recomputes the one stale slack row, that of its own cube, and
// checks its cube for closing. Needs the slacks of cube *d + 1 up to date.
// Returns true at a frame whose cube has closed, leaving *d there; else
// leaves *d at the first frame it does not finish.
[[gnu::target("avx2")]] bool ascend_avx2(int32_t* d, int32_t* k, int32_t* count, OpenFrames* open, int32_t top,
                                        int32_t chain_level) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i never_from = _mm256_set1_epi32(kMaxCubes);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t at = *d;
  __m256i counts_below = _mm256_load_si256(reinterpret_cast<const __m256i*>(B[at + 1]));
  __m256i slacks_below = _mm256_load_si256(reinterpret_cast<const __m256i*>(slack[at + 1]));
  bool closed_here = false;
  while (at > top && at >= open->chain_floor && at != chain_level && (frame[at] & kFlipping)) {
    const uint8_t state = frame[at];
    const int32_t total = state & kKeptCount ? wrap_add(kept_counts[open->kept - 1], *count) : *count;
    if (total == 0) break;
    if (state & kKeptCount) open->kept--;
    --*k;
    *count = total;
    // The frame's count goes into its row of B with one full-row store, so
    // that the loads of that row that follow need not wait for it.
    __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(B[at]));
    counts = _mm256_blendv_epi8(counts, _mm256_set1_epi32(total), _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(state & kLabelBits)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(B[at]), counts);
    __m256i slacks = cube_slacks_avx2(counts_below, slacks_below, at);
    _mm256_store_si256(reinterpret_cast<__m256i*>(slack[at]), slacks);
    slack_valid_from = at;
    cached_from = std::min(cached_from, at);
    if (_mm256_testc_si256(_mm256_cmpgt_epi32(slacks, never_from), _mm256_cmpeq_epi32(counts, zero))) {
      closed_here = true;  // every free state there has a "never" slack
      break;
    }
    counts_below = counts;
    slacks_below = slacks;
    at--;
  }
  *d = at;
  return closed_here;
}
#endif

// Open frame i's state: the start chain's frames above chain_floor are not
// written, and wait for their keep child.
uint8_t open_frame_state(const OpenFrames& open, int32_t i) {
  return i < open.chain_floor ? static_cast<uint8_t>(open.chain_label) : frame[i];
}

// The count an open frame in `state` hands up once its child has given
// `count`: plus the keep count it kept, or, at its keep child, plus its flip
// child's count `flip_count`.
int32_t open_frame_count(uint8_t state, int32_t count, int32_t* kept, int32_t flip_count) {
  if (state & kKeptCount) return wrap_add(kept_counts[--*kept], count);
  if (!(state & kFlipping)) return wrap_add(count, flip_count);
  return count;
}

// The bulk sums of a finished search: where they start, the open frames
// they go through, and the row they stopped at.
struct BulkSums {
  int32_t closed_cube;
  int32_t deepest;  // the deepest open frame, which got `count` from its child
  int32_t count;
  OpenFrames open;
  int32_t stop;  // the last row summed
};

#if FLIPPATH_AVX2
// Row i of the bulk sums from row i + 1, `below`, before any frame's count
// goes in; `cached` says whether B may hold counts in row i.
[[gnu::target("avx2")]] inline __m256i sum_row_avx2(int32_t i, __m256i below, bool cached) {
  __m256i opposite = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(A[i])));
  __m256i row = _mm256_add_epi32(below, _mm256_permutevar8x32_epi32(below, opposite));
  if (!cached) return row;
  __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(B[i]));
  return _mm256_blendv_epi8(counts, row, _mm256_cmpeq_epi32(counts, _mm256_setzero_si256()));
}

// sum_rows below with the rows in vectors; the same steps.
[[gnu::target("avx2")]] int32_t sum_rows_avx2(BulkSums* bulk, bool write) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int32_t cached = cached_from;
  __m256i sum = _mm256_load_si256(reinterpret_cast<const __m256i*>(B[bulk->closed_cube]));
  for (int32_t i = bulk->closed_cube - 1; i > bulk->deepest; i--) {
    sum = sum_row_avx2(i, sum, i >= cached);
    if (write && !_mm256_testz_si256(sum, sum)) _mm256_store_si256(reinterpret_cast<__m256i*>(B[i]), sum);
  }
  const OpenFrames& open = bulk->open;
  int32_t count = bulk->count;
  int32_t kept = open.kept;
  for (int32_t i = bulk->deepest; i >= open.top; i--) {
    uint8_t state = open_frame_state(open, i);
    int b = state & kLabelBits;
    count = open_frame_count(state, count, &kept, _mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(sum, _mm256_set1_epi32(A[i][b]))));
    __m256i row = sum_row_avx2(i, sum, i >= cached);
    bool all_zero = _mm256_testz_si256(row, row);
    if (all_zero && count == 0 && kept == 0) {
      bulk->stop = i;
      return 0;
    }
    if (count != 0)  // the frame's state keeps its own count
      row = _mm256_blendv_epi8(row, _mm256_set1_epi32(count), _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(b)));
    if (write && (!all_zero || count != 0)) _mm256_store_si256(reinterpret_cast<__m256i*>(B[i]), row);
    sum = row;
  }
  bulk->stop = open.top;
  return count;
}
#endif

// Runs the bulk sums of `bulk` over the open frames, writing their rows into
// B when `write` is set. Returns the count of the top frame.
int32_t sum_rows(BulkSums* bulk, bool write) {
#if FLIPPATH_AVX2
  if (has_avx2()) return sum_rows_avx2(bulk, write);
#endif
  alignas(32) int32_t sum[kLabelSlots];
  std::copy(B[bulk->closed_cube], B[bulk->closed_cube] + kLabelSlots, sum);
  for (int32_t i = bulk->closed_cube - 1; i > bulk->deepest; i--) sum_row(i, sum, 0, 0, write);
  const OpenFrames& open = bulk->open;
  int32_t count = bulk->count;
  int32_t kept = open.kept;
  for (int32_t i = bulk->deepest; i >= open.top; i--) {
    uint8_t state = open_frame_state(open, i);
    int b = state & kLabelBits;
    count = open_frame_count(state, count, &kept, sum[A[i][b]]);
    // The frame's state keeps its own count.
    if (sum_row(i, sum, b, count, write) && count == 0 && kept == 0) {
      bulk->stop = i;
      return 0;
    }
  }
  bulk->stop = open.top;
  return count;
}

// Whether bulk sums write their rows into B. They need to only when another
// search from the same start label follows, and a run that reports once has
// none; f sets it for the searches it runs again.
bool write_sums;

// Whether B holds all that the searches from live_label cached; not so after
// bulk sums that left their rows out.
bool cache_whole = true;

// Finishes a search once cube `closed_cube`, below every open frame, is
// closed; the deepest open frame, at cube `deepest`, has just got `count`
// from its child. No visit from here on can pass the closed cube, so none
// reaches the last cube: nothing more is printed, and each visit just sums
// its children. A state x at cube i then returns its cached count, or else
// sum[x] + sum[A[i][x]] over cube i + 1, the same at every visit. An open
// frame adds to the count it has its other child's sum, or the keep child's
// count it kept, and caches the total when it is nonzero; when it is 0, a
// later visit to its state would sum the children like any other. While
// write_sums is set, the counts go into B as the search would have cached
// them, for the search from the same start label that follows; otherwise B
// is marked partial. Once a cube's counts are all 0 and no open frame above
// holds a nonzero keep count, all counts above are 0 too, and B stays 0
// there.
int32_t finish_in_bulk(const OpenFrames& open, int32_t deepest, int32_t count, int32_t closed_cube) {
  BulkSums bulk = {closed_cube, deepest, count, open, 0};
  int32_t total = sum_rows(&bulk, write_sums);
  if (write_sums)
    note_cached(bulk.stop);
  else
    cache_whole = false;
  return total;
}

// The search proper, on the cache of start label a in B.
int32_t search(int32_t a, int32_t b, int32_t d, int32_t k, std::string p) {
  const int32_t top = d;
  // The path text at flip count j is p followed by the digits of flips
  // k + 1..j, so its length is offset + j.
  const std::size_t offset = p.size() - static_cast<std::size_t>(k);
  std::string path = std::move(p);
  path.resize(offset + static_cast<std::size_t>(k + (n - d)));
  slack_valid_from = n + 1;
  forget_fresh_rows();

  // The start chain: the first visit and its keep children down to cube n.
  // On a fresh start label none of them is cached, and they need no slack
  // check: if one has no effect, neither has any below it, and running a
  // visit without effect changes nothing. So the search starts at the last
  // cube, and the chain frames at cubes top..chain_floor - 1 are written only
  // when the climb reaches them.
  OpenFrames open = {top, d, b, 0};
  int32_t chain_level = -1;  // the deepest chain frame still to finish
  if (!live_searched) {
    live_searched = true;
    open.chain_floor = d = n;
    chain_level = n - 1;
  }

  // The visit to make next is (a, b, d) with k flips. Visits that need no
  // frame of their own (a cached count, the last cube, or a skip) are
  // answered in place by settle; the others push a frame and go on to their
  // keep child, or, when that one is answered, to their flip child.
  int32_t count;
  bool answered = settle(a, b, d, k, path, offset + static_cast<std::size_t>(k), &count);
  for (;;) {
    while (!answered) {
      descend(a, &d, &b, &k, &open.kept, &path[offset], n - 1);
      if (!settle(a, b, d + 1, k, path, offset + static_cast<std::size_t>(k), &count)) {
        frame[d++] = static_cast<uint8_t>(b);  // the keep child expands
        continue;
      }
      uint8_t state = static_cast<uint8_t>(b | kFlipping);
      if (count != 0) {
        kept_counts[open.kept++] = count;
        state |= kKeptCount;
      }
      frame[d] = state;
      b = A[d][b];
      path[offset + static_cast<std::size_t>(k)] = static_cast<char>('0' + b);
      k++;
      d++;
      answered = settle(a, b, d, k, path, offset + static_cast<std::size_t>(k), &count);
    }
    // Hand the count back up until a frame has a flip child to expand. k is
    // the flip count of the visit at cube d that gave the count.
    for (;;) {
      if (d == top) return count;
      d--;
#if FLIPPATH_AVX2
      if (d > top && slack_valid_from == d + 1 && has_avx2() && ascend_avx2(&d, &k, &count, &open, top, chain_level))
        return finish_in_bulk(open, d - 1, count, d);
#endif
      if (d < open.chain_floor) {
        if (count == 0 && cached_from == kCubeSlots && d + 1 < n) {
          Climb up = climb(a, d, top, open.chain_label, k);
          fresh_top = up.fresh_top;
          d = up.end;
          if (d < top) return 0;
          chain_level = d;
        }
        open.chain_floor = d;
        frame[d] = static_cast<uint8_t>(open.chain_label);
      }
      uint8_t state = frame[d];
      b = state & kLabelBits;
      if (state & kFlipping) {
        k--;
        if (state & kKeptCount) count = wrap_add(kept_counts[--open.kept], count);
      } else {
        // The keep child is done: on to the flip child.
        if (count != 0) {
          kept_counts[open.kept++] = count;
          state |= kKeptCount;
        }
        frame[d] = state | kFlipping;
        int q = A[d][b];
        path[offset + static_cast<std::size_t>(k)] = static_cast<char>('0' + q);
        int32_t flip_count;
        if (!settle(a, q, d + 1, k + 1, path, offset + static_cast<std::size_t>(k + 1), &flip_count)) {
          b = q;
          k++;
          d++;
          answered = false;
          break;
        }
        if (state & kKeptCount) {
          open.kept--;
          count = wrap_add(count, flip_count);
        } else {
          count = flip_count;
        }
      }
      // Frame d is complete.
      if (count != 0) {
        B[d][b] = count;
        note_cached(d);
        slack_valid_from = std::max(slack_valid_from, d);
        if (d > top && closed(a, d)) return finish_in_bulk(open, d - 1, count, d);
      }
      if (d == chain_level) {
        chain_level--;
        if (d > top && d + kClosedProbe < n && closed(a, d + kClosedProbe))
          return finish_in_bulk(open, d - 1, count, d + kClosedProbe);
      }
    }
  }
}

// Clears B, which holds counts only from cached_from on.
void clear_cache() {
  cache_whole = true;
  if (cached_from <= n) std::memset(B[cached_from], 0, static_cast<std::size_t>(n + 1 - cached_from) * sizeof B[0]);
  cached_from = kCubeSlots;
  live_searched = false;
}

}  // namespace

int32_t f(int32_t a, int32_t b, int32_t d, int32_t k, std::string p) {
  if (live_label != a || !cache_whole) {
    // B takes start label a's whole cache: its earlier searches, run again
    // without printing, leave it as they did the first time.
    clear_cache();
    live_label = a;
    silent = write_sums = true;
    for (const Search& earlier : searches[a]) search(a, earlier.b, earlier.d, earlier.k, earlier.p);
    silent = write_sums = false;
  }
  searches[a].push_back({b, d, k, p});
  return search(a, b, d, k, std::move(p));
}

// A run writes only rows 0..n of A, and B from cached_from on, so only those
// need clearing.
void reset_tables() {
  std::size_t rows = static_cast<std::size_t>(n) + 1;
  std::memset(A, 0, rows * sizeof A[0]);
  clear_cache();
  live_label = 0;
  for (auto& earlier : searches) earlier.clear();
#if FLIPPATH_AVX2
  std::fill(std::begin(climb_ready), std::end(climb_ready), false);
#endif
  n = 0;
  m = 0;
}
