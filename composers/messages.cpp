/*
 * Formats diagnostics for standard error and returns nothing, so the caller chooses the exit
 * status after reporting.
 */
#include "messages.h"

#include <cstdio>
#include <cstring>

// Bytes go out uninterpreted, so a percent sign prints as itself; the text must be
// null-terminated.
void report_text(const char* text) { std::fwrite(text, 1, std::strlen(text), stderr); }

void report_file_read_failure(const char* path) {
  std::fprintf(stderr, file_read_failure_format, path);
}

void report_load_failure(const char* path) { std::fprintf(stderr, load_failure_format, path); }

void report_size_refusal(const char* path, uint32_t width, uint32_t height) {
  // The casts make the variadic arguments match %u whatever type underlies uint32_t.
  std::fprintf(stderr, size_refusal_format, path, unsigned(width), unsigned(height));
}

void report_overlay_mismatch(const char* path, uint32_t expected_width, uint32_t expected_height,
                             uint32_t width, uint32_t height) {
  std::fprintf(stderr, overlay_mismatch_format, path, unsigned(expected_width),
               unsigned(expected_height), unsigned(width), unsigned(height));
}
