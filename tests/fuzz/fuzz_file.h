// A scratch file for fuzz targets whose code under test reads by path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// Writes the bytes to one private temporary file and returns its path.
inline const char* fuzz_input_file(const uint8_t* data, size_t size) {
  static std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pngsplit-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    static std::string removed_at_exit;
    removed_at_exit = pattern;
    std::atexit([] { std::remove(removed_at_exit.c_str()); });
    return pattern;
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
  return path.c_str();
}
