/*
 * Loads PNG inputs once per path string and keeps them in a linked list. A lookup walks the list
 * first; on a miss it reads the header, checks the size, decodes to RGBA and only then links the
 * record. A piped standard input can be consumed only once, so a repeated "-" depends on the first
 * record.
 */
#include "image_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.h"

namespace {

bool names_stdin(const char* path) { return path[0] == '-' && path[1] == '\0'; }

// Reads the header into `record->img`; prints the message on failure.
bool read_header(loaded_image* record) {
  const char* path = record->source_path;
  if (names_stdin(path)) {
    if (png_image_begin_read_from_stdio(&record->img, stdin)) return true;
    report_text(stdin_read_failure_text);
    return false;
  }
  if (png_image_begin_read_from_file(&record->img, path)) return true;
  report_file_read_failure(path);
  return false;
}

// Subtracting 1 from zero wraps to the largest unsigned value, so one comparison refuses both 0
// and 32768.
bool acceptable_side(uint32_t side) { return side - 1 <= max_input_side - 1; }

// Decodes the image whose header is in `record->img` into fresh pixels;
// prints the message on failure. The library's read state is released on
// every path.
bool decode(loaded_image* record) {
  png_image& img = record->img;
  if (!acceptable_side(img.width) || !acceptable_side(img.height)) {
    report_size_refusal(record->source_path, img.width, img.height);
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_RGBA;
  const uint64_t bytes = uint64_t(img.width) * img.height * 4;
  record->pixels = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  if (!record->pixels) {
    report_text(out_of_memory_text);
    png_image_free(&img);
    return false;
  }
  // This call releases the read state whether it succeeds or fails, so only the pixels are left to
  // free.
  if (png_image_finish_read(&img, nullptr, record->pixels, 0, nullptr)) return true;
  report_load_failure(record->source_path);
  std::free(record->pixels);
  return false;
}

}  // namespace

loaded_image* find_or_load_image(const char* path, loaded_image** list) {
  // Points at the link to fill, so appending to an empty list needs no separate case.
  loaded_image** tail = list;
  for (; *tail; tail = &(*tail)->next_image)
    if (std::strcmp((*tail)->source_path, path) == 0) return *tail;

  // The zeroing matters: the library needs a null opaque pointer, and next_image must end the
  // list.
  auto* record = static_cast<loaded_image*>(std::calloc(1, sizeof(loaded_image)));
  if (!record) {
    report_text(out_of_memory_text);
    return nullptr;
  }
  record->source_path = path;
  record->img.version = PNG_IMAGE_VERSION;
  if (!read_header(record) || !decode(record)) {
    std::free(record);
    return nullptr;
  }
  *tail = record;
  return record;
}

void free_image_list(loaded_image** list) {
  while (loaded_image* record = *list) {
    *list = record->next_image;
    std::free(record->pixels);
    std::free(record);
  }
}
