// The tables, in memory mapped straight from the system: pages cost nothing
// until first touched, and large tables ask for transparent huge pages,
// which take far fewer faults to touch.
#include "tables.h"

#include <sys/mman.h>

#include <cstring>

int32_t n;
int32_t m;
int8_t (*A)[kLabelSlots];
int32_t (*B)[kLabelSlots];
uint8_t* frames;
int32_t* kept;
uint8_t (*records)[kLabelSlots];
uint64_t* inverse;
char* path_text;

namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;

// A mapping and its size, so that it can be grown or given back.
struct Mapping {
  void* base = nullptr;
  std::size_t bytes = 0;
};

Mapping cube_map, search_map, path_map;

void advise(void* base, std::size_t bytes) {
  if (bytes >= kHugePage) madvise(base, bytes, MADV_HUGEPAGE);
}

// Mappings from one huge page up start on a huge page and take whole huge
// pages, so that none of them falls back to small pages: left to the
// system, a mapping's first and last 2 MiB or so take 4 KiB pages, one
// fault each.
std::size_t mapping_size(std::size_t bytes) {
  return bytes < kHugePage ? bytes : (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// An address range for a mapping of `bytes` (a mapping_size), reserved with
// no access and aligned as above; nullptr if there is no room.
char* reserve(std::size_t bytes) {
  const std::size_t align = bytes < kHugePage ? 0 : kHugePage;
  void* base = mmap(nullptr, bytes + align, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char* const start = static_cast<char*>(base);
  const std::size_t head = align ? (align - reinterpret_cast<uintptr_t>(start) % align) % align : 0;
  if (head) munmap(start, head);
  if (align - head) munmap(start + head + bytes, align - head);
  return start + head;
}

bool map(Mapping* mapping, std::size_t bytes) {
  bytes = mapping_size(bytes);
  char* at = reserve(bytes);
  if (!at) return false;
  void* base = mmap(at, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (base == MAP_FAILED) {
    munmap(at, bytes);
    return false;
  }
  advise(base, bytes);
  *mapping = {base, bytes};
  return true;
}

// Grows a mapping to at least `bytes`, keeping its contents; the new part
// reads as zeros.
bool grow(Mapping* mapping, std::size_t bytes) {
  if (bytes <= mapping->bytes) return true;
  std::size_t target = mapping->bytes ? mapping->bytes : 4096;
  while (target < bytes) target *= 2;
  if (!mapping->base) return map(mapping, target);
  target = mapping_size(target);
  char* at = reserve(target);
  if (!at) return false;
  void* base = mremap(mapping->base, mapping->bytes, target, MREMAP_MAYMOVE | MREMAP_FIXED, at);
  if (base == MAP_FAILED) {
    munmap(at, target);
    return false;
  }
  advise(base, target);
  *mapping = {base, target};
  return true;
}

void unmap(Mapping* mapping) {
  if (mapping->base) munmap(mapping->base, mapping->bytes);
  *mapping = {};
}

std::size_t round_up(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

}  // namespace

int64_t grow_cube_table(int64_t cubes) {
  if (!grow(&cube_map, static_cast<std::size_t>(cubes) * sizeof A[0])) return 0;
  A = static_cast<int8_t(*)[kLabelSlots]>(cube_map.base);
  return static_cast<int64_t>(cube_map.bytes / sizeof A[0]);
}

bool allocate_search_tables(std::size_t path_bytes) {
  unmap(&search_map);
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  const std::size_t b_bytes = round_up(rows * sizeof B[0]);
  const std::size_t record_bytes = round_up(rows * sizeof records[0]);
  const std::size_t inverse_bytes = round_up(rows * sizeof inverse[0]);
  const std::size_t kept_bytes = round_up(rows * sizeof kept[0]);
  const std::size_t frame_bytes = round_up(rows);
  if (!map(&search_map, b_bytes + record_bytes + inverse_bytes + kept_bytes + frame_bytes)) return false;
  // The tables that every costly run touches come first, and those that
  // only some touch (windows, cubes that repeat a label) last, so that runs
  // without them leave the huge pages at the end untouched.
  char* at = static_cast<char*>(search_map.base);
  B = reinterpret_cast<int32_t(*)[kLabelSlots]>(at);
  kept = reinterpret_cast<int32_t*>(at += b_bytes);
  frames = reinterpret_cast<uint8_t*>(at += kept_bytes);
  records = reinterpret_cast<uint8_t(*)[kLabelSlots]>(at += frame_bytes);
  inverse = reinterpret_cast<uint64_t*>(at += record_bytes);
  return grow_path_text(path_bytes);
}

bool grow_path_text(std::size_t bytes) {
  if (!grow(&path_map, bytes)) return false;
  path_text = static_cast<char*>(path_map.base);
  return true;
}

void free_tables() {
  unmap(&cube_map);
  unmap(&search_map);
  unmap(&path_map);
  A = nullptr;
  B = nullptr;
  records = nullptr;
  inverse = nullptr;
  kept = nullptr;
  frames = nullptr;
  path_text = nullptr;
  n = 0;
  m = 0;
}
