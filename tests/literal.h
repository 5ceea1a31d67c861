// Test-only oracles: the search exactly as its rules read, with plain
// recursion, a copied path text at every level and a 10 x 10 x n cache.
#ifndef FLIPPATH_TESTS_LITERAL_H
#define FLIPPATH_TESTS_LITERAL_H

#include <string>

// The full output for a valid input (n >= 1, labels 1..6), or that of
// `reports` reports in a row sharing one cache. Exponential in n wherever
// counts come out as 0; keep n small.
std::string literal_output(const std::string& input, int reports = 1);

// The same rules, plus a record of visits (start label, label, cube, flips)
// that had no effect: no line printed and no nonzero count stored at or
// below them. Such a visit returns 0 again as long as no nonzero count has
// been stored at a cube below it since: it reads no other part of B. Plainly
// safe, and fast enough for n in the hundreds.
std::string remembering_output(const std::string& input);

#endif
