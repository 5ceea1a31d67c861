// Row: eight 32-bit lanes, one per label 0..7 (lane 7 is a pad), the type
// every rule of the search that runs on a whole cube at once is written
// against. It has two implementations: one AVX2 register where the
// translation unit is built with AVX2, and a plain array otherwise. The
// search's sources are built once each way; see search.h.
//
// Masks are rows whose lanes are all ones (true) or all zeros (false).
#ifndef FLIPPATH_ROW_H
#define FLIPPATH_ROW_H

#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>

struct Row {
  __m256i v;
};

inline Row row_load(const int32_t* p) { return {_mm256_load_si256(reinterpret_cast<const __m256i*>(p))}; }
inline void row_store(int32_t* p, Row r) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), r.v); }
// Eight signed bytes, such as a row of A, widened to lanes.
inline Row row_bytes(const int8_t* p) {
  return {_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
}
inline Row row_all(int32_t x) { return {_mm256_set1_epi32(x)}; }
// The low 32 bits of *p in the even lanes, the high 32 in the odd ones.
inline Row row_all_pair(const uint64_t* p) {
  return {_mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
}
inline Row row_lanes() { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
inline Row operator+(Row a, Row b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline Row operator-(Row a, Row b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline Row operator&(Row a, Row b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Row operator|(Row a, Row b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Row operator^(Row a, Row b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline Row and_not(Row a, Row b) { return {_mm256_andnot_si256(b.v, a.v)}; }  // a & ~b
inline Row row_min(Row a, Row b) { return {_mm256_min_epi32(a.v, b.v)}; }
inline Row row_max(Row a, Row b) { return {_mm256_max_epi32(a.v, b.v)}; }
inline Row row_min_unsigned(Row a, Row b) { return {_mm256_min_epu32(a.v, b.v)}; }
inline Row operator>(Row a, Row b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
inline Row operator==(Row a, Row b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
inline Row shift_left(Row a, Row count) { return {_mm256_sllv_epi32(a.v, count.v)}; }
inline Row shift_right(Row a, Row count) { return {_mm256_srlv_epi32(a.v, count.v)}; }
// Lane i of the result is lane index[i] & 7 of values.
inline Row row_permute(Row values, Row index) { return {_mm256_permutevar8x32_epi32(values.v, index.v)}; }
inline Row row_select(Row mask, Row if_true, Row if_false) { return {_mm256_blendv_epi8(if_false.v, if_true.v, mask.v)}; }
// Bit i is set when lane i of the mask is true.
inline unsigned row_bits(Row mask) { return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask.v))); }
inline int32_t row_lane(Row r, int i) {
  return _mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(r.v, _mm256_set1_epi32(i)));
}
// Whether some lane of `mask` holds a bit that is also set in r.
inline bool row_any(Row r, Row mask) { return _mm256_testz_si256(r.v, mask.v) == 0; }
// The bitwise or of all lanes.
inline int32_t row_or_lanes(Row r) {
  __m256i x = _mm256_or_si256(r.v, _mm256_permute2x128_si256(r.v, r.v, 1));
  x = _mm256_or_si256(x, _mm256_shuffle_epi32(x, 0x4e));
  x = _mm256_or_si256(x, _mm256_shuffle_epi32(x, 0xb1));
  return _mm256_cvtsi256_si32(x);
}

#else

struct Row {
  alignas(32) int32_t v[8];
};

#define FLIPPATH_ROW_MAP(expr) \
  Row r;                       \
  for (int i = 0; i < 8; i++) r.v[i] = (expr); \
  return r

inline Row row_load(const int32_t* p) { FLIPPATH_ROW_MAP(p[i]); }
inline void row_store(int32_t* p, Row r) {
  for (int i = 0; i < 8; i++) p[i] = r.v[i];
}
inline Row row_bytes(const int8_t* p) { FLIPPATH_ROW_MAP(p[i]); }
inline Row row_all(int32_t x) { FLIPPATH_ROW_MAP(x); }
inline Row row_all_pair(const uint64_t* p) {
  FLIPPATH_ROW_MAP(static_cast<int32_t>(static_cast<uint32_t>(*p >> (i & 1 ? 32 : 0))));
}
inline Row row_lanes() { FLIPPATH_ROW_MAP(i); }
// Lanes add and subtract with wrap-around, as the AVX2 instructions do.
inline Row operator+(Row a, Row b) {
  FLIPPATH_ROW_MAP(static_cast<int32_t>(static_cast<uint32_t>(a.v[i]) + static_cast<uint32_t>(b.v[i])));
}
inline Row operator-(Row a, Row b) {
  FLIPPATH_ROW_MAP(static_cast<int32_t>(static_cast<uint32_t>(a.v[i]) - static_cast<uint32_t>(b.v[i])));
}
inline Row operator&(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] & b.v[i]); }
inline Row operator|(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] | b.v[i]); }
inline Row operator^(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] ^ b.v[i]); }
inline Row and_not(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] & ~b.v[i]); }
inline Row row_min(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] < b.v[i] ? a.v[i] : b.v[i]); }
inline Row row_max(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] > b.v[i] ? a.v[i] : b.v[i]); }
inline Row row_min_unsigned(Row a, Row b) {
  FLIPPATH_ROW_MAP(static_cast<uint32_t>(a.v[i]) < static_cast<uint32_t>(b.v[i]) ? a.v[i] : b.v[i]);
}
inline Row operator>(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] > b.v[i] ? -1 : 0); }
inline Row operator==(Row a, Row b) { FLIPPATH_ROW_MAP(a.v[i] == b.v[i] ? -1 : 0); }
inline Row shift_left(Row a, Row count) {
  FLIPPATH_ROW_MAP(static_cast<uint32_t>(count.v[i]) > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a.v[i]) << count.v[i]));
}
inline Row shift_right(Row a, Row count) {
  FLIPPATH_ROW_MAP(static_cast<uint32_t>(count.v[i]) > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a.v[i]) >> count.v[i]));
}
inline Row row_permute(Row values, Row index) { FLIPPATH_ROW_MAP(values.v[index.v[i] & 7]); }
inline Row row_select(Row mask, Row if_true, Row if_false) { FLIPPATH_ROW_MAP(mask.v[i] < 0 ? if_true.v[i] : if_false.v[i]); }
inline unsigned row_bits(Row mask) {
  unsigned bits = 0;
  for (int i = 0; i < 8; i++) bits |= (mask.v[i] < 0 ? 1u : 0u) << i;
  return bits;
}
inline int32_t row_lane(Row r, int i) { return r.v[i & 7]; }
inline bool row_any(Row r, Row mask) {
  int32_t x = 0;
  for (int i = 0; i < 8; i++) x |= r.v[i] & mask.v[i];
  return x != 0;
}
inline int32_t row_or_lanes(Row r) {
  int32_t x = 0;
  for (int i = 0; i < 8; i++) x |= r.v[i];
  return x;
}

#undef FLIPPATH_ROW_MAP

#endif

// Shared by both implementations.
inline Row operator>=(Row a, Row b) { return (a > b) | (a == b); }
inline Row operator<(Row a, Row b) { return b > a; }
inline Row operator!=(Row a, Row b) { return (a == b) ^ row_all(-1); }
inline Row row_not(Row mask) { return mask ^ row_all(-1); }
// Lane i holds 1 << i.
inline Row row_lane_bit_values() { return shift_left(row_all(1), row_lanes()); }
// The mask of the lanes whose bit is set in each lane of `bits`.
inline Row row_bit_set(Row bits) { return (bits & row_lane_bit_values()) == row_lane_bit_values(); }
// The mask of the lanes whose bit is set in `bits`.
inline Row row_from_bits(unsigned bits) { return row_bit_set(row_all(static_cast<int32_t>(bits))); }
// The mask of lane i alone, i from 0 to 7: a load, where a compare with i
// broadcast would take three instructions for a lane known only at run time.
alignas(32) inline constexpr int32_t kLaneMasks[8][8] = {
    {-1, 0, 0, 0, 0, 0, 0, 0}, {0, -1, 0, 0, 0, 0, 0, 0}, {0, 0, -1, 0, 0, 0, 0, 0}, {0, 0, 0, -1, 0, 0, 0, 0},
    {0, 0, 0, 0, -1, 0, 0, 0}, {0, 0, 0, 0, 0, -1, 0, 0}, {0, 0, 0, 0, 0, 0, -1, 0}, {0, 0, 0, 0, 0, 0, 0, -1}};
inline Row row_lane_mask(int i) { return row_load(kLaneMasks[i]); }
inline Row row_with_lane(Row r, int i, int32_t x) { return row_select(row_lane_mask(i), row_all(x), r); }

#endif
