// The splitters' random generator: PCG32 (64-bit state, XSH RR output) with
// its default increment, cut to 31 bits, and the scalings the patterns use.
//
// Patterns are templates over the generator type: anything with a
// `uint32_t next()` that returns a 31-bit draw will do, so tests can force
// the draws. The scalings do one rounding per operation, in the order written.
#pragma once

#include <cstdint>

struct rng {
  uint64_t state = 0;

  uint32_t next() {
    const uint64_t old = state;
    state = old * 0x5851f42d4c957f2dULL + 0xda3e39cb94b95bdbULL;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rot = static_cast<uint32_t>(old >> 59);
    const uint32_t out = (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
    return out & 0x7fffffffu;
  }
};

// The published PCG32 seeding, with the seed as initial state.
inline void seed_rng(rng& gen, int32_t seed) {
  gen.state = 0;
  gen.next();
  gen.state += static_cast<uint64_t>(static_cast<int64_t>(seed));
  gen.next();
}

// The seed from a clock reading: its low 32 bits as a signed value, plus an
// offset that wraps in 32 bits.
inline int32_t clock_seed(int64_t seconds, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(seconds) + static_cast<uint32_t>(offset));
}

// [0, 1), exact.
template <class Gen> inline double unit_open(Gen& gen) {
  return static_cast<double>(gen.next()) * 0x1p-31;
}

// [0, 1], both ends reachable.
template <class Gen> inline double unit_closed(Gen& gen) {
  return static_cast<double>(gen.next()) / 2147483647.0;
}

// [0, x * 22/7]; 22/7 on purpose, applied as two operations.
template <class Gen> inline double rng_upto_pi(Gen& gen, double x) {
  return ((unit_closed(gen) * x) * 22.0) / 7.0;
}

// [-0.5, 0.5].
template <class Gen> inline double rng_centered(Gen& gen) {
  return (unit_closed(gen) - 1.0) + 0.5;
}

// [0, x].
template <class Gen> inline double rng_upto(Gen& gen, double x) {
  return unit_closed(gen) * x;
}
