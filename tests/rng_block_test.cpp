/*
 * Holds block generation of draws to the results of stepping the generator one draw at a time,
 * with both starting from the same seeded state. A filler may stop short of the count asked for,
 * so the buffer is finished with single steps, while fill_draws must deliver the whole count
 * itself. The jump function is compared with states reached by real steps.
 */
#include "rng_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> one_by_one(rng gen, size_t count) {
  std::vector<uint32_t> draws(count);
  for (uint32_t& draw : draws) draw = gen.next();
  return draws;
}

TEST(RngBlock, BlocksGiveTheDrawsOfSingleSteps) {
  using filler = size_t (*)(rng&, uint32_t*, size_t);
  std::vector<std::pair<const char*, filler>> fillers = {{"narrow", rng_jump::fill_narrow}};
#if PNGSPLIT_WIDE_VECTORS
  if (wide_vectors_available()) fillers.push_back({"wide", rng_jump::fill_wide});
#endif
  for (int32_t seed : {0, 1700000000, -1}) {
    for (size_t count : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 1000u, 4096u}) {
      SCOPED_TRACE(std::to_string(seed) + ", " + std::to_string(count));
      rng start;
      seed_rng(start, seed);
      // The three draws past count show that the generator's state, and not just the buffer, is
      // right after the block.
      const std::vector<uint32_t> expected = one_by_one(start, count + 3);
      for (const auto& f : fillers) {
        rng gen = start;
        std::vector<uint32_t> draws(count + 3);
        const size_t done = f.second(gen, draws.data(), count);
        EXPECT_LE(done, count) << f.first;
        for (size_t i = done; i < count + 3; ++i) draws[i] = gen.next();
        EXPECT_EQ(draws, expected) << f.first;
      }
      rng gen = start;
      std::vector<uint32_t> draws(count + 3);
      fill_draws(gen, draws.data(), count);
      for (size_t i = count; i < count + 3; ++i) draws[i] = gen.next();
      EXPECT_EQ(draws, expected) << "fill_draws";
    }
  }
}

TEST(RngBlock, AdvanceJumpsAsManyStepsAsTaken) {
  for (int32_t seed : {0, -1}) {
    rng gen;
    seed_rng(gen, seed);
    const uint64_t start = gen.state;
    // The steps taken carry over from one count to the next, so the counts must ascend: going from
    // 33 to 4096 takes 4063 more steps.
    uint64_t taken = 0;
    for (uint64_t count : {0u, 1u, 2u, 31u, 32u, 33u, 4096u, 1000003u}) {
      for (; taken < count; ++taken) gen.next();
      EXPECT_EQ(rng_jump::advance(start, count), gen.state) << seed << ", " << count;
    }
  }
}

}  // namespace
