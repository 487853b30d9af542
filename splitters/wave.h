// Wave dithering, shared by split-waves and split-ripples: three random waves
// are summed into a value in [0, 1] per pixel, and the value is dithered to
// one bit in raster order with an Atkinson-style error diffusion on a ring of
// three rows. A light dot keeps the pixel in output 1, a dark dot sends it to
// output 2. The two programs differ only in the waves they draw and in the
// per-wave term.
//
// Every expression is evaluated one rounding at a time in the order written.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rng.h"

// The patterns' full turn: the double nearest to 44/7, a little over 2 pi.
constexpr double full_turn = 6.285714285714286;

// One wave. Plane waves use kx, ky and phase (theta only forms kx and ky);
// circular waves use freq and the centre.
struct wave_param {
  double theta = 0;
  double freq = 0;  // radians per pixel
  double kx = 0;
  double ky = 0;
  double phase = 0;
  double center_x = 0;
  double center_y = 0;
};

inline double shorter_side(uint32_t width, uint32_t height) {
  return double(width < height ? width : height);
}

// Between 6 and 46 radians across the shorter side.
template <class Gen> inline double draw_freq(Gen& gen, double shorter) {
  return (rng_upto(gen, 40.0) + 6.0) / shorter;
}

// The sum starts at 3 and takes the terms last wave first.
inline double wave_value(double t0, double t1, double t2) {
  return (((3.0 + t2) + t1) + t0) / 6.0;
}

// Dithers the wave value v of pixel (x, y) against the errors that reached it
// and spreads its own error; returns the index of the buffer in which the
// pixel is cleared (1: it stays in output 1). Entry x + 1 of ring row y mod 3
// belongs to column x; entries 0, width + 1 and width + 2 only absorb errors
// aimed beside the image and are never read. The errors are summed undivided
// and the sum is divided by 8 once, when it is read.
inline int dither_pixel(int32_t* const error_rows[3], double v, uint32_t x, uint32_t y) {
  int32_t* const row = error_rows[y % 3];
  int32_t* const next = error_rows[(y + 1) % 3];
  int32_t* const after = error_rows[(y + 2) % 3];
  const size_t at = size_t(x) + 1;
  const int32_t d = row[at] / 8;
  const int32_t q = static_cast<int32_t>(double(d) + v * 255.0);
  const int clear_index = q > 127 ? 1 : 0;
  row[at] = 0;
  const int32_t e = clear_index ? q - 255 : q;
  row[at + 1] += e;
  row[at + 2] += e;
  next[at - 1] += e;
  next[at] += e;
  next[at + 1] += e;
  after[at] += e;
  return clear_index;
}

using wave_term = double (*)(const wave_param& wave, double X, double Y);

// The raster pass: top row first, each row left to right, one store per
// pixel. term(wave, X, Y) gives one wave's term at the pixel's integer
// position; as a template argument it is inlined into the loop.
template <wave_term term>
void dither_waves(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                  int32_t* const error_rows[3], const wave_param (&waves)[3]) {
  uint32_t* const buffers[2] = {out1, out2};
  for (uint32_t y = 0; y < height; ++y) {
    const double Y = double(y);
    uint32_t* const row[2] = {buffers[0] + uint64_t(y) * width, buffers[1] + uint64_t(y) * width};
    for (uint32_t x = 0; x < width; ++x) {
      const double X = double(x);
      const double v =
          wave_value(term(waves[0], X, Y), term(waves[1], X, Y), term(waves[2], X, Y));
      row[dither_pixel(error_rows, v, x, y)][x] = 0;
    }
  }
}

// Plane waves: direction, frequency and phase of each wave, in that order.
template <class Gen>
void draw_plane_waves(uint32_t width, uint32_t height, wave_param (&waves)[3], Gen& gen) {
  const double shorter = shorter_side(width, height);
  for (wave_param& wave : waves) {
    wave.theta = rng_upto(gen, full_turn);
    const double c = std::cos(wave.theta);
    const double s = std::sin(wave.theta);
    wave.freq = draw_freq(gen, shorter);
    wave.kx = c * wave.freq;
    wave.ky = s * wave.freq;
    wave.phase = rng_upto(gen, full_turn);
  }
}

inline double plane_wave_term(const wave_param& wave, double X, double Y) {
  return std::sin((wave.kx * X + wave.ky * Y) + wave.phase);
}

// Circular waves: frequency, then the centre anywhere on [0, W] x [0, H].
template <class Gen>
void draw_ripples(uint32_t width, uint32_t height, wave_param (&waves)[3], Gen& gen) {
  const double shorter = shorter_side(width, height);
  for (wave_param& wave : waves) {
    wave.freq = draw_freq(gen, shorter);
    wave.center_x = rng_upto(gen, double(width));
    wave.center_y = rng_upto(gen, double(height));
  }
}

inline double ripple_term(const wave_param& wave, double X, double Y) {
  return std::sin(std::hypot(X - wave.center_x, Y - wave.center_y) * wave.freq);
}

// split-waves: nine draws, then the pass. Both buffers hold the input and the
// error rows are zero when it starts.
template <class Gen>
void waves_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                 int32_t* const error_rows[3], Gen& gen) {
  wave_param waves[3];
  draw_plane_waves(width, height, waves, gen);
  dither_waves<plane_wave_term>(width, height, out1, out2, error_rows, waves);
}

// split-ripples: as split-waves, with circular waves.
template <class Gen>
void ripples_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                   int32_t* const error_rows[3], Gen& gen) {
  wave_param waves[3];
  draw_ripples(width, height, waves, gen);
  dither_waves<ripple_term>(width, height, out1, out2, error_rows, waves);
}
