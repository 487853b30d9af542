// Draws taken in blocks: the same values, in the same order, as that many
// calls of next(), for loops that can use their draws ahead of time.
//
// PCG32's state moves by a linear congruential step, so k steps at once is
// again one multiply-add with derived constants. Interleaved lanes, each
// jumping as many steps as there are lanes, break the serial multiply chain
// between draws; the vector loops run their lanes in 256- or 512-bit
// registers (same values). `advance` jumps any distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "rng.h"

#include "vector_isa.h"

// Any generator: one next() per draw.
template <class Gen> inline void fill_draws(Gen& gen, uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = gen.next();
}

template <class Gen> inline void skip_draws(Gen& gen, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) gen.next();
}

namespace rng_jump {

constexpr uint64_t multiplier = 0x5851f42d4c957f2dULL;
constexpr uint64_t increment = 0xda3e39cb94b95bdbULL;
constexpr int max_lanes = 32;

// The state k steps on is mult[k] * state + add[k], modulo 2^64.
struct table {
  uint64_t mult[max_lanes + 1];
  uint64_t add[max_lanes + 1];
};

constexpr table make_table() {
  table t{};
  t.mult[0] = 1;
  t.add[0] = 0;
  for (int k = 0; k < max_lanes; ++k) {
    t.mult[k + 1] = t.mult[k] * multiplier;
    t.add[k + 1] = t.add[k] * multiplier + increment;
  }
  return t;
}

constexpr table steps = make_table();

// The state `count` steps after `state`, in at most 64 squarings.
inline uint64_t advance(uint64_t state, uint64_t count) {
  uint64_t mult = 1, add = 0, step_mult = multiplier, step_add = increment;
  for (; count > 0; count >>= 1) {
    if (count & 1) {
      mult *= step_mult;
      add = add * step_mult + step_add;
    }
    step_add = (step_mult + 1) * step_add;
    step_mult *= step_mult;
  }
  return mult * state + add;
}

// The 31-bit draw that next() returns from this state.
inline uint32_t draw_from(uint64_t old) {
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const uint32_t rot = static_cast<uint32_t>(old >> 59);
  const uint32_t out = (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
  return out & 0x7fffffffu;
}

// Eight scalar lanes of consecutive states: each round gives the next eight
// draws in order. The fold unrolls the round, so the lanes stay in registers.
struct narrow_lanes {
  static constexpr int lanes = 8;
  uint64_t lane[lanes];

  explicit narrow_lanes(uint64_t state) {
    for (int k = 0; k < lanes; ++k) lane[k] = steps.mult[k] * state + steps.add[k];
  }
  void round(uint32_t* out) { round(out, std::make_index_sequence<lanes>()); }
  // The generator state after the rounds so far.
  uint64_t state() const { return lane[0]; }

 private:
  template <size_t... k> void round(uint32_t* out, std::index_sequence<k...>) {
    ((out[k] = draw_from(lane[k]), lane[k] = steps.mult[lanes] * lane[k] + steps.add[lanes]), ...);
  }
};

// Returns the number of draws written (whole rounds).
inline size_t fill_narrow(rng& gen, uint32_t* out, size_t count) {
  const size_t rounds = count / narrow_lanes::lanes;
  if (rounds == 0) return 0;
  narrow_lanes lanes(gen.state);
  for (size_t r = 0; r < rounds; ++r) lanes.round(out + r * narrow_lanes::lanes);
  gen.state = lanes.state();
  return rounds * narrow_lanes::lanes;
}

#if PNGSPLIT_WIDE_VECTORS
// Eight lanes: the states first, first + stride, ... first + 7 stride steps
// after `state` (at most 32 steps).
PNGSPLIT_WIDE_INLINE __m512i lanes_ahead_wide(uint64_t state, int first, int stride) {
  alignas(64) uint64_t mult[8], add[8];
  for (int k = 0; k < 8; ++k) {
    mult[k] = steps.mult[first + k * stride];
    add[k] = steps.add[first + k * stride];
  }
  const __m512i start = _mm512_set1_epi64(static_cast<long long>(state));
  return _mm512_add_epi64(_mm512_mullo_epi64(_mm512_load_si512(mult), start),
                          _mm512_load_si512(add));
}

// Moves eight lanes on by 32 steps each.
PNGSPLIT_WIDE_INLINE __m512i jump_32_wide(__m512i lanes) {
  return _mm512_add_epi64(
      _mm512_mullo_epi64(lanes, _mm512_set1_epi64(static_cast<long long>(steps.mult[32]))),
      _mm512_set1_epi64(static_cast<long long>(steps.add[32])));
}

// draw_from for eight lanes.
PNGSPLIT_WIDE_INLINE __m256i draws_from_wide(__m512i old) {
  const __m512i mixed = _mm512_srli_epi64(_mm512_xor_si512(_mm512_srli_epi64(old, 18), old), 27);
  const __m256i xorshifted = _mm512_cvtepi64_epi32(mixed);  // low 32 bits
  const __m256i rot = _mm512_cvtepi64_epi32(_mm512_srli_epi64(old, 59));
  return _mm256_and_si256(_mm256_rorv_epi32(xorshifted, rot), _mm256_set1_epi32(0x7fffffff));
}

PNGSPLIT_WIDE_INLINE uint64_t first_lane_wide(__m512i lanes) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(lanes)));
}

// Thirty-two lanes in four vectors, vector v holding draws 8v to 8v + 7 of
// each round of 32.
PNGSPLIT_WIDE inline size_t fill_wide(rng& gen, uint32_t* out, size_t count) {
  const size_t rounds = count / 32;
  if (rounds == 0) return 0;
  __m512i lane[4];
  for (int v = 0; v < 4; ++v) lane[v] = lanes_ahead_wide(gen.state, 8 * v, 1);
  for (size_t r = 0; r < rounds; ++r)
    for (int v = 0; v < 4; ++v) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * 32 + v * 8),
                          draws_from_wide(lane[v]));
      lane[v] = jump_32_wide(lane[v]);
    }
  gen.state = first_lane_wide(lane[0]);
  return rounds * 32;
}

// 64-bit products in 256-bit lanes, from 32-bit multiplications: the low
// product plus the two cross products shifted up (the high one drops out).
PNGSPLIT_AVX2_INLINE __m256i multiply_avx2(__m256i a, __m256i b_low, __m256i b_high) {
  const __m256i low = _mm256_mul_epu32(a, b_low);
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), b_low),
                                         _mm256_mul_epu32(a, b_high));
  return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
}

// draw_from for four lanes, in the low half of each 64-bit lane: 32-bit
// shifts rotate the low halves (the high halves shift by 0 and 32), and the
// mask clears the high halves and the top bit.
PNGSPLIT_AVX2_INLINE __m256i draws_from_avx2(__m256i old) {
  const __m256i mixed = _mm256_srli_epi64(_mm256_xor_si256(_mm256_srli_epi64(old, 18), old), 27);
  const __m256i rot = _mm256_srli_epi64(old, 59);
  const __m256i rotated =
      _mm256_or_si256(_mm256_srlv_epi32(mixed, rot),
                      _mm256_sllv_epi32(mixed, _mm256_sub_epi32(_mm256_set1_epi32(32), rot)));
  return _mm256_and_si256(rotated, _mm256_set1_epi64x(0x7fffffff));
}

// Four lanes, lane i being `first` + i * `stride` steps after `state` (at
// most 32 steps).
PNGSPLIT_AVX2_INLINE __m256i lanes_ahead_avx2(uint64_t state, int first, int stride) {
  alignas(32) uint64_t lane[4];
  for (int k = 0; k < 4; ++k)
    lane[k] = steps.mult[first + k * stride] * state + steps.add[first + k * stride];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lane));
}

// The state `count` steps on, for four lanes (count at most 32).
struct jump_avx2 {
  __m256i mult_low, mult_high, add;
};

PNGSPLIT_AVX2_INLINE jump_avx2 jump_of_avx2(int count) {
  return {_mm256_set1_epi64x(static_cast<long long>(steps.mult[count] & 0xffffffff)),
          _mm256_set1_epi64x(static_cast<long long>(steps.mult[count] >> 32)),
          _mm256_set1_epi64x(static_cast<long long>(steps.add[count]))};
}

PNGSPLIT_AVX2_INLINE __m256i jump_avx2_lanes(__m256i lanes, const jump_avx2& jump) {
  return _mm256_add_epi64(multiply_avx2(lanes, jump.mult_low, jump.mult_high), jump.add);
}

PNGSPLIT_AVX2_INLINE uint64_t first_lane_avx2(__m256i lanes) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(lanes)));
}
#endif

}  // namespace rng_jump

// The splitters' generator skips in one jump.
inline void skip_draws(rng& gen, uint64_t count) { gen.state = rng_jump::advance(gen.state, count); }
