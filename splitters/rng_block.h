// Draws taken in blocks: the same values, in the same order, as that many
// calls of next(), for loops that can use their draws ahead of time.
//
// PCG32's state moves by a linear congruential step, so k steps at once is
// again one multiply-add with derived constants. Eight interleaved lanes,
// each jumping eight steps, break the serial multiply chain between draws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rng.h"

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
constexpr int lanes = 8;

// state after k steps = mult[k] * state + add[k], modulo 2^64.
struct table {
  uint64_t mult[lanes + 1];
  uint64_t add[lanes + 1];
};

constexpr table make_table() {
  table t{};
  t.mult[0] = 1;
  t.add[0] = 0;
  for (int k = 0; k < lanes; ++k) {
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

}  // namespace rng_jump

// The splitters' generator: whole rounds of eight lanes, the rest one by one.
inline void fill_draws(rng& gen, uint32_t* out, size_t count) {
  using namespace rng_jump;
  const size_t rounds = count / lanes;
  if (rounds > 0) {
    uint64_t lane[lanes];
    for (int k = 0; k < lanes; ++k) lane[k] = steps.mult[k] * gen.state + steps.add[k];
    for (size_t r = 0; r < rounds; ++r)
      for (int k = 0; k < lanes; ++k) {
        out[r * lanes + k] = draw_from(lane[k]);
        lane[k] = steps.mult[lanes] * lane[k] + steps.add[lanes];
      }
    gen.state = lane[0];
  }
  for (size_t i = rounds * lanes; i < count; ++i) out[i] = gen.next();
}
