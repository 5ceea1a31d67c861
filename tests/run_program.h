// Runs the flippath binary on a given standard input, for end-to-end tests.
#ifndef FLIPPATH_TESTS_RUN_PROGRAM_H
#define FLIPPATH_TESTS_RUN_PROGRAM_H

#include <cstddef>
#include <string>
#include <vector>

struct Outcome {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 if it did not exit normally
};

// Runs the program with `input` on stdin. With stdout_path set, stdout goes
// to that file (for instance /dev/full) instead of being captured. With
// address_space set, the program gets at most that many bytes of address
// space (RLIMIT_AS, as `ulimit -v` sets it).
Outcome run_flippath(const std::string& input, const char* stdout_path = nullptr, std::size_t address_space = 0);

// The lines of an output that are not path lines (those start with 'A'):
// the six counts and the total.
std::vector<std::string> count_lines(const std::string& out);

#endif
