// Checks that every two-buffer pattern must pass, run in process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rng.h"
#include "split_checks.h"

// Splits two differently coloured images from the same generator state with
// `split(width, height, out1, out2, gen)`: both splits must be complementary
// and alike, and take the same draws.
template <class Split>
void expect_colours_never_matter(uint32_t width, uint32_t height, Split split) {
  const rgba_image a = distinct_pixels(width, height, 1), b = distinct_pixels(width, height, 77);
  std::vector<uint32_t> a1 = a.pixels, a2 = a.pixels, b1 = b.pixels, b2 = b.pixels;
  rng gen_a, gen_b;
  seed_rng(gen_a, 1700000000);
  seed_rng(gen_b, 1700000000);
  split(width, height, a1.data(), a2.data(), gen_a);
  split(width, height, b1.data(), b2.data(), gen_b);
  const uint64_t count = uint64_t(width) * height;
  EXPECT_TRUE(complementary(a.pixels.data(), a1.data(), a2.data(), count));
  EXPECT_TRUE(complementary(b.pixels.data(), b1.data(), b2.data(), count));
  EXPECT_EQ(split_mask(a1), split_mask(b1));
  EXPECT_EQ(gen_a.state, gen_b.state);
}
