// Fuzzes the composers' input cache reading "-": any bytes on standard
// input, named twice so standard input is read once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_file.h"
#include "image_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!std::freopen(fuzz_input_file(data, size), "rb", stdin)) std::abort();
  static char dash[] = "-";
  loaded_image* list = nullptr;
  if (find_or_load_image(dash, &list)) find_or_load_image(dash, &list);
  free_image_list(&list);
  return 0;
}
