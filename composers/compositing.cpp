/*
 * Blends overlay pixels onto an underlay in place. Each pixel is skipped, copied or blended
 * according to its overlay alpha; a blend decodes both channel bytes to linear light, mixes them
 * by alpha and encodes the result. Decoding reads a table filled during static initialisation, so
 * to_linear must not be called before that.
 */
#include "compositing.h"

#include <cmath>
#include <cstring>

#include "messages.h"
#include "platform.h"

namespace {

constexpr double scale = 1.099;
constexpr double offset = 0.099;
constexpr double encoding_exponent = 0.45;
constexpr double decoding_exponent = 2.2222222222222223;
constexpr double byte_scale = 255.0;
constexpr double one = 1.0;
constexpr int full_product = 255 * 255;

// to_linear has 256 inputs; the table holds its exact results.
struct linear_values {
  float value[256];
  linear_values() {
    for (int b = 0; b < 256; ++b) value[b] = to_linear_exact(uint8_t(b));
  }
};
const linear_values linear_table;

void composite_pixel(const uint8_t* s, uint8_t* d) {
  const uint8_t overlay_alpha = s[3];
  if (overlay_alpha == 0) return;
  if (overlay_alpha == 255) {
    std::memmove(d, s, 4);
    return;
  }
  // d[3] stays the old alpha during the three channel blends; when s and d
  // are the same pixel, each channel reads its own old value first.
  const uint8_t ad = d[3];
  for (int k = 0; k < 3; ++k) d[k] = blend_channel(d[k], s[k], overlay_alpha, ad);
  // With both alphas 128 this is (65025 - 127 * 127) / 255 = 191, the fraction dropped.
  d[3] = uint8_t((full_product - (255 - overlay_alpha) * (255 - ad)) / 255);
}

}  // namespace

float to_linear_exact(uint8_t b) {
  const float v = float(double(b) / byte_scale);
  if (v >= encoded_knee) {
    const double base = (double(v) + offset) / scale;
    return float(std::pow(base, decoding_exponent));
  }
  // Bytes 0 to 20 come here: 20 / 255 is about 0.0784, while 21 / 255 is about 0.0824, past the
  // knee.
  const float product = v * linear_knee;
  return product / encoded_knee;
}

float to_linear(uint8_t b) { return linear_table.value[b]; }

float from_linear(float c) {
  if (c >= linear_knee) {
    const double power = std::pow(double(c), encoding_exponent);
    const double product = scale * power;
    return float(product - offset);
  }
  const float product = c * encoded_knee;
  return product / linear_knee;
}

uint8_t blend_channel(uint8_t d, uint8_t s, uint8_t overlay_alpha, uint8_t ad) {
  COMPOSER_CHECK(overlay_alpha != 0, overlay_alpha_not_0_check);
  COMPOSER_CHECK(overlay_alpha != 255, overlay_alpha_not_255_check);
  const float m = float(double(overlay_alpha) / byte_scale);
  const float o = float(double(ad) / byte_scale);
  const double uncovered = one - double(m);
  // The overlay alpha is at least 1, so t stays above zero and can divide below even when ad is 0.
  const float t = float(one - (one - double(o)) * uncovered);
  const float D = to_linear(d);
  const float S = to_linear(s);
  const float P = o * D;
  const float Q = m * S;
  const float c = float((double(P) * uncovered + double(Q)) / double(t));
  const float E = from_linear(c);
  const double x = double(E) * byte_scale;
  // The cast truncates, so 127.9 gives 127; the two tests then hold r within a byte.
  int r = int(x);
  if (r > 255) r = 255;
  if (r < 0) r = 0;
  return uint8_t(r);
}

void composite_overlay(uint8_t* underlay, const uint8_t* overlay, uint64_t pixel_count) {
  for (uint64_t i = 0; i < pixel_count; ++i) composite_pixel(overlay + i * 4, underlay + i * 4);
}
