// overlay-mix <underlay.png> <overlay.png> [...] > output.png
//
// Lays each overlay, in argument order, over the underlay (straight alpha,
// colours mixed in linear light) and writes the result to standard output as
// one 8-bit RGBA PNG described by the underlay's own record. Every overlay
// must have the underlay's size. Any path may be "-" for standard input,
// which is read once however often it is named; one argument alone is
// accepted and re-encodes the underlay.
//
// Standard output: the PNG only, or the usage line when no argument is given.
// Standard error: one message for any other failure; nothing on success.
// Exit status: 0 on success; 1 on failure, also when standard output is a
// terminal; after the usage line, the number of characters printed (at most
// 255).
#include <cstdint>

#include "compositing.h"
#include "frame.h"
#include "image_cache.h"
#include "messages.h"

namespace {

bool same_size(const png_image& a, const png_image& b) {
  return a.width == b.width && a.height == b.height;
}

// Composites every overlay into the underlay right after loading it, then
// writes the underlay. Returns the exit status; the caller frees the list.
int mix_overlays(int argc, char** argv, loaded_image** image_list) {
  loaded_image* underlay = find_or_load_image(argv[1], image_list);
  if (!underlay) return 1;
  const uint64_t pixel_count = uint64_t(underlay->img.width) * underlay->img.height;
  for (int k = 2; k < argc; ++k) {
    const loaded_image* overlay = find_or_load_image(argv[k], image_list);
    if (!overlay) return 1;
    if (!same_size(overlay->img, underlay->img)) {
      report_overlay_mismatch(argv[k], underlay->img.width, underlay->img.height,
                              overlay->img.width, overlay->img.height);
      return 1;
    }
    composite_overlay(underlay->pixels, overlay->pixels, pixel_count);
  }
  return write_output(overlay_mix_rules, underlay->img, underlay->pixels) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (!open_stream_frame(argc, argv, overlay_mix_rules, status)) return status;
  loaded_image* image_list = nullptr;
  status = mix_overlays(argc, argv, &image_list);
  free_image_list(&image_list);
  return status;
}
