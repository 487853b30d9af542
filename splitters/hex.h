// Hexagonal tiles: a tiling of regular hexagons with a random size, angle and
// shift, each hexagon taking one of four classes from a random 50 x 50 table
// indexed by its axial coordinates modulo 50. Class 0 keeps its pixels in
// output 1, class 3 sends them all to output 2; classes 1 and 2 split theirs
// by a checker of diagonally halved cells and one draw per pixel (about 1/4
// and 3/4 to output 2).
//
// Draws, all through unit_open: scale, angle, two offsets, the 2,500 table
// entries row by row, the two checker sizes, then one per class-1 or class-2
// pixel in raster order. The second buffer arrives zero-filled and first
// holds each pixel's class, so the pattern needs no memory of its own beyond
// the table.
#pragma once

#include <cmath>  // sincos
#include <cstdint>

#include "rng.h"

constexpr int32_t hex_table_size = 50;

// The table the hexagons take their class from: first index from q, second
// from r.
struct class_table {
  int32_t entry[hex_table_size][hex_table_size];
};

struct hex_axial_coord {
  int32_t q;
  int32_t r;
};

// The map from pixel (x, y) to the tile frame (U, V).
struct hex_frame {
  double ux, uy, vx, vy;
  double ou, ov;
};

// `checker_a` and `checker_b`, each 2 to 9.
struct checker_sizes {
  int32_t a;
  int32_t b;
};

// One checker texture: cells `width` x `height`, each halved by a diagonal.
struct checker_cell {
  int32_t width;
  int32_t height;
  bool anti_diagonal;  // bottom left to top right, else top left to bottom right
};

// The largest integer not above x, for |x| below 2^31. Exact, without a
// library call: the conversion truncates toward zero, which is one too
// high for negative non-integers.
inline int32_t floor_to_int(double x) {
  const int32_t truncated = int32_t(x);
  return truncated - (double(truncated) > x ? 1 : 0);
}

// The floor of n / 3, as floor(n / 3.0) gives it (n far from the 32-bit limits).
inline int32_t floor_div3(int32_t n) { return (n >= 0 ? n : n - 2) / 3; }

// The hexagon holding the tile-frame point (u, v). The frame keeps |u| and
// |v| below a few hundred, far inside the 32-bit range. The numerators are
// integers, so their floor quotients by 3 are exact integer divisions.
inline hex_axial_coord hex_axial(double u, double v) {
  const int32_t g = floor_to_int(u + v);
  const int32_t r = floor_div3(floor_to_int(v - u) + g);
  const int32_t q = floor_div3(floor_to_int((u + u) + 1.0) + g) - r;
  return {q, r};
}

// v modulo 50, in 0 to 49 for every 32-bit v (negated in 64 bits, so the
// most negative value wraps too).
inline int32_t wrap_index(int32_t v) {
  if (v > 0) return v % hex_table_size;
  return int32_t((hex_table_size - (-int64_t(v)) % hex_table_size) % hex_table_size);
}

// Class 1: A wide and B high, split along the main diagonal. Class 2: the two
// sizes exchanged and doubled, split along the anti-diagonal.
inline checker_cell class1_cell(checker_sizes sizes) { return {sizes.a, sizes.b, false}; }
inline checker_cell class2_cell(checker_sizes sizes) { return {2 * sizes.b, 2 * sizes.a, true}; }

// A checker texture walked along one row from x = 0: bit() is the texture's
// bit at the current pixel, advance() steps one pixel right. Counting the
// column keeps divisions out of the pixel loop.
class checker_row {
 public:
  checker_row(checker_cell cell, uint32_t y)
      : width_(cell.width), height_(cell.height), row_parity_((y / uint32_t(cell.height)) & 1u) {
    const int32_t row = int32_t(y % uint32_t(cell.height));
    // The half above the main diagonal, or below the anti-diagonal, has bit
    // `tri` 1: column * height > row * width, the row counted from the
    // bottom of the cell for the anti-diagonal.
    row_term_ = (cell.anti_diagonal ? cell.height - 1 - row : row) * cell.width;
  }

  uint32_t bit() const {
    const uint32_t tri = column_ * height_ > row_term_ ? 1u : 0u;
    return (row_parity_ ^ column_parity_) ^ tri;
  }

  void advance() {
    if (++column_ == width_) {
      column_ = 0;
      column_parity_ ^= 1u;
    }
  }

 private:
  int32_t width_;
  int32_t height_;
  uint32_t row_parity_;
  int32_t row_term_;
  int32_t column_ = 0;
  uint32_t column_parity_ = 0;
};

// Scale, angle and offsets; the scale follows the longer side.
template <class Gen> hex_frame draw_hex_frame(uint32_t width, uint32_t height, Gen& gen) {
  const double longer = width > height ? double(width) : double(height);
  const double s = (unit_open(gen) * 40.0 + 10.0) / longer;
  const double theta = unit_open(gen) * 3.142857142857143;  // 22/7
  hex_frame frame;
  frame.ou = unit_open(gen) * 4.0;
  frame.ov = unit_open(gen) * 4.0;
  double sin_theta, cos_theta;
  sincos(theta, &sin_theta, &cos_theta);
  const double cs = s * cos_theta;
  const double sn = s * sin_theta;
  frame.ux = cs / 1.7320508075688772;  // sqrt(3)
  frame.uy = sn / 1.7320508075688772;
  frame.vx = -sn;
  frame.vy = cs;
  return frame;
}

template <class Gen> void draw_class_table(class_table& table, Gen& gen) {
  for (auto& row : table.entry)
    for (int32_t& entry : row) entry = int32_t(unit_open(gen) * 4.0);
}

template <class Gen> checker_sizes draw_checker_sizes(Gen& gen) {
  checker_sizes sizes;
  sizes.a = int32_t(unit_open(gen) * 8.0 + 2.0);
  sizes.b = int32_t(unit_open(gen) * 8.0 + 2.0);
  return sizes;
}

// Writes each pixel's class into class_map. Draws nothing.
inline void classify_pixels(uint32_t width, uint32_t height, const hex_frame& frame,
                            const class_table& table, uint32_t* class_map) {
  uint64_t p = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const double yd = double(y);
    for (uint32_t x = 0; x < width; ++x, ++p) {
      const double xd = double(x);
      const double u = (frame.ux * xd + frame.uy * yd) + frame.ou;
      const double v = (frame.vx * xd + frame.vy * yd) + frame.ov;
      const hex_axial_coord hex = hex_axial(u, v);
      class_map[p] = uint32_t(table.entry[wrap_index(hex.q)][wrap_index(hex.r)]);
    }
  }
}

// Turns the class map in `out2` into output 2 and clears the moved pixels in
// `out1`: one draw per class-1 or class-2 pixel, in raster order.
template <class Gen>
void resolve_pixels(uint32_t width, uint32_t height, checker_sizes sizes, uint32_t* out1,
                    uint32_t* out2, Gen& gen) {
  const checker_cell cell1 = class1_cell(sizes), cell2 = class2_cell(sizes);
  uint64_t p = 0;
  for (uint32_t y = 0; y < height; ++y) {
    checker_row texture1(cell1, y), texture2(cell2, y);
    for (uint32_t x = 0; x < width; ++x, ++p) {
      bool moves = out2[p] == 3;
      if (out2[p] == 1) {
        const double t = unit_open(gen);
        moves = double(texture1.bit()) > 2.0 * t;  // bit 1 and t below 0.5
      } else if (out2[p] == 2) {
        const double t = unit_open(gen);
        moves = 2.0 * t > double(texture2.bit());  // bit 0 and t above 0, or t above 0.5
      }
      texture1.advance();
      texture2.advance();
      const uint32_t word = out1[p];
      const uint32_t to_out2 = moves ? ~0u : 0u;
      out2[p] = word & to_out2;
      out1[p] = word & ~to_out2;
    }
  }
}

// The whole pattern. `out1` holds the input, `out2` is zero-filled.
template <class Gen>
void hex_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const hex_frame frame = draw_hex_frame(width, height, gen);
  class_table table;
  draw_class_table(table, gen);
  classify_pixels(width, height, frame, table, out2);
  const checker_sizes sizes = draw_checker_sizes(gen);
  resolve_pixels(width, height, sizes, out1, out2, gen);
}
