// Woven checkerboard: the rotated lattice coloured like a checkerboard (odd
// cells to output 1, even cells to output 2), with the small diamond
// |X - i| + |Y - j| < 0.25 around every vertex recut into two bow-ties. The
// bow-tie along the lattice x axis goes to output 1 and the one along the y
// axis to output 2, unless exactly one of two periodic flip rules inverts
// that vertex: rule 0 reads the vertex's x index, rule 1 the difference of
// its x and y indices, each with its own entry per vertex parity.
#pragma once

#include <cmath>
#include <cstdint>

#include "lattice.h"
#include "rng.h"

// Indexed [rule][vertex parity].
struct weave_flip_tables {
  int flip_offsets[2][2] = {};  // 0 ... 9
  int flip_periods[2][2] = {};  // 2 ... 8
};

// Eight draws: rule 0 then rule 1, each offset then period for parity 0,
// then the same for parity 1.
template <class Gen>
weave_flip_tables draw_flip_tables(Gen& gen) {
  weave_flip_tables tables;
  for (int q = 0; q < 2; ++q)
    for (int par = 0; par < 2; ++par) {
      tables.flip_offsets[q][par] = static_cast<int>(rng_upto_pi(gen, 3.0));
      tables.flip_periods[q][par] = static_cast<int>(rng_upto_pi(gen, 2.0) + 2.0);
    }
  return tables;
}

// Whether a flip rule inverts the vertex at v: the remainder of v by the
// period, taken into 0 ... K - 1, lies above K / 2 (halved in integers), so
// a period of 2 never flips. v is a whole number, so fmod is exact.
inline bool weave_flips(double v, int period) {
  int m = static_cast<int>(std::fmod(v, static_cast<double>(period)));
  if (m < 0) m += period;
  return m > period / 2;
}

// The diamond's corner triangles in a cell at (dx, dy) from its low corner;
// all four comparisons strict.
inline bool in_vertex_diamond(double dx, double dy) {
  return dx + dy < 0.25 || dx + dy > 1.75 || dy - dx > 0.75 || dx - dy > 0.75;
}

// 1 when the lattice position (X, Y) stays in output 1, 0 when it goes to
// output 2. Parities are taken on two's complement integers, so -3 is odd.
inline int weave_clear_index(const weave_flip_tables& tables, double X, double Y) {
  const double fx = std::floor(X), fy = std::floor(Y);
  const double dx = X - fx, dy = Y - fy;
  if (!in_vertex_diamond(dx, dy)) return (static_cast<int>(fx) + static_cast<int>(fy)) & 1;

  // Within a quarter unit of the vertex, so round never meets a halfway case.
  const double rX = std::round(X), rY = std::round(Y);
  const int par = (static_cast<int>(rX) + static_cast<int>(rY)) & 1;
  // On the 45-degree lines through the vertex (and at it) G starts at 0.
  int G = std::fabs(X - rX) > std::fabs(Y - rY) ? 1 : 0;
  for (int q = 0; q < 2; ++q) {
    const double v = (static_cast<double>(tables.flip_offsets[q][par]) + rX) - q * rY;
    if (weave_flips(v, tables.flip_periods[q][par])) G ^= 1;
  }
  return G;
}

// The whole step: twelve draws, then every pixel by its position alone.
template <class Gen>
void weave_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const lattice_transform lattice = draw_lattice(width, height, gen);
  const weave_flip_tables tables = draw_flip_tables(gen);
  split_on_lattice(width, height, out1, out2, lattice,
                   [&tables](double X, double Y) { return weave_clear_index(tables, X, Y); });
}
