// Decodes the bytes into a valid input of up to 200 cubes and checks that
// the program's output for it is the remembering literal search's, byte for
// byte. Rows that long reach what a dozen cubes never do: windows of many
// frames, their rankings and give-ups, the reach probe, the climb's early
// stop and the closing sums over long stretches.
//
// Byte 0 gives n (1 to 200). Byte 1 gives the threshold: the choices of
// fuzz_search, or one that scales with n (n / 8 up to n + 1), where the
// long bands of cached counts are. Byte 2 gives the length of a head (0 to
// 7 cubes) and of a body (1 to 8 cubes); the row is the head, then the body
// over and over, then a tail of whatever cubes the bytes left give, which
// ends the row. Each further byte is one label (1 to 6, repeats allowed);
// cubes the bytes do not reach are 1 2 3 4 5 6.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "literal.h"
#include "report_output.h"

namespace {

const int32_t kThresholds[] = {INT_MIN, INT_MIN + 1, INT_MIN + 2, INT_MAX - 2, INT_MAX - 1, INT_MAX};
constexpr int32_t kSmallest = -3;  // small thresholds: kSmallest, kSmallest + 1, ..

int32_t threshold(uint8_t pick, int32_t cubes) {
  if (pick < 6) return kThresholds[pick];
  if (pick < 128) return kSmallest + (pick - 6) % 20;
  // n / 8 .. n + 1: a fraction of n, from 9/72 to 72/72, and an offset.
  return cubes * (9 + (pick - 128) % 64) / 72 + pick % 3 - 1;
}

std::string decode(const uint8_t* data, std::size_t size) {
  auto byte = [&](std::size_t i, uint8_t fallback) { return i < size ? data[i] : fallback; };
  const int32_t cubes = 1 + byte(0, 0) % 200;
  const int32_t m = threshold(byte(1, 3), cubes);
  const uint8_t shape = byte(2, 8);
  const std::size_t head = shape % 8, body = 1 + shape / 8 % 8;

  // The cubes the bytes give, six labels each, from byte 3 on.
  std::vector<std::string> given;
  for (std::size_t at = 3; at < size || given.size() < head + body; at += 6) {
    std::string cube;
    for (std::size_t j = 0; j < 6; j++) {
      cube += static_cast<char>('1' + (at + j < size ? data[at + j] % 6 : j));
      cube += j == 5 ? '\n' : ' ';
    }
    given.push_back(cube);
  }
  const std::size_t tail = given.size() - head - body;
  std::string text = std::to_string(cubes) + " " + std::to_string(m) + "\n";
  for (std::size_t i = 0; i < static_cast<std::size_t>(cubes); i++) {
    const std::size_t from_end = static_cast<std::size_t>(cubes) - i;
    if (from_end <= tail)
      text += given[head + body + tail - from_end];
    else if (i < head)
      text += given[i];
    else
      text += given[head + (i - head) % body];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input = decode(data, size);
  check_report(input, remembering_output(input));
  return 0;
}
