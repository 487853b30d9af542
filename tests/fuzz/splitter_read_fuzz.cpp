// Fuzzes the splitters' input read: any bytes as the input file, through
// both ways the frame allocates (zero-filled work map, or copy and rows).
#include <cstdint>
#include <cstring>

#include "frame.h"
#include "fuzz_file.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_input_file(data, size);
  const splitter_settings& settings = size % 2 ? split_hex_settings : split_waves_settings;
  png_image io_image;
  std::memset(&io_image, 0, sizeof io_image);
  split_storage storage;
  read_input(io_image, path, settings, storage);
  return 0;
}
