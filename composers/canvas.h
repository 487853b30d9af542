// solid-fill's command line and canvas: a width, a height and an optional
// colour, parsed the way the C library's atoi reads numbers.
#pragma once

#include <cstdint>

// Leading white space, an optional sign, then decimal digits up to the first
// other character; 0 without digits. Numerals beyond the signed 32-bit range
// give INT32_MAX or INT32_MIN.
int32_t parse_int(const char* text);

struct canvas_request {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t rgba[4] = {255, 255, 255, 255};
};

// Reads `argv` into `request`; false when the usage line is due: fewer than
// two values, more than six, a side below 1 or a given component outside
// 0..255. With three or four values the values after the height are not read.
bool parse_canvas_arguments(int argc, char** argv, canvas_request& request);

// Whether the PNG library will encode an 8-bit RGBA image of this size: at
// most its default limit per side and at most 2^32 - 1 bytes of pixels.
bool encoder_accepts(uint32_t width, uint32_t height);

// Fills `pixel_count` pixels with the four bytes `rgba`.
void fill_pixels(uint8_t* pixels, uint64_t pixel_count, const uint8_t rgba[4]);
