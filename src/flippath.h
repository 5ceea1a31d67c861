// flippath: counts the ways through a row of cubes that flip back to their
// start label, printing each way it reaches as it goes.
//
// The reader fills n, m and A; the search reads them and owns B. The tables
// are allocated for the cubes actually read and live for the whole run.
#ifndef FLIPPATH_H
#define FLIPPATH_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kLabelSlots = 8;  // labels 0..6 and a pad lane, 7

extern int32_t n;  // number of cubes, 1..INT32_MAX once read; cubes are 1..n
extern int32_t m;  // flip threshold, any 32-bit value

// A[i][l], cubes i = 1..n: the label opposite l on cube i. 0 where l does not
// occur on the cube (a cube that repeats a label leaves another one out), and
// always 0 for label 0 and the pad lane 7, so a way that reaches label 0
// stays there. Row 0 is unused.
extern int8_t (*A)[kLabelSlots];

// B[i][l], cubes i = 1..n, labels l = 0..6: the count cache of the start
// label searched last. Bit l of B[i][7] says whether (l, i) has a count
// cached; a count that comes out as 0 is never cached. Where no count is
// cached, B[i][l] holds the state's slack (see search.cpp), which is up to
// date only where the search keeps it so. Entries for cube n are never
// cached. The caches of start labels never meet, so only one is kept; see f.
extern int32_t (*B)[kLabelSlots];

// Where path lines and counts are written: stdout in the program.
extern std::FILE* output;

// Reads "n m" and then n cubes of six labels each from the bytes that
// read_block delivers, and fills n, m and A. read_block stores up to cap bytes
// in buf and returns how many, 0 at the end of input, or -1 with errno set.
// Returns "" on success, otherwise a one-line description of what is wrong.
// Nothing after the last cube's sixth label is looked at.
using BlockReader = long (*)(char* buf, std::size_t cap);
std::string read_cubes(BlockReader read_block);
long read_stdin_block(char* buf, std::size_t cap);

// The count of ways from start label a, current label b at cube d with k flips
// made so far and path text p, printing a path line for every way it reaches,
// exactly as the cached depth-first search does with B as it stands.
// Requires 1 <= a <= 6, 0 <= b <= 6, 1 <= d <= n and 0 <= k < d.
int32_t f(int32_t a, int32_t b, int32_t d, int32_t k, std::string p);

// Runs the search for start labels 1 to 6 and prints the six counts and their
// total.
void report();

// Puts n, m, A and B back as they are when the program starts, so that a
// test can run the reader and the search more than once in one process.
void reset_tables();

// Counts add with 32-bit two's-complement wrap-around.
inline int32_t wrap_add(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
inline int32_t wrap_sub(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

#endif
