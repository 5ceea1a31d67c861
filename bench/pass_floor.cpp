// The pass floor: what the passes over the row that the band's slowest rows
// take would cost with no work at all beyond their loads and stores.
//
//   pass_floor N traffic   each cube's step depends on nothing carried
//   pass_floor N chain     each pass carries a row from cube to cube through
//                          one lane permute and one add or min
//
// For each of six start labels, six passes over cubes 1..N, in the order and
// with the loads and stores of the search's: the start chain's climb up
// (reads A, writes B), the slack rows up (A, B read and written), the descent
// and the walked way down (A, B, writes the frame and kept tables), the climb
// back up (A, the frame and kept tables, B read and written) and the closing
// sums up (A, B, the frames). The tables are as wide as flippath's (rows of A
// 8 bytes, of B 32; 1 and 4 bytes a cube for the frames and kept counts), in
// huge pages, all touched before the clock starts. It prints on stderr the
// time the passes took, and their checksum on stdout.
#include <immintrin.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr int kStartLabels = 6;
constexpr int kPasses = 6;

template <typename T>
T* table(std::size_t count) {
  const std::size_t bytes = (count * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
  void* base = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    std::perror("pass_floor: mmap");
    std::exit(1);
  }
  char* at = static_cast<char*>(base) + (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
  madvise(at, bytes, MADV_HUGEPAGE);
  std::memset(at, 0, bytes);
  return reinterpret_cast<T*>(at);
}

struct Tables {
  int8_t (*a)[8];
  int32_t (*b)[8];
  uint8_t* frames;
  int32_t* kept;
};

// The six passes of one start label. With kChain, each step's row goes
// through a permute by the cube's row of A into the next cube's step; else
// steps are independent and only the checksum joins them.
template <bool kChain>
__m256i passes(const Tables& t, int64_t n, __m256i carried) {
  const auto opposite = [&](int64_t i) { return _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.a[i]))); };
  const auto load = [&](int64_t i) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.b[i])); };
  const auto store = [&](int64_t i, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(t.b[i]), v); };
  const auto step = [&](__m256i value, __m256i index) {
    return kChain ? _mm256_add_epi32(_mm256_permutevar8x32_epi32(carried, index), value) : _mm256_add_epi32(value, index);
  };
  const auto carry = [&](__m256i v) { carried = kChain ? v : _mm256_xor_si256(carried, v); };
  const __m256i one = _mm256_set1_epi32(1);
  for (int64_t i = n; i >= 1; i--) {  // the start chain's climb
    const __m256i v = step(one, opposite(i));
    if (kChain) carried = v;
    store(i, v);
  }
  for (int64_t i = n; i >= 1; i--) {  // the slack rows
    const __m256i v = kChain ? _mm256_min_epi32(step(load(i), opposite(i)), carried) : step(load(i), opposite(i));
    if (kChain) carried = v;
    store(i, v);
  }
  for (int pass = 0; pass < 2; pass++) {  // the descent, the walked way
    for (int64_t i = 1; i <= n; i++) {
      carry(step(load(i), opposite(i)));
      t.frames[i] = static_cast<uint8_t>(i);
      t.kept[i] = static_cast<int32_t>(i);
    }
  }
  for (int64_t i = n; i >= 1; i--) {  // the climb back up
    const __m256i v = step(_mm256_add_epi32(load(i), _mm256_set1_epi32(t.kept[i] + t.frames[i])), opposite(i));
    if (kChain) carried = v;
    store(i, v);
  }
  for (int64_t i = n; i >= 1; i--) carry(step(_mm256_add_epi32(load(i), _mm256_set1_epi32(t.frames[i])), opposite(i)));
  return carried;
}

}  // namespace

int main(int argc, char** argv) {
  const bool chain = argc == 3 && std::strcmp(argv[2], "chain") == 0;
  if (argc != 3 || (!chain && std::strcmp(argv[2], "traffic") != 0) || std::atoll(argv[1]) < 1) {
    std::fprintf(stderr, "usage: pass_floor N traffic|chain\n");
    return 2;
  }
  const int64_t n = std::atoll(argv[1]);
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  const Tables t{table<int8_t[8]>(rows), table<int32_t[8]>(rows), table<uint8_t>(rows), table<int32_t>(rows)};
  uint64_t seed = 20270105;
  for (std::size_t i = 0; i < rows; i++) {  // rows of A: labels 0..7 rotated, a permutation
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    for (int l = 0; l < 8; l++) t.a[i][l] = static_cast<int8_t>((l + (seed >> 61)) & 7);
  }
  const auto start = std::chrono::steady_clock::now();
  __m256i carried = _mm256_setzero_si256();
  for (int label = 0; label < kStartLabels; label++)
    carried = chain ? passes<true>(t, n, carried) : passes<false>(t, n, carried);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s: %.1f ms, %.2f ns a cube and pass\n", argv[2], seconds * 1e3,
               seconds * 1e9 / (static_cast<double>(n) * kStartLabels * kPasses));
  std::printf("%d\n", _mm256_extract_epi32(carried, 0));
  return 0;
}
