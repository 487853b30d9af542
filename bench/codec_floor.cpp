// Benchmark helpers around the bare PNG codec.
//
//   codec-floor make W H out.png [opaque|partial]
//                                    writes a deterministic RGBA test image;
//                                    alpha 240..255 by default, 255 for
//                                    opaque, 1..254 for partial
//   codec-floor floor [--stdout] [in.png...] -- out.png...
//                                    the floor of a program that read the
//                                    inputs and wrote the outputs: decodes
//                                    the outputs (untimed), then times one
//                                    read of each input and the encode of
//                                    each decoded output, back to its own
//                                    path as the splitters write or, with
//                                    --stdout, to standard output as the
//                                    composers write; checks that each file
//                                    came out byte for byte as before
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "png_floor.h"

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

// The floor of one program run, timed in process (see png_floor.h). Reports
// on standard error the microseconds of the job and of the untimed work
// around it (decoding the outputs, checking the encodes), so a caller timing
// this whole process from outside can take the untimed part off.
int time_floor(int argc, char** argv) {
  int arg = 2;
  const bool to_stdout = arg < argc && std::strcmp(argv[arg], "--stdout") == 0;
  arg += to_stdout;
  std::vector<std::string> inputs, outputs;
  for (; arg < argc && std::strcmp(argv[arg], "--") != 0; ++arg) inputs.push_back(argv[arg]);
  for (++arg; arg < argc; ++arg) outputs.push_back(argv[arg]);
  if (outputs.empty()) return 2;
  using clock = std::chrono::steady_clock;
  const auto since = [](clock::time_point start) {
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  auto start = clock::now();
  png_floor::job job;
  if (!job.prepare(inputs, outputs)) {
    std::fprintf(stderr, "codec-floor: cannot decode the outputs\n");
    return 1;
  }
  double untimed = since(start);
  const double seconds = job.run(to_stdout);
  if (seconds < 0) {
    std::fprintf(stderr, "codec-floor: cannot read the inputs or write the outputs\n");
    return 1;
  }
  start = clock::now();
  const bool same = to_stdout || job.wrote_the_same();
  untimed += since(start);
  if (!same) std::fprintf(stderr, "codec-floor: the floor's encodes differ from the outputs\n");
  std::fprintf(stderr, "job %.0f us, untimed %.0f us\n", seconds * 1e6, untimed * 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "make") == 0) {
    alpha_kind kind = alpha_kind::default_grain;
    if (argc == 6) kind = std::strcmp(argv[5], "opaque") == 0 ? alpha_kind::opaque : alpha_kind::partial;
    return make(uint32_t(std::atoi(argv[2])), uint32_t(std::atoi(argv[3])), argv[4], kind);
  }
  if (argc >= 2 && std::strcmp(argv[1], "floor") == 0) {
    const int status = time_floor(argc, argv);
    if (status != 2) return status;
  }
  std::fprintf(stderr,
               "usage: %s make W H out.png [opaque|partial] |"
               " floor [--stdout] [in.png...] -- out.png...\n",
               argv[0]);
  return 2;
}
