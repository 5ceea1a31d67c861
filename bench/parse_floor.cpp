// The parse floor: reads standard input in blocks, parses the whitespace-
// separated decimal integers a byte at a time and prints their sum, and does
// nothing else: the cost of merely reading flippath's input.
#include <cstdint>
#include <cstdio>
#include <unistd.h>

int main() {
  static char block[1 << 16];
  int64_t sum = 0, value = 0;
  bool negative = false, in_number = false;
  for (ssize_t got; (got = read(0, block, sizeof block)) > 0;) {
    for (ssize_t i = 0; i < got; i++) {
      char c = block[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        in_number = true;
      } else if (c == '-') {
        negative = true;
      } else if (c != '+') {
        if (in_number) sum += negative ? -value : value;
        value = 0;
        negative = in_number = false;
      }
    }
  }
  if (in_number) sum += negative ? -value : value;
  std::printf("%lld\n", static_cast<long long>(sum));
  return 0;
}
