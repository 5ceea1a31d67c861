// flippath: reads a row of cubes and a flip threshold from standard input and
// prints, for each start label 1 to 6, the ways it reaches that flip back to
// the label, their count, and the total.
//
// Exit status 0 after a complete report, 1 when the input is bad (nothing is
// printed on stdout then) or the report cannot be written.
#include "flippath.h"

#include <cerrno>
#include <cstring>

int main() {
  std::string error = read_cubes(read_stdin_block);
  if (!error.empty()) {
    std::fprintf(stderr, "flippath: %s\n", error.c_str());
    return 1;
  }
  report();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "flippath: cannot write output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
