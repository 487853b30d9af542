// The input cache of overlay-mix, join-row and join-column: every distinct
// argument string is decoded once, from a file or ("-") from standard input,
// and stays decoded as 8-bit RGBA until the whole list is released.
#pragma once

#include <cstdint>

#include <png.h>

// The largest width or height the composers accept.
constexpr uint32_t max_input_side = 32767;

struct loaded_image {
  const char* source_path;  // the cache key, borrowed from the argument vector
  png_image img;            // header as read, format RGBA, read state released
  uint8_t* pixels;          // width * height * 4 bytes, owned by the list
  loaded_image* next_image; // next record in load order; null at the tail
};

// Returns the record whose source_path equals `path`, or loads it and appends
// it to `*list`. Returns null after one message on standard error, leaving
// the list unchanged.
loaded_image* find_or_load_image(const char* path, loaded_image** list);

// Frees every record of `*list` with its pixels and leaves the head null.
void free_image_list(loaded_image** list);
