#ifndef VORN_TESTS_SUPPORT_CAPTURE_H_
#define VORN_TESTS_SUPPORT_CAPTURE_H_

// For the fuzzers: a stream that collects in memory what is written to it,
// so that a command run in process can be read back without a file.

#include <cstdio>
#include <cstdlib>
#include <string>

/// A stream whose text is kept in memory until finish reads it.
struct Capture {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
};

/// Closes the stream and returns all that was written to it.
inline std::string finish(Capture& c) {
  std::fclose(c.stream);
  std::string text(c.data, c.size);
  std::free(c.data);
  return text;
}

#endif  // VORN_TESTS_SUPPORT_CAPTURE_H_
