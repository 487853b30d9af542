/*
 * Checks the hexagon split bottom up: the point-to-hexagon mapping, the wrap into a 50 x 50 class
 * table, the two checker textures, the drawn frame, and then hex_split and the program around it.
 * A pixel's hexagon selects a class from the table, and the class decides whether the pixel moves
 * from output 1 to output 2, for two classes with the help of a texture bit and a draw of its own.
 * Because the draws come in a fixed order, most split tests script the whole sequence through
 * split_draws. Output 1 starts as the input and output 2 as zeros.
 */
#include "hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "forced_draws.h"
#include "frame.h"
#include "settings.h"
#include "split_checks.h"

namespace {

constexpr uint64_t fixed_draws = 2506;  // frame 4, table 2,500, checker 2
constexpr uint32_t half = 1u << 30;     // the draw whose unit_open is 0.5

// The draw that makes unit_open * 4 truncate to `cls`, and the one that makes
// unit_open * 8 + 2 truncate to `size`.
uint32_t class_draw(int cls) { return uint32_t(cls) << 29; }
// Sizes run from 2 to 9: 9 gives 7 << 28, a unit_open of 0.875, and 0.875 * 8 + 2 = 9. A size
// below 2 would wrap round to a value outside the 31-bit draws.
uint32_t size_draw(int size) { return uint32_t(size - 2) << 28; }

// The full draw sequence of one split: frame, table, checker sizes, pixels.
std::vector<uint32_t> split_draws(const uint32_t frame[4], const std::vector<uint32_t>& table,
                                  checker_sizes sizes, const std::vector<uint32_t>& pixels) {
  // The order must match the one hex_split draws in, since forced draws carry no labels: a value
  // out of place would quietly become a different quantity.
  std::vector<uint32_t> draws(frame, frame + 4);
  draws.insert(draws.end(), table.begin(), table.end());
  draws.push_back(size_draw(sizes.a));
  draws.push_back(size_draw(sizes.b));
  draws.insert(draws.end(), pixels.begin(), pixels.end());
  return draws;
}

// A texture's bits over a width x height patch from (0, 0).
std::vector<uint32_t> texture_bits(checker_cell cell, uint32_t width, uint32_t height) {
  std::vector<uint32_t> bits;
  for (uint32_t y = 0; y < height; ++y) {
    // A row is walked, not indexed: the bit is read before each advance, so the first one pushed
    // belongs to x = 0, and each y starts a new walk.
    checker_row row(cell, y);
    for (uint32_t x = 0; x < width; ++x, row.advance()) bits.push_back(row.bit());
  }
  return bits;
}

TEST(Hex, AxialCoordinatesOfPointsAndHexagonCentres) {
  struct axial_case {
    double u, v;
    int32_t q, r;
  };
  // (0, 0) is the corner where hexagons (0, 0), (0, -1) and (1, -1) meet, and it goes to the
  // first. (0, 1), (1, 1) and (0.5, 2.5) are centres; (0.5, 0.25) lies above the centre row of r =
  // 0, in the hexagon centred at (0.5, -0.5).
  const axial_case cases[] = {
      {0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}, {0.5, 2.5, 0, 1}, {0.5, 0.25, 1, -1},
  };
  for (const axial_case& c : cases) {
    const hex_axial_coord hex = hex_axial(c.u, c.v);
    EXPECT_EQ(hex.q, c.q) << c.u << "," << c.v;
    EXPECT_EQ(hex.r, c.r) << c.u << "," << c.v;
  }
  // Hexagon (q, r) is centred at U = q + r / 2, V = 1.5 r + 1; points well
  // inside its inscribed circle belong to it too.
  for (int32_t q = -60; q <= 60; ++q)
    for (int32_t r = -60; r <= 60; ++r)
      for (double du : {-0.2, 0.0, 0.2})
        for (double dv : {-0.3, 0.0, 0.3}) {
          const hex_axial_coord hex = hex_axial(q + r / 2.0 + du, 1.5 * r + 1 + dv);
          ASSERT_EQ(hex.q, q) << q << "," << r << " +" << du << "," << dv;
          ASSERT_EQ(hex.r, r) << q << "," << r << " +" << du << "," << dv;
        }
}

TEST(Hex, WrapIndexIsTheResidueModulo50) {
  // In C++ the remainder keeps the dividend's sign: -101 % 50 is -1 and must become 49, while -100
  // must give 0 and not 50, which is one past the last index. For INT32_MIN the remainder is -48,
  // hence 2.
  const int32_t cases[][2] = {
      {-101, 49}, {-100, 0}, {-51, 49}, {-50, 0}, {-49, 1}, {-1, 49}, {0, 0},
      {49, 49},   {50, 0},   {51, 1},   {INT32_MAX, 47},    {INT32_MIN, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_index(c[0]), c[1]) << c[0];
}

TEST(Hex, CheckerBitsOfBothClasses) {
  const checker_sizes sizes{3, 2};
  struct bit_case {
    uint32_t x, y, bit;
  };
  const bit_case class1[] = {{2, 0, 1}, {1, 0, 1}, {4, 1, 1}, {0, 1, 0}, {5, 1, 0}};
  const bit_case class2[] = {{1, 5, 1}, {3, 5, 1}, {4, 0, 1}, {0, 5, 0}, {3, 0, 0}};
  // With these sizes the class 1 cell is 3 x 2 and the class 2 cell 4 x 6. So (4, 1) and (5, 1) of
  // class 1 and (4, 0) of class 2 test the second cell across, and the other points the first.
  const std::vector<uint32_t> bits1 = texture_bits(class1_cell(sizes), 8, 8);
  const std::vector<uint32_t> bits2 = texture_bits(class2_cell(sizes), 8, 8);
  for (const bit_case& c : class1) EXPECT_EQ(bits1[c.y * 8 + c.x], c.bit) << c.x << "," << c.y;
  for (const bit_case& c : class2) EXPECT_EQ(bits2[c.y * 8 + c.x], c.bit) << c.x << "," << c.y;

  // For every pair of sizes: over one full period (two cells each way) half
  // of the bits are 1; in the first cell, where the bit is the diagonal's
  // side alone, the first column is 0 and the row along the cell's edge
  // (top for class 1, bottom for class 2) is 1 but in that column.
  for (int32_t a = 2; a <= 9; ++a)
    for (int32_t b = 2; b <= 9; ++b) {
      SCOPED_TRACE(std::to_string(a) + "x" + std::to_string(b));
      for (const checker_cell cell : {class1_cell({a, b}), class2_cell({a, b})}) {
        const uint32_t w = uint32_t(cell.width), h = uint32_t(cell.height);
        const std::vector<uint32_t> bits = texture_bits(cell, 2 * w, 2 * h);
        uint32_t ones = 0;
        for (uint32_t bit : bits) ones += bit;
        // The patch has 2w * 2h bits, so half of them is 2wh: 12 of 24 for a 3 x 2 cell.
        EXPECT_EQ(ones, 2 * w * h);
        for (uint32_t x = 0; x < w; ++x) {
          // The patch is two cells wide, so a row of bits is 2 * w long and that is the stride
          // used below.
          const uint32_t edge_row = cell.anti_diagonal ? h - 1 : 0;
          EXPECT_EQ(bits[edge_row * 2 * w + x], x == 0 ? 0u : 1u) << "edge row, x " << x;
        }
        for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(bits[y * 2 * w], 0u) << "first column, y " << y;
      }
    }
}

TEST(Hex, FrameCoefficientsInTheirOrderOfOperations) {
  // Draws for which every coefficient changes when the scale's terms are
  // divided separately, 22/7 is applied as two operations, or the division
  // by √3 is regrouped.
  forced_draws gen({423277407, 1526272084, 1u << 28, 1u << 27});
  const hex_frame frame = draw_hex_frame(300, 200, gen);
  // The comparisons are exact to the last bit, as a regrouped formula may differ nowhere else. The
  // offsets are four times their unit draws: 1 << 28 is 0.125, giving 0.5, and 1 << 27 is 0.0625,
  // giving 0.25.
  EXPECT_EQ(frame.ux, -0x1.5b095859f6419p-6);
  EXPECT_EQ(frame.uy, 0x1.bc78d384e8926p-6);
  EXPECT_EQ(frame.vx, -0x1.80ec8cd30503ap-5);
  EXPECT_EQ(frame.vy, -0x1.2c8adc9dc9a09p-5);
  EXPECT_EQ(frame.ou, 0.5);
  EXPECT_EQ(frame.ov, 0.25);
  EXPECT_EQ(gen.taken, 4u);
}

TEST(Hex, ScaleFollowsTheLongerSide) {
  const uint32_t sizes[][3] = {{300, 200, 300}, {200, 300, 300}, {250, 250, 250},
                               {1, 1, 1},       {1000000, 7, 1000000}};
  for (const auto& size : sizes) {
    forced_draws gen({half, 0, 0, 0});  // s = 30 / M, angle 0
    const hex_frame frame = draw_hex_frame(size[0], size[1], gen);
    EXPECT_EQ(frame.vy, 30.0 / size[2]) << size[0] << "x" << size[1];
    // -0.0 and 0.0 compare equal, so this holds vx to zero but not to a sign.
    EXPECT_EQ(frame.vx, -0.0);
  }
}

TEST(Hex, TableIsDrawnRowByRowAndIndexedByQThenR) {
  // ou = 0.5 and ov = 0.25 put pixel (0, 0) in hexagon (1, -1): entry [1][49].
  const uint32_t frame[4] = {0, 0, 1u << 28, 1u << 27};
  // The second index is the first with q and r exchanged, 2451 for 99. Marking it must move
  // nothing, which a table read by r and then q would fail. Class 0 never moves a pixel and class
  // 3 always does, and neither takes a pixel draw, so the list ends after the checker sizes.
  for (const int marked : {1 * 50 + 49, 49 * 50 + 1}) {
    std::vector<uint32_t> table(2500, class_draw(0));
    table[size_t(marked)] = class_draw(3);
    forced_draws gen(split_draws(frame, table, {3, 2}, {}));
    uint32_t out1 = 0xff123456u, out2 = 0;
    hex_split(1, 1, &out1, &out2, gen);
    const bool moved = marked == 99;
    EXPECT_EQ(out1, moved ? 0u : 0xff123456u) << marked;
    EXPECT_EQ(out2, moved ? 0xff123456u : 0u) << marked;
    EXPECT_EQ(gen.taken, fixed_draws);
  }
}

TEST(Hex, OnePixelTakesOneDrawMoreOnlyInClassesOneAndTwo) {
  const uint32_t frame[4] = {0, 0, 0, 0};
  for (int cls = 0; cls < 4; ++cls) {
    // With one class in the whole table the outcome does not depend on which hexagon the pixel
    // falls in. Two pixel draws are on offer where at most one is due, and the count shows how
    // many were taken.
    forced_draws gen(split_draws(frame, std::vector<uint32_t>(2500, class_draw(cls)), {2, 2},
                                 {0, 0}));
    uint32_t out1 = 0xff000001u, out2 = 0;
    hex_split(1, 1, &out1, &out2, gen);
    EXPECT_EQ(gen.taken, fixed_draws + (cls == 1 || cls == 2)) << cls;
  }
}

TEST(Hex, EachClassMovesItsPixelsByBitAndDraw) {
  // One class everywhere, one pixel draw for all pixels; A = 3 and B = 2.
  // 24 x 12 covers whole periods of both textures (6 x 4 and 8 x 12).
  enum rule { never, always, bit_one, bit_zero };
  struct move_case {
    int cls;
    uint32_t draw;
    rule moves;
  };
  // The draws sit on both sides of each limit. In class 1 a pixel with bit 1 moves for draws below
  // half, and half itself stays. In class 2 a pixel with bit 0 moves for any draw above 0, and one
  // with bit 1 only above half, so draw 1 moves the zeros alone and half + 1 moves both.
  const move_case cases[] = {
      {0, 0, never},          {0, half, never},          {3, 0x7fffffff, always},
      {3, 0, always},         {1, 0, bit_one},           {1, half - 1, bit_one},
      {1, half, never},       {1, 0x7fffffff, never},    {2, 0, never},
      {2, 1, bit_zero},       {2, half, bit_zero},       {2, half + 1, always},
      {2, 0x7fffffff, always},
  };
  const uint32_t w = 24, h = 12;
  const checker_sizes sizes{3, 2};
  const uint32_t frame[4] = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  const rgba_image input = distinct_pixels(w, h);
  for (const move_case& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.cls) + ", draw " + std::to_string(c.draw));
    // Classes 0 and 3 get the class 1 texture merely as a filler, since their rules ignore the
    // bits.
    const std::vector<uint32_t> bits =
        texture_bits(c.cls == 2 ? class2_cell(sizes) : class1_cell(sizes), w, h);
    forced_draws gen(split_draws(frame, std::vector<uint32_t>(2500, class_draw(c.cls)), sizes,
                                 std::vector<uint32_t>(w * h, c.draw)));
    std::vector<uint32_t> out1 = input.pixels, out2(w * h, 0);
    hex_split(w, h, out1.data(), out2.data(), gen);
    ASSERT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), w * h));
    EXPECT_EQ(gen.taken, fixed_draws + (c.cls == 1 || c.cls == 2 ? w * h : 0));
    for (uint32_t i = 0; i < w * h; ++i) {
      const bool expected = c.moves == always || (c.moves == bit_one && bits[i] == 1) ||
                            (c.moves == bit_zero && bits[i] == 0);
      // Output 2 started as zeros, so a nonzero word marks a moved pixel, provided that the input
      // has no zero word.
      ASSERT_EQ(out2[i] != 0, expected) << "pixel " << i % w << "," << i / w;
    }
  }
}

TEST(Hex, SeededSplitsAreComplementaryAndLeaveNoClassBehind) {
  const uint32_t sizes[][2] = {{1, 1}, {7, 5}, {1, 300}, {300, 1}, {640, 480}};
  for (const auto& size : sizes)
    for (const int32_t seed : {0, 1700000000, -5}) {
      SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " seed " +
                   std::to_string(seed));
      const uint64_t count = uint64_t(size[0]) * size[1];
      const rgba_image input = distinct_pixels(size[0], size[1]);
      std::vector<uint32_t> out1 = input.pixels, out2(count, 0);
      rng gen;
      seed_rng(gen, seed);
      hex_split(size[0], size[1], out1.data(), out2.data(), gen);
      EXPECT_TRUE(complementary(input.pixels.data(), out1.data(), out2.data(), count));
      // Transparent black everywhere: any class number left would show.
      std::vector<uint32_t> zero1(count, 0), zero2(count, 0);
      // Seeding again gives this run the same table and pixel draws as the coloured one, so the
      // same classes are at work on the empty image.
      seed_rng(gen, seed);
      hex_split(size[0], size[1], zero1.data(), zero2.data(), gen);
      EXPECT_EQ(zero1, std::vector<uint32_t>(count, 0));
      EXPECT_EQ(zero2, std::vector<uint32_t>(count, 0));
    }
}

// Stands in for the clock that run_splitter takes its seed from, so that two runs share one seed
// and the test can repeat it.
int64_t fixed_clock() { return 1700000000; }

// Adapts hex_split to the step run_splitter calls: pixels[0] is output 1 and pixels[1] is output
// 2.
void hex_step(split_image& image, rng& gen) {
  hex_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

TEST(Hex, ProgramSplitsSameSizeInputsAlikeUnderOneClock) {
  temp_dir dir;
  const rgba_image first = distinct_pixels(97, 61, 1), second = distinct_pixels(97, 61, 77);
  ASSERT_TRUE(write_png(dir / "first.png", first));
  ASSERT_TRUE(write_png(dir / "second.png", second));
  std::vector<uint32_t> masks[2];
  for (int k = 0; k < 2; ++k) {
    std::string argv0 = "split-hex", in = dir / (k ? "second.png" : "first.png"),
                out1 = dir / "a.png", out2 = dir / "b.png";
    // Laid out as main would receive it, four arguments and a closing null. The pointers lead into
    // the strings above, which therefore have to outlive the call.
    char* argv[] = {argv0.data(), in.data(), out1.data(), out2.data(), nullptr};
    ASSERT_EQ(run_splitter(4, argv, split_hex_settings, hex_step, fixed_clock), 0);
    rgba_image a, b;
    ASSERT_TRUE(decode_png_file(out1, a));
    ASSERT_TRUE(decode_png_file(out2, b));
    EXPECT_TRUE(complementary(k ? second : first, a, b));
    for (uint32_t word : a.pixels) masks[k].push_back(word != 0);
  }
  // The two inputs differ in colours but not in size, so equal masks mean that the choice of
  // pixels came from the seed and the size alone.
  EXPECT_EQ(masks[0], masks[1]);
  // And the split is the pattern's under the clock's seed.
  std::vector<uint32_t> out1 = first.pixels, out2(first.pixels.size(), 0);
  rng gen;
  seed_rng(gen, 1700000000);
  hex_split(97, 61, out1.data(), out2.data(), gen);
  std::vector<uint32_t> expected;
  for (uint32_t word : out1) expected.push_back(word != 0);
  EXPECT_EQ(masks[0], expected);
  // Both values have to occur, or masks with all pixels on one side would pass the comparisons
  // above.
  EXPECT_NE(std::count(expected.begin(), expected.end(), 0u), 0);
  EXPECT_NE(std::count(expected.begin(), expected.end(), 1u), 0);
}

}  // namespace
