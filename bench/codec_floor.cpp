// Benchmark helpers around the bare PNG codec.
//
//   codec-floor make W H out.png [opaque|partial]
//                                    writes a deterministic RGBA test image;
//                                    alpha 240..255 by default, 255 for
//                                    opaque, 1..254 for partial
//   codec-floor split in.png a.png b.png
//                                    one read and two writes, nothing else:
//                                    the floor no splitter can go below
//   codec-floor mix under.png over.png > out.png
//                                    reads both, writes the first to standard
//                                    output: the floor of overlay-mix
//   codec-floor join-row|join-column in.png... > out.png
//                                    reads the inputs, writes them joined to
//                                    standard output: the floor of the joins
//   codec-floor fill W H > out.png   writes a W x H white canvas to standard
//                                    output: the floor of solid-fill
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

png_image rgba_record(uint32_t width, uint32_t height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  return image;
}

enum class alpha_kind { default_grain, opaque, partial };

uint8_t alpha_at(alpha_kind kind, uint32_t x, uint32_t y) {
  switch (kind) {
    case alpha_kind::opaque:
      return 255;
    case alpha_kind::partial:
      return uint8_t(1 + (x * 7 + y * 3) % 254);
    default:
      return uint8_t(255 - ((x ^ y) & 15));
  }
}

// Smooth colour fields with a little grain: compresses like a photograph.
int make(uint32_t width, uint32_t height, const char* path, alpha_kind kind) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  uint32_t grain = 12345;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      grain = grain * 1103515245u + 12345u;
      const int noise = int(grain >> 28) - 8;
      const double u = double(x) / width, v = double(y) / height;
      p[0] = uint8_t(std::lround(127.5 + 100 * std::sin(6.0 * u + 2.0 * v)) + noise);
      p[1] = uint8_t(std::lround(127.5 + 100 * std::cos(4.0 * v - 3.0 * u)) + noise);
      p[2] = uint8_t(std::lround(127.5 + 100 * std::sin(9.0 * u * v)) + noise);
      p[3] = alpha_at(kind, x, y);
    }
  png_image image = rgba_record(width, height);
  return png_image_write_to_file(&image, path, 0, pixels.data(), 0, nullptr) ? 0 : 1;
}

bool read_rgba(const char* path, png_image& image, std::vector<uint8_t>& pixels) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

bool write_stdout(png_image& image, const std::vector<uint8_t>& pixels) {
  return png_image_write_to_stdio(&image, stdout, 0, pixels.data(), 0, nullptr) &&
         std::fflush(stdout) == 0;
}

int split(const char* in, const char* out1, const char* out2) {
  png_image image;
  std::vector<uint8_t> pixels;
  if (!read_rgba(in, image, pixels)) return 1;
  if (!png_image_write_to_file(&image, out1, 0, pixels.data(), 0, nullptr)) return 1;
  return png_image_write_to_file(&image, out2, 0, pixels.data(), 0, nullptr) ? 0 : 1;
}

int mix(const char* under, const char* over) {
  png_image under_image, over_image;
  std::vector<uint8_t> under_pixels, over_pixels;
  if (!read_rgba(under, under_image, under_pixels) || !read_rgba(over, over_image, over_pixels))
    return 1;
  return write_stdout(under_image, under_pixels) ? 0 : 1;
}

// The inputs side by side (or stacked, by_rows), top left aligned.
int join(int count, char** paths, bool by_rows) {
  std::vector<png_image> images(static_cast<size_t>(count));
  std::vector<std::vector<uint8_t>> pixels(static_cast<size_t>(count));
  uint32_t length = 0, breadth = 0;
  for (int k = 0; k < count; ++k) {
    if (!read_rgba(paths[k], images[k], pixels[k])) return 1;
    length += by_rows ? images[k].height : images[k].width;
    const uint32_t across = by_rows ? images[k].width : images[k].height;
    if (across > breadth) breadth = across;
  }
  png_image out = by_rows ? rgba_record(breadth, length) : rgba_record(length, breadth);
  std::vector<uint8_t> joined(size_t(out.width) * out.height * 4);
  size_t offset = 0;
  for (int k = 0; k < count; ++k) {
    const size_t row = size_t(images[k].width) * 4;
    for (size_t y = 0; y < images[k].height; ++y) {
      const size_t at = by_rows ? (offset + y) * out.width * 4 : (y * out.width + offset) * 4;
      std::memcpy(&joined[at], &pixels[k][y * row], row);
    }
    offset += by_rows ? images[k].height : images[k].width;
  }
  return write_stdout(out, joined) ? 0 : 1;
}

int fill(uint32_t width, uint32_t height) {
  png_image image = rgba_record(width, height);
  const std::vector<uint8_t> pixels(size_t(width) * height * 4, 255);
  return write_stdout(image, pixels) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "make") == 0) {
    alpha_kind kind = alpha_kind::default_grain;
    if (argc == 6) kind = std::strcmp(argv[5], "opaque") == 0 ? alpha_kind::opaque : alpha_kind::partial;
    return make(uint32_t(std::atoi(argv[2])), uint32_t(std::atoi(argv[3])), argv[4], kind);
  }
  if (argc == 5 && std::strcmp(argv[1], "split") == 0) return split(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "mix") == 0) return mix(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "join-row") == 0) return join(argc - 2, argv + 2, false);
  if (argc >= 3 && std::strcmp(argv[1], "join-column") == 0) return join(argc - 2, argv + 2, true);
  if (argc == 4 && std::strcmp(argv[1], "fill") == 0)
    return fill(uint32_t(std::atoi(argv[2])), uint32_t(std::atoi(argv[3])));
  std::fprintf(stderr,
               "usage: %s make W H out.png [opaque|partial] | split in.png a.png b.png |"
               " mix under.png over.png | join-row|join-column in.png... | fill W H\n",
               argv[0]);
  return 2;
}
