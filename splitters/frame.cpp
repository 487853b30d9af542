/*
 * Runs a splitter from command line to exit status, with the pattern itself passed in as a
 * function. The input is decoded into the first of two equal-sized buffers, the generator is
 * seeded from the clock, the pattern divides the pixels, and each buffer is encoded to its own
 * file. One png_image serves the read and both writes, so the outputs take their size and format
 * from the input. Failures are turned into printed messages, whose lengths add up to the exit
 * status.
 */
#include "frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace {

// The splitters' messages, besides each program's usage text.
const char read_error_text[] = "Error reading %s\n";
const char write_error_text[] = "Error writing %s\n";

// The library refuses to decode more than this many bytes of RGBA data.
constexpr uint64_t max_rgba_bytes = 0xffffffffULL;

// On failure the buffers already obtained stay in `image`; the split_storage destructor frees
// them, and the null pointers left over are harmless to free.
bool allocate(split_image& image, const splitter_settings& settings, uint64_t words) {
  for (uint32_t*& buffer : image.pixels) {
    void* memory = settings.element1 == second_buffer::work_map
                       ? std::calloc(words, sizeof(uint32_t))
                       : std::malloc(words * sizeof(uint32_t));
    buffer = static_cast<uint32_t*>(memory);
    if (!buffer) return false;
  }
  if (settings.error_rows) {
    const size_t row_length = size_t(image.width) + 3;
    for (int32_t*& row : image.error_rows) {
      row = static_cast<int32_t*>(std::calloc(row_length, sizeof(int32_t)));
      if (!row) return false;
    }
  }
  return true;
}

// The order matters because the clock is read at the seeding step: copying first delays that
// reading, which can change the seed.
void prepare_and_seed(split_image& image, const splitter_settings& settings, rng& gen,
                      int64_t (*clock)()) {
  const bool copy = settings.element1 == second_buffer::copy;
  const size_t bytes = size_t(uint64_t(image.width) * image.height * 4);
  if (copy && settings.order == seed_order::copy_then_seed)
    std::memcpy(image.pixels[1], image.pixels[0], bytes);
  seed_rng(gen, clock_seed(clock(), settings.clock_offset));
  if (copy && settings.order == seed_order::seed_then_copy)
    std::memcpy(image.pixels[1], image.pixels[0], bytes);
}

// lstat does not follow links, so an output path that is a symbolic link is left in place.
void remove_if_regular_file(const char* path) {
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISREG(info.st_mode)) std::remove(path);
}

}  // namespace

split_storage::~split_storage() {
  std::free(image.pixels[0]);
  std::free(image.pixels[1]);
  for (int32_t* row : image.error_rows) std::free(row);
}

bool read_input(png_image& io_image, const char* path, const splitter_settings& settings,
                split_storage& storage) {
  io_image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&io_image, path)) return false;
  // Must follow the begin call, which fills in the file's own format, and precede the finish call,
  // which converts to this one.
  io_image.format = PNG_FORMAT_RGBA;

  split_image& image = storage.image;
  image.width = io_image.width;
  image.height = io_image.height;
  const uint64_t words = uint64_t(image.width) * image.height;
  // An image the decoder would refuse gets no buffers at all.
  if (words * 4 > max_rgba_bytes || !allocate(image, settings, words)) {
    png_image_free(&io_image);
    return false;
  }
  return png_image_finish_read(&io_image, nullptr, image.pixels[0], 0, nullptr) != 0;
}

// A POSIX parent sees only the low eight bits, so an unclamped 256 would look like success.
int exit_status(long count) { return count < 0 || count > 255 ? 255 : int(count); }

int report_status(int status, char** argv, const char* usage) {
  switch (status) {
    case status_usage:
      return std::printf(usage, argv[0]);
    case status_read:
      return std::printf(read_error_text, argv[1]);
    case status_write1:
    case status_write2:
      // The write statuses 2 and 3 are also the argv indices of the output paths.
      return std::printf(write_error_text, argv[status]);
    default:
      return 0;
  }
}

bool write_png_file(png_image& image, const char* path, const void* pixels) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = png_image_write_to_stdio(&image, file, 0, pixels, 0, nullptr) != 0;
  ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
  // fclose stands before `ok` so that the file is closed even after an earlier error.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) remove_if_regular_file(path);
  return ok;
}

int run_splitter(int argc, char** argv, const splitter_settings& settings, pattern_step step,
                 int64_t (*clock)()) {
  if (argc != 4) return exit_status(report_status(status_usage, argv, settings.usage));

  png_image io_image;
  std::memset(&io_image, 0, sizeof io_image);
  split_storage storage;
  if (!read_input(io_image, argv[1], settings, storage))
    return exit_status(report_status(status_read, argv, settings.usage));

  rng gen;
  prepare_and_seed(storage.image, settings, gen, clock ? clock : wall_clock_seconds);
  step(storage.image, gen);

  long printed = 0;
  for (int k = 0; k < 2; ++k) {
    if (write_png_file(io_image, argv[k + 2], storage.image.pixels[k])) continue;
    printed += report_status(status_write1 + k, argv, settings.usage);
    // A first output already written stays when the second fails.
    if (settings.writes == write_policy::stop_at_first_failure) break;
  }
  return exit_status(printed);
}
