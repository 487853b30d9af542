// The attractor of a random iterated function system of three maps, one tied
// to each vertex of a random triangle, shared by split-ifs (general affine
// maps) and split-ifs-box (axis-scaled maps); only the base maps differ.
//
// All 6561 compositions of eight base maps are tabulated; a chaos game sends
// fresh random points through two table entries each and counts the hits per
// pixel in the second buffer. Every pixel hit at least `hit_threshold` times
// goes to output 2, every other pixel stays in output 1.
//
// Every draw is one unit_open, taken in a fixed order: triangle, base maps,
// then four per sample (x, y, first entry, second entry). The arithmetic is
// plain double, one rounding per operation in the order written.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rng.h"
#include "rng_block.h"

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
constexpr int32_t hit_limit = 80;      // a count above it ends the game
constexpr int64_t budget_factor = 80;  // escapes allowed per pixel
constexpr int hist_bins = 82;          // counts 0 to 81

// Every composition of eight base maps; entry i, written in base 3 as
// k0 k1 ... k7, applies base map k0 first and k7 last.
struct map_table {
  affine_map entry[map_entries];
  int32_t map_count;
};

// Twice the area of the triangle PQR.
inline double abs_cross(point p, point q, point r) {
  const double first = (q.x - p.x) * (r.y - p.y);
  const double second = (q.y - p.y) * (r.x - p.x);
  return std::fabs(first - second);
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
  } while (abs_cross(t.vertex[0], t.vertex[1], t.vertex[2]) < 0.4);
  return t;
}

// split-ifs: the affine map sending (0, 0), (1, 0), (0, 1) to three random
// points in the unit square centred on the vertex, redrawn until it scales
// areas by 0.3 to 0.7.
template <class Gen> affine_map draw_affine_map(point vertex, Gen& gen) {
  point p[3];
  double area;
  do {
    for (point& q : p) {
      q.x = unit_open(gen) + (vertex.x - 0.5);
      q.y = unit_open(gen) + (vertex.y - 0.5);
    }
    area = abs_cross(p[0], p[1], p[2]);
  } while (area < 0.3 || area > 0.7);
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
      table.entry[table.map_count++] = l;
    else
      compose_maps(depth + 1, l, base, table);
  }
}

inline void build_map_table(const base_maps& base, map_table& table) {
  table.map_count = 0;
  compose_maps(0, identity_map, base, table);
}

// Column and row a point falls on, rounded halves away from zero. Kept as
// doubles: a point far off the image rounds beyond any integer type.
struct pixel_pos {
  double x, y;
};

inline pixel_pos point_to_pixel(double point_x, double point_y, uint32_t width, uint32_t height) {
  return {std::round(static_cast<double>(width) * point_x),
          std::round(static_cast<double>(height) * point_y)};
}

// Where one sample lands: its pixel index, or -1 when it escapes the image.
// Takes the sample's four draws from `gen`.
template <class Gen>
inline int64_t land_sample(Gen& gen, const map_table& table, uint32_t width, uint32_t height) {
  double point_x = unit_open(gen);
  double point_y = unit_open(gen);
  for (int n = 0; n < 2; ++n) {
    const int32_t i = static_cast<int32_t>(unit_open(gen) * index_scale);
    const affine_map& m = table.entry[i];
    const double x = (m.b * point_y + m.c) + m.a * point_x;
    const double y = (m.e * point_y + m.d * point_x) + m.f;
    point_x = x;
    point_y = y;
  }
  const pixel_pos p = point_to_pixel(point_x, point_y, width, height);
  const bool inside = p.x >= 0.0 && p.x < static_cast<double>(width) && p.y >= 0.0 &&
                      p.y < static_cast<double>(height);
  if (!inside) return -1;
  return static_cast<int64_t>(p.y) * width + static_cast<int64_t>(p.x);
}

struct game_result {
  uint64_t samples;      // samples played, the last one included
  int64_t escape_count;  // of those, samples that fell outside the image
};

// Counts one sample; true when it ends the game.
inline bool count_sample(int64_t landing, int32_t* hit_counts, int64_t& escape_count,
                         int64_t sample_budget) {
  if (landing < 0) return ++escape_count == sample_budget;
  return ++hit_counts[landing] > hit_limit;
}

inline int64_t sample_budget_of(uint32_t width, uint32_t height) {
  return int64_t(width) * int64_t(height) * budget_factor;
}

// The chaos game one sample after the other, as defined; the reference for
// the batched game below.
template <class Gen>
game_result chaos_game_plain(uint32_t width, uint32_t height, int32_t* hit_counts,
                             const map_table& table, Gen& gen) {
  const int64_t sample_budget = sample_budget_of(width, height);
  game_result result{0, 0};
  bool over = false;
  while (!over) {
    ++result.samples;
    const int64_t landing = land_sample(gen, table, width, height);
    over = count_sample(landing, hit_counts, result.escape_count, sample_budget);
  }
  return result;
}

// Reads draws taken ahead of time, as a generator.
struct drawn_ahead {
  const uint32_t* next_draw;
  uint32_t next() { return *next_draw++; }
};

constexpr int game_batch = 256;

// The chaos game in batches. Where a sample lands does not depend on the
// counts, so a batch of landings is computed first, with the count lines
// prefetched, and then counted in order. The game ends at the same sample as
// the plain game, and the generator is left where the plain game leaves it.
template <class Gen>
game_result chaos_game(uint32_t width, uint32_t height, int32_t* hit_counts,
                       const map_table& table, Gen& gen) {
  const int64_t sample_budget = sample_budget_of(width, height);
  game_result result{0, 0};
  uint32_t draws[4 * game_batch];
  int64_t landing[game_batch];
  for (;;) {
    Gen ahead = gen;
    fill_draws(ahead, draws, 4 * game_batch);
    drawn_ahead replay{draws};
    for (int j = 0; j < game_batch; ++j) {
      landing[j] = land_sample(replay, table, width, height);
      if (landing[j] >= 0) __builtin_prefetch(hit_counts + landing[j], 1);
    }
    for (int j = 0; j < game_batch; ++j) {
      if (count_sample(landing[j], hit_counts, result.escape_count, sample_budget)) {
        result.samples += uint64_t(j) + 1;
        skip_draws(gen, 4 * (uint64_t(j) + 1));
        return result;
      }
    }
    result.samples += game_batch;
    gen = ahead;
  }
}

// The highest level from 80 down to 2 at which the pixels counted 80 down to
// that level make up at least half of the image (rounded down), else 1. The
// count 81 of the pixel that ended the game is never added.
inline int32_t threshold_from_histogram(const uint64_t (&hit_hist)[hist_bins],
                                        uint64_t pixel_count) {
  const uint64_t half = pixel_count / 2;
  uint64_t sum = 0;
  for (int32_t d = hit_limit; d >= 2; --d) {
    sum += hit_hist[d];
    if (sum >= half) return d;
  }
  return 1;
}

inline int32_t hit_threshold(const int32_t* hit_counts, uint64_t pixel_count) {
  uint64_t hit_hist[hist_bins] = {};
  for (uint64_t p = 0; p < pixel_count; ++p) ++hit_hist[hit_counts[p]];
  return threshold_from_histogram(hit_hist, pixel_count);
}

// Turns the counts in out2 into output 2: pixels hit at least `threshold`
// times move there from out1, every other slot becomes 0.
inline void split_by_hits(uint32_t* out1, uint32_t* out2, uint64_t pixel_count,
                          int32_t threshold) {
  for (uint64_t p = 0; p < pixel_count; ++p) {
    const bool moves = static_cast<int32_t>(out2[p]) >= threshold;
    out2[p] = moves ? out1[p] : 0u;
    if (moves) out1[p] = 0u;
  }
}

// Steps 3 to 7 for base maps already drawn; out2 arrives zero-filled.
template <class Gen>
void attractor_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                     const base_maps& base, Gen& gen) {
  static map_table table;  // 315 KB, built afresh by every run
  build_map_table(base, table);
  int32_t* hit_counts = reinterpret_cast<int32_t*>(out2);
  chaos_game(width, height, hit_counts, table, gen);
  const uint64_t pixel_count = uint64_t(width) * height;
  split_by_hits(out1, out2, pixel_count, hit_threshold(hit_counts, pixel_count));
}

// split-ifs.
template <class Gen>
void ifs_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const triangle t = draw_triangle(gen);
  const base_maps base = draw_affine_base_maps(t, gen);
  attractor_split(width, height, out1, out2, base, gen);
}

// split-ifs-box.
template <class Gen>
void ifs_box_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const triangle t = draw_triangle(gen);
  const base_maps base = draw_box_base_maps(t, gen);
  attractor_split(width, height, out1, out2, base, gen);
}
