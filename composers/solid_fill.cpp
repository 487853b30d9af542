// solid-fill <width> <height> [<r> <g> <b> [<a>]] > output.png
//
// Writes to standard output one 8-bit RGBA PNG of the given size, every
// pixel of one colour: R, G, B as given (with five or six values) and A as
// given (with six), each 0..255 and 255 by default. Numbers are read like
// atoi: leading blanks, a sign, digits; trailing text is ignored. With three
// or four values the ones after the height are ignored unread.
//
// Standard output: the PNG only, or the usage line for fewer than two or more
// than six values, a side below 1 or a component outside 0..255 (also when
// standard output is a terminal). Standard error: one message for any other
// failure; nothing on success. Exit status: 0 on success, 1 otherwise, the
// usage line included. A canvas the PNG library cannot encode (a side above
// 1000000, or more than 2^32 - 1 bytes of pixels) fails as a write failure,
// without being allocated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "canvas.h"
#include "frame.h"
#include "messages.h"

namespace {

png_image output_record(const canvas_request& request) {
  png_image output_image;
  std::memset(&output_image, 0, sizeof output_image);
  output_image.width = png_uint_32(request.width);
  output_image.height = png_uint_32(request.height);
  output_image.version = PNG_IMAGE_VERSION;
  output_image.format = PNG_FORMAT_RGBA;
  return output_image;
}

int fill_and_write(const canvas_request& request) {
  png_image output_image = output_record(request);
  // The library would refuse this canvas before writing a byte; it is not
  // worth an allocation that may not even be granted.
  if (!encoder_accepts(output_image.width, output_image.height)) {
    report_text(solid_fill_rules.write_failure);
    return 1;
  }
  const uint64_t pixel_count = uint64_t(output_image.width) * output_image.height;
  auto* output_pixels = static_cast<uint8_t*>(std::malloc(size_t(pixel_count * 4)));
  if (!output_pixels) {
    report_text(out_of_memory_text);
    return 1;
  }
  fill_pixels(output_pixels, pixel_count, request.rgba);
  const bool written = write_output(solid_fill_rules, output_image, output_pixels);
  std::free(output_pixels);
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  canvas_request request;
  if (!parse_canvas_arguments(argc, argv, request)) return print_usage(solid_fill_rules, argv[0]);
  if (refuse_terminal()) return 1;
  set_binary_streams(solid_fill_rules);
  return fill_and_write(request);
}
