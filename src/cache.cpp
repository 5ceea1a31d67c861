// f: which start label's cache B holds, and the searches run on it.
//
// The caches of different start labels never meet, and a search depends only on
// the input and its own label's cache. So B holds the cache of the start label
// searched last, and f hands it to another label by clearing it (the rows are
// cleared by the next search, before it reads them; see search.h) and running
// that label's earlier searches again without printing, which leaves B as they
// left it. The closing sums of a search (finish.cpp) leave their counts out of
// B, and the search marks B as partial, so that the next search from that label
// reruns too; a rerun does without closing sums. Only a second report in one
// process (the tests) ever reruns anything.
#include <algorithm>
#include <vector>

#if defined(FLIPPATH_WITH_AVX2) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

#include "expansions.h"
#include "search.h"

std::FILE* output = stdout;

namespace {

constexpr int kNoStartLabel = 0;  // B holds no start label's cache

struct Earlier {
  int32_t b, d, k;
  std::string p;
};

// What B holds from one search to the next.
struct Cache {
  std::vector<Earlier> searches[kLabelSlots];  // by start label, in order
  int live_label = kNoStartLabel;               // the start label whose cache B holds
  bool whole = true;                            // B holds all that its searches cached
  int32_t cached_from = kNoCube;                // see Search
  int32_t stale_from = kNoCube, stale_to = kNoStaleTo;
};
Cache cache;

// Hands B to another start label: the rows where the last one cached
// counts are stale until the next search clears them.
void clear_cache() {
  if (cache.cached_from != kNoCube) {
    cache.stale_from = std::min(cache.stale_from, cache.cached_from);
    cache.stale_to = n;
  }
  cache.cached_from = kNoCube;
  cache.whole = true;
}

using SearchRun = int32_t (*)(Search& s, int32_t b, int32_t d, int32_t k);

// The AVX2 build of the search where the processor and the system have
// AVX2. glibc has found that out already as the program started; libgcc's
// __builtin_cpu_supports would run cpuid queries of its own, which are slow
// on virtual machines.
SearchRun pick_search() {
#if defined(FLIPPATH_WITH_AVX2) && __has_include(<sys/platform/x86.h>)
  if (CPU_FEATURE_ACTIVE(AVX2)) return avx2::run_search;
#elif defined(FLIPPATH_WITH_AVX2)
  if (__builtin_cpu_supports("avx2")) return avx2::run_search;
#endif
  return portable::run_search;
}

int32_t run(int32_t a, const Earlier& search, bool again) {
  static const SearchRun run_search = pick_search();
  count_from_here();
  Search s{};
  s.a = a;
  s.print = !again;
  s.whole_cache = again;
  s.cached_from = cache.cached_from;
  s.stale_from = cache.stale_from;
  s.stale_to = cache.stale_to;
  s.fresh = cache.cached_from == kNoCube;
  s.offset = search.p.size() - static_cast<std::size_t>(search.k);
  // The path text: p, then a digit for each flip from cube d to n - 1.
  if (!grow_path_text(search.p.size() + static_cast<std::size_t>(n) + 1)) {
    std::fprintf(stderr, "flippath: cannot allocate memory for a path text of %zu bytes\n",
                 search.p.size() + static_cast<std::size_t>(n));
    std::exit(1);
  }
  search.p.copy(path_text, search.p.size());
  s.tab = {A, B, records, frames, kept, inverse, path_text, n, m};
  int32_t count = run_search(s, search.b, search.d, search.k);
  cache.cached_from = s.cached_from;
  cache.stale_from = s.stale_from;
  cache.stale_to = s.stale_to;
  if (s.sums_left_out) cache.whole = false;
  return count;
}

}  // namespace

int32_t f(int32_t a, int32_t b, int32_t d, int32_t k, std::string p) {
  if (cache.live_label != a || !cache.whole) {
    clear_cache();
    cache.live_label = a;
    for (const Earlier& earlier : cache.searches[a]) run(a, earlier, true);
  }
  cache.searches[a].push_back({b, d, k, std::move(p)});
  return run(a, cache.searches[a].back(), false);
}

void print_path(const Search& s, int32_t flips) {
  count_from_here();
  std::fwrite(s.tab.path, 1, s.offset + static_cast<std::size_t>(flips), output);
  std::fputc('\n', output);
  std::fflush(output);
}

void reset_tables() {
  free_tables();
  cache = Cache();
}
