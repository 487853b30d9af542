// Straight-alpha "over" compositing in linear light, in place.
//
// Colour channels go through a power-law transfer curve with a linear
// segment near black (the form of BT.709, with the slope that makes both
// segments meet), are blended there and come back through the inverse curve.
// Every step is rounded to the single or double precision written below.
#pragma once

#include <cstdint>

// Where the encoded curve leaves its linear segment: the single nearest
// 1.099 * 0.018^0.45 - 0.099.
constexpr float encoded_knee = 0.08124794f;
// Where the linear value leaves the linear segment.
constexpr float linear_knee = 0.018f;

// The transfer curve from an 8-bit channel value to linear light, computed.
float to_linear_exact(uint8_t b);
// The same values, from a table of all 256 results.
float to_linear(uint8_t b);
// Linear light back to the encoded unit interval.
float from_linear(float c);

// The new value of channel byte d under channel byte s of an overlay whose
// alpha is 1..254, over a destination pixel whose alpha is ad.
uint8_t blend_channel(uint8_t d, uint8_t s, uint8_t overlay_alpha, uint8_t ad);

// Lays `pixel_count` overlay pixels over the same number of underlay pixels.
// The two may be the same buffer.
void composite_overlay(uint8_t* underlay, const uint8_t* overlay, uint64_t pixel_count);
