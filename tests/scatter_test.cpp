/*
 * Checks the split that gives each pixel its own draw and compares it with a threshold. Chosen
 * draws first fix the order and the boundary, then a seeded generator shows the share that output
 * 1 keeps. Both outputs start as copies of the input, and the split leaves each pixel in one of
 * them and 0 in the other.
 */
#include "scatter.h"

#include <gtest/gtest.h>

#include "forced_draws.h"
#include "pattern_checks.h"
#include "split_checks.h"

namespace {

// 3 * 2^29 is 1610612736, three quarters of the 2^31 possible draws, so threshold - 1 still goes
// to output 1.
constexpr uint32_t threshold = 3u << 29;  // first draw that goes to output 2

TEST(Scatter, ThresholdDrawsDecideEachPixelInRasterOrder) {
  // 3 x 2 image, one draw per pixel, left to right and top to bottom.
  const uint32_t draws[] = {0, threshold - 1, threshold, 0x7fffffff, 1, threshold + 1};
  const int expected_output[] = {1, 1, 2, 2, 1, 2};
  rgba_image input = distinct_pixels(3, 2);
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  forced_draws gen({std::begin(draws), std::end(draws)});
  scatter_split(3, 2, out1.data(), out2.data(), gen);
  EXPECT_EQ(gen.taken, 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out1[i], expected_output[i] == 1 ? input.pixels[i] : 0u) << i;
    EXPECT_EQ(out2[i], expected_output[i] == 2 ? input.pixels[i] : 0u) << i;
  }
}

TEST(Scatter, TransparentInputStillTakesOneDrawPerPixel) {
  // A pixel of 0 looks the same in both outputs, so the count of draws is what shows that none was
  // skipped.
  std::vector<uint32_t> out1(20, 0), out2(20, 0);
  forced_draws gen({0, threshold});
  scatter_split(5, 4, out1.data(), out2.data(), gen);
  EXPECT_EQ(gen.taken, 20u);
  EXPECT_EQ(out1, std::vector<uint32_t>(20, 0));
  EXPECT_EQ(out2, std::vector<uint32_t>(20, 0));
}

TEST(Scatter, ThreeQuartersStayInOutputOneEverywhere) {
  const uint32_t w = 512, h = 512;
  rgba_image input = distinct_pixels(w, h);
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  rng gen;
  seed_rng(gen, 1700000000);
  scatter_split(w, h, out1.data(), out2.data(), gen);
  ASSERT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), w * h));
  // Share of output 1 in each quadrant: 65536 pixels, 3/4 expected, sd ~111.
  for (uint32_t qy = 0; qy < 2; ++qy)
    for (uint32_t qx = 0; qx < 2; ++qx) {
      // Counting nonzero words works because the input pixels are opaque. The tolerance of 800 is
      // about seven standard deviations, and the seed is fixed.
      int kept = 0;
      for (uint32_t y = qy * h / 2; y < (qy + 1) * h / 2; ++y)
        for (uint32_t x = qx * w / 2; x < (qx + 1) * w / 2; ++x) kept += out1[y * w + x] != 0;
      EXPECT_NEAR(kept, 49152, 800) << qx << "," << qy;
    }
}

TEST(Scatter, SameStateSameSplitWhateverTheColours) {
  expect_colours_never_matter(97, 61, [](uint32_t w, uint32_t h, uint32_t* out1, uint32_t* out2, rng& gen) {
    scatter_split(w, h, out1, out2, gen);
  });
}

}  // namespace
