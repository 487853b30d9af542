// The splitter frame run in process with a fixed clock, so seeding and the
// state the pattern step starts from can be checked exactly.
#include "frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "scatter.h"
#include "settings.h"
#include "split_checks.h"

namespace {

// The clock is passed as a plain function with no context argument, so its value and its read
// count live at namespace scope. run_in_process sets both before each run.
int64_t fixed_clock_value = 0;
int clock_reads = 0;
int64_t fixed_clock() {
  ++clock_reads;
  return fixed_clock_value;
}

// What the last recording step saw when it started.
struct step_view {
  uint64_t state = 0;
  std::vector<uint32_t> element0, element1;
  std::vector<int32_t> rows[3];
  // When this is false the three row vectors stay empty, so rows must be checked only after it.
  bool has_rows = false;
} seen;

// Stands in for a real pattern and copies its starting state into `seen`, because the buffers are
// about to be changed and are not available to the test once the run returns.
void recording_step(split_image& image, rng& gen) {
  const size_t words = size_t(image.width) * image.height;
  // Clearing first keeps rows recorded by an earlier program from showing up in a run that has
  // none.
  seen = step_view{};
  seen.state = gen.state;
  seen.element0.assign(image.pixels[0], image.pixels[0] + words);
  seen.element1.assign(image.pixels[1], image.pixels[1] + words);
  seen.has_rows = image.error_rows[0] != nullptr;
  for (int r = 0; r < 3 && seen.has_rows; ++r)
    seen.rows[r].assign(image.error_rows[r], image.error_rows[r] + image.width + 3);
  // Leave a valid split behind: everything in output 1.
  for (size_t i = 0; i < words; ++i) image.pixels[1][i] = 0;
}

// Runs the frame as a command line would and returns its exit status. Resetting the read count
// here makes clock_reads cover just the latest run.
int run_in_process(const splitter_settings& settings, pattern_step step, const std::string& in,
                   const std::string& out1, const std::string& out2, int64_t clock) {
  fixed_clock_value = clock;
  clock_reads = 0;
  // argv needs writable characters, so the paths are copied into local strings that outlive the
  // call. The array ends in a null pointer, as main's does, and the count of 4 leaves that out.
  std::string argv0 = "split", a = in, b = out1, c = out2;
  char* argv[] = {argv0.data(), a.data(), b.data(), c.data(), nullptr};
  return run_splitter(4, argv, settings, step, fixed_clock);
}

void scatter_step(split_image& image, rng& gen) {
  scatter_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

TEST(Frame, SeedsFromTheClockAndSplitsAsThePatternSays) {
  temp_dir dir;
  rgba_image input = distinct_pixels(9, 4);
  ASSERT_TRUE(write_png(dir / "in.png", input));
  ASSERT_EQ(run_in_process(split_scatter_settings, scatter_step, dir / "in.png", dir / "a.png",
                           dir / "b.png", 1700000000),
            0);
  EXPECT_EQ(clock_reads, 1);
  // Both buffers start as copies of the input, as they do in the frame for this pattern. The same
  // seed and the same split must then reproduce the two files pixel for pixel.
  std::vector<uint32_t> out1 = input.pixels, out2 = input.pixels;
  rng gen;
  seed_rng(gen, 1700000000);
  scatter_split(9, 4, out1.data(), out2.data(), gen);
  rgba_image a, b;
  ASSERT_TRUE(decode_png_file(dir / "a.png", a));
  ASSERT_TRUE(decode_png_file(dir / "b.png", b));
  EXPECT_EQ(a.pixels, out1);
  EXPECT_EQ(b.pixels, out2);
}

TEST(Frame, FailedReadNeverReadsTheClock) {
  temp_dir dir;
  // Capturing keeps whatever the failed run prints out of the test log; the text itself is not
  // checked.
  testing::internal::CaptureStdout();
  run_in_process(split_scatter_settings, recording_step, dir / "missing.png", dir / "a.png",
                 dir / "b.png", 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(clock_reads, 0);
}

struct start_case {
  const char* program;
  const splitter_settings* settings;
  int64_t clock;
  uint64_t state;  // generator state when the pattern starts
};

TEST(Frame, EachProgramStartsItsPatternFromItsSettings) {
  const uint64_t state_1700000000 = 0x82b14ec0e1a7835aULL;
  const uint64_t state_1700000001 = 0xdb0342ee2e3d0287ULL;
  rng wrapped;
  // The waves and ripples programs seed with the clock plus one. For 0x7fffffff that sum wraps in
  // 32 bits to INT32_MIN, so their expected state comes from seeding with that value.
  seed_rng(wrapped, INT32_MIN);
  const start_case cases[] = {
      {"split-hex", &split_hex_settings, 1700000000, state_1700000000},
      {"split-ifs", &split_ifs_settings, 1700000000, state_1700000000},
      {"split-ifs-box", &split_ifs_box_settings, 1700000000, state_1700000000},
      {"split-weave", &split_weave_settings, 1700000000, state_1700000000},
      {"split-noise", &split_noise_settings, 1700000000, state_1700000000},
      {"split-halftone", &split_halftone_settings, 1700000000, state_1700000000},
      {"split-waves", &split_waves_settings, 1700000000, state_1700000001},
      {"split-waves", &split_waves_settings, 0x7fffffff, wrapped.state},
      {"split-ripples", &split_ripples_settings, 1700000000, state_1700000001},
      {"split-ripples", &split_ripples_settings, 0x7fffffff, wrapped.state},
      {"split-scatter", &split_scatter_settings, 1700000000, state_1700000000},
  };
  temp_dir dir;
  rgba_image input = distinct_pixels(5, 3);
  ASSERT_TRUE(write_png(dir / "in.png", input));
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.program);
    ASSERT_EQ(run_in_process(*c.settings, recording_step, dir / "in.png", dir / "a.png",
                             dir / "b.png", c.clock),
              0);
    // The state is compared as the step begins, so a draw taken by the frame beforehand would fail
    // here as surely as a wrong seed.
    EXPECT_EQ(seen.state, c.state);
    EXPECT_EQ(seen.element0, input.pixels);
    const bool work_map = c.settings->element1 == second_buffer::work_map;
    // A work map must start zeroed, with one word per pixel: 5 * 3 = 15. Otherwise the second
    // buffer is another copy of the input.
    EXPECT_EQ(seen.element1, work_map ? std::vector<uint32_t>(15, 0) : input.pixels);
    EXPECT_EQ(seen.has_rows, c.settings->error_rows);
    // Each error row holds width + 3 entries, here 5 + 3 = 8, and must start at zero.
    for (int r = 0; r < 3 && seen.has_rows; ++r) EXPECT_EQ(seen.rows[r], std::vector<int32_t>(8, 0));
  }
}

}  // namespace
