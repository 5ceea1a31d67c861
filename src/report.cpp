// The report: one search per start label, its count on a line of its own
// after that label's path lines, then the wrapped total of the six.
#include "flippath.h"

#include <cstring>

int32_t report() {
  int32_t total = 0;
  for (int32_t s = 1; s <= 6; s++) {
    std::string start = {'A', static_cast<char>('0' + s)};
    int32_t count = f(s, s, 1, 0, start);
    std::fprintf(output, "%d\n", count);
    total = wrap_add(total, count);
  }
  std::fprintf(output, "%d\n", total);
  return total;
}

// A run writes only rows 0..n of A and B, so only those need clearing.
void reset_tables() {
  std::size_t rows = static_cast<std::size_t>(n) + 1;
  std::memset(A, 0, rows * sizeof A[0]);
  for (auto& table : B) std::memset(table, 0, rows * sizeof table[0]);
  n = 0;
  m = 0;
}
