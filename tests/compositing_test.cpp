// The compositing arithmetic, in process: the transfer curve, the channel
// blend and the pixel rule, against known vectors.
#include "compositing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Comparing bit patterns is stricter than comparing floats, since it tells 0.0 from -0.0. memcpy
// reads the representation in a defined way, where a pointer cast would break the aliasing rules.
uint32_t bits(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// One pixel of `over` laid over one pixel of `under`.
std::vector<uint8_t> over(std::vector<uint8_t> under, const std::vector<uint8_t>& overlay) {
  // The call writes its result into the first buffer, so `under` is taken by value and the
  // caller's vector stays as it was.
  composite_overlay(under.data(), overlay.data(), 1);
  return under;
}

TEST(Curve, KneesAreTheSingleValuesWhereTheSegmentsMeet) {
  EXPECT_EQ(bits(encoded_knee), 0x3da66552u);
  EXPECT_EQ(bits(linear_knee), 0x3c9374bcu);
  EXPECT_EQ(encoded_knee, float(1.099 * std::pow(0.018, 0.45) - 0.099));
}

TEST(Curve, TableHoldsTheExactFunctionForEveryByte) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(bits(to_linear(uint8_t(b))), bits(to_linear_exact(uint8_t(b)))) << b;
  EXPECT_EQ(to_linear(0), 0.0f);
  EXPECT_EQ(to_linear(255), 1.0f);
}

TEST(Curve, SegmentsSwitchAtTheKnees) {
  // 20 / 255 lies below the encoded knee, 21 / 255 above it.
  EXPECT_LT(float(20 / 255.0), encoded_knee);
  // The float casts belong to the expected value: the quotient is narrowed before the
  // multiplication and the product before the division. Dropping one, or dividing first, can
  // change the last bit.
  EXPECT_EQ(to_linear_exact(20), float(float(20 / 255.0) * 0.018f) / 0.08124794f);
  EXPECT_EQ(to_linear_exact(21), float(std::pow((double(float(21 / 255.0)) + 0.099) / 1.099, 2.2222222222222223)));
  EXPECT_EQ(from_linear(linear_knee), float(1.099 * std::pow(double(linear_knee), 0.45) - 0.099));
  // The knee itself takes the power segment, and the nearest float below it must already take the
  // linear one, which pins the switch to the exact boundary.
  const float below = std::nextafter(linear_knee, 0.0f);
  EXPECT_EQ(from_linear(below), float(below * 0.08124794f) / 0.018f);
}

struct pixel_case {
  const char* what;
  std::vector<uint8_t> under, overlay, expected;
};

TEST(PixelRule, KnownVectors) {
  // In the third row alpha 128 over black gives linear light 128 / 255 = 0.502, which encodes to
  // about 0.707, and 0.707 * 255 truncates to 180; mixing the encoded bytes would give 128. In the
  // fourth the alpha is (65025 - 127 * 127) / 255 = 191.75, cut to 191.
  const pixel_case cases[] = {
      {"alpha 0 leaves the underlay", {10, 20, 30, 40}, {200, 100, 50, 0}, {10, 20, 30, 40}},
      {"alpha 255 replaces all four bytes", {10, 20, 30, 40}, {200, 100, 50, 255}, {200, 100, 50, 255}},
      {"half white over black mixes in linear light", {0, 0, 0, 255}, {255, 255, 255, 128}, {180, 180, 180, 255}},
      {"128 over 128 rounds the alpha down", {0, 0, 0, 128}, {0, 0, 0, 128}, {0, 0, 0, 191}},
      {"any alpha over 255 gives 255", {0, 0, 0, 255}, {0, 0, 0, 1}, {0, 0, 0, 255}},
      {"alpha over 0 gives that alpha", {0, 0, 0, 0}, {0, 0, 0, 77}, {0, 0, 0, 77}},
  };
  for (const pixel_case& c : cases) EXPECT_EQ(over(c.under, c.overlay), c.expected) << c.what;
}

// Channels whose byte changes when any one step of the blend or the curve is
// rounded at another precision than the one it has (the coverage terms, the
// products, the quotient, the linear segments, the power results). Each
// holds for pow results up to two units in the last place away.
TEST(PixelRule, ChannelsWhereOneRoundingAtAnotherPrecisionChangesTheByte) {
  struct channel_case {
    uint8_t d, s, overlay_alpha, ad, expected;
  };
  const channel_case cases[] = {
      {1, 1, 1, 64, 0},     {25, 25, 1, 1, 25},   {126, 126, 1, 1, 125}, {0, 13, 1, 0, 13},
      {126, 126, 1, 17, 126}, {71, 71, 2, 1, 70}, {0, 7, 1, 0, 7},       {0, 25, 1, 0, 25},
  };
  for (const channel_case& c : cases)
    EXPECT_EQ(blend_channel(c.d, c.s, c.overlay_alpha, c.ad), c.expected)
        << int(c.d) << " under " << int(c.s) << ", alpha " << int(c.overlay_alpha) << " over "
        << int(c.ad);
}

TEST(PixelRule, SameValueOverOpaqueComesBackExceptWhereTruncationLowersIt) {
  // The loop leaves out 0 and 255 because blend_channel asserts on both.
  for (int alpha = 1; alpha <= 254; ++alpha) {
    SCOPED_TRACE(alpha);
    for (uint8_t v : {0, 255}) EXPECT_EQ(blend_channel(v, v, uint8_t(alpha), 255), v);
    EXPECT_EQ(blend_channel(19, 19, uint8_t(alpha), 255), 18);
  }
}

TEST(PixelRule, OverTransparentGivesTheOverlayOrOneLower) {
  for (int alpha = 1; alpha <= 254; ++alpha)
    for (int s = 0; s < 256; ++s) {
      const auto v = uint8_t(s);
      const std::vector<uint8_t> result = over({0, 0, 0, 0}, {v, v, v, uint8_t(alpha)});
      ASSERT_EQ(result[3], alpha);
      // The addition is done in int, so a result of 255 becomes 256 and cannot wrap round to match
      // a value of 0.
      ASSERT_TRUE(result[0] == v || result[0] + 1 == v) << "alpha " << alpha << ", value " << s;
      ASSERT_EQ(result[1], result[0]);
      ASSERT_EQ(result[2], result[0]);
    }
  EXPECT_EQ(over({0, 0, 0, 0}, {19, 19, 19, 100})[0], 18);
}

TEST(PixelRule, BufferOverItselfReadsEachOldValueFirst) {
  std::vector<uint8_t> pixels = {10, 20, 30, 255, 255, 128, 0, 128, 0, 0, 0, 0};
  // The copy keeps the old bytes for the comparison, as the call overwrites `pixels` while also
  // reading it as the overlay. The three pixels cover replacement (alpha 255), blending (128) and
  // skipping (0), so only the middle one changes.
  std::vector<uint8_t> expected = pixels;
  for (int k = 0; k < 3; ++k) expected[4 + k] = blend_channel(pixels[4 + k], pixels[4 + k], 128, 128);
  expected[7] = 191;
  composite_overlay(pixels.data(), pixels.data(), 3);
  EXPECT_EQ(pixels, expected);
}

TEST(PixelRule, ChannelsBlendWithTheAlphaFromBeforeThePixel) {
  std::vector<uint8_t> under = {0, 100, 200, 128}, overlay = {255, 50, 10, 100};
  // The channels must use the old underlay alpha, 128. The new one is (65025 - 155 * 127) / 255 =
  // 177, and storing it before the channels are blended would shift their weights.
  std::vector<uint8_t> expected = {blend_channel(0, 255, 100, 128), blend_channel(100, 50, 100, 128),
                                   blend_channel(200, 10, 100, 128), uint8_t((65025 - 155 * 127) / 255)};
  EXPECT_EQ(over(under, overlay), expected);
}

TEST(PixelRuleDeathTest, BlendRefusesTheAlphasThePixelRuleHandles) {
  // The pattern stops at "file " so that the source path and line number can change freely. The
  // test needs a build with assertions enabled.
  EXPECT_DEATH(blend_channel(1, 2, 0, 255), "Assertion failed: overlay_alpha != 0, file ");
  EXPECT_DEATH(blend_channel(1, 2, 255, 255), "Assertion failed: overlay_alpha != 255, file ");
}

}  // namespace
