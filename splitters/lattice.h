// The rotated square lattice shared by split-weave and split-halftone: unit
// cells in lattice coordinates, scaled so that 20 to about 111.14 units span
// the longer image side, turned by a random angle and shifted by a random
// offset. Both patterns decide each pixel from its lattice position alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rng.h"

// Maps image position (a, b) to lattice coordinates; fixed once drawn.
struct lattice_transform {
  double lattice_c = 0;   // scale * cos(theta)
  double lattice_s = 0;   // scale * sin(theta)
  double lattice_tx = 0;  // lattice x of image position (0, 0)
  double lattice_ty = 0;  // lattice y of image position (0, 0)
};

struct lattice_position {
  double lattice_x;
  double lattice_y;
};

// Four draws: scale, angle, x offset, y offset, in that order. The scale is
// lattice units per pixel and depends on the longer side only.
template <class Gen>
lattice_transform draw_lattice(uint32_t width, uint32_t height, Gen& gen) {
  const double d = rng_upto_pi(gen, 29.0);
  const double scale = (20.0 + d) / static_cast<double>(std::max(width, height));
  const double theta = rng_upto_pi(gen, 1.0);
  lattice_transform t;
  t.lattice_c = std::cos(theta) * scale;
  t.lattice_s = std::sin(theta) * scale;
  t.lattice_tx = rng_upto_pi(gen, 1.0);
  t.lattice_ty = rng_upto_pi(gen, 1.0);
  return t;
}

// Column a, row b (y downwards) to lattice coordinates: both products, their
// difference or sum, then the offset.
inline lattice_position lattice_point(const lattice_transform& t, double a, double b) {
  return {(t.lattice_c * a - t.lattice_s * b) + t.lattice_tx,
          (t.lattice_s * a + t.lattice_c * b) + t.lattice_ty};
}

// Visits every pixel once, mapping its integer position afresh (never
// accumulated along a row, so no error builds up), and sets the pixel to 0 in
// the buffer whose index clear_index(X, Y) returns: 1 keeps it in output 1,
// 0 sends it to output 2.
template <class ClearIndex>
void split_on_lattice(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                      const lattice_transform& lattice, ClearIndex clear_index) {
  uint32_t* const buffers[2] = {out1, out2};
  for (uint32_t y = 0; y < height; ++y) {
    const uint64_t row = uint64_t(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const lattice_position p = lattice_point(lattice, double(x), double(y));
      buffers[clear_index(p.lattice_x, p.lattice_y)][row + x] = 0;
    }
  }
}
