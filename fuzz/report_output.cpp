#include "report_output.h"

#include <cstdio>
#include <cstdlib>

#include "buffer_input.h"
#include "flippath.h"

std::string report_output(const std::string& input) {
  reset_tables();
  set_buffer_input(input.data(), input.size());
  if (!read_cubes(read_buffer_block).empty()) std::abort();
  char* text = nullptr;
  std::size_t length = 0;
  output = open_memstream(&text, &length);
  report();
  std::fclose(output);
  output = stdout;
  std::string got(text, length);
  std::free(text);
  return got;
}
