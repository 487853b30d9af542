/*
 * Pins down how the weave split assigns each pixel to one of two outputs, from the random flip
 * tables through the flip rule and single lattice positions up to whole images. Random input is
 * scripted through forced_draws, so the tests depend on the exact order in which weave.h consumes
 * draws. The lattice tests bypass the generator by building tables by hand from a base that never
 * flips, then changing one entry at a time.
 */
#include "weave.h"

#include <gtest/gtest.h>

#include <vector>

#include "forced_draws.h"
#include "pattern_checks.h"
#include "split_checks.h"

namespace {

// The largest draw equals the divisor in draw_near, so it stands for the top end of a range.
constexpr uint32_t max_draw = 0x7fffffff;

// A draw that rng_upto_pi(gen, range) turns into about `value`.
uint32_t draw_near(double value, double range) {
  // Inverts the scaling draw / 2147483647 * range * 22/7, with 22/7 standing in for pi.
  return uint32_t(value / ((range * 22.0) / 7.0) * 2147483647.0);
}
// The added 0.5 aims at the middle of the interval that truncates to the wanted integer, so
// rounding in the scaling cannot tip it to a neighbour.
uint32_t offset_draw(int offset) { return draw_near(offset + 0.5, 3.0); }
// Periods start at 2, so that base is subtracted first: period 3 aims at 1.5, which truncates to 1
// and gives 2 + 1.
uint32_t period_draw(int period) { return draw_near(period - 2 + 0.5, 2.0); }

// Offsets 0 and periods 2 everywhere: nothing ever flips.
weave_flip_tables quiet_tables() {
  weave_flip_tables t;
  for (auto& rule : t.flip_periods) rule[0] = rule[1] = 2;
  return t;
}

// The table is taken by value, so the base stays unchanged and rules can be stacked, as `both`
// does on top of `rule0`.
weave_flip_tables with_rule(weave_flip_tables t, int q, int par, int offset, int period) {
  t.flip_offsets[q][par] = offset;
  t.flip_periods[q][par] = period;
  return t;
}

TEST(Weave, FlipTablesAlternateOffsetsAndPeriodsRuleByRule) {
  // Zero draws give the minimum, offset 0 and period 2. Maximum draws give 3 * 22/7 = 9.43, cut to
  // 9, and 2 * 22/7 = 6.29, cut to 6 and raised to 8.
  forced_draws gen({offset_draw(1), period_draw(3), offset_draw(2), period_draw(4), 0, 0,
                    max_draw, max_draw});
  const weave_flip_tables t = draw_flip_tables(gen);
  EXPECT_EQ(gen.taken, 8u);
  EXPECT_EQ(t.flip_offsets[0][0], 1);
  EXPECT_EQ(t.flip_periods[0][0], 3);
  EXPECT_EQ(t.flip_offsets[0][1], 2);
  EXPECT_EQ(t.flip_periods[0][1], 4);
  EXPECT_EQ(t.flip_offsets[1][0], 0);
  EXPECT_EQ(t.flip_periods[1][0], 2);
  EXPECT_EQ(t.flip_offsets[1][1], 9);
  EXPECT_EQ(t.flip_periods[1][1], 8);
}

TEST(Weave, FlipRuleTakesTheRemainderIntoThePeriod) {
  // Period 2 leaves only remainders 0 and 1, and neither exceeds half the period; quiet_tables
  // relies on this.
  for (int v = -20; v <= 20; ++v) EXPECT_FALSE(weave_flips(v, 2)) << v;
  struct flip_case {
    double v;
    int period;
    bool flips;
  };
  // A flip needs a non-negative remainder strictly above half the period: -3 into 8 is 5 and
  // flips, while -4 gives exactly 4 and does not.
  const flip_case cases[] = {
      {2, 3, true},  {1, 3, false}, {-1, 3, true}, {-2, 3, false}, {3, 4, true},
      {2, 4, false}, {-1, 4, true}, {2, 5, false}, {3, 5, true},   {-1, 5, true},
      {4, 8, false}, {5, 8, true},  {-3, 8, true}, {-4, 8, false}, {-0.0, 3, false},
  };
  for (const flip_case& c : cases) EXPECT_EQ(weave_flips(c.v, c.period), c.flips) << c.v << " % " << c.period;
}

TEST(Weave, LatticePositionsFollowCheckerboardDiamondsAndFlips) {
  const weave_flip_tables quiet = quiet_tables();
  const weave_flip_tables rule0 = with_rule(quiet, 0, 0, 0, 3);           // flips x = 2 mod 3
  const weave_flip_tables both = with_rule(rule0, 1, 0, 0, 3);            // and x - y = 2 mod 3
  const weave_flip_tables rule1 = with_rule(quiet, 1, 1, 1, 3);           // odd: 1 + x - y = 2 mod 3
  struct position_case {
    const weave_flip_tables* tables;
    double X, Y;
    int clear_index;
    const char* why;
  };
  // The boundary coordinates are exact binary fractions, so "exactly 0.25" is a true equality.
  // Inside a diamond the nearer axis decides, which can overrule the cell: (-0.05, 0.1) lies in
  // odd cell (-1, 0) yet gives 0.
  const position_case cases[] = {
      {&quiet, 0.5, 0.5, 0, "cell (0, 0) even"},
      {&quiet, 1.5, 0.5, 1, "cell (1, 0) odd"},
      {&quiet, -0.5, -0.5, 0, "cell (-1, -1): -2 even"},
      {&quiet, -1.5, -0.5, 1, "cell (-2, -1): -3 odd"},
      {&quiet, 0.125, 0.125, 0, "dx + dy exactly 0.25: outside"},
      {&quiet, 0.125, 0.12, 1, "dx + dy below 0.25: x-axis square"},
      {&quiet, 0.12, 0.125, 0, "dx + dy below 0.25: y-axis square"},
      {&quiet, 0.125, 0.875, 0, "dy - dx exactly 0.75: outside"},
      {&quiet, 0.125, 0.88, 1, "dy - dx above 0.75"},
      {&quiet, 0.875, 0.875, 0, "dx + dy exactly 1.75: outside"},
      {&quiet, 0.875, 0.88, 1, "dx + dy above 1.75"},
      {&quiet, 0.875, 0.125, 0, "dx - dy exactly 0.75: outside"},
      {&quiet, 0.875, 0.12, 1, "dx - dy above 0.75"},
      {&quiet, 1.0625, 0.9375, 0, "on a 45-degree line: y-axis side"},
      {&quiet, -0.05, 0.1, 0, "diamond of vertex (0, 0) from cell (-1, 0)"},
      {&quiet, 2, 0, 0, "on a vertex: output 2 unless flipped"},
      {&rule0, 2, 0, 1, "rule 0 flips vertex (2, 0)"},
      {&rule0, 2.1, 0.05, 0, "flipped vertex: x-axis square to output 2"},
      {&rule0, 1, 1, 0, "rule 0 leaves vertex (1, 1)"},
      {&rule0, 3, 1, 0, "rule 0 leaves vertex (3, 1)"},
      {&rule0, -1, -1, 1, "v = -1, K = 3 flips"},
      {&rule0, 2, 1, 0, "odd vertex reads the other entry"},
      {&both, 2, 0, 0, "both rules flip: no flip"},
      {&both, 2, 2, 1, "x - y = 0: only rule 0 flips"},
      {&rule1, 1, 0, 1, "rule 1: 1 + 1 - 0 = 2"},
      {&rule1, 0, -1, 1, "rule 1: 1 + 0 + 1 = 2"},
      {&rule1, -1, -2, 1, "rule 1: parity of -3 is odd, v = 2"},
      {&rule1, -1, 0, 0, "rule 1: v = 0"},
      {&rule1, -2, 1, 0, "rule 1: v = -2, remainder 1"},
  };
  for (const position_case& c : cases)
    EXPECT_EQ(weave_clear_index(*c.tables, c.X, c.Y), c.clear_index)
        << "(" << c.X << ", " << c.Y << "): " << c.why;
}

// 80 x 12 with scale, angle and offsets drawn 0: a quarter lattice unit per
// pixel, axis-aligned, so every pixel lands on an exact lattice position.
std::vector<uint8_t> axis_aligned_split(const std::vector<uint32_t>& table_draws) {
  rgba_image input = distinct_pixels(80, 12);
  // Both outputs start as full copies because the split works on them in place.
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  // These four zeros must precede the table draws; with the eight table values they make up the 12
  // draws checked below.
  std::vector<uint32_t> draws{0, 0, 0, 0};
  draws.insert(draws.end(), table_draws.begin(), table_draws.end());
  forced_draws gen(draws);
  weave_split(80, 12, out1.data(), out2.data(), gen);
  EXPECT_EQ(gen.taken, 12u);
  EXPECT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), 80 * 12));
  return split_mask(out1);
}

TEST(Weave, AxisAlignedGridKeepsTheCheckerboardOffTheVertices) {
  // Rule 0, even vertices: offset 0, period 3; every other entry period 2.
  const std::vector<uint8_t> mask =
      axis_aligned_split({0, period_draw(3), 0, 0, 0, 0, 0, 0});
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 80; ++x) {
      // Four pixels span one lattice unit, so integer division yields the cell, and also the
      // vertex when both remainders are 0.
      const uint32_t i = x / 4, j = y / 4;
      int expected = (i + j) % 2 == 1 ? 1 : 2;  // includes the diamond boundary pixels
      // Only exact vertices fall inside a diamond here, as the next pixel is already 0.25 away.
      // Pixel (8, 0) is even vertex (2, 0) and flips to 1; pixel (4, 0) is an odd vertex and stays
      // 2, although its cell alone would give 1.
      if (x % 4 == 0 && y % 4 == 0) expected = (i + j) % 2 == 0 && i % 3 == 2 ? 1 : 2;
      EXPECT_EQ(mask[y * 80 + x], expected) << x << "," << y;
    }
}

TEST(Weave, SameStateSameSplitWhateverTheColours) {
  // The lambda holds no state and passes on the generator it receives, so the helper alone
  // controls the random state of each run.
  expect_colours_never_matter(97, 61, [](uint32_t w, uint32_t h, uint32_t* out1, uint32_t* out2, rng& gen) {
    weave_split(w, h, out1, out2, gen);
  });
}

}  // namespace
