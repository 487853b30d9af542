// Gradient noise: a 17 x 17 lattice of random unit gradients spans the image
// with 16 cells along its longer side; the noise interpolated from it is
// compared at every pixel with a fresh threshold draw, so output 1 is dense
// where the noise is high and sparse where it is low.
#pragma once

#include <cmath>
#include <cstdint>

#include "rng.h"

constexpr int gradient_points = 17;  // lattice points along each side

struct gradient {
  double gx;
  double gy;
};

// Row index is the lattice y index, column index the lattice x index.
struct gradient_table {
  gradient entry[gradient_points][gradient_points];
};

// Two draws per entry, row by row; a pair too short to give a direction is
// drawn again. x comes from the second draw of the pair, y from the first.
template <class Gen> gradient_table draw_gradient_table(Gen& gen) {
  gradient_table table;
  for (auto& row : table.entry)
    for (gradient& g : row) {
      double a, b, m;
      do {
        a = rng_centered(gen);
        b = rng_centered(gen);
        m = std::hypot(b, a);
      } while (m < 1e-06);
      g = {b / m, a / m};
    }
  return table;
}

// Lattice spacing in pixels: 16 cells along the longer side.
inline double cell_size(uint32_t width, uint32_t height) {
  return static_cast<double>(width > height ? width : height) * 0.0625;
}

inline double dot_product(double ax, double ay, double bx, double by) {
  return ax * bx + ay * by;
}

// a + (6t^5 - 15t^4 + 10t^3)(b - a), clamped to a below 0 and b above 1.
inline double fade_lerp(double a, double b, double t) {
  if (t < 0) return a;
  if (t > 1) return b;
  const double f = (t * 6.0 - 15.0) * t + 10.0;
  return (((f * (b - a)) * t) * t) * t + a;
}

// What a row of pixels shares: its lattice row pair and vertical offsets.
struct lattice_row {
  const gradient* top;     // lattice row cy0
  const gradient* bottom;  // lattice row cy0 + 1
  double v;                // fraction of the way from cy0 to cy0 + 1
  double dy0;              // cy0 - Y
  double dy1;              // cy0 + 1 - Y
};

// Y is the row's lattice position, y / cell_size. Every position inside the
// image lies below 16, so cy0 + 1 is a lattice row.
inline lattice_row row_at(const gradient_table& table, double Y) {
  const int cy0 = static_cast<int>(std::floor(Y));
  const double cy0_d = cy0;
  return {table.entry[cy0], table.entry[cy0 + 1], Y - cy0_d, cy0_d - Y, (cy0_d + 1) - Y};
}

// The noise at lattice position (X, Y), Y given by its row.
inline double gradient_noise(const lattice_row& row, double X) {
  const int cx0 = static_cast<int>(std::floor(X));
  const int cx1 = cx0 + 1;
  const double u = X - cx0;
  const double dx0 = cx0 - X;
  const double dx1 = cx1 - X;
  const gradient& tl = row.top[cx0];
  const gradient& tr = row.top[cx1];
  const gradient& bl = row.bottom[cx0];
  const gradient& br = row.bottom[cx1];
  const double alpha = dot_product(tl.gx, tl.gy, dx0, row.dy0);
  const double beta = dot_product(tr.gx, tr.gy, dx1, row.dy0);
  const double gamma = dot_product(bl.gx, bl.gy, dx0, row.dy1);
  const double delta = dot_product(br.gx, br.gy, dx1, row.dy1);
  const double top = fade_lerp(alpha, beta, u);
  const double bottom = fade_lerp(gamma, delta, u);
  return fade_lerp(top, bottom, row.v);
}

// The noise at pixel (x, y) for a lattice of the given spacing.
inline double gradient_noise(const gradient_table& table, double cell, uint32_t x, uint32_t y) {
  return gradient_noise(row_at(table, y / cell), x / cell);
}

// The table's draws first, then one threshold draw per pixel in raster
// order: a pixel whose noise exceeds its threshold stays in output 1.
template <class Gen>
void noise_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const gradient_table table = draw_gradient_table(gen);
  const double cell = cell_size(width, height);
  uint64_t i = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const lattice_row row = row_at(table, y / cell);
    for (uint32_t x = 0; x < width; ++x, ++i) {
      const double noise = gradient_noise(row, x / cell);
      const uint32_t word = out1[i];
      const uint32_t keep = noise > rng_centered(gen) ? ~0u : 0u;
      out1[i] = word & keep;
      out2[i] = word & ~keep;
    }
  }
}
