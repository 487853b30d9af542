// Where the chaos game's samples land. A sample takes four draws (x, y,
// first entry, second entry): its start point goes through two table entries
// and is rounded to a pixel, or escapes the image.
//
// `land_sample` does it one sample at a time, as defined. The game lands
// whole batches ahead instead, branch-free, through one of several paths
// chosen at run time; every path gives exactly land_sample's results.
#pragma once

#include <cmath>
#include <cstdint>

#include "attractor_maps.h"
#include "vector_isa.h"

// Column and row a point falls on, rounded halves away from zero. Kept as
// doubles: a point far off the image rounds beyond any integer type.
struct pixel_pos {
  double x, y;
};

inline pixel_pos point_to_pixel(double point_x, double point_y, uint32_t width, uint32_t height) {
  return {std::round(static_cast<double>(width) * point_x),
          std::round(static_cast<double>(height) * point_y)};
}

// unit_open of a draw already taken.
inline double unit_open_of(uint32_t draw) {
  struct taken {
    uint32_t draw;
    uint32_t next() { return draw; }
  } gen{draw};
  return unit_open(gen);
}

// Where the sample with these four draws lands: its pixel index, or -1 when
// it escapes the image. The reference for every landing path.
inline int64_t land_sample(const uint32_t* draw, const map_table& table, uint32_t width,
                           uint32_t height) {
  double point_x = unit_open_of(draw[0]);
  double point_y = unit_open_of(draw[1]);
  for (int n = 2; n < 4; ++n) {
    const int32_t i = static_cast<int32_t>(unit_open_of(draw[n]) * index_scale);
    const affine_map& m = table.entry[i].map;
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

// The entry a draw chooses: draw * 2^-31 * 6561.0 is exact (draw * 6561 is
// below 2^53), so its integer part is an integer quotient.
inline uint32_t entry_of_draw(uint32_t draw) {
  return static_cast<uint32_t>((uint64_t(draw) * uint32_t(map_entries)) >> 31);
}

constexpr int game_batch = 1024;

// Where the samples of one batch landed.
struct landed_batch {
  uint32_t hit[game_batch];              // pixel indices of the hits, in sample order
  uint64_t inside[game_batch / 64];      // bit j % 64 of word j / 64: sample j hit
  int hits;
};

// Marks which of the samples from j on hit, bit i of `bits` for sample
// j + i (no further than the end of j's word); the words start at 0.
inline void mark_inside(landed_batch& out, int j, uint64_t bits) {
  out.inside[j / 64] |= bits << (j % 64);
}

// What every landing path needs to know about the game.
//
// round(v) and the inside test come from one truncation: with t the integer
// part of 2v, round(v) is (t + 1) / 2 rounded down when v > -0.5, and v lies
// in the image exactly when 0 <= t < 2 * size - 1. 2v is (2 * size) * p in one
// multiplication, which doubles the product size * p exactly.
struct landing_frame {
  const map_table* table;
  uint32_t width, height;
  double span_x, span_y;    // 2 * width, 2 * height
  uint32_t limit_x, limit_y;  // 2 * width - 1, 2 * height - 1
  // True when every landing of this table and size doubles to well inside
  // the 64-bit integers, so plain C++ may truncate without a range check.
  bool bounded;
};

// Sizes up to 2^30 pixels a side (no image the frame accepts is larger).
landing_frame make_landing_frame(const map_table& table, uint32_t width, uint32_t height);

enum class landing_path { portable, avx2, avx512 };

const char* landing_path_name(landing_path path);
bool landing_path_available(landing_path path);
// The fastest path this processor runs.
landing_path best_landing_path();

// Lands game_batch samples from their draws (four per sample, in order).
void land_batch(landing_path path, const uint32_t* draws, const landing_frame& frame,
                landed_batch& out);

// Lands the next game_batch samples of the splitters' generator, taking
// their draws from it as the path does best (the same draws either way).
void land_batch(landing_path path, rng& gen, const landing_frame& frame, landed_batch& out);

// The paths themselves, one file each; call only those that are available.
// The vector paths exist on x86-64 alone.
void land_batch_portable(const uint32_t* draws, const landing_frame& frame, landed_batch& out);
void land_batch_portable(rng& gen, const landing_frame& frame, landed_batch& out);
#if PNGSPLIT_WIDE_VECTORS
void land_batch_avx2(const uint32_t* draws, const landing_frame& frame, landed_batch& out);
void land_batch_avx2(rng& gen, const landing_frame& frame, landed_batch& out);
void land_batch_avx512(const uint32_t* draws, const landing_frame& frame, landed_batch& out);
void land_batch_avx512(rng& gen, const landing_frame& frame, landed_batch& out);
#endif
