// Decodes the bytes into a small valid input and checks that the program's
// output for it is the literal search's, byte for byte.
//
// Byte 0 gives n (1 to 12), byte 1 the threshold, and each further byte one
// label (1 to 6, repeats allowed); cubes the bytes do not reach are 1 2 3 4 5 6.
#include <climits>
#include <cstdint>
#include <string>

#include "literal.h"
#include "report_output.h"

namespace {

const int32_t kThresholds[] = {INT_MIN, INT_MIN + 1, INT_MIN + 2, INT_MAX - 2, INT_MAX - 1, INT_MAX};
constexpr int32_t kSmallest = -3;  // other bytes give kSmallest, kSmallest + 1, ...

std::string decode(const uint8_t* data, std::size_t size) {
  auto byte = [&](std::size_t i, uint8_t fallback) { return i < size ? data[i] : fallback; };
  int32_t cubes = 1 + byte(0, 0) % 12;
  uint8_t pick = byte(1, 3);
  int32_t threshold = pick < 6 ? kThresholds[pick] : kSmallest + (pick - 6) % 20;
  std::string text = std::to_string(cubes) + " " + std::to_string(threshold) + "\n";
  for (int32_t i = 0; i < cubes; i++) {
    for (std::size_t j = 0; j < 6; j++) {
      std::size_t at = 2 + static_cast<std::size_t>(i) * 6 + j;
      text += static_cast<char>('1' + (at < size ? data[at] % 6 : j));
      text += j == 5 ? '\n' : ' ';
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input = decode(data, size);
  check_report(input, literal_output(input));
  return 0;
}
