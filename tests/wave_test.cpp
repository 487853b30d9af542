/*
 * Tests the two dithered wave patterns from the bottom up: drawn parameters, single terms, the
 * dithering of one pixel, then whole splits. A pattern draws three waves, turns their terms at
 * each pixel into a brightness, and dithers it into one of two outputs while passing the error on
 * through a ring of three rows supplied by the caller. Forced draws give results that can be
 * worked out by hand, while the seeded generator serves the comparisons between runs. Doubles are
 * compared exactly, so the order of the arithmetic is part of what is tested.
 */
#include "wave.h"

#include <gtest/gtest.h>

#include <vector>

#include "forced_draws.h"
#include "split_checks.h"

namespace {

// Three ring rows of exactly width + 3 entries, so the sanitizer build sees
// any access beside them.
struct error_ring {
  // Column x has its entry at index x + 1. Errors reach from column x - 1 to x + 2, so the last
  // column, width - 1, writes up to index width + 2, which is the last of the width + 3 entries.
  std::vector<int32_t> rows[3];
  int32_t* pointers[3];

  explicit error_ring(uint32_t width) {
    for (int r = 0; r < 3; ++r) {
      rows[r].assign(size_t(width) + 3, 0);
      // Taken after assign, which may reallocate. The pointers refer to this object's own vectors,
      // so a copy of the struct would still point at the original; pass it by reference.
      pointers[r] = rows[r].data();
    }
  }
};

template <class Gen>
using split_function = void (*)(uint32_t, uint32_t, uint32_t*, uint32_t*, int32_t* const*, Gen&);
using draw_function = void (*)(uint32_t, uint32_t, wave_param (&)[3], forced_draws&);

struct program {
  const char* name;
  // The patterns are templates over the generator, so the forced and the seeded generator each
  // need their own instantiation.
  split_function<forced_draws> forced_split;
  split_function<rng> seeded_split;
  draw_function draw;
  wave_term term;
};

const program waves{"split-waves", waves_split<forced_draws>, waves_split<rng>,
                    draw_plane_waves<forced_draws>, plane_wave_term};
const program ripples{"split-ripples", ripples_split<forced_draws>, ripples_split<rng>,
                      draw_ripples<forced_draws>, ripple_term};

// Runs a program's pattern on `input`; returns which output keeps each pixel.
template <class Gen>
std::vector<uint8_t> split_with(split_function<Gen> split, const rgba_image& input, Gen& gen,
                                error_ring& ring) {
  // Both outputs start as full copies and the split clears each pixel in one of them. The
  // generator and ring belong to the caller, who can inspect them afterwards.
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  split(input.width, input.height, out1.data(), out2.data(), ring.pointers, gen);
  EXPECT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), input.pixels.size()));
  // Output 1 alone is enough for the mask: the outputs were just checked to be complementary, and
  // the test images are opaque.
  return split_mask(out1);
}

TEST(Wave, DrawsComeInOrderWaveByWave) {
  // Nine different draws on a 7 x 5 image (shorter side 5).
  std::vector<uint32_t> draws;
  // 214748364 is about a tenth of 2^31, so the draws lie near 0.1, 0.2 and so on up to 0.9 of the
  // range. A swapped pair of draws therefore changes the parameters.
  for (uint32_t k = 0; k < 9; ++k) draws.push_back(214748364u * (k + 1) + k);

  forced_draws plane_gen(draws);
  wave_param plane[3];
  draw_plane_waves(7, 5, plane, plane_gen);
  EXPECT_EQ(plane_gen.taken, 9u);
  // For the first wave, theta is 0.1 * 44/7, freq is (6 + 40 * 0.2) / 5 = 2.8 and phase is 0.3 *
  // 44/7; kx and ky are freq times the cosine and sine of theta.
  const double expected_plane[3][5] = {
      // theta, freq, kx, ky, phase
      {0.6285714265225189, 2.799999998509884, 2.2648312950225646, 1.6463715245174044,
       1.8857142854215843},
      {2.514285714871117, 5.200000001862645, -4.209978133301791, 3.052226095244629,
       3.7714285737701823},
      {4.4000000032197155, 7.600000005215406, -2.335729790153307, -7.232175774043698,
       5.657142862118781},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(plane[k].theta, expected_plane[k][0]);
    EXPECT_EQ(plane[k].freq, expected_plane[k][1]);
    EXPECT_EQ(plane[k].kx, expected_plane[k][2]);
    EXPECT_EQ(plane[k].ky, expected_plane[k][3]);
    EXPECT_EQ(plane[k].phase, expected_plane[k][4]);
  }

  forced_draws ripple_gen(draws);
  wave_param ripple[3];
  draw_ripples(7, 5, ripple, ripple_gen);
  EXPECT_EQ(ripple_gen.taken, 9u);
  // The same draws now mean frequency, then centre: for the first ripple (6 + 40 * 0.1) / 5 = 2,
  // 0.2 * 7 = 1.4 and 0.3 * 5 = 1.5.
  const double expected_ripple[3][3] = {
      // freq, center_x, center_y
      {1.9999999973922968, 1.3999999986961484, 1.4999999997671694},
      {4.400000000745058, 3.5000000016298145, 3.000000001862645},
      {6.80000000409782, 5.600000004563481, 4.500000003958121},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ripple[k].freq, expected_ripple[k][0]);
    EXPECT_EQ(ripple[k].center_x, expected_ripple[k][1]);
    EXPECT_EQ(ripple[k].center_y, expected_ripple[k][2]);
  }
}

TEST(Wave, ExtremeDraws) {
  forced_draws zeros({0});
  wave_param plane[3];
  draw_plane_waves(9, 4, plane, zeros);
  for (const wave_param& wave : plane) {
    EXPECT_EQ(wave.theta, 0.0);
    EXPECT_EQ(wave.freq, 1.5);  // 6 / 4
    EXPECT_EQ(wave.kx, 1.5);
    EXPECT_EQ(wave.ky, 0.0);
    EXPECT_EQ(wave.phase, 0.0);
  }
  // The largest draw puts a ripple's centre one pixel beyond the last column
  // and row.
  forced_draws ones({0x7fffffff});
  wave_param ripple[3];
  draw_ripples(9, 4, ripple, ones);
  EXPECT_EQ(ripple[0].freq, 11.5);  // 46 / 4
  EXPECT_EQ(ripple[0].center_x, 9.0);
  EXPECT_EQ(ripple[0].center_y, 4.0);
  EXPECT_EQ(ripple_term(ripple[0], 9.0, 4.0), 0.0);
}

TEST(Wave, TermsInTheWrittenOrder) {
  // These are the first wave's parameters from the draw test. At (4, 1) the sine's argument is
  // about 12.591, just above 4 pi, so the result is small and a rounding difference in the
  // argument shows up clearly.
  wave_param plane;
  plane.kx = 2.2648312950225646;
  plane.ky = 1.6463715245174044;
  plane.phase = 1.8857142854215843;
  // Adding the phase to ky * Y first gives ...661026.
  EXPECT_EQ(plane_wave_term(plane, 4.0, 1.0), 0.025037758947659253);
  wave_param ripple;
  ripple.freq = 1.9999999973922968;
  ripple.center_x = 1.3999999986961484;
  ripple.center_y = 1.4999999997671694;
  // The square root of the sum of squares gives ...822502.
  EXPECT_EQ(ripple_term(ripple, 24.0, 0.0), 0.9680040960782232);
}

TEST(Wave, ValueAddsTheTermsLastFirstThenDivides) {
  // The sum of the terms runs from -3 to 3 and is mapped to 0 to 1 as (sum + 3) / 6.
  EXPECT_EQ(wave_value(0.0, 0.0, 0.0), 0.5);
  EXPECT_EQ(wave_value(1.0, 1.0, 1.0), 1.0);
  EXPECT_EQ(wave_value(-1.0, -1.0, -1.0), 0.0);
  // Adding t0 first gives ...665, multiplying by 1/6 gives ...666.
  EXPECT_EQ(wave_value(0.84, 0.09, 0.85), 0.7966666666666667);
}

struct dither_case {
  // The entry is the sum of errors received, counted in eighths. The level is v * 255 plus an
  // eighth of the entry, cut to an integer; dither_pixel does not return it, so the test
  // recognises it by the error passed on.
  int32_t entry;
  double v;
  int32_t level;
  int clear_index;
};

TEST(Wave, DitherDividesTheSummedEntryOnceTowardZero) {
  // 762 is six neighbours' errors of at most 127 each: level 127 shown as 0 leaves 127, and level
  // 128 shown as 255 leaves -127. Divided by 8 it gives 95, hence levels up to 255 + 95 = 350.
  const dither_case cases[] = {
      {0, 0.5, 127, 0},              // exactly one half on a zero entry: dark
      {8, 0.5, 128, 1},              // 128 is the first light level
      {15, 0.0, 1, 0},               // 15 / 8 gives 1
      {-7, 128.3 / 255, 128, 1},     // -7 / 8 gives 0, not -1 or -0.875
      {-9, 129.05 / 255, 128, 1},    // -9 / 8 gives -1, not -2 or -1.125
      {-8, 0.5 / 255, 0, 0},         // -0.5 truncates to 0
      {0, 1.0, 255, 1},              // error 0
      {762, 1.0, 350, 1},            // the largest sum that can be read
      {-762, 0.0, -95, 0},
  };
  for (const dither_case& c : cases) {
    SCOPED_TRACE(c.entry);
    // A one-pixel-wide ring: the pixel's entry, then where its error goes.
    error_ring ring(1);
    ring.rows[0][1] = c.entry;
    EXPECT_EQ(dither_pixel(ring.pointers, c.v, 0, 0), c.clear_index);
    // A light pixel stands for 255 and a dark one for 0. Entry 8 with v = 0.5 gives 1 + 127.5,
    // level 128, light, so the error is -127.
    const int32_t e = c.clear_index ? c.level - 255 : c.level;
    // The pixel's own entry is cleared once read, so the row can be reused three rows further
    // down. Each of the six neighbours gets the whole error; the division by 8 waits until the
    // entry is read.
    EXPECT_EQ(ring.rows[0], (std::vector<int32_t>{0, 0, e, e}));
    EXPECT_EQ(ring.rows[1], (std::vector<int32_t>{e, e, e, 0}));
    EXPECT_EQ(ring.rows[2], (std::vector<int32_t>{0, e, 0, 0}));
  }
}

TEST(Wave, DitherSpreadsToSixNeighboursAroundTheRing) {
  // Pixel (1, 2) of a 4-wide image: ring rows 2 (own), 0 (next) and 1 (after).
  error_ring ring(4);
  // Different fills tell the rows apart and show that errors are added, not stored over what is
  // there: 1000 becomes 874, 2000 becomes 1874 and 3000 becomes 2874.
  for (int r = 0; r < 3; ++r)
    for (int32_t& entry : ring.rows[r]) entry = 1000 * (r + 1);
  ring.rows[2][2] = 16;  // read as 2; 2 + 127.5 gives level 129, error -126
  EXPECT_EQ(dither_pixel(ring.pointers, 0.5, 1, 2), 1);
  EXPECT_EQ(ring.rows[2], (std::vector<int32_t>{3000, 3000, 0, 2874, 2874, 3000, 3000}));
  EXPECT_EQ(ring.rows[0], (std::vector<int32_t>{1000, 874, 874, 874, 1000, 1000, 1000}));
  EXPECT_EQ(ring.rows[1], (std::vector<int32_t>{2000, 2000, 1874, 2000, 2000, 2000, 2000}));
}

struct worked_case {
  const program* pattern;
  int32_t entries[4];  // read in raster order
  int32_t levels[4];
  uint8_t outputs[4];
};

TEST(Wave, TwoByTwoWithEveryDrawZero) {
  // For waves, pixel 0 has level 127 and passes on 127. Pixel 1 reads that as 15 and adds 255 *
  // (0.5 + sin(3) / 2), about 145.5, for level 160 and error -95. Pixel 2 reads 127 - 95 = 32,
  // giving level 131 and error -124. Pixel 3 reads 127 - 95 - 124 = -92. Ripples differ from pixel
  // 2 on, where the distance from the centre is no longer just x.
  const worked_case cases[] = {
      {&waves, {0, 127, 32, -92}, {127, 160, 131, 134}, {2, 1, 1, 1}},
      {&ripples, {0, 127, 32, -74}, {127, 160, 149, 4}, {2, 1, 1, 2}},
  };
  for (const worked_case& c : cases) {
    SCOPED_TRACE(c.pattern->name);
    forced_draws zeros({0});
    wave_param params[3];
    c.pattern->draw(2, 2, params, zeros);
    error_ring ring(2);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t x = i % 2, y = i / 2;
      SCOPED_TRACE(i);
      const double X = x, Y = y;
      const wave_term term = c.pattern->term;
      const double v =
          wave_value(term(params[0], X, Y), term(params[1], X, Y), term(params[2], X, Y));
      EXPECT_EQ(ring.rows[y % 3][x + 1], c.entries[i]);
      // Column x two rows down is still clear, and receives the pixel's error.
      int32_t& below = ring.rows[(y + 2) % 3][x + 1];
      ASSERT_EQ(below, 0);
      const int clear_index = dither_pixel(ring.pointers, v, x, y);
      // The entry was 0 before, so it now holds this pixel's error alone, and adding 255 for a
      // light pixel recovers the level.
      EXPECT_EQ(clear_index ? below + 255 : below, c.levels[i]);
      EXPECT_EQ(clear_index, c.outputs[i] == 1 ? 1 : 0);
    }
    // The whole pattern agrees and makes no draw after the nine.
    forced_draws pattern_zeros({0});
    error_ring pattern_ring(2);
    const std::vector<uint8_t> mask =
        split_with(c.pattern->forced_split, distinct_pixels(2, 2), pattern_zeros, pattern_ring);
    EXPECT_EQ(mask, std::vector<uint8_t>(c.outputs, c.outputs + 4));
    EXPECT_EQ(pattern_zeros.taken, 9u);
  }
}

struct one_pixel_case {
  const program* pattern;
  std::vector<uint32_t> draws;
  uint8_t output;
};

TEST(Wave, OnePixelImage) {
  // 536870912 is a quarter of 2^31, so the phase is a quarter of 44/7, about 1.571, and the sine
  // is almost 1.
  const one_pixel_case cases[] = {
      {&waves, {0}, 2},                          // v = 0.5: level 127
      {&waves, {0, 0, 536870912}, 1},            // phase near pi / 2: v near 1
      {&ripples, {0}, 2},                        // the pixel is every centre: v = 0.5
      {&ripples, {0, 0x7fffffff, 0x7fffffff}, 1},  // sin(6 * sqrt 2) is about 0.8
  };
  for (const one_pixel_case& c : cases) {
    SCOPED_TRACE(c.pattern->name);
    forced_draws gen(c.draws);
    error_ring ring(1);
    EXPECT_EQ(split_with(c.pattern->forced_split, distinct_pixels(1, 1), gen, ring),
              std::vector<uint8_t>{c.output});
  }
}

TEST(Wave, RipplesMatchWavesAlongTheTopRowWithEveryDrawZero) {
  const uint32_t w = 9, h = 4;
  forced_draws zeros_a({0}), zeros_b({0});
  error_ring ring_a(w), ring_b(w);
  const rgba_image input = distinct_pixels(w, h);
  const std::vector<uint8_t> a = split_with(waves.forced_split, input, zeros_a, ring_a);
  const std::vector<uint8_t> b = split_with(ripples.forced_split, input, zeros_b, ring_b);
  // With zero draws the ripples' centre is (0, 0) and the waves run along x, so on row 0 both
  // terms are sin(1.5 * x). The first row takes no error from above, so the masks match there;
  // further down the ripples also depend on y.
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + w),
            std::vector<uint8_t>(b.begin(), b.begin() + w));
  EXPECT_NE(a, b);
}

TEST(Wave, EntriesBesideTheImageAreNeverRead) {
  struct size_case {
    uint32_t width, height;
  };
  // Widths 1 and 2 are narrower than the reach of the error, and height 1 has no rows below to
  // receive it.
  for (const program* pattern : {&waves, &ripples})
    for (size_case size : {size_case{1, 6}, {2, 6}, {7, 1}, {7, 6}}) {
      SCOPED_TRACE(std::string(pattern->name) + " " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      const rgba_image input = distinct_pixels(size.width, size.height);
      error_ring clean(size.width), noisy(size.width);
      for (std::vector<int32_t>& row : noisy.rows) {
        // The noise fills the entry left of column 0 and the two right of the last column. If
        // read, 700 would shift a level by 87, enough to change the mask.
        row.front() = 700;
        row[size.width + 1] = -700;
        row.back() = 700;
      }
      rng gen_clean, gen_noisy;
      seed_rng(gen_clean, 1700000001);
      seed_rng(gen_noisy, 1700000001);
      EXPECT_EQ(split_with(pattern->seeded_split, input, gen_clean, clean),
                split_with(pattern->seeded_split, input, gen_noisy, noisy));
    }
}

TEST(Wave, SameStateSameSplitWhateverTheColours) {
  const uint32_t w = 256, h = 192;
  for (const program* pattern : {&waves, &ripples}) {
    SCOPED_TRACE(pattern->name);
    rng gen_a, gen_b, gen_c;
    seed_rng(gen_a, 42);
    seed_rng(gen_b, 42);
    seed_rng(gen_c, 43);
    error_ring ring_a(w), ring_b(w), ring_c(w);
    const std::vector<uint8_t> a =
        split_with(pattern->seeded_split, distinct_pixels(w, h, 1), gen_a, ring_a);
    const std::vector<uint8_t> b =
        split_with(pattern->seeded_split, distinct_pixels(w, h, 99), gen_b, ring_b);
    const std::vector<uint8_t> c =
        split_with(pattern->seeded_split, distinct_pixels(w, h, 1), gen_c, ring_c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    long in_output1 = 0;
    for (uint8_t output : a) in_output1 += output == 1;
    // The two outputs should share the image about evenly, so between 40 and 60 percent of the
    // 49152 pixels must be in output 1.
    EXPECT_NEAR(double(in_output1) / (w * h), 0.5, 0.1);
  }
}

}  // namespace
