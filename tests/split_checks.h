// Checks on a splitter's two outputs, shared by the pattern and program tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cli_harness.h"

// Every input word is in exactly one output and 0 in the other.
inline ::testing::AssertionResult complementary(const uint32_t* input, const uint32_t* out1,
                                                const uint32_t* out2, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    const bool in1 = out1[i] == input[i] && out2[i] == 0;
    const bool in2 = out2[i] == input[i] && out1[i] == 0;
    if (!in1 && !in2)
      return ::testing::AssertionFailure()
             << "pixel " << i << ": input " << std::hex << input[i] << ", outputs " << out1[i]
             << " and " << out2[i];
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult complementary(const rgba_image& input, const rgba_image& out1,
                                                const rgba_image& out2) {
  if (out1.width != input.width || out1.height != input.height || out2.width != input.width ||
      out2.height != input.height)
    return ::testing::AssertionFailure() << "output size differs from the input's";
  return complementary(input.pixels.data(), out1.pixels.data(), out2.pixels.data(),
                       input.pixels.size());
}

// Which output keeps each pixel (1 or 2), for a split of an opaque image.
inline std::vector<uint8_t> split_mask(const std::vector<uint32_t>& out1) {
  std::vector<uint8_t> mask(out1.size());
  for (size_t i = 0; i < out1.size(); ++i) mask[i] = out1[i] != 0 ? 1 : 2;
  return mask;
}

// A w x h image whose every pixel differs and none is transparent black.
inline rgba_image distinct_pixels(uint32_t width, uint32_t height, uint32_t salt = 0) {
  rgba_image image{width, height, std::vector<uint32_t>(size_t(width) * height)};
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (uint32_t(i) * 2654435761u + salt) | 0xff000000u;
  return image;
}
