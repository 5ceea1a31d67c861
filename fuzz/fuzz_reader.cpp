// Any bytes as the program's input: the reader either fills the whole table
// or returns exactly one error line, and on valid input its table matches the
// one a plain reference reader builds from the same bytes.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_input.h"
#include "flippath.h"

namespace {

// The reference: split on white space, strtoll each token whole, check ranges.
// Returns false where the input is not a valid description.
bool reference_read(const std::string& text, int32_t* cubes, int32_t* threshold, std::vector<std::vector<int>>* table) {
  const char* spaces = " \t\n\r\v\f";
  std::size_t pos = 0;
  auto next = [&](long long* value) {
    std::size_t start = text.find_first_not_of(spaces, pos, 6);
    if (start == std::string::npos) return false;
    std::size_t end = text.find_first_of(spaces, start, 6);
    if (end == std::string::npos) end = text.size();
    pos = end;
    std::string token = text.substr(start, end - start);
    if (token.find('\0') != std::string::npos) return false;
    if (token[0] != '+' && token[0] != '-' && (token[0] < '0' || token[0] > '9')) return false;
    char* stop = nullptr;
    errno = 0;
    *value = std::strtoll(token.c_str(), &stop, 10);
    return errno == 0 && *stop == '\0' && *value >= INT32_MIN && *value <= INT32_MAX;
  };
  long long value;
  if (!next(&value) || value < 1) return false;
  *cubes = static_cast<int32_t>(value);
  if (!next(&value)) return false;
  *threshold = static_cast<int32_t>(value);
  table->assign(1, std::vector<int>(7, 0));  // grows with the cubes read, as the reader's does
  for (int64_t i = 1; i <= *cubes; i++) {
    int v[6];
    for (int& label : v) {
      if (!next(&value) || value < 1 || value > 6) return false;
      label = static_cast<int>(value);
    }
    auto& row = table->emplace_back(7, 0);
    row[static_cast<std::size_t>(v[0])] = v[5];
    row[static_cast<std::size_t>(v[1])] = v[3];
    row[static_cast<std::size_t>(v[2])] = v[4];
    row[static_cast<std::size_t>(v[3])] = v[1];
    row[static_cast<std::size_t>(v[4])] = v[2];
    row[static_cast<std::size_t>(v[5])] = v[0];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  reset_tables();
  set_buffer_input(data, size);
  std::string error = read_cubes(read_buffer_block);

  int32_t cubes = 0, threshold = 0;
  std::vector<std::vector<int>> table;
  bool valid = reference_read(std::string(reinterpret_cast<const char*>(data), size), &cubes, &threshold, &table);
  if (valid != error.empty()) std::abort();
  if (!valid) {
    if (error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (n != cubes || m != threshold) std::abort();
  for (int32_t i = 1; i <= n; i++)
    for (int label = 0; label <= 6; label++)
      if (A[i][label] != table[static_cast<std::size_t>(i)][static_cast<std::size_t>(label)]) std::abort();
  return 0;
}
