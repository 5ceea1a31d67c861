// End-to-end tables: an input on stdin, the exact stdout, the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Ends each cube with a newline, so cubes(2, kStandard) after "2 1\n" completes a two-cube input.
std::string cubes(int count, const std::string& cube) {
  std::string text;
  for (int i = 0; i < count; i++) text += cube + "\n";
  return text;
}

// The opposite pairs are 1-6, 2-4 and 3-5. There is no newline at the end, so in inputs that
// finish with this constant the last label is ended by the end of input.
const std::string kStandard = "1 2 3 4 5 6";

struct Case {
  const char* name;
  std::string input;
  std::string out;
};

TEST(EndToEnd, ExactOutput) {
  // In the "2 1" row, start label 1 kept at cube 1 reaches cube 2 with no flips, below m = 1, so
  // it does not count. Flipped at cube 1 it becomes 6, whose opposite at cube 2 is 1 again, so A16
  // prints and the count is 1. In the "4 2" row, the count 1 stored for label 1 at cube 3 with no
  // flips is returned again after two flips, where a fresh search would find 2. Each start label
  // therefore gets 3 + 3 = 6 with only three path lines.
  const std::vector<Case> cases = {
      {"one cube, every label closes at once", "1 0\n" + kStandard, "A1\n1\nA2\n1\nA3\n1\nA4\n1\nA5\n1\nA6\n1\n6\n"},
      {"one cube, one flip needed", "1 1\n" + kStandard, "0\n0\n0\n0\n0\n0\n0\n"},
      {"self-opposite label closes by the flip test once", "1 1\n1 2 3 4 5 1\n", "A1\n1\n0\n0\n0\n0\n0\n1\n"},
      {"self-opposite label counted once with m = 0", "1 0\n1 2 3 4 5 1\n",
       "A1\n1\nA2\n1\nA3\n1\nA4\n1\nA5\n1\nA6\n1\n6\n"},
      {"closing flip adds no digit", "2 1\n" + cubes(2, kStandard),
       "A16\n1\nA24\n1\nA35\n1\nA42\n1\nA53\n1\nA61\n1\n6\n"},
      {"two ways print the same line", "3 0\n" + cubes(3, kStandard),
       "A1\nA16\nA16\nA161\n4\nA2\nA24\nA24\nA242\n4\nA3\nA35\nA35\nA353\n4\n"
       "A4\nA42\nA42\nA424\n4\nA5\nA53\nA53\nA535\n4\nA6\nA61\nA61\nA616\n4\n24\n"},
      {"cached count reused at a larger flip count", "4 2\n" + cubes(4, kStandard),
       "A16\nA16\nA161\n6\nA24\nA24\nA242\n6\nA35\nA35\nA353\n6\n"
       "A42\nA42\nA424\n6\nA53\nA53\nA535\n6\nA61\nA61\nA616\n6\n36\n"},
      {"label 0 after a repeat never closes", "2 0\n1 1 2 3 4 5\n" + kStandard,
       "A1\n1\nA2\nA24\n2\nA3\n1\nA4\nA42\n2\nA5\n1\nA6\n1\n8\n"},
      {"m = INT_MIN: the closing flip never counts", "1 -2147483648\n" + kStandard,
       "A1\n1\nA2\n1\nA3\n1\nA4\n1\nA5\n1\nA6\n1\n6\n"},
      {"m = INT_MAX: nothing counts", "2 2147483647\n" + cubes(2, kStandard), "0\n0\n0\n0\n0\n0\n0\n"},
      {"labels spread over lines, tabs, CR, VT, FF", "2\t1\r\n1 2\n3 4 5\v6 1\f2 3 4 5 6", 
       "A16\n1\nA24\n1\nA35\n1\nA42\n1\nA53\n1\nA61\n1\n6\n"},
      {"signs, leading zeros and trailing text", "+2 -0001\n+1 2 3 4 5 06 1 2 3 4 5 6 not read: 7 x",
       "A1\nA16\n2\nA2\nA24\n2\nA3\nA35\n2\nA4\nA42\n2\nA5\nA53\n2\nA6\nA61\n2\n12\n"},
  };
  // The EXPECT checks do not stop the loop, so one run reports every failing row by name.
  for (const Case& c : cases) {
    Outcome run = run_flippath(c.input);
    EXPECT_EQ(run.status, 0) << c.name << "\ninput:\n" << c.input << "\nstderr: " << run.err;
    EXPECT_EQ(run.out, c.out) << c.name << "\ninput:\n" << c.input;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

// Only the count lines are checked here: these runs print many path lines.
TEST(EndToEnd, CountsWrapAround) {
  struct CountCase {
    std::string input;
    std::vector<std::string> counts;
  };
  // With m = 0 and equal cubes, each choice of flipping or keeping at the cubes before the last
  // counts once. So 31 cubes give 2^30 = 1073741824 for a label, and six of those make 6442450944,
  // which wraps to -2147483648 in 32 bits. With 33 cubes each label already reaches 2^32 and wraps
  // to 0. The last row mixes two different cubes and stays small.
  const std::vector<CountCase> cases = {
      {"31 0\n" + cubes(31, kStandard),
       {"1073741824", "1073741824", "1073741824", "1073741824", "1073741824", "1073741824", "-2147483648"}},
      {"32 0\n" + cubes(32, kStandard),
       {"-2147483648", "-2147483648", "-2147483648", "-2147483648", "-2147483648", "-2147483648", "0"}},
      {"33 0\n" + cubes(33, kStandard), {"0", "0", "0", "0", "0", "0", "0"}},
      {"2 0\n1 2 3 4 5 6\n2 1 3 4 5 6\n", {"1", "1", "2", "1", "2", "1", "8"}},
  };
  for (const CountCase& c : cases) {
    Outcome run = run_flippath(c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_lines(run.out), c.counts) << c.input.substr(0, 20);
  }
}

TEST(EndToEnd, BadInput) {
  // `err` leaves out the "flippath: " prefix and the final newline, which the check in the loop
  // adds.
  struct BadCase {
    std::string input;
    std::string err;
  };
  const std::string long_number(40, '9');
  // The row with an embedded NUL passes its length, 15, because a plain C string would end after
  // the first 7 bytes. Its message must show that byte as \x00, followed by the 3 that belongs to
  // the same token.
  const std::vector<BadCase> cases = {
      {"", "input ended before the cube count n"},
      {"  \n\t", "input ended before the cube count n"},
      {"2", "input ended before the flip threshold m"},
      {"2 1\n1 2 3", "input ended in cube 1 after 3 of its 6 labels"},
      {"2 1\n1 2 3 4 5 6\n", "input ended in cube 2 after 0 of its 6 labels"},
      // Found by fuzz_reader: a long last token once let stale bytes from
      // the start of the read buffer pass for the sixth label.
      {"1 2 1 2 04 3 000000000001", "input ended in cube 1 after 5 of its 6 labels"},
      {"x 1", "cube count n: \"x\" is not a decimal integer"},
      {"2 1.5", "flip threshold m: \"1.5\" is not a decimal integer"},
      {"1 0\n1 2 3 4 5 6x", "cube 1, label 6: \"6x\" is not a decimal integer"},
      {"1 0\n1 2 - 4 5 6", "cube 1, label 3: \"-\" is not a decimal integer"},
      {"1 0\n1 2 3 +-4 5 6", "cube 1, label 4: \"+-4\" is not a decimal integer"},
      {std::string("1 0\n1 2\0003 4 5 6", 15), "cube 1, label 2: \"2\\x003\" is not a decimal integer"},
      {"1 0\n1 \"2\\ 3 4 5 6", "cube 1, label 2: \"\\\"2\\\\\" is not a decimal integer"},
      {"1 2147483648", "flip threshold m: \"2147483648\" does not fit a 32-bit signed integer"},
      {"1 -2147483649", "flip threshold m: \"-2147483649\" does not fit a 32-bit signed integer"},
      {"1 0 " + long_number, "cube 1, label 1: \"" + long_number.substr(0, 32) + "...\" does not fit a 32-bit signed integer"},
      {"0 1", "cube count n is 0; it must be from 1 to 2147483647"},
      {"-3 1", "cube count n is -3; it must be from 1 to 2147483647"},
      {"2147483648 1", "cube count n: \"2147483648\" does not fit a 32-bit signed integer"},
      // Tables grow with the cubes read, not with the n claimed.
      {"2000000000 0\n1 2 3 4 5 6\n", "input ended in cube 2 after 0 of its 6 labels"},
      {"2147483647 0\n1 2 3 4 5 6\n1 2 3", "input ended in cube 2 after 3 of its 6 labels"},
      {"1 0\n1 2 3 4 5 7", "cube 1, label 6 is 7; it must be from 1 to 6"},
      {"2 0\n1 2 3 4 5 6\n1 2 0 4 5 6", "cube 2, label 3 is 0; it must be from 1 to 6"},
      {"1 0\n-1 2 3 4 5 6", "cube 1, label 1 is -1; it must be from 1 to 6"},
  };
  for (const BadCase& c : cases) {
    Outcome run = run_flippath(c.input);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_EQ(run.out, "") << c.input;
    EXPECT_EQ(run.err, "flippath: " + c.err + "\n") << c.input;
  }
}

// Address sanitizer needs far more address space than any limit here.
#if !defined(FLIPPATH_SANITIZED)
TEST(EndToEnd, RunningOutOfMemoryFailsCleanly) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // A claimed n of two billion costs no more than the cubes that come.
  Outcome small = run_flippath("2000000000 0\n" + kStandard + "\n", nullptr, 16 * kMiB);
  // Getting the end-of-input message shows that the limit was not hit: even one byte for each
  // claimed cube would need over a hundred times the 16 MiB allowed.
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(small.err, "flippath: input ended in cube 2 after 0 of its 6 labels\n");

  // A million cubes fit the limit while they are read, but their search does not.
  const std::string million = "1000000 0\n" + cubes(1000000, kStandard);
  Outcome search = run_flippath(million, nullptr, 24 * kMiB);
  EXPECT_EQ(search.status, 1);
  // The failure must come before any path or count line is written.
  EXPECT_EQ(search.out, "");
  EXPECT_EQ(search.err, "flippath: cannot allocate memory for the search of 1000000 cubes\n");

  // Under a tighter limit the cubes themselves do not fit: the reader stops
  // at the first cube it has no room for.
  Outcome read = run_flippath("3000000 0\n" + cubes(1100000, kStandard), nullptr, 10 * kMiB);
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.out, "");
  // The cube at which memory runs out depends on the allocator and the libraries loaded, so only
  // the text around its number is checked. Searching backwards from position 0 makes this a test
  // for a prefix.
  EXPECT_EQ(read.err.rfind("flippath: cannot allocate memory for cube ", 0), 0u) << read.err;
  EXPECT_NE(read.err.find(" (n = 3000000)\n"), std::string::npos) << read.err;
}
#endif

TEST(EndToEnd, UnwritableOutputFails) {
  // /dev/full opens normally but fails writes with ENOSPC. The first input yields path lines and
  // counts, the second only zeros, so both kinds of output must report the failure.
  for (const std::string& input : {"2 1\n" + cubes(2, kStandard), "1 1\n" + kStandard}) {
    Outcome run = run_flippath(input, "/dev/full");
    EXPECT_EQ(run.status, 1) << input;
    EXPECT_EQ(run.err, "flippath: cannot write output: No space left on device\n") << input;
  }
}

}  // namespace
