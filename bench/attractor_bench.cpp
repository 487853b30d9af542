// The chaos game of split-ifs and split-ifs-box, timed in process on one
// image size over a fixed set of seeds, batched and plain.
//
//   attractor-bench [size] [seeds]
//
// Prints, per program and seed, the samples played and the nanoseconds per
// sample of each game, and checks that both games end alike.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "attractor.h"

namespace {

using base_drawer = base_maps (*)(const triangle&, rng&);

struct timed_game {
  game_result result;
  double seconds;
  std::vector<int32_t> counts;
};

template <class Game>
timed_game time_game(Game game, uint32_t size, const map_table& table, rng gen) {
  timed_game out{{0, 0}, 0.0, std::vector<int32_t>(size_t(size) * size, 0)};
  const auto start = std::chrono::steady_clock::now();
  out.result = game(size, size, out.counts.data(), table, gen);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

bool same_game(const timed_game& a, const timed_game& b) {
  return a.result.samples == b.result.samples && a.result.escape_count == b.result.escape_count &&
         a.counts == b.counts;
}

int bench_program(const char* name, base_drawer draw_base, uint32_t size, int seeds,
                  map_table& table) {
  uint64_t total_samples = 0;
  double total_batched = 0, total_plain = 0;
  int mismatches = 0;
  std::printf("%-14s %10s %12s %12s %10s %10s\n", name, "seed", "samples", "escapes",
              "ns/batch", "ns/plain");
  for (int s = 0; s < seeds; ++s) {
    const int32_t seed = 1700000000 + s;
    rng gen;
    seed_rng(gen, seed);
    const triangle t = draw_triangle(gen);
    build_map_table(draw_base(t, gen), table);
    const timed_game batched = time_game(chaos_game<rng>, size, table, gen);
    const timed_game plain = time_game(chaos_game_plain<rng>, size, table, gen);
    const double samples = double(batched.result.samples);
    std::printf("%-14s %10d %12llu %12lld %10.2f %10.2f%s\n", "", seed,
                (unsigned long long)batched.result.samples,
                (long long)batched.result.escape_count, batched.seconds * 1e9 / samples,
                plain.seconds * 1e9 / samples, same_game(batched, plain) ? "" : "  MISMATCH");
    mismatches += !same_game(batched, plain);
    total_samples += batched.result.samples;
    total_batched += batched.seconds;
    total_plain += plain.seconds;
  }
  std::printf("%-14s %10s %12llu %12s %10.2f %10.2f\n\n", "", "all",
              (unsigned long long)total_samples, "", total_batched * 1e9 / double(total_samples),
              total_plain * 1e9 / double(total_samples));
  return mismatches;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t size = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 2048;
  const int seeds = argc > 2 ? std::atoi(argv[2]) : 8;
  static map_table table;
  int mismatches = bench_program("split-ifs", draw_affine_base_maps<rng>, size, seeds, table);
  mismatches += bench_program("split-ifs-box", draw_box_base_maps<rng>, size, seeds, table);
  return mismatches == 0 ? 0 : 1;
}
