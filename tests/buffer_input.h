// Serves a byte buffer to the reader in place of standard input, for tests
// and fuzz targets that run the reader in process, and runs the program on
// it there.
#ifndef FLIPPATH_TESTS_BUFFER_INPUT_H
#define FLIPPATH_TESTS_BUFFER_INPUT_H

#include <cstddef>
#include <functional>
#include <string>

// The next reads deliver data[0..size), at most `piece` bytes a read (0: as
// many as asked for). The buffer must outlive the reads.
void set_buffer_input(const void* data, std::size_t size, std::size_t piece = 0);

// A BlockReader over that buffer.
long read_buffer_block(char* buf, std::size_t cap);

// Reads `input` into fresh tables in this process and returns what `body`
// then prints. If the reader rejects the input, *read_error gets its message
// and `body` does not run; otherwise *read_error is "".
std::string output_in_process(const std::string& input, const std::function<void()>& body,
                              std::string* read_error);

#endif
