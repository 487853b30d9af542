#include "noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "forced_draws.h"
#include "pattern_checks.h"
#include "split_checks.h"

namespace {

constexpr uint32_t half_draw = 1u << 30;  // first draw with a positive centred value
constexpr uint64_t table_draws = 2 * 17 * 17;

TEST(Noise, FadeLerpInterpolatesAndClamps) {
  struct fade_case {
    double a, b, t, expected;
  };
  const fade_case cases[] = {
      {0.25, -0.75, 0.0, 0.25},
      {0.25, -0.75, -0x1p-60, 0.25},           // below 0: a
      {0.25, -0.75, 1.0 + 0x1p-52, -0.75},     // above 1: b
      {0.1, -0.3, 1.0, -0.30000000000000004},  // at 1 no clamp: (b - a) + a
      {0.25, -0.75, 7.0, -0.75},
      {0.0, 1.0, 0.25, 0.103515625},  // 6t^5 - 15t^4 + 10t^3, exact here
      {2.0, -2.0, 0.75, -1.5859375},
      // The written order of operations shows in the last bit.
      {-0.3, 0.45, 0.05081, -0.29908965216206701},
  };
  for (const fade_case& c : cases)
    EXPECT_EQ(fade_lerp(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
}

// One unit gradient at one corner of lattice cell (2, 1), none elsewhere,
// read at lattice position (2.25, 1.75): the noise is that corner's offset
// along the gradient times the corner's fade weight.
TEST(Noise, EachCornerWeighsItsOwnGradient) {
  const double fu = 0.103515625;  // fade(0.25)
  const double fv = 0.896484375;  // fade(0.75)
  struct corner_case {
    int row, column;  // corner offset from the cell's top left
    double gx, gy;
    double expected;
  };
  const corner_case cases[] = {
      {0, 0, 1, 0, -0.25 * (1 - fu) * (1 - fv)},
      {0, 0, 0, 1, -0.75 * (1 - fu) * (1 - fv)},
      {0, 1, 1, 0, 0.75 * fu * (1 - fv)},
      {0, 1, 0, 1, -0.75 * fu * (1 - fv)},
      {1, 0, 1, 0, -0.25 * (1 - fu) * fv},
      {1, 0, 0, 1, 0.25 * (1 - fu) * fv},
      {1, 1, 1, 0, 0.75 * fu * fv},
      {1, 1, 0, 1, 0.25 * fu * fv},
  };
  for (const corner_case& c : cases) {
    gradient_table table{};
    table.entry[1 + c.row][2 + c.column] = {c.gx, c.gy};
    // cell_size 4: pixel (9, 7) sits at lattice position (2.25, 1.75).
    EXPECT_EQ(gradient_noise(table, 4.0, 9, 7), c.expected)
        << "corner " << c.row << "," << c.column << " gradient " << c.gx << "," << c.gy;
  }
}

TEST(Noise, ShortPairsAreDrawnAgainWithXFromTheSecondDraw) {
  // Every entry first meets a pair too short for a direction, then takes the
  // pair after it: gx from its second draw, gy from its first.
  struct pair_case {
    uint32_t short_a, short_b, a, b;
  };
  const pair_case cases[] = {
      // Lengths 3.3e-10, then 0.71.
      {half_draw - 1, half_draw, 0, 0x7fffffff},
      // Lengths 0.995e-6, then 1.001e-6: the limit lies between them.
      {half_draw + 1510, half_draw + 1510, half_draw + 1520, half_draw + 1521},
  };
  for (const pair_case& c : cases) {
    // Zeros after the table's share end the loop even if a fault rejects more.
    std::vector<uint32_t> draws;
    for (uint64_t i = 0; i < table_draws / 2; ++i)
      draws.insert(draws.end(), {c.short_a, c.short_b, c.a, c.b});
    draws.resize(draws.size() + table_draws, 0);
    forced_draws gen(draws);
    const gradient_table table = draw_gradient_table(gen);
    EXPECT_EQ(gen.taken, 2 * table_draws);
    forced_draws accepted({c.a, c.b});
    const double a = rng_centered(accepted), b = rng_centered(accepted);
    const double m = std::hypot(b, a);
    EXPECT_NEAR(std::hypot(b / m, a / m), 1.0, 1e-15);
    int differing = 0;
    for (const auto& row : table.entry)
      for (const gradient& g : row) differing += g.gx != b / m || g.gy != a / m;
    EXPECT_EQ(differing, 0) << "entries other than (" << b / m << ", " << a / m << ")";
  }
}

// The table's draws precede the pixels' whatever the size; a transparent
// input stays transparent in both outputs.
TEST(Noise, CellSizeAndDrawCountFollowTheImageSize) {
  struct size_case {
    uint32_t width, height;
    double cell;
  };
  const size_case cases[] = {{1, 1, 0.0625}, {32, 8, 2.0}, {8, 33, 2.0625}, {5, 3, 0.3125}};
  for (const size_case& c : cases) {
    EXPECT_EQ(cell_size(c.width, c.height), c.cell);
    const size_t count = size_t(c.width) * c.height;
    std::vector<uint32_t> out1(count, 0), out2(count, 0);
    forced_draws gen({12345, 0x7fffffff, 2000000000});
    noise_split(c.width, c.height, out1.data(), out2.data(), gen);
    EXPECT_EQ(gen.taken, table_draws + count) << c.width << "x" << c.height;
    EXPECT_EQ(out1, std::vector<uint32_t>(count, 0));
    EXPECT_EQ(out2, std::vector<uint32_t>(count, 0));
  }
}

// On a 32 x 8 image (cell_size 2) the noise is 0 at every even x and even
// y, so there the threshold alone decides: just below 0 keeps the pixel in
// output 1, just above sends it to output 2, draw k deciding pixel k.
TEST(Noise, LatticePointsHaveZeroNoise) {
  const uint32_t w = 32, h = 8;
  std::vector<uint32_t> draws;
  rng table_gen;
  seed_rng(table_gen, 7);
  for (uint64_t i = 0; i < table_draws; ++i) draws.push_back(table_gen.next());
  for (uint32_t i = 0; i < w * h; ++i) draws.push_back(i % 3 == 0 ? half_draw - 1 : half_draw);

  rgba_image input = distinct_pixels(w, h);
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  forced_draws gen(draws);
  noise_split(w, h, out1.data(), out2.data(), gen);
  EXPECT_EQ(gen.taken, draws.size());
  ASSERT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), w * h));

  forced_draws replay(draws);
  const gradient_table table = draw_gradient_table(replay);
  for (uint32_t y = 0; y < h; y += 2)
    for (uint32_t x = 0; x < w; x += 2) {
      const uint32_t i = y * w + x;
      EXPECT_EQ(gradient_noise(table, 2.0, x, y), 0.0) << x << "," << y;
      EXPECT_EQ(out1[i] != 0, i % 3 == 0) << x << "," << y;
    }
}

// Each pixel of a non-square image stays in output 1 exactly when its noise
// exceeds its own threshold draw, taken in raster order after the table.
TEST(Noise, EveryPixelComparesItsNoiseWithItsDraw) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{37, 23}, {19, 45}};
  for (const auto& [w, h] : sizes) {
    rgba_image input = distinct_pixels(w, h);
    std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
    rng gen, replay;
    seed_rng(gen, -123456789);
    replay = gen;
    noise_split(w, h, out1.data(), out2.data(), gen);
    ASSERT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), w * h));

    const gradient_table table = draw_gradient_table(replay);
    const double cell = cell_size(w, h);
    int kept = 0, mismatches = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool stays = gradient_noise(table, cell, x, y) > rng_centered(replay);
        mismatches += stays != (out1[y * w + x] != 0);
        kept += stays;
      }
    EXPECT_EQ(mismatches, 0) << w << "x" << h;
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, int(w * h));
    EXPECT_EQ(gen.state, replay.state);
  }
}

TEST(Noise, SameStateSameSplitWhateverTheColours) {
  expect_colours_never_matter(97, 61, [](uint32_t w, uint32_t h, uint32_t* out1, uint32_t* out2, rng& gen) {
    noise_split(w, h, out1, out2, gen);
  });
}

}  // namespace
