// Draws taken in blocks: the same values, in the same order, as that many
// calls of next(), for loops that can use their draws ahead of time.
//
// PCG32's state moves by a linear congruential step, so k steps at once is
// again one multiply-add with derived constants. Interleaved lanes, each
// jumping as many steps as there are lanes, break the serial multiply chain
// between draws; on processors with 512-bit vectors the lanes run in vector
// registers (chosen at run time, same values).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rng.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PNGSPLIT_WIDE_VECTORS 1
// GCC 12 reports its own intrinsics' undefined starting values when they are
// inlined into a function with a wider target.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#define PNGSPLIT_WIDE __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw")))
// For the helpers of a wide loop, which must melt into it.
#define PNGSPLIT_WIDE_INLINE \
  inline __attribute__((always_inline, target("avx512f,avx512dq,avx512vl,avx512bw")))
#else
#define PNGSPLIT_WIDE_VECTORS 0
#endif

// True when the 512-bit paths may run on this processor.
inline bool wide_vectors_available() {
#if PNGSPLIT_WIDE_VECTORS
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  return available;
#else
  return false;
#endif
}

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

// The 31-bit draw that next() returns from this state.
inline uint32_t draw_from(uint64_t old) {
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const uint32_t rot = static_cast<uint32_t>(old >> 59);
  const uint32_t out = (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
  return out & 0x7fffffffu;
}

// Eight scalar lanes; returns the number of draws written (whole rounds).
inline size_t fill_narrow(rng& gen, uint32_t* out, size_t count) {
  constexpr int lanes = 8;
  const size_t rounds = count / lanes;
  if (rounds == 0) return 0;
  uint64_t lane[lanes];
  for (int k = 0; k < lanes; ++k) lane[k] = steps.mult[k] * gen.state + steps.add[k];
  for (size_t r = 0; r < rounds; ++r)
    for (int k = 0; k < lanes; ++k) {
      out[r * lanes + k] = draw_from(lane[k]);
      lane[k] = steps.mult[lanes] * lane[k] + steps.add[lanes];
    }
  gen.state = lane[0];
  return rounds * lanes;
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
#endif

}  // namespace rng_jump

// The splitters' generator: whole rounds of lanes, the rest one by one.
inline void fill_draws(rng& gen, uint32_t* out, size_t count) {
  size_t done;
#if PNGSPLIT_WIDE_VECTORS
  if (wide_vectors_available())
    done = rng_jump::fill_wide(gen, out, count);
  else
#endif
    done = rng_jump::fill_narrow(gen, out, count);
  for (size_t i = done; i < count; ++i) out[i] = gen.next();
}
