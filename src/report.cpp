// The report: one search per start label, its count on a line of its own
// after that label's path lines, then the wrapped total of the six.
#include "flippath.h"

void report() {
  int32_t total = 0;
  for (int32_t s = 1; s <= 6; s++) {
    std::string start = {'A', static_cast<char>('0' + s)};
    int32_t count = f(s, s, 1, 0, start);
    std::fprintf(output, "%d\n", count);
    total = wrap_add(total, count);
  }
  std::fprintf(output, "%d\n", total);
}
