// Serves a byte buffer to the reader in place of standard input, for tests
// and fuzz targets that run the reader in process.
#ifndef FLIPPATH_TESTS_BUFFER_INPUT_H
#define FLIPPATH_TESTS_BUFFER_INPUT_H

#include <cstddef>

// The next reads deliver data[0..size), at most `piece` bytes a read (0: as
// many as asked for). The buffer must outlive the reads.
void set_buffer_input(const void* data, std::size_t size, std::size_t piece = 0);

// A BlockReader over that buffer.
long read_buffer_block(char* buf, std::size_t cap);

#endif
