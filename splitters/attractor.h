// The attractor of a random iterated function system of three maps, one tied
// to each vertex of a random triangle, shared by split-ifs (general affine
// maps) and split-ifs-box (axis-scaled maps); only the base maps differ.
//
// All 6561 compositions of eight base maps are tabulated; a chaos game sends
// fresh random points through two table entries each and counts the hits per
// pixel in the second buffer. Every pixel hit at least `hit_threshold` times
// goes to output 2, every other pixel stays in output 1.
//
// Every draw is one unit_open, taken in a fixed order: triangle, base maps,
// then four per sample (x, y, first entry, second entry). The arithmetic is
// plain double, one rounding per operation in the order written.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "attractor_maps.h"
#include "chaos_game.h"

constexpr int hist_bins = 82;  // counts 0 to 81

// The highest level from 80 down to 2 at which the pixels counted 80 down to
// that level make up at least half of the image (rounded down), else 1. The
// count 81 of the pixel that ended the game is never added.
inline int32_t threshold_from_histogram(const uint64_t (&hit_hist)[hist_bins],
                                        uint64_t pixel_count) {
  const uint64_t half = pixel_count / 2;
  uint64_t sum = 0;
  for (int32_t d = hit_limit; d >= 2; --d) {
    sum += hit_hist[d];
    if (sum >= half) return d;
  }
  return 1;
}

template <class Count> int32_t hit_threshold(const Count* hit_counts, uint64_t pixel_count) {
  uint64_t hit_hist[hist_bins] = {};
  for (uint64_t p = 0; p < pixel_count; ++p) ++hit_hist[hit_counts[p]];
  return threshold_from_histogram(hit_hist, pixel_count);
}

// Turns the byte counts at the start of out2 into output 2: pixels hit at
// least `threshold` times move there from out1, every other word becomes 0.
// From the last pixel back, because word p covers the counts of pixels 4p to
// 4p + 3, none of which is still to be read but that of pixel p itself.
inline void split_by_hits(uint32_t* out1, uint32_t* out2, uint64_t pixel_count,
                          int32_t threshold) {
  const uint8_t* counts = reinterpret_cast<const uint8_t*>(out2);
  for (uint64_t p = pixel_count; p-- > 0;) {
    const bool moves = counts[p] >= threshold;
    const uint32_t pixel = out1[p];
    out2[p] = moves ? pixel : 0u;
    out1[p] = moves ? 0u : pixel;
  }
}

// The count updates of the game are scattered over the whole work map: on a
// large map, huge pages spare most of their page walks. A hint only; it
// must come before the map's untouched zero pages are first written.
inline void advise_huge_pages(void* start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t huge_page = uintptr_t(2) << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const uintptr_t last = (begin + bytes) & ~(huge_page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

// Steps 3 to 7 for base maps already drawn; out2 arrives zero-filled and
// holds the game's byte counts in its first quarter until the split.
template <class Gen>
void attractor_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                     const base_maps& base, Gen& gen,
                     const game_options& options = default_game_options()) {
  static map_table table;  // 420 KB, built afresh by every run
  build_map_table(base, table);
  const uint64_t pixel_count = uint64_t(width) * height;
  uint8_t* counts = reinterpret_cast<uint8_t*>(out2);
  advise_huge_pages(counts, pixel_count);
  chaos_game(width, height, counts, table, gen, options);
  split_by_hits(out1, out2, pixel_count, hit_threshold(counts, pixel_count));
}

// split-ifs.
template <class Gen>
void ifs_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const triangle t = draw_triangle(gen);
  const base_maps base = draw_affine_base_maps(t, gen);
  attractor_split(width, height, out1, out2, base, gen);
}

// split-ifs-box.
template <class Gen>
void ifs_box_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2, Gen& gen) {
  const triangle t = draw_triangle(gen);
  const base_maps base = draw_box_base_maps(t, gen);
  attractor_split(width, height, out1, out2, base, gen);
}
