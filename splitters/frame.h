// The frame shared by the nine splitters: command line, reading the input
// into two RGBA buffers, seeding, running one pattern step, writing the two
// complementary outputs and reporting.
//
//   program <input.png> <output1.png> <output2.png>
//
// Every message goes to standard output; the exit status is the number of
// characters printed (255 when that is larger), 0 after a silent success.
#pragma once

#include <cstdint>

#include <png.h>

#include "rng.h"

// The image as the pattern step sees it. pixels[0] becomes output 1 and
// pixels[1] output 2; pixel (x, y) is word y * width + x of each.
struct split_image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t* pixels[2] = {nullptr, nullptr};
  // Three zero-filled rows of width + 3 entries, for the dithering programs.
  int32_t* error_rows[3] = {nullptr, nullptr, nullptr};
};

// Runs once after seeding; leaves every pixel in exactly one buffer and the
// word 0 in the other.
using pattern_step = void (*)(split_image& image, rng& gen);

enum class second_buffer {
  work_map,  // zero-filled: the pattern uses it as scratch, then fills it
  copy,      // a copy of the decoded input
};

enum class seed_order { copy_then_seed, seed_then_copy };

enum class write_policy {
  stop_at_first_failure,
  always_both,  // attempt both writes and report each failure
};

// Everything in which the nine programs differ, apart from the pattern.
struct splitter_settings {
  const char* usage;  // printf format with one %s for argv[0]
  second_buffer element1;
  bool error_rows;
  int32_t clock_offset;
  seed_order order;
  write_policy writes;
};

// What the final message is about: the argument it names, or nothing.
enum status_index : int {
  status_none = -1,
  status_usage = 0,
  status_read = 1,
  status_write1 = 2,
  status_write2 = 3,
};

// Owns the pixel buffers and error rows of one run.
struct split_storage {
  split_image image;

  split_storage() = default;
  split_storage(const split_storage&) = delete;
  split_storage& operator=(const split_storage&) = delete;
  ~split_storage();
};

// Reads the PNG at `path` into element 0 of `storage`, after allocating both
// buffers (and the error rows) as `settings` says. False on any failure, with
// the library's read state released.
bool read_input(png_image& io_image, const char* path, const splitter_settings& settings,
                split_storage& storage);

// Prints the message `status` selects and returns the count of characters.
int report_status(int status, char** argv, const char* usage);

// The largest exit status the platform can carry; larger counts saturate.
int exit_status(long count);

// Encodes `pixels` as described by `image` into a file at `path`. On failure
// the path is removed only if it is a regular file (never a device or link).
bool write_png_file(png_image& image, const char* path, const void* pixels);

// The whole run of a splitter; returns the exit status. The clock is read
// once, after the input was decoded.
int run_splitter(int argc, char** argv, const splitter_settings& settings, pattern_step step,
                 int64_t (*clock)() = nullptr);
