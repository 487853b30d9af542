// The maps of split-ifs and split-ifs-box: a random triangle, three base
// maps tied to its vertices (general affine or axis-scaled, the only part in
// which the two programs differ), and the table of all 6561 compositions of
// eight base maps through which the chaos game sends its points.
//
// Every draw is one unit_open, in the order written; the arithmetic is plain
// double, one rounding per operation in the order written.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "rng.h"

// (x, y) -> (a x + b y + c, d x + e y + f).
struct affine_map {
  double a, b, c, d, e, f;
};

constexpr affine_map identity_map{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

struct point {
  double x, y;
};

struct triangle {
  point vertex[3];
};

// Map k belongs to vertex k of the triangle.
using base_maps = std::array<affine_map, 3>;

constexpr int composition_depth = 8;
constexpr int32_t map_entries = 6561;  // 3 to the power 8
constexpr double index_scale = 6561.0;

// One table entry per cache line, so that no entry straddles two.
struct alignas(64) table_entry {
  affine_map map;
};

// Every composition of eight base maps; entry i, written in base 3 as
// k0 k1 ... k7, applies base map k0 first and k7 last.
struct map_table {
  table_entry entry[map_entries];
  int32_t map_count;
};

// Twice the area of the triangle PQR.
inline double abs_cross(point p, point q, point r) {
  const double first = (q.x - p.x) * (r.y - p.y);
  const double second = (q.y - p.y) * (r.x - p.x);
  return std::fabs(first - second);
}

inline bool triangle_accepted(const triangle& t) {
  return !(abs_cross(t.vertex[0], t.vertex[1], t.vertex[2]) < 0.4);
}

// Six coordinates in [0.1, 0.9), vertex by vertex, x before y; redrawn as a
// whole until the triangle is large enough.
template <class Gen> triangle draw_triangle(Gen& gen) {
  triangle t;
  do {
    for (point& v : t.vertex) {
      v.x = (unit_open(gen) * 0.8) + 0.1;
      v.y = (unit_open(gen) * 0.8) + 0.1;
    }
  } while (!triangle_accepted(t));
  return t;
}

// The images of (0, 0), (1, 0) and (0, 1) under a split-ifs base map.
using base_points = std::array<point, 3>;

inline bool base_points_accepted(const base_points& p) {
  const double area = abs_cross(p[0], p[1], p[2]);
  return !(area < 0.3 || area > 0.7);
}

// split-ifs: the affine map sending (0, 0), (1, 0), (0, 1) to three random
// points in the unit square centred on the vertex, redrawn until it scales
// areas by 0.3 to 0.7.
template <class Gen> affine_map draw_affine_map(point vertex, Gen& gen) {
  base_points p;
  do {
    for (point& q : p) {
      q.x = unit_open(gen) + (vertex.x - 0.5);
      q.y = unit_open(gen) + (vertex.y - 0.5);
    }
  } while (!base_points_accepted(p));
  return {p[1].x - p[0].x, p[2].x - p[0].x, p[0].x, p[1].y - p[0].y, p[2].y - p[0].y, p[0].y};
}

template <class Gen> base_maps draw_affine_base_maps(const triangle& t, Gen& gen) {
  base_maps maps;
  for (int k = 0; k < 3; ++k) maps[k] = draw_affine_map(t.vertex[k], gen);
  return maps;
}

// split-ifs-box: the unit square scaled along the axes into a box centred on
// the vertex; two draws per map, never redrawn.
template <class Gen> affine_map draw_box_map(point vertex, int k, Gen& gen) {
  const double offset = static_cast<double>(k + 2) * 0.1;
  const double sx = (unit_open(gen) * 0.6) + offset;
  const double sy = (unit_open(gen) * 0.6) + offset;
  return {sx, 0.0, vertex.x - (sx * 0.5), 0.0, sy, vertex.y - (sy * 0.5)};
}

template <class Gen> base_maps draw_box_base_maps(const triangle& t, Gen& gen) {
  base_maps maps;
  for (int k = 0; k < 3; ++k) maps[k] = draw_box_map(t.vertex[k], k, gen);
  return maps;
}

// B applied after M: L(p) = B(M(p)).
inline affine_map apply_after(const affine_map& b, const affine_map& m) {
  return {b.a * m.a + b.b * m.d,         b.a * m.b + b.b * m.e,
          (b.a * m.c + b.b * m.f) + b.c, b.d * m.a + b.e * m.d,
          b.d * m.b + b.e * m.e,         (b.d * m.c + b.e * m.f) + b.f};
}

inline void compose_maps(int depth, const affine_map& m, const base_maps& base, map_table& table) {
  for (int k = 0; k < 3; ++k) {
    const affine_map l = apply_after(base[k], m);
    if (depth == composition_depth - 1)
      table.entry[table.map_count++].map = l;
    else
      compose_maps(depth + 1, l, base, table);
  }
}

inline void build_map_table(const base_maps& base, map_table& table) {
  table.map_count = 0;
  compose_maps(0, identity_map, base, table);
}
