/*
 * Checks the halftone split from its parts up to the whole: the projection drawn on top of a
 * lattice, the disc test at one vertex, the choice of vertices for one position, and then
 * halftone_split itself. Forced draws fix the geometry where a test names exact pixels, and a
 * seeded generator serves where the property must hold for varied geometry. The position tests
 * work in lattice units, where vertices sit at whole coordinates.
 */
#include "halftone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "forced_draws.h"
#include "pattern_checks.h"
#include "split_checks.h"

namespace {

TEST(Halftone, ProjectionRunsFromZeroToHalfADiagonalOverTheImageCorners) {
  rng gen;
  seed_rng(gen, 1234567);
  for (auto size : {std::pair<uint32_t, uint32_t>{1, 1}, {5, 300}, {640, 480}, {3, 3}}) {
    for (int run = 0; run < 20; ++run) {
      const uint64_t before = gen.state;
      const lattice_transform lattice = draw_lattice(size.first, size.second, gen);
      const halftone_projection proj = draw_projection(size.first, size.second, lattice, gen);
      // A second generator starts from the saved state and steps five times: four draws for the
      // lattice and one for the projection. Equal states show that the two calls together took
      // exactly that many.
      rng count = rng{before};
      for (int k = 0; k < 5; ++k) count.next();
      ASSERT_EQ(gen.state, count.state) << "five draws in all";
      // The corners are (0, 0) and (W, H), not (W - 1, H - 1).
      const double w = size.first, h = size.second;
      std::vector<double> p;
      for (auto corner : {std::pair<double, double>{0, 0}, {w, 0}, {0, h}, {w, h}}) {
        const lattice_position v = lattice_point(lattice, corner.first, corner.second);
        p.push_back((proj.proj_nx * v.lattice_x + proj.proj_ny * v.lattice_y) + proj.proj_k);
      }
      // The projection is linear in the position, so its extremes over the image fall on corners
      // and four points are enough. The upper one is half the diagonal of a unit cell, sqrt(2) /
      // 2.
      EXPECT_NEAR(*std::min_element(p.begin(), p.end()), 0.0, 1e-12);
      EXPECT_NEAR(*std::max_element(p.begin(), p.end()), 0.7071067811865476, 1e-12);
    }
  }
}

TEST(Halftone, DotsAreStrictlyInsideTheirRadius) {
  struct hit_case {
    halftone_projection proj;
    double px, py, cx, cy;
    bool hit;
    const char* why;
  };
  // With proj_nx = 0.25 the vertex at x = 2 has p = 0.5. Position 2.5 is exactly 0.5 away and
  // misses, though p taken at the position would be 0.625 and hit.
  const hit_case cases[] = {
      {{0, 0, 0}, 3, 4, 3, 4, false, "p = 0: no dot, not even at the vertex"},
      {{0, 0, 0.5}, 3, 4, 3, 4, true, "at the vertex"},
      {{0, 0, 0.5}, 3.5, 4, 3, 4, false, "exactly |p| away"},
      {{0, 0, 0.5}, 3, 3.5, 3, 4, false, "exactly |p| away, along y"},
      {{0, 0, 0.5}, 3.4375, 4, 3, 4, true, "just inside"},
      {{0, 0, -0.5}, 3.25, 4.25, 3, 4, true, "negative p carries a dot too"},
      {{0.25, 0, 0}, 2.25, 0, 2, 0, true, "p from the vertex: 0.5 at x = 2"},
      {{0.25, 0, 0}, 2.5, 0, 2, 0, false, "p from the vertex, not the position"},
      {{0, 0.25, -0.75}, 0, 0.75, 0, 1, true, "p = -0.5 at y = 1"},
  };
  for (const hit_case& c : cases)
    EXPECT_EQ(vertex_disc_hit(c.proj, c.px, c.py, c.cx, c.cy), c.hit) << c.why;
}

TEST(Halftone, OnlyTheCornersOfThePositionsCellAreTested) {
  struct cell_case {
    halftone_projection proj;
    double X, Y;
    int clear_index;
    const char* why;
  };
  // With {0.3, 0.3, -0.3}, p is -0.3 at (0, 0), 0.3 at (1, 1) and 0 at the other two corners.
  // (0.1, 0.1) is 0.14 from the first, inside its dot.
  const cell_case cases[] = {
      {{0.3, 0.3, -0.3}, 0.1, 0.1, 1, "dot of corner (0, 0)"},
      {{0.3, 0.3, -0.3}, 0.9, 0.9, 1, "dot of corner (1, 1)"},
      {{0.3, -0.3, 0}, 0.9, 0.1, 1, "dot of corner (1, 0)"},
      {{0.3, -0.3, 0}, 0.1, 0.9, 1, "dot of corner (0, 1)"},
      {{0.3, -0.3, 0}, 0.5, 0.5, 0, "cell centre between small dots"},
      {{0.3, 0.3, -0.3}, -0.9, -0.1, 1, "negative cell: dot of corner (-1, 0)"},
      // p is 0.4 at x = 1 but 1.2 at x = 2: a whole X has no corner at x = 2.
      {{0.8, 0, -0.4}, 1.0, 0.5, 0, "whole X: two vertices only"},
      {{0, 0.8, -0.4}, 0.5, 1.0, 0, "whole Y: two vertices only"},
      {{0.8, 0, -0.4}, 1.0, 0.25, 1, "whole X: its own vertices count"},
  };
  for (const cell_case& c : cases)
    EXPECT_EQ(halftone_clear_index(c.proj, c.X, c.Y), c.clear_index) << c.why;
}

TEST(Halftone, AxisAlignedDotsGrowAcrossTheImage) {
  // 80 x 40, scale, angles and offsets drawn 0: a quarter unit per pixel,
  // axes along the image's, radius growing from 0 at x = 0 to 0.707 at x = 80.
  const uint32_t w = 80, h = 40;
  rgba_image input = distinct_pixels(w, h);
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  forced_draws gen({0});
  halftone_split(w, h, out1.data(), out2.data(), gen);
  EXPECT_EQ(gen.taken, 5u);
  ASSERT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), w * h));
  const std::vector<uint8_t> mask = split_mask(out1);
  auto at = [&](uint32_t x, uint32_t y) { return int(mask[y * w + x]); };
  EXPECT_EQ(at(0, 0), 2) << "vertex with p = 0";
  // Vertices are 4 pixels apart and p grows by 0.707 / 20 from one to the next, so the radius here
  // is 0.035 units. Neighbouring pixels are 0.25 units away, outside it.
  EXPECT_EQ(at(4, 0), 1) << "vertex with a tiny dot";
  EXPECT_EQ(at(5, 0), 2);
  EXPECT_EQ(at(78, 4), 1) << "half a unit from a vertex with p = 0.67";
  EXPECT_EQ(at(78, 37), 1);
  int left = 0, right = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      left += at(x, y) == 1;
      right += at(w - 1 - x, y) == 1;
    }
  // Column 4 has vertices at y = 0, 4, ... 36, ten in all; column 0 has p = 0 and so no dots.
  EXPECT_EQ(left, 10) << "only the vertex pixels of column 4";
  EXPECT_GT(right, 8 * 40 * 3 / 4);
}

TEST(Halftone, SameStateSameSplitWhateverTheColours) {
  expect_colours_never_matter(97, 61, [](uint32_t w, uint32_t h, uint32_t* out1, uint32_t* out2, rng& gen) {
    halftone_split(w, h, out1, out2, gen);
  });
}

}  // namespace
