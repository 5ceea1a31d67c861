// The reader: turns the cube description into n, m and the opposite-face
// table A, checking every number before anything is printed.
//
// Input is whitespace-separated decimal integers: n, m, then six labels for
// each of the n cubes. A cube's six labels pair up as opposite faces: first
// with sixth, second with fourth, third with fifth.
#include "flippath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tables.h"

namespace {

constexpr std::size_t kBlockSize = 1 << 16;
constexpr std::size_t kEchoLimit = 32;  // bytes of a bad token quoted back

// block[block_len] is always a 0 byte, to stop scans; the 16 bytes of slack
// let a cube's 12 bytes be loaded as one 16-byte vector.
char block[kBlockSize + 16];
std::size_t block_len;
std::size_t block_pos;
bool block_eof;
BlockReader source;
std::string read_error;  // set when read_block fails
int64_t cube_rows;       // rows A has room for

// Makes room in A for cube i; false if memory runs out.
bool make_room(int64_t i) {
  if (i < cube_rows) return true;
  cube_rows = grow_cube_table(i + 1);
  return i < cube_rows;
}

// Drops what the block holds, keeping the 0 byte after it.
void empty_block() {
  block_pos = block_len = 0;
  block[0] = 0;
}

// Reads more input after the block_len bytes held; false at the end of the
// input or on a read error.
bool read_more() {
  if (block_eof) return false;
  long got = source(block + block_len, kBlockSize - block_len);
  if (got <= 0) {
    if (got < 0) read_error = std::string("cannot read input: ") + std::strerror(errno);
    block_eof = true;
    return false;
  }
  block_len += static_cast<std::size_t>(got);
  block[block_len] = 0;
  return true;
}

// Moves what is left of the block to its start and reads until at least
// `want` bytes are held or the input ends.
void look_ahead(std::size_t want) {
  if (block_len - block_pos >= want || block_eof) return;
  std::memmove(block, block + block_pos, block_len - block_pos);
  block_len -= block_pos;
  block_pos = 0;
  block[block_len] = 0;
  while (block_len < want && read_more()) {
  }
}

// The next input byte, or -1 at the end of input or on a read error.
int next_byte() {
  if (block_pos == block_len) {
    empty_block();
    if (!read_more()) return -1;
  }
  return static_cast<unsigned char>(block[block_pos++]);
}

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // \t \n \v \f \r
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A label in the usual form: one digit 1 to 6 followed by white space. Takes
// it into *label and returns true, or returns false having skipped only the
// white space before the next token.
bool read_plain_label(int32_t* label) {
  const char* at = block + block_pos;
  while (is_space(*at)) at++;  // stops at the 0 byte after the block
  block_pos = static_cast<std::size_t>(at - block);
  if (*at < '1' || *at > '6' || !is_space(at[1])) return false;
  *label = *at - '0';
  block_pos += 2;
  return true;
}

// Fills a cube's row of A from its six labels in their layout. Opposite
// pairs are (1st, 6th), (2nd, 4th), (3rd, 5th). When a label repeats, the
// later assignment wins.
void set_opposites(int8_t* row, const int32_t v[6]) {
  row[v[0]] = static_cast<int8_t>(v[5]);
  row[v[1]] = static_cast<int8_t>(v[3]);
  row[v[2]] = static_cast<int8_t>(v[4]);
  row[v[3]] = static_cast<int8_t>(v[1]);
  row[v[4]] = static_cast<int8_t>(v[2]);
  row[v[5]] = static_cast<int8_t>(v[0]);
}

// Cubes i, i + 1, .. in the usual form, six labels as above each followed
// by one byte of white space, read straight from the block into A for as
// long as they come so, skipping white space between them. Returns the
// first cube not read this way.
int64_t read_plain_cubes(int64_t i) {
#if defined(__SSE2__)
  const char* at = block + block_pos;
  const char* const end = block + block_len;
  // A, n and the end in locals: for all gcc knows, each byte stored into A
  // may change them, and gcc would reload them at every cube.
  int8_t(*const rows)[kLabelSlots] = A;
  const int64_t stop = std::min(int64_t{n} + 1, cube_rows);
  while (i < stop && at + 12 <= end) {  // at + 12 stays within the block's slack
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i from_one = _mm_sub_epi8(bytes, _mm_set1_epi8('1'));
    const __m128i label = _mm_cmpeq_epi8(_mm_min_epu8(from_one, _mm_set1_epi8(5)), from_one);
    const __m128i from_tab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8(4)), from_tab));
    constexpr int kLabelBytes = 0x555, kSpaceBytes = 0xAAA;  // bytes 0, 2, .., 10 and 1, 3, .., 11
    if ((_mm_movemask_epi8(label) & kLabelBytes) != kLabelBytes ||
        (_mm_movemask_epi8(space) & kSpaceBytes) != kSpaceBytes) {
      if (!is_space(*at)) break;
      at++;
      continue;
    }
    // The labels' values: each is the low byte of a 16-bit word, less '0',
    // taken out with one instruction: 14 fewer a cube than shifting them out
    // of two integer loads.
    const __m128i values = _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), _mm_set1_epi16(0xff));
    const int32_t v[6] = {_mm_extract_epi16(values, 0), _mm_extract_epi16(values, 1), _mm_extract_epi16(values, 2),
                          _mm_extract_epi16(values, 3), _mm_extract_epi16(values, 4), _mm_extract_epi16(values, 5)};
    set_opposites(rows[i], v);
    at += 12;
    i++;
  }
  block_pos = static_cast<std::size_t>(at - block);
#endif
  return i;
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

Token read_long_number(int32_t* value, std::string* why);

// Reads one token as a 32-bit signed decimal integer into *value. On kBad,
// *why says what is wrong with the token, quoting it.
Token read_number(int32_t* value, std::string* why) {
  const char* at = block + block_pos;
  for (;;) {
    while (is_space(*at)) at++;  // stops at the 0 byte after the block
    if (at < block + block_len) break;
    empty_block();
    if (!read_more()) return Token::kEnd;
    at = block;
  }
  block_pos = static_cast<std::size_t>(at - block);

  // The usual token: a sign, at most 9 digits, then white space or the end.
  if (block_len - block_pos <= kEchoLimit && !block_eof) {
    look_ahead(kEchoLimit + 1);
    at = block + block_pos;
  }
  bool negative = *at == '-';
  if (negative || *at == '+') at++;
  const char* first = at;
  int32_t small = 0;
  while (is_digit(*at) && at - first < 9) small = small * 10 + (*at++ - '0');
  const char* end = block + block_len;
  if (at > first && (at < end ? is_space(*at) : block_eof)) {
    block_pos = static_cast<std::size_t>(at - block);
    *value = negative ? -small : small;
    return Token::kNumber;
  }
  return read_long_number(value, why);
}

// Reads any other token, a byte at a time: long numbers and bad tokens.
[[gnu::noinline]] Token read_long_number(int32_t* value, std::string* why) {
  int c = next_byte();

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
    } else if (is_digit(c)) {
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
  // Rows of an earlier read start zeroed, as fresh rows do.
  if (A != nullptr && n > 0) std::memset(A, 0, (static_cast<std::size_t>(n) + 1) * sizeof A[0]);
  source = read_block;
  empty_block();
  block_eof = false;
  read_error.clear();
  cube_rows = 0;

  int32_t cubes = 0;
  std::string why;
  Token token = read_number(&cubes, &why);
  if (token != Token::kNumber)
    return field_error(token, why, "cube count n", "input ended before the cube count n");
  if (cubes < 1) return "cube count n is " + std::to_string(cubes) + "; it must be from 1 to " + std::to_string(INT32_MAX);
  token = read_number(&m, &why);
  if (token != Token::kNumber)
    return field_error(token, why, "flip threshold m", "input ended before the flip threshold m");
  n = cubes;

  if (!make_room(1)) return "cannot allocate memory for cube 1 (n = " + std::to_string(n) + ")";
  // Cube numbers run to n + 1 here, past INT32_MAX for the largest n.
  for (int64_t i = read_plain_cubes(1); i <= n; i = read_plain_cubes(i + 1)) {
    if (!make_room(i)) return "cannot allocate memory for cube " + std::to_string(i) + " (n = " + std::to_string(n) + ")";
    int32_t v[6];
    for (int j = 0; j < 6; j++) {
      if (read_plain_label(&v[j])) continue;
      token = read_number(&v[j], &why);
      if (token == Token::kNumber && v[j] >= 1 && v[j] <= 6) continue;
      std::string where = "cube " + std::to_string(i) + ", label " + std::to_string(j + 1);
      if (token == Token::kNumber) return where + " is " + std::to_string(v[j]) + "; it must be from 1 to 6";
      return field_error(token, why, where,
                         "input ended in cube " + std::to_string(i) + " after " + std::to_string(j) + " of its 6 labels");
    }
    set_opposites(A[i], v);
  }
  // Every cube read had room made for it, so A has rows 0..n.
  if (!allocate_search_tables(static_cast<std::size_t>(n) + 64))
    return "cannot allocate memory for the search of " + std::to_string(n) + " cubes";
  return "";
}
