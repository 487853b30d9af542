#include "attractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "forced_draws.h"
#include "one_processor.h"
#include "split_checks.h"

namespace {

// The draw whose unit_open is exactly u, a multiple of 2^-31 in [0, 1).
uint32_t draw_of(double u) { return static_cast<uint32_t>(u * 0x1p31); }

// An entry index is eight base-3 digits, so the table has 3^8 = 6561 entries and is kept on the
// heap instead of the stack.
std::unique_ptr<map_table> table_of(const base_maps& base) {
  auto table = std::make_unique<map_table>();
  build_map_table(base, *table);
  return table;
}

// Every entry of the table made from one base map used for all vertices.
std::unique_ptr<map_table> table_of(const affine_map& map) { return table_of({map, map, map}); }

// A translation by (dx, 0): eight of them make an entry that moves by 8 dx.
affine_map shift_x(double dx) { return {1.0, 0.0, dx, 0.0, 1.0, 0.0}; }

bool same_map(const affine_map& l, const affine_map& r) {
  return l.a == r.a && l.b == r.b && l.c == r.c && l.d == r.d && l.e == r.e && l.f == r.f;
}

// The triangle must be drawn before the maps, since both take from the same generator and the maps
// depend on where the triangle leaves it.
base_maps seeded_affine_maps(int32_t seed) {
  rng gen;
  seed_rng(gen, seed);
  const triangle t = draw_triangle(gen);
  return draw_affine_base_maps(t, gen);
}

// --- triangle and base maps ---------------------------------------------------

TEST(Attractor, AcceptanceBoundsAreInclusive) {
  // Adjacent doubles on the far side of each bound show that the bound itself is accepted and the
  // very next value is not.
  const double below_08 = std::nextafter(0.8, 0.0);
  const double below_06 = std::nextafter(0.6, 0.0);
  const double above_14 = std::nextafter(1.4, 2.0);
  // (0, 0), (0.5, 0), (0, y): abs_cross is exactly 0.5 * y.
  struct triangle_case {
    double y;
    bool swap;  // the other orientation: the cross product is negative
    bool accepted;
  } triangles[] = {{0.8, false, true}, {0.8, true, true}, {below_08, false, false}};
  for (const triangle_case& c : triangles) {
    triangle t{{{0.0, 0.0}, {0.5, 0.0}, {0.0, c.y}}};
    if (c.swap) std::swap(t.vertex[1], t.vertex[2]);
    EXPECT_EQ(triangle_accepted(t), c.accepted) << c.y << " " << c.swap;
  }
  // Halving is exact in binary, so y = 0.8 gives exactly 0.4. The triangle limit is thus hit
  // without any rounding.
  EXPECT_EQ(abs_cross({0.0, 0.0}, {0.5, 0.0}, {0.0, 0.8}), 0.4);

  struct points_case {
    double y;
    bool accepted;
  } points[] = {{0.6, true}, {below_06, false}, {1.4, true}, {above_14, false}};
  for (const points_case& c : points) {
    base_points p{{{0.0, 0.0}, {0.5, 0.0}, {0.0, c.y}}};
    EXPECT_EQ(base_points_accepted(p), c.accepted) << c.y;
    // Swapping two points negates the cross product but keeps its size, so the verdict must stay
    // the same.
    std::swap(p[1], p[2]);
    EXPECT_EQ(base_points_accepted(p), c.accepted) << c.y << " swapped";
  }
  // The base points have a lower and an upper limit, 0.3 and 0.7, and the y values 0.6 and 1.4
  // land exactly on them.
  EXPECT_EQ(abs_cross({0.0, 0.0}, {0.5, 0.0}, {0.0, 0.6}), 0.3);
  EXPECT_EQ(abs_cross({0.0, 0.0}, {0.5, 0.0}, {0.0, 1.4}), 0.7);
}

TEST(Attractor, SmallTriangleIsRedrawnAsAWhole) {
  // The largest 31-bit draw, which unit_open_of maps to 1 - 2^-31.
  const uint32_t near_one = 0x7fffffff;
  // A flat triangle, then (0.1, 0.1), (x1, 0.1), (0.1, y2) with distinct x1, y2.
  forced_draws gen({0, 0, near_one, 0, near_one, 0,  //
                    0, 0, near_one, 0, 0, near_one - 5});
  // In the first six draws the second and third vertices coincide, so the cross product is 0 and
  // the triangle is rejected. The next six give a cross product near 0.8 * 0.8 = 0.64, above 0.4.
  // Taking 12 draws in total shows that all three vertices were drawn again, not just one.
  const triangle t = draw_triangle(gen);
  EXPECT_EQ(gen.taken, 12u);
  // A coordinate is the draw times 0.8 plus 0.1, rounded after each step, because the vertices are
  // compared exactly. A draw of 0 gives 0.1 itself.
  const double low = 0.1, x1 = (unit_open_of(near_one) * 0.8) + 0.1;
  const double y2 = (unit_open_of(near_one - 5) * 0.8) + 0.1;
  const double expected[3][2] = {{low, low}, {x1, low}, {low, y2}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t.vertex[k].x, expected[k][0]) << k;
    EXPECT_EQ(t.vertex[k].y, expected[k][1]) << k;
  }
}

TEST(Attractor, AffineBaseMapsRedrawUntilTheAreaFitsAndAddTheOffsetFirst) {
  // Only vertex 0 lies off the centre (0.5, 0.5). The other two have a zero offset, so their maps
  // show the drawn points unshifted.
  const triangle t{{{0.3, 0.7}, {0.5, 0.5}, {0.5, 0.5}}};
  // Vertex 0: a flat set of points first. A set of points (u0, v0),
  // (u0 + 0.5, v0), (u0, v0 + 0.75) scales areas by 0.375.
  const double u0 = unit_open_of(429497219), v0 = 0.125;
  const std::vector<uint32_t> accepted = {draw_of(u0), draw_of(v0), draw_of(u0 + 0.5),
                                          draw_of(v0), draw_of(u0), draw_of(v0 + 0.75)};
  // Six equal draws put the three points in one place, an area factor of 0, which is below 0.3.
  // One rejected set and three accepted ones make 6 + 3 * 6 = 24 draws.
  std::vector<uint32_t> draws = {5, 5, 5, 5, 5, 5};
  for (int k = 0; k < 3; ++k) draws.insert(draws.end(), accepted.begin(), accepted.end());
  forced_draws gen(draws);
  const base_maps maps = draw_affine_base_maps(t, gen);
  EXPECT_EQ(gen.taken, 24u);

  // The offset (t - 0.5) is formed before the draw is added to it.
  const double x0 = u0 + (0.3 - 0.5), y0 = v0 + (0.7 - 0.5);
  // If both orders rounded to the same double, the map comparison below could not detect a change
  // of order, so the test stops here in that case.
  ASSERT_NE(x0, (u0 + 0.3) - 0.5) << "the fixture must tell the orders apart";
  const double x1 = (u0 + 0.5) + (0.3 - 0.5), y2 = (v0 + 0.75) + (0.7 - 0.5);
  // The three points are the images of (0, 0), (1, 0) and (0, 1). The first is the translation,
  // and the differences from it are the columns of the matrix.
  EXPECT_TRUE(same_map(maps[0], {x1 - x0, x0 - x0, x0, y0 - y0, y2 - y0, y0}));
  EXPECT_TRUE(same_map(maps[1], {0.5, 0.0, u0, 0.0, 0.75, v0}));
  EXPECT_TRUE(same_map(maps[2], maps[1]));
}

TEST(Attractor, BoxBaseMapsTakeSixDrawsAndScaleAlongTheAxes) {
  const triangle t{{{0.2, 0.3}, {0.6, 0.4}, {0.5, 0.8}}};
  // The seventh value is a surplus: a count of six shows that no axis scale is ever redrawn.
  forced_draws gen({0, 1u << 30, 0, 8, 9, 10, 11});
  const base_maps maps = draw_box_base_maps(t, gen);
  EXPECT_EQ(gen.taken, 6u);
  // The middle offset is the double that 3 * 0.1 rounds to, not the literal 0.3, and the exact
  // comparison tells them apart.
  const double offsets[3] = {0.2, 0.30000000000000004, 0.4};  // (k + 2) * 0.1
  const uint32_t draws[3][2] = {{0, 1u << 30}, {0, 8}, {9, 10}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double sx = (unit_open_of(draws[k][0]) * 0.6) + offsets[k];
    const double sy = (unit_open_of(draws[k][1]) * 0.6) + offsets[k];
    const point v = t.vertex[k];
    // The translation puts the centre of the scaled unit square on the vertex. For vertex 0, sx =
    // 0.2 and v.x = 0.2 give a shift of 0.1, so x runs from 0.1 to 0.3, centred on 0.2.
    EXPECT_TRUE(same_map(maps[k], {sx, 0.0, v.x - (sx * 0.5), 0.0, sy, v.y - (sy * 0.5)}));
  }
  EXPECT_EQ(maps[1].a, 0.30000000000000004);
  EXPECT_EQ(maps[0].e, 0.5);
}

// --- map table ----------------------------------------------------------------

TEST(Attractor, MapTableAppliesTheMostSignificantDigitFirst) {
  const base_maps base = seeded_affine_maps(1700000000);
  const auto table = table_of(base);
  EXPECT_EQ(table->map_count, map_entries);
  // Entry i in base 3 is k0 k1 ... k7; base map k0 applies first.
  for (int i : {0, 1, 2, 3, 2187, 4374 + 729 + 2, 6560}) {
    int digits[8];
    // The digits are filled from the right, so digits[0] is the most significant. Entry 2187 = 3^7
    // becomes 1 0 0 0 0 0 0 0: base map 1 first, then map 0 seven times. Entry 4374 + 729 + 2
    // becomes 2 1 0 0 0 0 0 2.
    for (int d = 7, rest = i; d >= 0; --d, rest /= 3) digits[d] = rest % 3;
    affine_map direct = identity_map;
    // The maps are composed one at a time, starting from the identity. Grouping them differently
    // could round differently and fail the exact comparison.
    for (int d = 0; d < 8; ++d) direct = apply_after(base[digits[d]], direct);
    EXPECT_TRUE(same_map(table->entry[i].map, direct)) << i;
  }
}

// --- the pixel a point falls on -------------------------------------------------

TEST(Attractor, PointToPixelRoundsHalvesAwayFromZero) {
  struct border_case {
    uint32_t size;
    double coordinate;
    // The expected pixel stays a double, since a far point would not fit an integer. A result
    // equal to the size, such as 4 for size 4, is already outside.
    double pixel;
  } cases[] = {
      {4, 0.625, 3.0},                     // 2.5: c + 0.5 goes to c + 1
      {4, 0.125, 1.0},                     // 0.5
      {4, 0.12499999999999999, 0.0},       // just below 0.5
      {4, -0.125, -1.0},                   // -0.5: outside
      {4, -0.12499999999999999, -0.0},     // just above -0.5: column 0
      {4, 0.875, 4.0},                     // width - 0.5: outside
      {4, 0.87499999999999989, 3.0},       // just below width - 0.5
      {1000000, 0.9999995, 1000000.0},     // 999999.5
      {3, 1e300, 3e300},                   // far beyond any integer type
  };
  for (const border_case& c : cases) {
    SCOPED_TRACE(c.coordinate);
    const pixel_pos across = point_to_pixel(c.coordinate, 0.0, c.size, 1);
    const pixel_pos down = point_to_pixel(0.0, c.coordinate, 1, c.size);
    // This compares by value, so -0.0 passes as column 0 whichever sign of zero is written in the
    // table.
    EXPECT_EQ(across.x, c.pixel);
    EXPECT_EQ(down.y, c.pixel);
    EXPECT_EQ(across.y, 0.0);
    EXPECT_EQ(down.x, 0.0);
  }
}

struct landing_case {
  const char* what;
  // An entry composes eight base maps and a sample applies two entries, so a point moves by 16
  // times this value.
  double shift;     // translation of each base map along x
  double x, y;      // the start point, as unit_open values
  // The index is y * 4 + x, or -1 for a sample that escapes.
  int64_t landing;  // on a 4 x 2 image
};

// For "halves round up", x = 0.375 * 4 = 1.5 goes to column 2 and y = 0.25 * 2 = 0.5 to row 1, so
// the index is 6. On the bottom border 0.75 * 2 = 1.5 goes to row 2, which is past the last row.
const landing_case landing_cases[] = {
    {"inside", 0.0, 0.625, 0.25, 1 * 4 + 3},
    {"halves round up", 0.0, 0.375, 0.25, 1 * 4 + 2},
    {"right border", 0.0, 0.875, 0.0, -1},
    {"just inside the right border", 0.0, 0.875 - 0x1p-31, 0.75 - 0x1p-31, 1 * 4 + 3},
    {"bottom border", 0.0, 0.0, 0.75, -1},
    {"left border", -0x1p-7, 0.0, 0.0, -1},  // 16 shifts: x = -0.125, 4x = -0.5
    {"just inside the left border", -0x1p-7, 0x1p-31, 0.0, 0},
    {"far left", -1e300, 0.5, 0.5, -1},
};

TEST(Attractor, SamplesLandOnTheRoundedPixelOrEscape) {
  for (const landing_case& c : landing_cases) {
    SCOPED_TRACE(c.what);
    const auto table = table_of(shift_x(c.shift));
    // The first two draws are the start point and the last two choose the table entries. All base
    // maps are equal here, so the choice of entries has no effect.
    const uint32_t draws[4] = {draw_of(c.x), draw_of(c.y), 12345, 2000000000};
    EXPECT_EQ(land_sample(draws, *table, 4, 2), c.landing);
  }
}

// --- threshold and split ----------------------------------------------------------

TEST(Attractor, ThresholdSearchAddsLevels80DownTo2) {
  // The search adds the pixel counts from level 80 downwards and stops at the first level where
  // the sum reaches half the pixels, rounded down; if level 2 is not enough, the result is 1. In
  // the last case half of 4 is 2 and only level 5 counts, giving 1, so the result is 1. Adding
  // level 81 would have given 5.
  struct threshold_case {
    const char* what;
    uint64_t pixels;
    std::vector<std::pair<int, uint64_t>> bins;  // count, pixels with it
    int32_t threshold;
  } cases[] = {
      {"one pixel: half is 0", 1, {{0, 1}}, 80},
      {"sum exactly half at the top", 10, {{80, 5}, {3, 5}}, 80},
      {"sum exactly half further down", 10, {{7, 3}, {4, 2}, {0, 5}}, 4},
      {"odd pixel count rounds half down", 9, {{2, 4}, {0, 5}}, 2},
      {"one short of half", 9, {{2, 3}, {1, 6}}, 1},
      {"nothing above 1", 10, {{1, 10}}, 1},
      {"no hits at all", 6, {{0, 6}}, 1},
      {"the count 81 is never added", 4, {{81, 1}, {5, 1}, {0, 2}}, 1},
  };
  for (const threshold_case& c : cases) {
    uint64_t hist[hist_bins] = {};
    for (const auto& bin : c.bins) hist[bin.first] = bin.second;
    EXPECT_EQ(threshold_from_histogram(hist, c.pixels), c.threshold) << c.what;
  }
}

TEST(Attractor, SplitMovesPixelsAtOrAboveTheThreshold) {
  // Byte counts at the start of the second buffer, as the game leaves them;
  // seven pixels, so the counts end inside a word.
  const uint8_t counts[] = {81, 2, 0, 0, 1, 1, 3};
  // Half of 7 is 3: levels 80 to 2 hold two pixels, so the threshold is 1.
  ASSERT_EQ(hit_threshold(counts, 7), 1);
  rgba_image input = distinct_pixels(7, 1);
  std::vector<uint32_t> out1 = input.pixels, out2(7, 0);
  // Pixel p has its count in byte p, but its output word covers bytes 4p to 4p + 3. Writing word 0
  // therefore destroys counts 0 to 3, and the split must have read them by then.
  std::memcpy(out2.data(), counts, sizeof counts);
  split_by_hits(out1.data(), out2.data(), 7, 1);
  const int expected_output[] = {2, 2, 1, 1, 2, 2, 2};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(out1[i], expected_output[i] == 1 ? input.pixels[i] : 0u) << i;
    EXPECT_EQ(out2[i], expected_output[i] == 2 ? input.pixels[i] : 0u) << i;
  }
}

// --- the whole game with a forced generator ---------------------------------------

// On a 1 x 1 image under identity maps, a start point (0, 0) hits and
// (0.5, 0) escapes (its column rounds to 1).
std::vector<uint32_t> samples(int hits, int escapes) {
  std::vector<uint32_t> draws;
  for (int s = 0; s < hits; ++s) draws.insert(draws.end(), {0, 0, 0, 0});
  for (int s = 0; s < escapes; ++s) draws.insert(draws.end(), {1u << 30, 0, 0, 0});
  return draws;
}

// One pixel makes half of the image 0, so the threshold is 80. The game stops at the 81st hit or
// after 80 escapes. With 79 hits and 80 escapes it plays 159 samples, and 79 < 80 leaves the pixel
// in output 1.
TEST(Attractor, OnePixelGoesToOutput2WithEightyOrMoreHits) {
  struct one_pixel_case {
    const char* what;
    int hits, escapes;  // the forced samples, repeated if the game goes on
    uint64_t played;
    bool to_output2;
  } cases[] = {
      {"81st hit ends the game", 1, 0, 81, true},
      {"80 escapes end the game", 0, 1, 80, false},
      {"80 hits, then the escapes run out", 80, 80, 160, true},
      {"79 hits, then the escapes run out", 79, 80, 159, false},
  };
  const base_maps identity = {identity_map, identity_map, identity_map};
  for (const one_pixel_case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t out1 = 0xff336699u, out2 = 0;
    forced_draws gen(samples(c.hits, c.escapes));
    attractor_split(1, 1, &out1, &out2, identity, gen);
    // Each sample costs four draws, so 81 samples must take exactly 324, with nothing taken beyond
    // the last sample.
    EXPECT_EQ(gen.taken, 4 * c.played);
    EXPECT_EQ(out1, c.to_output2 ? 0u : 0xff336699u);
    EXPECT_EQ(out2, c.to_output2 ? 0xff336699u : 0u);
  }
}

TEST(Attractor, ImageNoSampleCanHitStaysInOutput1) {
  // Every base map sends the plane to (5, 5), off any image of up to 4 pixels.
  const affine_map away = {0.0, 0.0, 5.0, 0.0, 0.0, 5.0};
  const base_maps base = {away, away, away};
  struct size_case {
    uint32_t width, height;
  } sizes[] = {{2, 1}, {4, 4}, {3, 2}};
  for (const size_case& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    rgba_image input = distinct_pixels(s.width, s.height);
    std::vector<uint32_t> out1 = input.pixels, out2(input.pixels.size(), 0);
    forced_draws gen({1, 2, 3, 4, 5});
    attractor_split(s.width, s.height, out1.data(), out2.data(), base, gen);
    // The budget is 80 escapes per pixel at four draws each, so the 2 x 1 image takes 640 draws.
    // The counts stay 0, below the lowest threshold of 1, and no pixel moves.
    EXPECT_EQ(gen.taken, 4 * 80 * input.pixels.size()) << "the whole escape budget";
    EXPECT_EQ(out1, input.pixels);
    EXPECT_EQ(out2, std::vector<uint32_t>(input.pixels.size(), 0));
  }
}

// --- landing paths ----------------------------------------------------------------

// Every path this processor runs. The emulated build (see vector_isa.h)
// plays only the vector paths: its portable path is the native build's code.
std::vector<landing_path> available_paths() {
  std::vector<landing_path> paths;
  for (landing_path path : {landing_path::portable, landing_path::avx2, landing_path::avx512})
    if (landing_path_available(path)) paths.push_back(path);
#if defined(PNGSPLIT_EMULATED_VECTORS)
  std::erase(paths, landing_path::portable);
#endif
  return paths;
}

TEST(Attractor, EntryOfADrawIsTheIntegerPartOfItsScaledValue) {
  // Both sides of every boundary between two entries.
  for (uint64_t i = 1; i < uint64_t(map_entries); ++i) {
    // This is i * 2^31 / map_entries rounded up, the first draw that belongs to entry i. For i = 1
    // it is 327311, so draw 327310 must still choose entry 0.
    const uint32_t first = uint32_t(((i << 31) + map_entries - 1) / map_entries);
    for (uint32_t draw : {first - 1, first}) {
      const int32_t expected = static_cast<int32_t>(unit_open_of(draw) * index_scale);
      ASSERT_EQ(entry_of_draw(draw), uint32_t(expected)) << draw;
    }
  }
  // The largest draw must choose the last entry and not run past the end of the table.
  EXPECT_EQ(entry_of_draw(0x7fffffff), uint32_t(map_entries - 1));
}

TEST(Attractor, EveryLandingPathLandsAsTheReference) {
  // The border cases of the scalar test, then random draws, under tables
  // that keep points near the image, shift them, and fling them to infinity.
  const affine_map huge = {1e200, 1e200, 1e200, -1e200, 1e200, 0.0};
  // Composing this map with itself overflows to infinity, and the batch paths must still agree
  // with land_sample on such points.
  const struct table_case {
    const char* what;
    base_maps base;
    bool bounded;
  } kinds[] = {{"identity", {identity_map, identity_map, identity_map}, true},
               {"shift", {shift_x(-0x1p-7), shift_x(-0x1p-7), shift_x(-0x1p-7)}, true},
               {"affine", seeded_affine_maps(5), true},
               {"to infinity", {huge, identity_map, shift_x(0.25)}, false}};
  rng gen;
  seed_rng(gen, 3);
  for (const table_case& kind : kinds) {
    const auto table = table_of(kind.base);
    std::vector<uint32_t> draws(4 * game_batch);
    fill_draws(gen, draws.data(), draws.size());
    int j = 0;
    for (const landing_case& c : landing_cases)
      for (uint32_t entry : {0u, 12345u, 2000000000u, 0x7fffffffu}) {
        const uint32_t sample[4] = {draw_of(c.x), draw_of(c.y), entry, 0x7fffffffu - entry};
        // The border cases overwrite the first 32 samples, 8 cases with 4 entry choices each, and
        // the rest of the batch stays random. The fourth draw mirrors the third, so the two
        // entries come from opposite ends of the table.
        std::copy(sample, sample + 4, draws.begin() + 4 * j++);
      }
    for (uint32_t size : {1u, 4u, 2048u, 1000000u}) {
      const uint32_t height = size / 2 + 1;
      const landing_frame frame = make_landing_frame(*table, size, height);
      EXPECT_EQ(frame.bounded, kind.bounded) << kind.what;
      // The reference lands one sample at a time. hits packs only the samples that landed, in
      // sample order, while inside has a flag for each sample; a batch must match both.
      std::vector<uint32_t> hits;
      std::vector<bool> inside;
      for (int s = 0; s < game_batch; ++s) {
        const int64_t landing = land_sample(draws.data() + 4 * s, *table, size, height);
        inside.push_back(landing >= 0);
        if (landing >= 0) hits.push_back(uint32_t(landing));
      }
      for (landing_path path : available_paths()) {
        SCOPED_TRACE(std::string(kind.what) + ", " + landing_path_name(path) + ", size " +
                     std::to_string(size));
        auto out = std::make_unique<landed_batch>();
        land_batch(path, draws.data(), frame, *out);
        ASSERT_EQ(out->hits, int(hits.size()));
        for (int s = 0; s < game_batch; ++s) ASSERT_EQ(sample_inside(*out, s), inside[s]) << s;
        for (size_t h = 0; h < hits.size(); ++h) ASSERT_EQ(out->hit[h], hits[h]) << h;
      }
    }
  }
}

TEST(Attractor, EveryPathAddsInTheWrittenOrder) {
  // With p = 0.5 - 2^-54, q = 2^-55 and r = -2^-55, (p + q) + r is 0.5 but
  // (p + r) + q is the double below it, so on a 1 x 1 image the order of the
  // additions decides between an escape and a hit. From (0.5, 0.5), entry 0
  // takes x to (b y + c) + a x = (p + q) + r, an escape, and entry 1 takes y
  // to (e y + d x) + f = (p + r) + q, a hit; every other entry is the identity.
  auto table = std::make_unique<map_table>();
  for (table_entry& entry : table->entry) entry.map = identity_map;
  const double a = -0x1p-54, b = 1.0 - 0x1p-53, c = 0x1p-55;
  table->entry[0].map = {a, b, c, 0.0, 0.0, 0.0};
  table->entry[1].map = {0.0, 0.0, 0.0, a, b, c};
  const uint32_t half = draw_of(0.5), last = 0x7fffffff;
  const uint32_t entry_1 = uint32_t(((uint64_t(1) << 31) + map_entries - 1) / map_entries);
  ASSERT_EQ(entry_of_draw(entry_1), 1u);
  std::vector<uint32_t> draws;
  for (int s = 0; s < game_batch; s += 2)
    draws.insert(draws.end(), {half, half, 0, last, half, half, entry_1, last});
  ASSERT_EQ(land_sample(draws.data(), *table, 1, 1), -1);
  ASSERT_EQ(land_sample(draws.data() + 4, *table, 1, 1), 0);
  const landing_frame frame = make_landing_frame(*table, 1, 1);
  for (landing_path path : available_paths()) {
    SCOPED_TRACE(landing_path_name(path));
    auto out = std::make_unique<landed_batch>();
    land_batch(path, draws.data(), frame, *out);
    ASSERT_EQ(out->hits, game_batch / 2);
    for (int s = 0; s < game_batch; ++s) ASSERT_EQ(sample_inside(*out, s), s % 2 == 1) << s;
    for (int h = 0; h < out->hits; ++h) ASSERT_EQ(out->hit[h], 0u) << h;
  }
}

TEST(Attractor, EveryPathTakesTheGeneratorsOwnDraws) {
  const auto table = table_of(seeded_affine_maps(8));
  const landing_frame frame = make_landing_frame(*table, 300, 200);
  for (landing_path path : available_paths()) {
    SCOPED_TRACE(landing_path_name(path));
    rng gen, reference;
    seed_rng(gen, -7);
    // The copy starts from the same state and makes the draws one by one. Equal states at the end
    // show that land_batch took exactly four draws per sample of the batch.
    reference = gen;
    std::vector<uint32_t> draws(4 * game_batch);
    for (uint32_t& draw : draws) draw = reference.next();
    auto from_draws = std::make_unique<landed_batch>(), drawn = std::make_unique<landed_batch>();
    land_batch(path, draws.data(), frame, *from_draws);
    land_batch(path, gen, frame, *drawn);
    EXPECT_EQ(gen.state, reference.state);
    ASSERT_EQ(drawn->hits, from_draws->hits);
    EXPECT_TRUE(std::equal(drawn->hit, drawn->hit + drawn->hits, from_draws->hit));
    EXPECT_TRUE(std::equal(std::begin(drawn->inside), std::end(drawn->inside), from_draws->inside));
  }
}

// --- batched games against the plain one -------------------------------------------

struct game_run {
  game_result result;
  std::vector<int32_t> counts;
  // Equal final states show that two games consumed the same draws, even when one of them ended in
  // the middle of a batch.
  uint64_t state_after;
};

game_run plain_game(uint32_t width, uint32_t height, const map_table& table, int32_t seed) {
  rng gen;
  seed_rng(gen, seed);
  game_run run{{0, 0}, std::vector<int32_t>(size_t(width) * height, 0), 0};
  run.result = chaos_game_plain(width, height, run.counts.data(), table, gen);
  run.state_after = gen.state;
  return run;
}

game_run batched_game(uint32_t width, uint32_t height, const map_table& table, int32_t seed,
                      const game_options& options) {
  rng gen;
  seed_rng(gen, seed);
  std::vector<uint8_t> counts(size_t(width) * height, 0);
  // Braced initializers run from left to right, so the game is finished before its counts and the
  // generator state are read. The byte counts are widened for comparison with the plain game; they
  // go no higher than 81, so a byte is enough.
  game_run run{chaos_game(width, height, counts.data(), table, gen, options),
               std::vector<int32_t>(counts.begin(), counts.end()), gen.state};
  return run;
}

// Every path this processor runs, on the calling thread, one landing
// thread, two, and several; then with the landing threads holding back
// every batch they take, or every third, so that the counting thread lands
// those itself while the threads still land them into their slots.
std::vector<game_options> every_game_option() {
  std::vector<game_options> options;
  for (landing_path path : available_paths()) {
    for (int threads : {0, 1, 2, 5}) options.push_back({path, threads});
    options.push_back({path, 2, 1});
    options.push_back({path, 5, 3});
  }
  return options;
}

std::string option_name(const game_options& options) {
  std::string name = std::string(landing_path_name(options.path)) + ", " +
                     std::to_string(options.landing_threads) + " landing threads";
  if (options.held_batches == 1) name += ", every batch held";
  if (options.held_batches > 1)
    name += ", one batch in " + std::to_string(options.held_batches) + " held";
  return name;
}

void expect_same_game(const game_run& batched, const game_run& plain) {
  EXPECT_EQ(batched.result.samples, plain.result.samples);
  EXPECT_EQ(batched.result.escape_count, plain.result.escape_count);
  EXPECT_EQ(batched.state_after, plain.state_after);
  EXPECT_TRUE(batched.counts == plain.counts);
}

TEST(Attractor, EveryPathAndThreadCountEndsAtThePlainGamesSample) {
  struct game_case {
    const char* what;
    base_maps base;
    uint32_t width, height;
  };
  rng gen;
  seed_rng(gen, 99);
  // Both box cases share this triangle. The array is initialized in order, so the 97 x 61 case
  // gets the first six draws after it and the 120 x 90 case the next six.
  const triangle t = draw_triangle(gen);
  const affine_map away = {0.0, 0.0, 5.0, 0.0, 0.0, 5.0};
  const game_case cases[] = {
      {"affine, 1 x 1: ends in the first batch", seeded_affine_maps(1), 1, 1},
      {"affine, 7 x 5", seeded_affine_maps(2), 7, 5},
      {"affine, 64 x 48", seeded_affine_maps(3), 64, 48},
      {"affine, 300 x 1", seeded_affine_maps(4), 300, 1},
      {"box, 97 x 61", draw_box_base_maps(t, gen), 97, 61},
      {"box, 120 x 90", draw_box_base_maps(t, gen), 120, 90},
      {"no hit possible, 13 x 11: the budget runs out mid-batch", {away, away, away}, 13, 11},
      {"no hit possible, budget a whole number of batches", {away, away, away}, 16, 8},
  };
  for (const game_case& c : cases) {
    const auto table = table_of(c.base);
    for (int32_t seed : {0, 1700000000, -5}) {
      // The plain game runs once per seed, and its result serves as the reference for all path and
      // thread combinations.
      const game_run plain = plain_game(c.width, c.height, *table, seed);
      for (const game_options& options : every_game_option()) {
        SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed) + ", " +
                     option_name(options));
        expect_same_game(batched_game(c.width, c.height, *table, seed, options), plain);
      }
    }
  }
}

TEST(Attractor, LongGamesEndAtThePlainGamesSample) {
  // Millions of samples, so the landing threads run far ahead of the count.
  const auto table = table_of(seeded_affine_maps(1700000000));
  const game_run plain = plain_game(256, 192, *table, 1700000000);
  // Guards the premise of the test: if the seed gave a short game, the check on threads running
  // ahead would prove little.
  ASSERT_GT(plain.result.samples, 1000000u);
  for (const game_options& options : every_game_option()) {
    SCOPED_TRACE(option_name(options));
    expect_same_game(batched_game(256, 192, *table, 1700000000, options), plain);
  }
}

TEST(Attractor, LandingThreadsSharingOneProcessorEndAtThePlainGamesSample) {
  // The counting thread gets a share of its processor only, so it parks the
  // landing threads, and lets them come back now and then.
  const auto table = table_of(seeded_affine_maps(1700000000));
  const game_run plain = plain_game(256, 192, *table, 1700000000);
  const one_processor pin;
  ASSERT_TRUE(pin.pinned());
  for (landing_path path : available_paths()) {
    SCOPED_TRACE(landing_path_name(path));
    expect_same_game(batched_game(256, 192, *table, 1700000000, {path, 5}), plain);
  }
}

TEST(Attractor, GameEndsOnTheFirstCountAboveTheLimitOrTheLastEscape) {
  const auto table = table_of(seeded_affine_maps(7));
  const game_run run = batched_game(40, 30, *table, 11, default_game_options());
  int over = 0;
  for (int32_t count : run.counts) {
    // The game stops as soon as a count passes the limit, so none can go further than one above
    // it.
    EXPECT_LE(count, hit_limit + 1);
    over += count > hit_limit;
  }
  const bool budget_spent = run.result.escape_count == sample_budget_of(40, 30);
  // Exactly one ending applies: either a single pixel passed the limit or the escapes used up the
  // budget.
  EXPECT_EQ(over + budget_spent, 1);
  int64_t hits = 0;
  for (int32_t count : run.counts) hits += count;
  // A sample either hits a pixel or escapes, so the two totals must add up to the samples played.
  EXPECT_EQ(uint64_t(hits + run.result.escape_count), run.result.samples);
}

// --- the two patterns ----------------------------------------------------------------

template <class Drawer>
std::vector<uint32_t> reference_output2(uint32_t width, uint32_t height, Drawer draw_base,
                                        const std::vector<uint32_t>& input, int32_t seed) {
  rng gen;
  seed_rng(gen, seed);
  const triangle t = draw_triangle(gen);
  // The base maps follow the triangle and the game follows the maps, all on one generator. Any
  // other order would give a different pattern from the one under test.
  const auto table = table_of(draw_base(t, gen));
  std::vector<int32_t> counts(input.size(), 0);
  chaos_game_plain(width, height, counts.data(), *table, gen);
  const int32_t threshold = hit_threshold(counts.data(), counts.size());
  std::vector<uint32_t> out2(input.size());
  // The counts are kept apart from the pixels here, so this selection does not depend on the
  // shared buffer that the real split uses.
  for (size_t p = 0; p < input.size(); ++p) out2[p] = counts[p] >= threshold ? input[p] : 0;
  return out2;
}

TEST(Attractor, PatternsSplitBySeedAloneAsTheStepsSay) {
  using pattern = void (*)(uint32_t, uint32_t, uint32_t*, uint32_t*, rng&);
  using drawer = base_maps (*)(const triangle&, rng&);
  struct program_case {
    const char* name;
    pattern split;
    drawer draw_base;
  } programs[] = {{"split-ifs", ifs_split<rng>, draw_affine_base_maps<rng>},
                  {"split-ifs-box", ifs_box_split<rng>, draw_box_base_maps<rng>}};
  const uint32_t width = 61, height = 37;
  const rgba_image first = distinct_pixels(width, height, 1);
  const rgba_image second = distinct_pixels(width, height, 77);
  for (const program_case& program : programs)
    for (int32_t seed : {1700000000, 42}) {
      SCOPED_TRACE(std::string(program.name) + ", seed " + std::to_string(seed));
      std::vector<uint32_t> masks[2];
      for (const rgba_image* input : {&first, &second}) {
        std::vector<uint32_t> out1 = input->pixels, out2(input->pixels.size(), 0);
        rng gen;
        seed_rng(gen, seed);
        program.split(width, height, out1.data(), out2.data(), gen);
        ASSERT_TRUE(complementary(input->pixels.data(), out1.data(), out2.data(), out1.size()));
        EXPECT_EQ(out2, reference_output2(width, height, program.draw_base, input->pixels, seed));
        std::vector<uint32_t> mask(out2.size());
        // A nonzero word marks a pixel sent to output 2, which relies on distinct_pixels producing
        // no zero pixel.
        for (size_t p = 0; p < out2.size(); ++p) mask[p] = out2[p] != 0;
        // The comparison used as an index puts the first image's mask in slot 0 and the second's
        // in slot 1.
        masks[input == &second] = mask;
      }
      EXPECT_EQ(masks[0], masks[1]) << "the colours changed the split";
    }
}

}  // namespace
