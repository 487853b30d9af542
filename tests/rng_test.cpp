/*
 * Pins the generator's seeding, its draws and the scalings from a draw to a double. The scalings
 * are fed chosen draws through forced_draws, so their ends are reached without searching for a
 * seed. Doubles are compared for exact equality, so reordering the arithmetic can fail a test.
 */
#include "rng.h"

#include <gtest/gtest.h>

#include "forced_draws.h"

namespace {

struct seed_case {
  int32_t seed;
  uint64_t state;
  uint32_t draws[3];
};

TEST(Rng, SeedingGivesThePublishedStatesAndDraws) {
  const seed_case cases[] = {
      {0, 0x51ebda032857265aULL, {1322212979u, 1581262666u, 1615719374u}},
      {1700000000, 0x82b14ec0e1a7835aULL, {1301698093u, 1312945900u, 1954353781u}},
      {1700000001, 0xdb0342ee2e3d0287ULL, {231783404u, 1491416167u, 1980024520u}},
  };
  for (const seed_case& c : cases) {
    rng gen;
    seed_rng(gen, c.seed);
    EXPECT_EQ(gen.state, c.state) << c.seed;
    for (uint32_t draw : c.draws) EXPECT_EQ(gen.next(), draw) << c.seed;
  }
}

TEST(Rng, NegativeSeedIsSignExtended) {
  rng gen;
  seed_rng(gen, -1);
  // Repeats the seeding by hand: a step, the seed added in 64 bits, another step. Extended with
  // its sign, -1 lowers the state by 1; extended with zeros it would add 4294967295.
  rng expected;
  expected.next();
  expected.state -= 1;  // + (uint64_t)-1
  expected.next();
  EXPECT_EQ(gen.state, expected.state);
}

TEST(Rng, ClockSeedTakesLow32BitsAndWrapsTheOffset) {
  EXPECT_EQ(clock_seed(1700000000, 0), 1700000000);
  EXPECT_EQ(clock_seed(1700000000, 1), 1700000001);
  EXPECT_EQ(clock_seed(0x7fffffff, 1), INT32_MIN);
  EXPECT_EQ(clock_seed(0x80000000LL, 0), INT32_MIN);
  EXPECT_EQ(clock_seed(0x1ffffffffLL, 0), -1);
}

TEST(Rng, DrawsStayWithin31Bits) {
  rng gen;
  seed_rng(gen, 12345);
  // The OR of the draws equals 0x7fffffff only if bit 31 was never set and every lower bit was set
  // at least once.
  uint32_t high = 0;
  for (int i = 0; i < 100000; ++i) high |= gen.next();
  EXPECT_EQ(high, 0x7fffffffu);
}

double scaled(uint32_t draw, double (*scaling)(forced_draws&)) {
  forced_draws gen({draw});
  return scaling(gen);
}

TEST(Rng, ScalingsAtTheirEnds) {
  auto open = [](forced_draws& g) { return unit_open(g); };
  auto closed = [](forced_draws& g) { return unit_closed(g); };
  auto centered = [](forced_draws& g) { return rng_centered(g); };
  auto upto_pi_1 = [](forced_draws& g) { return rng_upto_pi(g, 1.0); };
  auto upto_3 = [](forced_draws& g) { return rng_upto(g, 3.0); };
  EXPECT_EQ(scaled(0, open), 0.0);
  // The largest draw keeps the open scaling 2^-31 below 1, while the closed one reaches 1.
  EXPECT_EQ(scaled(0x7fffffff, open), 1.0 - 0x1p-31);
  EXPECT_EQ(scaled(0, closed), 0.0);
  EXPECT_EQ(scaled(0x7fffffff, closed), 1.0);
  EXPECT_EQ(scaled(0, centered), -0.5);
  EXPECT_EQ(scaled(0x7fffffff, centered), 0.5);
  // The upper end is 22/7, not pi.
  EXPECT_EQ(scaled(0x7fffffff, upto_pi_1), 3.142857142857143);
  EXPECT_EQ(scaled(0, upto_3), 0.0);
  EXPECT_EQ(scaled(0x7fffffff, upto_3), 3.0);
}

TEST(Rng, ScalingsRoundInTheWrittenOrder) {
  forced_draws a({129});
  EXPECT_EQ(rng_centered(a), -0.49999993992969394);
  forced_draws b({1328195541});
  EXPECT_EQ(rng_upto_pi(b, 29.0), 56.37087696581788);
}

}  // namespace
