// The chaos game of split-ifs and split-ifs-box, timed in process over a
// fixed set of seeds, and optionally both whole programs on a PNG with the
// clock fixed to the same seeds, against the codec floor for that PNG.
//
//   attractor-bench [--plain] [size [seeds [input.png]]]
//
// Game: samples played, escapes, nanoseconds per sample (and with --plain
// the same for the game played one sample after the other, which must end
// alike). Whole runs: milliseconds per run and the floor (one read and two
// writes of the input, nothing else). Defaults: size 2048, 8 seeds from
// 1700000000. Exit status 1 when a plain game ended differently.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "attractor.h"
#include "frame.h"
#include "settings.h"

namespace {

using base_drawer = base_maps (*)(const triangle&, rng&);

struct program {
  const char* name;
  base_drawer draw_base;
  const splitter_settings* settings;
  pattern_step step;
};

void ifs_step(split_image& image, rng& gen) {
  ifs_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}
void ifs_box_step(split_image& image, rng& gen) {
  ifs_box_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

const program programs[] = {
    {"split-ifs", draw_affine_base_maps<rng>, &split_ifs_settings, ifs_step},
    {"split-ifs-box", draw_box_base_maps<rng>, &split_ifs_box_settings, ifs_box_step},
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct timed_game {
  game_result result;
  double seconds;
  std::vector<int32_t> counts;
};

// The counts in a zero-filled block with the huge-page hint, as the program
// has them.
template <class Game>
timed_game time_game(Game game, uint32_t size, const map_table& table, rng gen) {
  const size_t pixels = size_t(size) * size;
  int32_t* counts = static_cast<int32_t*>(std::calloc(pixels, sizeof(int32_t)));
  if (!counts) std::abort();
  advise_huge_pages(counts, pixels * sizeof(int32_t));
  timed_game out{{0, 0}, 0.0, {}};
  const auto start = std::chrono::steady_clock::now();
  out.result = game(size, size, counts, table, gen);
  out.seconds = seconds_since(start);
  out.counts.assign(counts, counts + pixels);
  std::free(counts);
  return out;
}

bool same_game(const timed_game& a, const timed_game& b) {
  return a.result.samples == b.result.samples && a.result.escape_count == b.result.escape_count &&
         a.counts == b.counts;
}

int bench_games(const program& p, uint32_t size, int seeds, bool plain) {
  static map_table table;
  uint64_t total_samples = 0;
  double total_seconds = 0;
  int mismatches = 0;
  std::printf("%-14s %11s %12s %12s %9s%s\n", p.name, "seed", "samples", "escapes", "ns/sample",
              plain ? "  ns/plain" : "");
  for (int s = 0; s < seeds; ++s) {
    const int32_t seed = 1700000000 + s;
    rng gen;
    seed_rng(gen, seed);
    const triangle t = draw_triangle(gen);
    build_map_table(p.draw_base(t, gen), table);
    const timed_game batched = time_game(chaos_game<rng>, size, table, gen);
    const double ns = batched.seconds * 1e9 / double(batched.result.samples);
    std::printf("%-14s %11d %12llu %12lld %9.2f", "", seed,
                (unsigned long long)batched.result.samples,
                (long long)batched.result.escape_count, ns);
    if (plain) {
      const timed_game reference = time_game(chaos_game_plain<rng>, size, table, gen);
      const bool same = same_game(batched, reference);
      mismatches += !same;
      std::printf("  %8.2f%s", reference.seconds * 1e9 / double(reference.result.samples),
                  same ? "" : "  DIFFERENT END");
    }
    std::printf("\n");
    total_samples += batched.result.samples;
    total_seconds += batched.seconds;
  }
  std::printf("%-14s %11s %12llu %12s %9.2f\n\n", "", "all", (unsigned long long)total_samples,
              "", total_seconds * 1e9 / double(total_samples));
  return mismatches;
}

int64_t fixed_seconds = 0;
int64_t fixed_clock() { return fixed_seconds; }

// One read and two writes of the input, as every splitter does them.
double floor_seconds(const std::string& input, const std::string& out1, const std::string& out2) {
  const auto start = std::chrono::steady_clock::now();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, input.c_str())) return -1;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(size_t(image.width) * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
  if (!write_png_file(image, out1.c_str(), pixels.data())) return -1;
  if (!write_png_file(image, out2.c_str(), pixels.data())) return -1;
  return seconds_since(start);
}

void bench_runs(const program& p, const std::string& input, int seeds, double floor) {
  const std::string out1 = input + ".bench-a.png", out2 = input + ".bench-b.png";
  std::string argv0 = p.name, in = input, a = out1, b = out2;
  char* argv[] = {argv0.data(), in.data(), a.data(), b.data(), nullptr};
  double total = 0;
  std::printf("%-14s %11s %9s %9s %6s\n", p.name, "seed", "ms", "floor", "ratio");
  for (int s = 0; s < seeds; ++s) {
    fixed_seconds = 1700000000 + s;
    const auto start = std::chrono::steady_clock::now();
    const int status = run_splitter(4, argv, *p.settings, p.step, fixed_clock);
    const double seconds = seconds_since(start);
    total += seconds;
    std::printf("%-14s %11lld %9.0f %9.0f %6.2f%s\n", "", (long long)fixed_seconds,
                seconds * 1e3, floor * 1e3, seconds / floor, status ? "  FAILED" : "");
  }
  std::printf("%-14s %11s %9.0f %9.0f %6.2f\n\n", "", "mean", total * 1e3 / seeds, floor * 1e3,
              total / seeds / floor);
  std::remove(out1.c_str());
  std::remove(out2.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
  arg += plain;
  const uint32_t size = argc > arg ? uint32_t(std::strtoul(argv[arg], nullptr, 10)) : 2048;
  const int seeds = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 8;
  const char* input = argc > arg + 2 ? argv[arg + 2] : nullptr;
  if (size == 0 || seeds <= 0) {
    std::fprintf(stderr, "usage: %s [--plain] [size [seeds [input.png]]]\n", argv[0]);
    return 2;
  }
  std::printf("%s 512-bit path\n\n", wide_vectors_available() ? "with the" : "without the");
  int mismatches = 0;
  for (const program& p : programs) mismatches += bench_games(p, size, seeds, plain);
  if (input) {
    const std::string in = input;
    double floor = 1e300;
    for (int r = 0; r < 3; ++r) {
      const double f = floor_seconds(in, in + ".floor-a.png", in + ".floor-b.png");
      if (f < 0) {
        std::fprintf(stderr, "cannot read or write around %s\n", input);
        return 2;
      }
      floor = f < floor ? f : floor;
    }
    std::remove((in + ".floor-a.png").c_str());
    std::remove((in + ".floor-b.png").c_str());
    for (const program& p : programs) bench_runs(p, in, seeds, floor);
  }
  return mismatches == 0 ? 0 : 1;
}
