// The reader: turns the cube description into n, m and the opposite-face
// table A, checking every number before anything is printed.
//
// Input is whitespace-separated decimal integers: n, m, then six labels for
// each of the n cubes. A cube's six labels pair up as opposite faces: first
// with sixth, second with fourth, third with fifth.
#include "flippath.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

int32_t n;
int32_t m;
int8_t A[kCubeSlots][kLabelSlots];

namespace {

constexpr std::size_t kBlockSize = 1 << 16;
constexpr std::size_t kEchoLimit = 32;  // bytes of a bad token quoted back

char block[kBlockSize];
std::size_t block_len;
std::size_t block_pos;
bool block_eof;
BlockReader source;
std::string read_error;  // set when read_block fails

// The next input byte, or -1 at the end of input or on a read error.
int next_byte() {
  if (block_pos == block_len) {
    if (block_eof) return -1;
    long got = source(block, kBlockSize);
    if (got <= 0) {
      if (got < 0) read_error = std::string("cannot read input: ") + std::strerror(errno);
      block_eof = true;
      return -1;
    }
    block_len = static_cast<std::size_t>(got);
    block_pos = 0;
  }
  return static_cast<unsigned char>(block[block_pos++]);
}

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The token quoted for an error message: at most kEchoLimit bytes, with
// unprintable bytes, quotes and backslashes escaped.
std::string quote(const std::string& seen, bool cut) {
  std::string text = "\"";
  for (unsigned char c : seen) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + (cut ? "...\"" : "\"");
}

enum class Token { kNumber, kEnd, kBad };

// Reads one token as a 32-bit signed decimal integer into *value. On kBad,
// *why says what is wrong with the token, quoting it.
Token read_number(int32_t* value, std::string* why) {
  int c;
  do c = next_byte();
  while (is_space(c));
  if (c < 0) return Token::kEnd;

  std::string seen;
  bool cut = false;
  bool negative = false;
  bool well_formed = true;
  std::size_t digits = 0;
  uint64_t magnitude = 0;  // saturates just above 2^31
  for (std::size_t i = 0; c >= 0 && !is_space(c); c = next_byte(), i++) {
    if (seen.size() < kEchoLimit)
      seen += static_cast<char>(c);
    else
      cut = true;
    if (i == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits++;
      if (magnitude <= (uint64_t{1} << 31)) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    } else {
      well_formed = false;
    }
  }
  if (!well_formed || digits == 0) {
    *why = quote(seen, cut) + " is not a decimal integer";
    return Token::kBad;
  }
  uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (magnitude > limit) {
    *why = quote(seen, cut) + " does not fit a 32-bit signed integer";
    return Token::kBad;
  }
  *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return Token::kNumber;
}

// The error line for a number that did not read: `what` names the number,
// `ended` is the line for the end of input.
std::string field_error(Token token, const std::string& why, const std::string& what, const std::string& ended) {
  if (token == Token::kEnd) return read_error.empty() ? ended : read_error;
  return what + ": " + why;
}

}  // namespace

long read_stdin_block(char* buf, std::size_t cap) {
  for (;;) {
    ssize_t got = read(STDIN_FILENO, buf, cap);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

std::string read_cubes(BlockReader read_block) {
  source = read_block;
  block_len = block_pos = 0;
  block_eof = false;
  read_error.clear();

  int32_t cubes = 0;
  std::string why;
  Token token = read_number(&cubes, &why);
  if (token != Token::kNumber)
    return field_error(token, why, "cube count n", "input ended before the cube count n");
  if (cubes < 1 || cubes > kMaxCubes)
    return "cube count n is " + std::to_string(cubes) + "; it must be from 1 to " + std::to_string(kMaxCubes);
  token = read_number(&m, &why);
  if (token != Token::kNumber)
    return field_error(token, why, "flip threshold m", "input ended before the flip threshold m");
  n = cubes;

  for (int32_t i = 1; i <= n; i++) {
    int32_t v[6];
    for (int j = 0; j < 6; j++) {
      token = read_number(&v[j], &why);
      if (token == Token::kNumber && v[j] >= 1 && v[j] <= 6) continue;
      std::string where = "cube " + std::to_string(i) + ", label " + std::to_string(j + 1);
      if (token == Token::kNumber) return where + " is " + std::to_string(v[j]) + "; it must be from 1 to 6";
      return field_error(token, why, where,
                         "input ended in cube " + std::to_string(i) + " after " + std::to_string(j) + " of its 6 labels");
    }
    // Opposite pairs are (1st, 6th), (2nd, 4th), (3rd, 5th). When a label
    // repeats, the later assignment wins.
    A[i][v[0]] = static_cast<int8_t>(v[5]);
    A[i][v[1]] = static_cast<int8_t>(v[3]);
    A[i][v[2]] = static_cast<int8_t>(v[4]);
    A[i][v[3]] = static_cast<int8_t>(v[1]);
    A[i][v[4]] = static_cast<int8_t>(v[2]);
    A[i][v[5]] = static_cast<int8_t>(v[0]);
  }
  return "";
}
