/*
 * Runs the report in process on one input and turns each failed check into an abort, which the
 * fuzzer sees as a crash. In counting builds the expansion figures are taken before and after the
 * run.
 */
#include "report_output.h"

#include <cstdio>
#include <cstdlib>

#include "buffer_input.h"
#include "expansions.h"
#include "flippath.h"

std::string report_output(const std::string& input) {
#ifdef FLIPPATH_COUNT_EXPANSIONS
  // Drops figures left by an earlier run, so that the check below judges this input alone.
  take_expansions();
#endif
  std::string read_error;
  std::string got = output_in_process(input, [] { report(); }, &read_error);
  if (!read_error.empty()) std::abort();
#ifdef FLIPPATH_COUNT_EXPANSIONS
  const Expansions counted = take_expansions();
  if (counted.repeated != 0 || counted.most > kMostExpansions) {
    std::fprintf(stderr, "expansions: %lld repeated, at most %lld of one state between two lines\n",
                 static_cast<long long>(counted.repeated), static_cast<long long>(counted.most));
    std::abort();
  }
#endif
  return got;
}

void check_report(const std::string& input, const std::string& expected) {
  if (report_output(input) == expected) return;
  std::fprintf(stderr, "input:\n%s", input.c_str());
  std::abort();
}
