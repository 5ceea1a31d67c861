// The search against test-only oracles, byte for byte, on seeded random
// inputs: the literal recursive rules where they finish, the literal rules
// with a record of visits without effect for larger n, and consistency checks
// at full capacity, where no oracle finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "buffer_input.h"
#include "expansions.h"
#include "flippath.h"
#include "literal.h"
#include "run_program.h"

namespace {

enum class Kind { kStandard, kShuffled, kRandomLabels, kMostlyShuffled };

std::string make_input(std::mt19937_64& rng, int32_t cubes, Kind kind, int32_t threshold) {
  std::ostringstream text;
  text << cubes << ' ' << threshold << '\n';
  std::vector<int> labels = {1, 2, 3, 4, 5, 6};
  for (int32_t i = 0; i < cubes; i++) {
    labels = {1, 2, 3, 4, 5, 6};
    if (kind != Kind::kStandard) std::shuffle(labels.begin(), labels.end(), rng);
    if (kind == Kind::kRandomLabels)
      for (int& label : labels) label = static_cast<int>(rng() % 6) + 1;
    if (kind == Kind::kMostlyShuffled && rng() % 8 == 0) labels[rng() % 6] = static_cast<int>(rng() % 6) + 1;
    for (int j = 0; j < 6; j++) text << labels[static_cast<size_t>(j)] << (j == 5 ? '\n' : ' ');
  }
  return text.str();
}

// Thresholds near the interesting range 0..n, the extremes and their
// neighbours, and anything else.
int32_t pick_threshold(std::mt19937_64& rng, int32_t cubes) {
  static const int32_t kEdges[] = {INT_MIN, INT_MIN + 1, INT_MIN + 2, -1, 0, 1, INT_MAX - 1, INT_MAX};
  switch (rng() % 8) {
    case 0:
      return kEdges[rng() % 8];
    case 1:
      return static_cast<int32_t>(static_cast<uint32_t>(rng()));
    default:
      return static_cast<int32_t>(rng() % static_cast<uint64_t>(cubes + 5)) - 2;
  }
}

Kind pick_kind(std::mt19937_64& rng) { return static_cast<Kind>(rng() % 4); }

// An input of any kind with min_cubes..max_cubes cubes and any threshold.
std::string random_input(std::mt19937_64& rng, int32_t min_cubes, int32_t max_cubes) {
  int32_t cubes = min_cubes + static_cast<int32_t>(rng() % static_cast<uint64_t>(max_cubes - min_cubes + 1));
  return make_input(rng, cubes, pick_kind(rng), pick_threshold(rng, cubes));
}

void expect_same(const std::string& input, const std::string& expected) {
  Outcome run = run_flippath(input);
  ASSERT_EQ(run.status, 0) << "input:\n" << input << "stderr: " << run.err;
  ASSERT_EQ(run.out, expected) << "input:\n" << input;
}

// Each shard runs its own seeded block of cases, so that CTest can run the
// blocks side by side.
class Shard : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Seeds, Shard, testing::Range(0, 10));

TEST_P(Shard, SmallInputsMatchLiteral) {
  std::mt19937_64 rng(20261220 + static_cast<uint64_t>(GetParam()));
  for (int trial = 0; trial < 400; trial++) {
    std::string input = random_input(rng, 1, 16);
    expect_same(input, literal_output(input));
    if (HasFatalFailure()) return;
  }
}

// Every way counts once m <= 0, so counts double per cube and wrap to 0 from
// 33 standard cubes on; thresholds just above 0 keep them near the wrap.
TEST(SearchMatchesLiteral, WrapAround) {
  std::mt19937_64 rng(31);
  for (int32_t cubes = 31; cubes <= 45; cubes++)
    for (int32_t threshold : {INT_MIN, -1, 0, 1, 2, 3, 6}) {
      std::string input = make_input(rng, cubes, Kind::kStandard, threshold);
      expect_same(input, literal_output(input));
      if (HasFatalFailure()) return;
    }
}

// What `body` prints, run in this process on the cubes of `input`; in the
// build that counts expansions, it checks them too.
std::string in_process(const std::string& input, const std::function<void()>& body) {
#ifdef FLIPPATH_COUNT_EXPANSIONS
  take_expansions();
#endif
  std::string read_error;
  std::string out = output_in_process(input, body, &read_error);
  EXPECT_EQ(read_error, "");
#ifdef FLIPPATH_COUNT_EXPANSIONS
  const Expansions counted = take_expansions();
  EXPECT_EQ(counted.repeated, 0) << "input:\n" << input;
  EXPECT_LE(counted.most, kMostExpansions) << "input:\n" << input;
#endif
  return out;
}

// The output of `reports` reports in a row in this process, sharing one
// cache, as the program would print the first.
std::string report_in_process(const std::string& input, int reports) {
  return in_process(input, [reports] {
    for (int i = 0; i < reports; i++) report();
  });
}

// In process, so that a build with another slack stride can run it too.
TEST_P(Shard, MediumInputsInProcessMatchRemembering) {
  std::mt19937_64 rng(7 + static_cast<uint64_t>(GetParam()));
  for (int trial = 0; trial < 30; trial++) {
    std::string input = random_input(rng, 17, 200);
    ASSERT_EQ(report_in_process(input, 1), remembering_output(input)) << "input:\n" << input;
  }
}

// A short head, then a body of a few cubes with repeated labels over and
// over, then a short tail, with a small threshold: the shape of the slowest
// rows found. On many of them the frames climb a cube at a time, each flip
// child taking a short way, until windows take the climb over.
std::string periodic_input(std::mt19937_64& rng, int32_t cubes) {
  auto cube = [&rng] {
    std::vector<int> labels(6);
    for (int& label : labels) label = static_cast<int>(rng() % 6) + 1;
    return labels;
  };
  std::vector<std::vector<int>> head(rng() % 5), body(2 + rng() % 4), tail(rng() % 5);
  for (auto* part : {&head, &body, &tail})
    for (auto& labels : *part) labels = cube();
  std::ostringstream text;
  const int32_t threshold = rng() % 4 == 0 ? pick_threshold(rng, cubes) : static_cast<int32_t>(rng() % 7) - 1;
  text << cubes << ' ' << threshold << '\n';
  const auto tail_from = static_cast<size_t>(cubes) - tail.size();
  for (size_t i = 0; i < static_cast<size_t>(cubes); i++) {
    const std::vector<int>& labels = i < head.size()  ? head[i]
                                     : i >= tail_from ? tail[i - tail_from]
                                                      : body[(i - head.size()) % body.size()];
    for (int j = 0; j < 6; j++) text << labels[static_cast<size_t>(j)] << (j == 5 ? '\n' : ' ');
  }
  return text.str();
}

TEST_P(Shard, PeriodicRowsInProcessMatchRemembering) {
  std::mt19937_64 rng(41 + static_cast<uint64_t>(GetParam()));
  for (int trial = 0; trial < 30; trial++) {
    std::string input = periodic_input(rng, 20 + static_cast<int32_t>(rng() % 281));
    ASSERT_EQ(report_in_process(input, 1), remembering_output(input)) << "input:\n" << input;
  }
}

// Rows, cut down from long periodic ones, on which a window of frames gives
// up: a state whose count came out as 0 is reached again within the window
// by a visit that could do otherwise. Random rows of a few hundred cubes
// almost never do this; a thousand cubes and more often do. On
// gives_up_zero_sums.txt, counts of -2^31 add up to 0, windows give up
// again and again, and their growth is capped. On gives_up_way_keep.txt the
// state reached again is an open frame whose count came out as 0, and the
// visit is the keep child of a state on the way to the window's line.
TEST(SearchMatchesLiteral, InProcessWindowsThatGiveUp) {
  for (const char* name : {"gives_up.txt", "gives_up_flip_cached.txt", "gives_up_keep_cached.txt",
                           "gives_up_zero_sums.txt", "gives_up_way_keep.txt"}) {
    std::ifstream file(std::string(FLIPPATH_TEST_ROWS) + "/" + name);
    ASSERT_TRUE(file) << name;
    std::stringstream input;
    input << file.rdbuf();
    EXPECT_EQ(report_in_process(input.str(), 1), remembering_output(input.str())) << name;
  }
}

// A second report in the same process finds the first one's cache: each
// search then starts from cached counts, as the literal search does.
TEST(SearchMatchesLiteral, RepeatedReportsShareTheCache) {
  std::mt19937_64 rng(2);
  for (int trial = 0; trial < 1000; trial++) {
    std::string input = random_input(rng, 1, 16);
    ASSERT_EQ(report_in_process(input, 2), literal_output(input, 2)) << "input:\n" << input;
  }
}

// The caches of different start labels never meet: a second search from
// start label 1 prints and counts the same whether or not searches from the
// other labels ran in between, which makes the program build its cache
// again from the first search instead of going on with it.
TEST(SearchMatchesLiteral, InProcessOtherLabelsInBetweenChangeNothing) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 300; trial++) {
    std::string input = random_input(rng, 1, 40);
    auto second_search = [&input](bool others_between) {
      auto before = [others_between] {
        f(1, 1, 1, 0, "A1");
        for (int32_t s = 2; others_between && s <= 6; s++) f(s, s, 1, 0, std::string{'A', static_cast<char>('0' + s)});
      };
      std::string first = in_process(input, before);
      std::string both = in_process(input, [&before] {
        before();
        std::fprintf(output, "%d\n", f(1, 1, 1, 0, "A1"));
      });
      return both.substr(first.size());
    };
    ASSERT_EQ(second_search(false), second_search(true)) << "input:\n" << input;
  }
}

// Long rows: the run finishes, every line is a path text no longer than
// n + 1 or one of the seven counts, and the total is the wrapped sum.
TEST(SearchOnLongRows, FinishesConsistently) {
  struct Shape {
    Kind kind;
    int32_t (*threshold)(int32_t cubes);
  };
  const std::vector<Shape> shapes = {
      {Kind::kShuffled, [](int32_t) { return 3; }},
      {Kind::kRandomLabels, [](int32_t) { return 0; }},
      {Kind::kMostlyShuffled, [](int32_t cubes) { return cubes / 2; }},
      {Kind::kStandard, [](int32_t cubes) { return cubes + 1; }},
      {Kind::kStandard, [](int32_t) { return 0; }},
      {Kind::kMostlyShuffled, [](int32_t) { return INT_MIN; }},
  };
  std::mt19937_64 rng(100099);
  for (int32_t cubes : {100099, 1000000}) {
    for (const Shape& shape : shapes) {
      const int32_t m = shape.threshold(cubes);
      std::string input = make_input(rng, cubes, shape.kind, m);
      Outcome run = run_flippath(input);
      ASSERT_EQ(run.status, 0) << run.err;
      std::vector<std::string> counts = count_lines(run.out);
      ASSERT_EQ(counts.size(), 7u) << "n " << cubes << ", threshold " << m;
      int32_t sum = 0;
      for (size_t i = 0; i < 6; i++) sum = wrap_add(sum, std::stoi(counts[i]));
      EXPECT_EQ(std::to_string(sum), counts[6]) << "n " << cubes << ", threshold " << m;
      std::istringstream out(run.out);
      for (std::string path; std::getline(out, path);) {
        if (path[0] != 'A') continue;
        EXPECT_TRUE(path.size() >= 2 && path.size() <= static_cast<size_t>(cubes) + 1 &&
                    path.find_first_not_of("0123456", 1) == std::string::npos)
            << path.substr(0, 40);
      }
    }
  }
}

}  // namespace
