// The chaos game of split-ifs and split-ifs-box, timed in process over a
// fixed set of seeds, and optionally both whole programs on a PNG with the
// clock fixed to the same seeds, against the codec floor for that PNG.
//
//   attractor-bench [--plain] [--path NAME] [--threads N] [size [seeds [input.png]]]
//
// Game: samples played, escapes, nanoseconds per sample (and with --plain
// the same for the game played one sample after the other, which must end
// alike). The landing path (portable, avx2 or avx512) and the number of
// landing threads (0 to 8; 0 lands on the counting thread) default to what
// the programs choose on this processor. Whole runs: milliseconds per run
// and the floor of that run (one read of the input and the encodes of the
// two images it wrote, in libpng alone), with the outputs in a temporary
// directory of its own. Defaults: size 2048, 8 seeds from 1700000000. Exit
// status 1 when a plain game ended differently, 2 for arguments it cannot
// use or memory it cannot get.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "attractor.h"
#include "frame.h"
#include "png_floor.h"
#include "processors.h"
#include "settings.h"

namespace {

using base_drawer = base_maps (*)(const triangle&, rng&);

struct program {
  const char* name;
  base_drawer draw_base;
  const splitter_settings* settings;
  pattern_step step;
};

game_options options = default_game_options();

template <base_maps (*draw_base)(const triangle&, rng&)>
void step(split_image& image, rng& gen) {
  const triangle t = draw_triangle(gen);
  attractor_split(image.width, image.height, image.pixels[0], image.pixels[1], draw_base(t, gen),
                  gen, options);
}

const program programs[] = {
    {"split-ifs", draw_affine_base_maps<rng>, &split_ifs_settings, step<draw_affine_base_maps>},
    {"split-ifs-box", draw_box_base_maps<rng>, &split_ifs_box_settings, step<draw_box_base_maps>},
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct timed_game {
  game_result result;
  double seconds;
  uint64_t state_after;
  std::vector<uint8_t> counts;
};

[[noreturn]] void out_of_memory() {
  std::fprintf(stderr, "attractor-bench: out of memory\n");
  std::exit(2);
}

// A game's counts in a zero-filled block with the huge-page hint, as the
// program has them, then copied out as bytes to compare.
template <class Count, class Game> timed_game time_game(uint32_t size, rng gen, Game game) {
  const size_t pixels = size_t(size) * size;
  Count* counts = static_cast<Count*>(std::calloc(pixels, sizeof(Count)));
  if (!counts) out_of_memory();
  advise_huge_pages(counts, pixels * sizeof(Count));
  timed_game out{{0, 0}, 0.0, 0, {}};
  const auto start = std::chrono::steady_clock::now();
  out.result = game(counts, gen);
  out.seconds = seconds_since(start);
  out.state_after = gen.state;
  out.counts.assign(counts, counts + pixels);
  std::free(counts);
  return out;
}

bool same_game(const timed_game& a, const timed_game& b) {
  return a.result.samples == b.result.samples && a.result.escape_count == b.result.escape_count &&
         a.state_after == b.state_after && a.counts == b.counts;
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
    const timed_game batched = time_game<uint8_t>(size, gen, [&](uint8_t* counts, rng& g) {
      return chaos_game(size, size, counts, table, g, options);
    });
    const double ns = batched.seconds * 1e9 / double(batched.result.samples);
    std::printf("%-14s %11d %12llu %12lld %9.2f", "", seed,
                (unsigned long long)batched.result.samples,
                (long long)batched.result.escape_count, ns);
    if (plain) {
      const timed_game reference = time_game<int32_t>(size, gen, [&](int32_t* counts, rng& g) {
        return chaos_game_plain(size, size, counts, table, g);
      });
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

// The floor of the run that just wrote out1 and out2: their images decoded
// (untimed), then one read of the input and the encodes of those two images,
// in libpng alone (png_floor.h). Seconds, or -1 when a file cannot be read or
// written; `same` says whether the encodes matched the run's files.
double floor_seconds(const std::string& input, const std::string& out1, const std::string& out2,
                     bool& same) {
  png_floor::job job;
  if (!job.prepare({input}, {out1, out2})) return -1;
  const double seconds = job.run(false);
  same = seconds >= 0 && job.wrote_the_same();
  return seconds;
}

// Each seed's run against the floor of that same run. False when a floor
// cannot be timed.
bool bench_runs(const program& p, const std::string& input, const std::string& scratch,
                int seeds) {
  const std::string out1 = scratch + "/a.png", out2 = scratch + "/b.png";
  std::string argv0 = p.name, in = input, a = out1, b = out2;
  char* argv[] = {argv0.data(), in.data(), a.data(), b.data(), nullptr};
  double total = 0, floor_total = 0;
  std::printf("%-14s %11s %9s %9s %6s\n", p.name, "seed", "ms", "floor", "ratio");
  for (int s = 0; s < seeds; ++s) {
    fixed_seconds = 1700000000 + s;
    const auto start = std::chrono::steady_clock::now();
    const int status = run_splitter(4, argv, *p.settings, p.step, fixed_clock);
    const double seconds = seconds_since(start);
    bool same = false;
    const double floor = status ? -1 : floor_seconds(input, out1, out2, same);
    if (floor < 0) {
      std::fprintf(stderr, "attractor-bench: %s failed on %s, or its floor did\n", p.name,
                   input.c_str());
      return false;
    }
    total += seconds;
    floor_total += floor;
    std::printf("%-14s %11lld %9.0f %9.0f %6.2f%s\n", "", (long long)fixed_seconds,
                seconds * 1e3, floor * 1e3, seconds / floor, same ? "" : "  FLOOR DIFFERS");
  }
  std::printf("%-14s %11s %9.0f %9.0f %6.2f\n\n", "", "mean", total * 1e3 / seeds,
              floor_total * 1e3 / seeds, total / floor_total);
  return true;
}

// A whole decimal number from lo to hi, else false.
bool parse_count(const char* text, long lo, long hi, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= lo && value <= hi;
}

// The scratch outputs of the whole runs, in a directory of their own.
struct scratch_dir {
  std::string path;
  scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/attractor-bench.XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~scratch_dir() {
    if (path.empty()) return;
    for (const char* name : {"/a.png", "/b.png"}) std::remove((path + name).c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

// The options before the numbers; false for one it cannot use.
bool parse_options(int argc, char** argv, int& arg, bool& plain) {
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
    const std::string name = argv[arg];
    if (name == "--plain") {
      plain = true;
      continue;
    }
    if (arg + 1 == argc) return false;
    const char* value = argv[++arg];
    long threads = 0;
    if (name == "--threads" && parse_count(value, 0, max_landing_threads, threads)) {
      options.landing_threads = int(threads);
    } else if (name == "--path") {
      bool known = false;
      for (landing_path path : {landing_path::portable, landing_path::avx2, landing_path::avx512})
        if (std::strcmp(value, landing_path_name(path)) == 0 && landing_path_available(path)) {
          options.path = path;
          known = true;
        }
      if (!known) return false;
    } else {
      return false;
    }
  }
  return true;
}

int bench(int argc, char** argv) {
  int arg = 1;
  bool plain = false;
  long size = 2048, seeds = 8;
  const bool options_usable = parse_options(argc, argv, arg, plain);
  const char* input = argc > arg + 2 ? argv[arg + 2] : nullptr;
  // A square of up to 16384 pixels a side keeps the counts within 1 GiB.
  const bool usable = options_usable && argc <= arg + 3 &&
                      (argc <= arg || parse_count(argv[arg], 1, 16384, size)) &&
                      (argc <= arg + 1 || parse_count(argv[arg + 1], 1, 1000, seeds));
  if (!usable) {
    std::fprintf(stderr,
                 "usage: %s [--plain] [--path portable|avx2|avx512, one this processor runs] "
                 "[--threads 0 to %d] [size (1 to 16384) [seeds (1 to 1000) [input.png]]]\n",
                 argv[0], max_landing_threads);
    return 2;
  }
  std::printf("%s landing, %d landing thread%s, usable processors: %d of %u\n\n",
              landing_path_name(options.path), options.landing_threads,
              options.landing_threads == 1 ? "" : "s", usable_processors(),
              std::thread::hardware_concurrency());
  int mismatches = 0;
  for (const program& p : programs) mismatches += bench_games(p, uint32_t(size), int(seeds), plain);
  if (input) {
    const scratch_dir scratch;
    if (scratch.path.empty()) {
      std::fprintf(stderr, "attractor-bench: cannot make a temporary directory\n");
      return 2;
    }
    for (const program& p : programs)
      if (!bench_runs(p, input, scratch.path, int(seeds))) return 2;
  }
  return mismatches == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  try {
    return bench(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "attractor-bench: out of memory\n");
    return 2;
  }
}
