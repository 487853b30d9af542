/*
 * Turns command-line text into a canvas size and colour, and fills a pixel buffer with one colour.
 * Numbers go through parse_int, which cannot report bad text, so the range checks after it do the
 * refusing. The encoder's size limit is a separate test, which parsing does not apply.
 */
#include "canvas.h"

#include <cstring>

#include <png.h>

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool in_byte_range(int32_t value) { return value >= 0 && value <= 255; }

}  // namespace

int32_t parse_int(const char* text) {
  while (is_space(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Accumulated as a magnitude, held at one past INT32_MAX once it gets there.
  const int64_t limit = int64_t(INT32_MAX) + 1;
  int64_t magnitude = 0;
  for (; is_digit(*text); ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // Clamping after each digit keeps the next multiplication by ten inside 64 bits. The limit,
    // 2147483648, is exactly what a minus sign turns into INT32_MIN.
    if (magnitude > limit) magnitude = limit;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  return int32_t(value);
}

bool parse_canvas_arguments(int argc, char** argv, canvas_request& request) {
  const int values = argc - 1;
  if (values < 2 || values > 6) return false;
  request.width = parse_int(argv[1]);
  request.height = parse_int(argv[2]);
  if (request.width < 1 || request.height < 1) return false;
  if (values < 5) return true;
  for (int k = 0; k < 4; ++k) {
    // Five values leave alpha at 255; a sixth sets it.
    const int32_t component = k < 3 || values == 6 ? parse_int(argv[3 + k]) : 255;
    if (!in_byte_range(component)) return false;
    request.rgba[k] = uint8_t(component);
  }
  return true;
}

bool encoder_accepts(uint32_t width, uint32_t height) {
  if (width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX) return false;
  // A 32768 by 32768 canvas needs 4294967296 bytes, one too many.
  return uint64_t(width) * 4 * height <= 0xffffffffULL;
}

void fill_pixels(uint8_t* pixels, uint64_t pixel_count, const uint8_t rgba[4]) {
  uint32_t word;
  std::memcpy(&word, rgba, 4);
  for (uint64_t i = 0; i < pixel_count; ++i) std::memcpy(pixels + i * 4, &word, 4);
}
