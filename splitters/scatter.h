// Random scatter: one draw per pixel in raster order; a draw below 0.25 on
// the centred scale keeps the pixel in output 1 (three in four on average),
// any other sends it to output 2.
#pragma once

#include <cstdint>

#include "rng.h"

template <class Gen>
void scatter_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const uint64_t count = uint64_t(width) * height;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t word = out1[i];
    const uint32_t keep = 0.25 > rng_centered(gen) ? ~0u : 0u;
    out1[i] = word & keep;
    out2[i] = word & ~keep;
  }
}
