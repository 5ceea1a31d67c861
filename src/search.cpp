// The search: f counts, for start label a, the ways through cubes d..n that
// close back on a with enough flips, printing a path line for each it reaches.
//
// Rules the output follows, at a visit of state (a, b, d) with k flips made:
//  - B[a][d][b] nonzero: return it, whatever k is; nothing is printed.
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
//
// Closed cubes. A cube is closed when each of its states is cached or can
// never have an effect; both are for good. Once a cube below the climbing
// chain is closed, no later visit gets past it, none reaches the last cube,
// and each just sums its children. So the rest is plain sums, cube by cube
// up to the start, and stops early once every count is 0 (and so stays 0).
// Inputs whose counts wrap to 0 a few dozen cubes from the end, as most do,
// need only those cubes searched.
//
// Depth: one frame per cube, in tables indexed by cube number, not on the
// machine stack. The path text is one buffer: a flip writes its digit at the
// position its flip count gives, so returning needs no undo.
//
// Cost: linear in n. Every visit that is neither skipped nor on the start
// chain prints a line or stores a nonzero count, once per state; slack
// recomputation is paid for by the climbs; the bulk sums are one pass.
// Known limit: a threshold near n / 2 makes the search expand a band of
// states over the last half of the row (one or two a cube at full size,
// all six near its top) before a cube closes, which takes several times
// as long as reading the input.
// Status: compared byte for byte with a literal recursive implementation on
// thousands of seeded random inputs, with a literal one that remembers
// visits without effect for n up to 200, and with the literal one under a
// coverage-guided fuzzer.
#include "flippath.h"

#include <algorithm>
#include <cstring>
#include <iterator>
// FLIPPATH_PORTABLE_SLACKS leaves out the AVX2 kernel, so that the tests
// can hold the portable one to the same oracles.
#if defined(__x86_64__) && !defined(FLIPPATH_PORTABLE_SLACKS)
#define FLIPPATH_AVX2 1
#include <immintrin.h>
#endif

alignas(32) int32_t B[kLabelSlots][kCubeSlots][kLabelSlots];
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
// while B[a][d][b] is 0 and d >= slack_valid_from.
alignas(32) int32_t slack[kCubeSlots][kLabelSlots];
int32_t slack_valid_from;

// The frame of the visit in progress at cube d: its label and flip count,
// whether it has moved on to the flip child, and the keep child's count.
int8_t frame_label[kCubeSlots];
int32_t frame_flips[kCubeSlots];
bool frame_flipping[kCubeSlots];
int32_t frame_keep[kCubeSlots];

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
void compute_cube(int32_t a, int32_t d) {
  for (int b = 0; b < kLabelSlots; b++) {
    int q = A[d][b];
    int32_t keep = B[a][d + 1][b];
    int32_t flip = B[a][d + 1][q];
    if (keep != 0 && flip != 0)
      slack[d][b] = wrap_add(keep, flip) == 0 ? kNever : -1;
    else if (keep != 0 || flip != 0)
      slack[d][b] = -1;
    else
      slack[d][b] = std::min(slack[d + 1][b], std::max(slack[d + 1][q] - 1, -1));
  }
}

#if FLIPPATH_AVX2
// The same rule for all eight labels at once, with AVX2.
[[gnu::target("avx2")]] void compute_cubes_avx2(int32_t a, int32_t from, int32_t to) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i never_slack = _mm256_set1_epi32(kNever);
  for (int32_t d = from; d >= to; d--) {
    __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(B[a][d + 1]));
    __m256i below = _mm256_load_si256(reinterpret_cast<const __m256i*>(slack[d + 1]));
    __m256i opposite = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(A[d])));
    __m256i flip = _mm256_permutevar8x32_epi32(keep, opposite);
    __m256i flip_slack = _mm256_max_epi32(_mm256_add_epi32(_mm256_permutevar8x32_epi32(below, opposite), none), none);
    __m256i neither = _mm256_min_epi32(below, flip_slack);
    __m256i keep_free = _mm256_cmpeq_epi32(keep, zero);
    __m256i flip_free = _mm256_cmpeq_epi32(flip, zero);
    __m256i sum_zero = _mm256_cmpeq_epi32(_mm256_add_epi32(keep, flip), zero);
    __m256i both_cached = _mm256_andnot_si256(_mm256_or_si256(keep_free, flip_free), none);
    __m256i cached = _mm256_blendv_epi8(none, never_slack, _mm256_and_si256(both_cached, sum_zero));
    __m256i result = _mm256_blendv_epi8(cached, neither, _mm256_and_si256(keep_free, flip_free));
    _mm256_store_si256(reinterpret_cast<__m256i*>(slack[d]), result);
  }
}
#endif

// Recomputes the slacks of cubes from - 1 down to `to`, deepest first.
void compute_slacks(int32_t a, int32_t from, int32_t to) {
  int32_t d = from - 1;
  if (d == n) {
    for (int b = 0; b < kLabelSlots; b++) slack[d][b] = last_cube_slack(a, b);
    d--;
  }
#if FLIPPATH_AVX2
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) {
    compute_cubes_avx2(a, d, to);
    return;
  }
#endif
  for (; d >= to; d--) compute_cube(a, d);
}

int32_t slack_of(int32_t a, int32_t d, int b) {
  if (slack_valid_from > d) {
    compute_slacks(a, slack_valid_from, d);
    slack_valid_from = d;
  }
  return slack[d][b];
}

// A visit at the last cube: 1 if the way closes with enough flips, after
// printing its path text, else 0.
int32_t close_at_last_cube(int32_t a, int b, int32_t k, const std::string& path, std::size_t length) {
  bool closes;
  if (A[n][b] == a)
    closes = !(wrap_sub(m, 1) > k);
  else
    closes = b == a && !(k < m);
  if (!closes) return 0;
  std::fwrite(path.data(), 1, length, output);
  std::fputc('\n', output);
  std::fflush(output);
  return 1;
}

// Answers a visit that needs no frame of its own: false if it must expand.
inline bool settle(int32_t a, int b, int32_t d, int32_t k, const std::string& path, std::size_t length, int32_t* count) {
  if (B[a][d][b] != 0) {
    *count = B[a][d][b];
  } else if (d == n) {
    *count = close_at_last_cube(a, b, k, path, length);
  } else if (k <= slack_of(a, d, b)) {
    *count = 0;
  } else {
    return false;
  }
  return true;
}

// searched[a]: a search for start label a has run, so B[a] may hold counts.
bool searched[kLabelSlots];

// A cube is closed when every state there is cached or can never have an
// effect. Both are for good: a cached count never changes, and a state no
// visit can affect has only such states or cached ones below it.
bool closed(int32_t a, int32_t d) {
  slack_of(a, d, 0);  // brings the slacks of cube d up to date
  for (int x = 0; x < kLabelSlots; x++)
    if (B[a][d][x] == 0 && !never(slack[d][x])) return false;
  return true;
}

// Finishes a fresh search whose start chain (label b, cubes top..c - 1, all
// waiting for their keep child) has just got the count of its frame at cube
// c, given that cube `closed_cube` below c is closed. No visit from here on
// can pass the closed cube, so none reaches the last cube: nothing more is
// printed, and each visit just sums its children. A state x at cube i then
// returns its cached count, or else sum[x] + sum[A[i][x]] over cube i + 1,
// the same at every visit; the chain frames add their flip child's to their
// keep child's. Below c the cache decides; above c nothing is cached yet.
// The counts go into B as the search would have cached them, so that a
// later search from the same start label finds them.
int32_t finish_in_bulk(int32_t a, int b, int32_t top, int32_t c, int32_t count, int32_t closed_cube) {
  int32_t sum[kLabelSlots];
  std::copy(B[a][closed_cube], B[a][closed_cube] + kLabelSlots, sum);
  for (int32_t i = closed_cube - 1; i >= c; i--) {
    for (int x = 0; x < kLabelSlots; x++)
      if (B[a][i][x] == 0) B[a][i][x] = wrap_add(sum[x], sum[A[i][x]]);
    std::copy(B[a][i], B[a][i] + kLabelSlots, sum);
  }
  for (int32_t i = c - 1; i >= top; i--) {
    count = wrap_add(count, sum[A[i][b]]);  // the chain frame at cube i
    int32_t* counts = B[a][i];
    bool all_zero = count == 0;
    for (int x = 0; x < kLabelSlots; x++) {
      counts[x] = wrap_add(sum[x], sum[A[i][x]]);
      all_zero = all_zero && counts[x] == 0;
    }
    if (all_zero) return 0;  // and so are all counts above: B stays 0
    if (count != 0) counts[b] = count;  // the chain state keeps its own count
    std::copy(counts, counts + kLabelSlots, sum);
  }
  return count;
}

}  // namespace

int32_t f(int32_t a, int32_t b, int32_t d, int32_t k, std::string p) {
  const int32_t top = d;
  // The path text at flip count j is p followed by the digits of flips
  // k + 1..j, so its length is offset + j.
  const std::size_t offset = p.size() - static_cast<std::size_t>(k);
  std::string path = std::move(p);
  path.resize(offset + static_cast<std::size_t>(k + (n - d)));
  slack_valid_from = n + 1;

  // The start chain: the first visit and its keep children down to cube n.
  // On a fresh start label none of them is cached, and they need no slack
  // check: if one has no effect, neither has any below it, and running a
  // visit without effect changes nothing. So the search starts at the last
  // cube, and the chain frames at cubes top..chain_floor - 1 are written only
  // when the climb reaches them.
  const int8_t chain_label = static_cast<int8_t>(b);
  const int32_t chain_flips = k;
  int32_t chain_floor = d;
  int32_t chain_level = -1;  // the deepest chain frame still to finish
  if (!searched[a]) {
    searched[a] = true;
    chain_floor = d = n;
    chain_level = n - 1;
  }

  // The visit to make next is (a, b, d) with k flips. Visits that need no
  // frame of their own (a cached count, the last cube, or a skip) are
  // answered in place by settle; the others push a frame and go on to their
  // keep child.
  int32_t count;
  bool answered = settle(a, b, d, k, path, offset + static_cast<std::size_t>(k), &count);
  for (;;) {
    while (!answered) {
      frame_label[d] = static_cast<int8_t>(b);
      frame_flips[d] = k;
      frame_flipping[d] = false;
      d++;  // the keep child: same label, same flips
      answered = settle(a, b, d, k, path, offset + static_cast<std::size_t>(k), &count);
    }
    // Hand the count back up until a frame has a flip child to expand.
    for (;;) {
      if (d == top) return count;
      d--;
      if (d < chain_floor) {
        chain_floor = d;
        frame_label[d] = chain_label;
        frame_flips[d] = chain_flips;
        frame_flipping[d] = false;
      }
      if (!frame_flipping[d]) {
        frame_flipping[d] = true;
        frame_keep[d] = count;
        b = A[d][frame_label[d]];
        k = frame_flips[d] + 1;
        path[offset + static_cast<std::size_t>(frame_flips[d])] = static_cast<char>('0' + b);
        d++;
        answered = settle(a, b, d, k, path, offset + static_cast<std::size_t>(k), &count);
        if (!answered) break;
        d--;  // the flip child is answered: frame d is complete
      }
      count = wrap_add(frame_keep[d], count);
      if (count != 0) {
        B[a][d][frame_label[d]] = count;
        slack_valid_from = std::max(slack_valid_from, d);
      }
      if (d == chain_level) {
        chain_level--;
        if (d > top && d + kClosedProbe < n && closed(a, d + kClosedProbe))
          return finish_in_bulk(a, chain_label, top, d, count, d + kClosedProbe);
      }
    }
  }
}

// A run writes only rows 0..n of A and B, so only those need clearing.
void reset_tables() {
  std::size_t rows = static_cast<std::size_t>(n) + 1;
  std::memset(A, 0, rows * sizeof A[0]);
  for (auto& table : B) std::memset(table, 0, rows * sizeof table[0]);
  std::fill(std::begin(searched), std::end(searched), false);
  n = 0;
  m = 0;
}
