// Fuzzes the composers' input cache loading a file: any bytes as the file,
// looked up twice so the cached path is taken too.
#include <cstdint>

#include "fuzz_file.h"
#include "image_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_input_file(data, size);
  loaded_image* list = nullptr;
  if (find_or_load_image(path, &list)) find_or_load_image(path, &list);
  free_image_list(&list);
  return 0;
}
