/*
 * Joins PNG inputs along one axis and writes the result to standard output. A first pass loads the
 * inputs and measures the output, and a second copies their pixels into a zeroed buffer. The same
 * code serves rows and columns through join_axis, whose member pointers say which side adds up and
 * which takes the maximum. The second pass relies on the first having put every path in the shared
 * list.
 */
#include "join.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame.h"
#include "image_cache.h"
#include "messages.h"
#include "platform.h"

const join_axis row_axis = {&png_image::width, &png_image::height, false};
const join_axis column_axis = {&png_image::height, &png_image::width, true};

namespace {

// The longest output the composers write along the joining direction.
constexpr png_uint_32 max_output_length = 32767;

// Loads every input, growing the output's length and breadth in the record
// itself. Stops at the first failure, before any later argument is opened.
bool measure(int argc, char** argv, const join_axis& axis, png_image& output_image,
             loaded_image** image_list) {
  for (int k = 1; k < argc; ++k) {
    const loaded_image* input = find_or_load_image(argv[k], image_list);
    if (!input) return false;
    png_uint_32& breadth = output_image.*axis.breadth;
    png_uint_32& length = output_image.*axis.length;
    if (input->img.*axis.breadth > breadth) breadth = input->img.*axis.breadth;
    length += input->img.*axis.length;
    // Tested after each input: the earlier sum and the new side are each at most 32767, so the
    // addition cannot wrap before it is refused.
    if (length > max_output_length) {
      report_text(output_too_large_text);
      return false;
    }
  }
  return true;
}

// Copies each input, one block per row, to its place; every input is a cache hit.
void place(int argc, char** argv, const join_axis& axis, const png_image& output_image,
           loaded_image** image_list, uint8_t* output_pixels) {
  const uint64_t output_width = output_image.width;
  // The offset counts pixels in a row join and whole output rows in a column join. With inputs 100
  // and 60 wide in a row, row 2 of the second starts at pixel 2 * 160 + 100 = 420.
  const uint64_t offset_stride = axis.offset_counts_rows ? output_width : 1;
  uint64_t offset = 0;
  for (int k = 1; k < argc; ++k) {
    const loaded_image* input = find_or_load_image(argv[k], image_list);
    COMPOSER_CHECK(input != nullptr, input_found_check);
    const uint64_t width = input->img.width;
    const size_t row_bytes = size_t(width * 4);
    for (uint64_t j = 0; j < input->img.height; ++j)
      std::memcpy(output_pixels + (j * output_width + offset * offset_stride) * 4,
                  input->pixels + j * width * 4, row_bytes);
    offset += input->img.*axis.length;
  }
}

// The buffer goes back through the reference on failure too, so the caller can free it.
int join_inputs(int argc, char** argv, const join_axis& axis, loaded_image** image_list,
                uint8_t*& output_pixels) {
  png_image output_image;
  std::memset(&output_image, 0, sizeof output_image);
  output_image.version = PNG_IMAGE_VERSION;
  output_image.format = PNG_FORMAT_RGBA;
  if (!measure(argc, argv, axis, output_image, image_list)) return 1;

  // Both sides are at most 32767, so the 32-bit product, at most 4294705156, does not wrap.
  COMPOSER_CHECK(PNG_IMAGE_SIZE(output_image) == output_image.width * output_image.height * 4,
                 output_size_check);
  const uint64_t bytes = uint64_t(output_image.width) * output_image.height * 4;
  // Zero bytes leave the area that a narrower or shorter input does not cover fully transparent.
  output_pixels = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
  if (!output_pixels) {
    report_text(out_of_memory_text);
    return 1;
  }
  place(argc, argv, axis, output_image, image_list, output_pixels);
  return write_output(join_rules, output_image, output_pixels) ? 0 : 1;
}

}  // namespace

int run_join(int argc, char** argv, const join_axis& axis) {
  int status = 0;
  if (!open_stream_frame(argc, argv, join_rules, status)) return status;
  loaded_image* image_list = nullptr;
  uint8_t* output_pixels = nullptr;
  status = join_inputs(argc, argv, axis, &image_list, output_pixels);
  // Released on every path, a failed write included.
  std::free(output_pixels);
  free_image_list(&image_list);
  return status;
}
