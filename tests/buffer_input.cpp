/*
 * Keeps a read cursor in file-level variables that each block read moves forward. The in-process
 * run resets the tables, parses the input through that cursor, then points `output` at a memory
 * stream while the body prints.
 */
#include "buffer_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flippath.h"

namespace {

const char* pending;
std::size_t pending_size;
std::size_t piece_size;

}  // namespace

void set_buffer_input(const void* data, std::size_t size, std::size_t piece) {
  pending = static_cast<const char*>(data);
  pending_size = size;
  piece_size = piece;
}

long read_buffer_block(char* buf, std::size_t cap) {
  // With piece 3 and cap 8 a read delivers at most 3 bytes; an exhausted buffer gives 0.
  std::size_t count = std::min(pending_size, piece_size ? std::min(piece_size, cap) : cap);
  std::memcpy(buf, pending, count);
  pending += count;
  pending_size -= count;
  return static_cast<long>(count);
}

std::string output_in_process(const std::string& input, const std::function<void()>& body,
                              std::string* read_error) {
  reset_tables();
  set_buffer_input(input.data(), input.size());
  *read_error = read_cubes(read_buffer_block);
  if (!read_error->empty()) return "";
  char* text = nullptr;
  std::size_t length = 0;
  output = open_memstream(&text, &length);
  body();
  // Closing flushes the stream, which makes text and length final before they are copied.
  std::fclose(output);
  output = stdout;
  std::string printed(text, length);
  std::free(text);
  return printed;
}
