#include "report_output.h"

#include <cstdio>
#include <cstdlib>

#include "buffer_input.h"
#include "expansions.h"
#include "flippath.h"

std::string report_output(const std::string& input) {
  reset_tables();
  set_buffer_input(input.data(), input.size());
  if (!read_cubes(read_buffer_block).empty()) std::abort();
  char* text = nullptr;
  std::size_t length = 0;
  output = open_memstream(&text, &length);
#ifdef FLIPPATH_COUNT_EXPANSIONS
  take_expansions();
  report();
  const Expansions counted = take_expansions();
  if (counted.repeated != 0 || counted.most > kMostExpansions) {
    std::fprintf(stderr, "expansions: %lld repeated, at most %lld of one state between two lines\n",
                 static_cast<long long>(counted.repeated), static_cast<long long>(counted.most));
    std::abort();
  }
#else
  report();
#endif
  std::fclose(output);
  output = stdout;
  std::string got(text, length);
  std::free(text);
  return got;
}
