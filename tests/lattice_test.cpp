/*
 * Checks the lattice transform in two halves: draw_lattice, which turns four draws and the image
 * size into coefficients, and lattice_point, which applies them to a position. Most comparisons
 * are exact, because the order of the floating-point operations is part of what is tested.
 */
#include "lattice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "forced_draws.h"

namespace {

constexpr uint32_t max_draw = 0x7fffffff;

TEST(Lattice, DrawsScaleAngleAndOffsetsInOrderFromTheLongerSide) {
  // Scale draw 0 and angle 0: axes along the image's, 20 units on the longer side.
  for (auto size : {std::pair<uint32_t, uint32_t>{1000, 10}, {10, 1000}, {1000, 1000}}) {
    forced_draws gen({0, 0, max_draw, 1u << 30});
    const lattice_transform t = draw_lattice(size.first, size.second, gen);
    EXPECT_EQ(gen.taken, 4u);
    EXPECT_EQ(t.lattice_c, 20.0 / 1000.0);
    EXPECT_EQ(t.lattice_s, 0.0);
    // max_draw divided by 2147483647 is exactly 1, so the offset reaches its full 22 / 7.
    EXPECT_EQ(t.lattice_tx, 22.0 / 7.0);
    EXPECT_EQ(t.lattice_ty, ((double(1u << 30) / 2147483647.0) * 22.0) / 7.0);
  }
}

TEST(Lattice, LargestDrawsTurnALittlePastAHalfTurn) {
  // The one value serves all four draws. An angle of 22 / 7 is about 0.0013 past pi, so the cosine
  // is negative and the sine only just below zero.
  forced_draws gen({max_draw});
  const lattice_transform t = draw_lattice(1, 1, gen);
  const double scale = 20.0 + 638.0 / 7.0;  // a 1 x 1 image: M = 1
  EXPECT_NEAR(std::hypot(t.lattice_c, t.lattice_s), scale, 1e-12);
  EXPECT_LT(t.lattice_c, 0.0);
  EXPECT_LT(t.lattice_s, 0.0);
  EXPECT_GT(t.lattice_s, -0.01 * scale);
  EXPECT_EQ(t.lattice_tx, 22.0 / 7.0);
  EXPECT_EQ(t.lattice_ty, 22.0 / 7.0);
}

TEST(Lattice, PointMapsPositionsInTheWrittenOrder) {
  const lattice_transform t{0.005, -0.058, 0.56, 2.62};
  struct point_case {
    double a, b, x, y;
  };
  // For (92, 11), x is 0.46 + 0.638 + 0.56 = 1.658 and y is -5.336 + 0.055 + 2.62 = -2.661, apart
  // from the last digits.
  const point_case cases[] = {
      {0, 0, 0.56, 2.62},                        // the origin is the offset itself
      {1, 0, 0.005 + 0.56, -0.058 + 2.62},       // right: + (c, s)
      {0, 1, 0.56 - -0.058, 0.005 + 2.62},       // down: + (-s, c)
      {92, 11, 1.6580000000000001, -2.6610000000000005},  // differs under any regrouping
  };
  for (const point_case& c : cases) {
    const lattice_position p = lattice_point(t, c.a, c.b);
    EXPECT_EQ(p.lattice_x, c.x) << c.a << "," << c.b;
    EXPECT_EQ(p.lattice_y, c.y) << c.a << "," << c.b;
  }
}

}  // namespace
