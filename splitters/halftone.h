// Halftone screen: every vertex of the rotated lattice carries a round dot
// whose radius grows linearly along a random direction, from 0 at the image
// corner lowest along it to sqrt(1/2) lattice units (half a cell diagonal) at
// the highest. Pixels strictly inside a dot stay in output 1, all others go
// to output 2.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lattice.h"
#include "rng.h"

// The dot radius at lattice vertex (X, Y) is |(proj_nx * X + proj_ny * Y) + proj_k|.
struct halftone_projection {
  double proj_nx = 0;
  double proj_ny = 0;
  double proj_k = 0;
};

// One draw, the direction of growth; the projection is normalised over the
// four corners of the image rectangle, (0, 0) to (W, H), in lattice space.
template <class Gen>
halftone_projection draw_projection(uint32_t width, uint32_t height,
                                    const lattice_transform& lattice, Gen& gen) {
  const double phi = rng_upto_pi(gen, 2.0);
  const double nx = std::cos(phi), ny = std::sin(phi);
  const double w = width, h = height;
  const double corners[4][2] = {{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}};
  double lo = 0, hi = 0;
  for (int k = 0; k < 4; ++k) {
    const lattice_position p = lattice_point(lattice, corners[k][0], corners[k][1]);
    const double t = nx * p.lattice_x + ny * p.lattice_y;
    lo = k == 0 ? t : std::min(lo, t);
    hi = k == 0 ? t : std::max(hi, t);
  }
  const double f = 0.7071067811865476 / (hi - lo);  // the double nearest sqrt(1/2)
  halftone_projection projection;
  projection.proj_nx = nx * f;
  projection.proj_ny = ny * f;
  projection.proj_k = (-lo) * f;
  return projection;
}

// Strictly inside the dot of vertex (cx, cy): a vertex with p = 0 has none,
// and a position exactly |p| away is outside.
inline bool vertex_disc_hit(const halftone_projection& proj, double px, double py, double cx,
                            double cy) {
  const double p = (proj.proj_nx * cx + proj.proj_ny * cy) + proj.proj_k;
  const double ex = px - cx, ey = py - cy;
  return p * p > ex * ex + ey * ey;
}

// 1 when the lattice position (X, Y) lies in a dot of one of its cell's
// corners, 0 otherwise. No other vertex is ever within one unit. On a whole
// X or Y the floor and ceiling coincide and fewer distinct vertices remain.
inline int halftone_clear_index(const halftone_projection& proj, double X, double Y) {
  const double x0 = std::floor(X), x1 = std::ceil(X);
  const double y0 = std::floor(Y), y1 = std::ceil(Y);
  return vertex_disc_hit(proj, X, Y, x0, y1) || vertex_disc_hit(proj, X, Y, x1, y0) ||
                 vertex_disc_hit(proj, X, Y, x1, y1) || vertex_disc_hit(proj, X, Y, x0, y0)
             ? 1
             : 0;
}

// The whole step: five draws, then every pixel by its position alone.
template <class Gen>
void halftone_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const lattice_transform lattice = draw_lattice(width, height, gen);
  const halftone_projection projection = draw_projection(width, height, lattice, gen);
  split_on_lattice(width, height, out1, out2, lattice, [&projection](double X, double Y) {
    return halftone_clear_index(projection, X, Y);
  });
}
