// The program against the literal search, byte for byte and in process, on
// every input of three small domains, where seeded random cases could miss a
// corner for ever.
//
// Exhaustive:
// - Single cubes: all 46,656 sextuples of labels 1 to 6 at the thresholds
//   INT_MIN, -1, 0, 1, 2 and INT_MAX. With one cube every test is a closing
//   test; INT_MIN is where m - 1 wraps around to INT_MAX.
// - Pairing rows: every row of one to four cubes, each cube one of the 15
//   ways to pair labels 1 to 6 into opposite faces, at every threshold from
//   -1 to n + 1.
//
// A fixed subset:
// - Pairs of cubes: the 46,656 sextuples give 2,466 distinct opposite-face
//   rows (derived and counted here, the sextuples counted in base 6 with the
//   first label slowest; each row's cube is the first sextuple that gives
//   it). A pair of cubes meets repeated labels, label 0 after a flip, and the
//   closing tests after one flip or none. All 6,081,156 pairs are beyond a
//   test's budget, as every run of the program sets up its tables afresh.
//   The subset takes the rows in that order, r = 0 to 2,465, and pairs row r
//   with row (r + c) mod 2,466 for the 64 offsets c = 37 j, j = 0 to 63. Each
//   offset puts every row once first and once second, c = 0 pairs each row
//   with itself, and the stride of 37 spreads the partners over the whole
//   order with no pair met twice or both ways round. The thresholds are
//   INT_MIN, -1, 0, 1, 2, 3 and INT_MAX: with 0 or 1 flips before the last
//   cube they take both closing tests through each outcome, with m - 1
//   wrapped at INT_MIN, and 3 and INT_MAX are thresholds no way reaches.
// The sanitized build runs the same cases: it is slower, but not by so much
// that they need cutting.
//
// A mismatch stops its shard and prints the input.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "buffer_input.h"
#include "flippath.h"
#include "literal.h"

namespace {

using Cube = std::array<int, 6>;  // the six labels in their input layout
using Row = std::array<int, 7>;   // Row[l]: the label opposite l, 0 if none; Row[0] unused

constexpr int kSextuples = 46656;  // 6^6
constexpr int kDistinctRows = 2466;
constexpr int kPairings = 15;
constexpr int kMostPairingCubes = 4;
constexpr int kPairOffsets = 64;
constexpr int kPairOffsetStride = 37;
constexpr int kPairShards = 16;

const int32_t kSingleThresholds[] = {INT_MIN, -1, 0, 1, 2, INT_MAX};
const int32_t kPairThresholds[] = {INT_MIN, -1, 0, 1, 2, 3, INT_MAX};

// The reader's rule: first <-> sixth, second <-> fourth, third <-> fifth,
// assigned in that order for each of the six values, later ones winning.
Row opposite_row(const Cube& cube) {
  static constexpr int kFrom[6] = {0, 1, 2, 3, 4, 5}, kTo[6] = {5, 3, 4, 1, 2, 0};
  Row row{};
  for (int i = 0; i < 6; i++) row[static_cast<size_t>(cube[kFrom[i]])] = cube[kTo[i]];
  return row;
}

bool repeats_a_label(const Cube& cube) { return std::set<int>(cube.begin(), cube.end()).size() < 6; }

struct Domains {
  std::vector<Cube> sextuples;  // all of them, the first label slowest
  std::vector<Cube> distinct;   // the first sextuple that gives each distinct row
  std::vector<Cube> pairings;   // those of `distinct` without a repeated label
};

Domains derive_domains() {
  Domains domains;
  std::set<Row> seen;
  for (int index = 0; index < kSextuples; index++) {
    Cube cube;
    for (int i = 5, rest = index; i >= 0; i--, rest /= 6) cube[static_cast<size_t>(i)] = rest % 6 + 1;
    domains.sextuples.push_back(cube);
    if (!seen.insert(opposite_row(cube)).second) continue;
    domains.distinct.push_back(cube);
    if (!repeats_a_label(cube)) domains.pairings.push_back(cube);
  }
  return domains;
}

const Domains& domains() {
  static const Domains derived = derive_domains();
  return derived;
}

std::string cube_text(const Cube& cube) {
  std::string text;
  for (size_t i = 0; i < 6; i++) text += std::to_string(cube[i]) + (i == 5 ? "\n" : " ");
  return text;
}

std::string input_text(const std::vector<Cube>& cubes, int32_t threshold) {
  std::string text = std::to_string(cubes.size()) + " " + std::to_string(threshold) + "\n";
  for (const Cube& cube : cubes) text += cube_text(cube);
  return text;
}

// The program's output on `input`, run in this process, must be the literal
// search's; a mismatch is a fatal failure that shows the input.
void expect_same(const std::string& input) {
  std::string read_error;
  const std::string out = output_in_process(input, [] { report(); }, &read_error);
  ASSERT_EQ(read_error, "") << "input:\n" << input;
  ASSERT_EQ(out, literal_output(input)) << "input:\n" << input;
}

TEST(ExhaustiveDomains, Counts) {
  EXPECT_EQ(domains().sextuples.size(), static_cast<size_t>(kSextuples));
  EXPECT_EQ(domains().distinct.size(), static_cast<size_t>(kDistinctRows));
  EXPECT_EQ(domains().pairings.size(), static_cast<size_t>(kPairings));
  // A pairing's row pairs each label with another one, both ways.
  for (const Cube& cube : domains().pairings) {
    const Row row = opposite_row(cube);
    for (int label = 1; label <= 6; label++) {
      EXPECT_NE(row[static_cast<size_t>(label)], label) << cube_text(cube);
      EXPECT_EQ(row[static_cast<size_t>(row[static_cast<size_t>(label)])], label) << cube_text(cube);
    }
  }
}

// A shard for each first label.
class ExhaustiveSingleCubes : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(FirstLabel, ExhaustiveSingleCubes, testing::Range(1, 7));

TEST_P(ExhaustiveSingleCubes, MatchLiteral) {
  for (const Cube& cube : domains().sextuples) {
    if (cube[0] != GetParam()) continue;
    for (int32_t threshold : kSingleThresholds) {
      expect_same(input_text({cube}, threshold));
      if (HasFatalFailure()) return;
    }
  }
}

// A shard for each pairing as the first cube; the rest of the row counts
// through the pairings in base 15.
class ExhaustivePairingRows : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(FirstCube, ExhaustivePairingRows, testing::Range(0, kPairings));

TEST_P(ExhaustivePairingRows, MatchLiteral) {
  const std::vector<Cube>& pairings = domains().pairings;
  ASSERT_EQ(pairings.size(), static_cast<size_t>(kPairings));
  int tails = 1;  // kPairings^(cubes - 1)
  for (int cubes = 1; cubes <= kMostPairingCubes; cubes++, tails *= kPairings) {
    for (int tail = 0; tail < tails; tail++) {
      std::vector<Cube> row = {pairings[static_cast<size_t>(GetParam())]};
      for (int i = 1, rest = tail; i < cubes; i++, rest /= kPairings)
        row.push_back(pairings[static_cast<size_t>(rest % kPairings)]);
      for (int32_t threshold = -1; threshold <= cubes + 1; threshold++) {
        expect_same(input_text(row, threshold));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Shard s takes the offsets 37 j with j = s, s + 16, s + 32 and s + 48.
class ExhaustivePairs : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Offsets, ExhaustivePairs, testing::Range(0, kPairShards));

TEST_P(ExhaustivePairs, MatchLiteral) {
  const std::vector<Cube>& rows = domains().distinct;
  ASSERT_EQ(rows.size(), static_cast<size_t>(kDistinctRows));
  for (int j = GetParam(); j < kPairOffsets; j += kPairShards) {
    const int offset = kPairOffsetStride * j;
    for (int first = 0; first < kDistinctRows; first++) {
      const std::vector<Cube> pair = {rows[static_cast<size_t>(first)],
                                      rows[static_cast<size_t>((first + offset) % kDistinctRows)]};
      for (int32_t threshold : kPairThresholds) {
        expect_same(input_text(pair, threshold));
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
