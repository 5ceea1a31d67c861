// The reader, in process: the opposite-face table it builds, and how it
// copes with input that arrives in pieces or not at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_input.h"
#include "flippath.h"

namespace {

long failing(char*, std::size_t) {
  errno = EIO;
  return -1;
}

std::string read_text(const std::string& text, std::size_t bytes_per_read = 0) {
  reset_tables();
  set_buffer_input(text.data(), text.size(), bytes_per_read);
  return read_cubes(read_buffer_block);
}

std::vector<int> row(int cube) { return std::vector<int>(A[cube], A[cube] + 7); }

TEST(Reader, OppositeFaceTable) {
  struct Case {
    const char* cube;
    std::vector<int> opposite;  // entries for labels 0..6
  };
  const std::vector<Case> cases = {
      {"1 2 3 4 5 6", {0, 6, 4, 5, 2, 3, 1}},
      {"6 5 4 3 2 1", {0, 6, 4, 5, 2, 3, 1}},
      {"3 1 2 6 5 4", {0, 6, 5, 4, 3, 2, 1}},
      {"1 1 2 3 4 5", {0, 3, 4, 1, 2, 1, 0}},  // the repeat overwrites; label 6 keeps 0
      {"2 2 2 2 2 2", {0, 0, 2, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read_text(std::string("1 0\n") + c.cube), "") << c.cube;
    EXPECT_EQ(row(1), c.opposite) << c.cube;
  }
}

TEST(Reader, ThresholdStoredAsRead) {
  for (int32_t threshold : {0, -1, -7, INT32_MIN, INT32_MAX}) {
    ASSERT_EQ(read_text("1 " + std::to_string(threshold) + " 1 2 3 4 5 6"), "");
    EXPECT_EQ(m, threshold);
    EXPECT_EQ(n, 1);
  }
}

TEST(Reader, PiecesMakeTheSameTable) {
  std::string text = "3 2\n1 2 3 4 5 6\t6 5 4 3 2 1\n  1 1 2 3 4 5   trailing text";
  ASSERT_EQ(read_text(text), "");
  std::vector<std::vector<int>> whole = {row(1), row(2), row(3)};
  for (std::size_t bytes : {1, 2, 3, 7}) {
    ASSERT_EQ(read_text(text, bytes), "") << bytes;
    EXPECT_EQ((std::vector<std::vector<int>>{row(1), row(2), row(3)}), whole) << bytes;
    EXPECT_EQ(m, 2);
  }
  // A token cut by a block boundary is still one token and still checked.
  EXPECT_EQ(read_text("1 0 1 2 3 4 5 12", 1), "cube 1, label 6 is 12; it must be from 1 to 6");
}

TEST(Reader, ReadErrorIsReported) {
  reset_tables();
  EXPECT_EQ(read_cubes(failing), "cannot read input: Input/output error");
}

}  // namespace
