// What the search targets share: the program's whole output for an input,
// checked against an oracle's.
#ifndef FLIPPATH_FUZZ_REPORT_OUTPUT_H
#define FLIPPATH_FUZZ_REPORT_OUTPUT_H

#include <string>

// Reads a valid input in process and returns what the report prints for
// it; aborts if the reader rejects it, or if the search expands a state more
// often than src/expansions.h allows.
std::string report_output(const std::string& input);

// Aborts, after writing the input to stderr, if the report's output for it
// differs from `expected`, an oracle's.
void check_report(const std::string& input, const std::string& expected);

#endif
