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

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "rng.h"
#include "rng_block.h"

// (x, y) -> (a x + b y + c, d x + e y + f).
struct affine_map {
  double a, b, c, d, e, f;
};

constexpr affine_map identity_map{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

struct point {
  double x, y;
};

struct triangle {
  point vertex[3];
};

// Map k belongs to vertex k of the triangle.
using base_maps = std::array<affine_map, 3>;

constexpr int composition_depth = 8;
constexpr int32_t map_entries = 6561;  // 3 to the power 8
constexpr double index_scale = 6561.0;
constexpr int32_t hit_limit = 80;      // a count above it ends the game
constexpr int64_t budget_factor = 80;  // escapes allowed per pixel
constexpr int hist_bins = 82;          // counts 0 to 81

// One table entry per cache line, so that no entry straddles two.
struct alignas(64) table_entry {
  affine_map map;
};

// Every composition of eight base maps; entry i, written in base 3 as
// k0 k1 ... k7, applies base map k0 first and k7 last.
struct map_table {
  table_entry entry[map_entries];
  int32_t map_count;
};

// Twice the area of the triangle PQR.
inline double abs_cross(point p, point q, point r) {
  const double first = (q.x - p.x) * (r.y - p.y);
  const double second = (q.y - p.y) * (r.x - p.x);
  return std::fabs(first - second);
}

inline bool triangle_accepted(const triangle& t) {
  return !(abs_cross(t.vertex[0], t.vertex[1], t.vertex[2]) < 0.4);
}

// Six coordinates in [0.1, 0.9), vertex by vertex, x before y; redrawn as a
// whole until the triangle is large enough.
template <class Gen> triangle draw_triangle(Gen& gen) {
  triangle t;
  do {
    for (point& v : t.vertex) {
      v.x = (unit_open(gen) * 0.8) + 0.1;
      v.y = (unit_open(gen) * 0.8) + 0.1;
    }
  } while (!triangle_accepted(t));
  return t;
}

// The images of (0, 0), (1, 0) and (0, 1) under a split-ifs base map.
using base_points = std::array<point, 3>;

inline bool base_points_accepted(const base_points& p) {
  const double area = abs_cross(p[0], p[1], p[2]);
  return !(area < 0.3 || area > 0.7);
}

// split-ifs: the affine map sending (0, 0), (1, 0), (0, 1) to three random
// points in the unit square centred on the vertex, redrawn until it scales
// areas by 0.3 to 0.7.
template <class Gen> affine_map draw_affine_map(point vertex, Gen& gen) {
  base_points p;
  do {
    for (point& q : p) {
      q.x = unit_open(gen) + (vertex.x - 0.5);
      q.y = unit_open(gen) + (vertex.y - 0.5);
    }
  } while (!base_points_accepted(p));
  return {p[1].x - p[0].x, p[2].x - p[0].x, p[0].x, p[1].y - p[0].y, p[2].y - p[0].y, p[0].y};
}

template <class Gen> base_maps draw_affine_base_maps(const triangle& t, Gen& gen) {
  base_maps maps;
  for (int k = 0; k < 3; ++k) maps[k] = draw_affine_map(t.vertex[k], gen);
  return maps;
}

// split-ifs-box: the unit square scaled along the axes into a box centred on
// the vertex; two draws per map, never redrawn.
template <class Gen> affine_map draw_box_map(point vertex, int k, Gen& gen) {
  const double offset = static_cast<double>(k + 2) * 0.1;
  const double sx = (unit_open(gen) * 0.6) + offset;
  const double sy = (unit_open(gen) * 0.6) + offset;
  return {sx, 0.0, vertex.x - (sx * 0.5), 0.0, sy, vertex.y - (sy * 0.5)};
}

template <class Gen> base_maps draw_box_base_maps(const triangle& t, Gen& gen) {
  base_maps maps;
  for (int k = 0; k < 3; ++k) maps[k] = draw_box_map(t.vertex[k], k, gen);
  return maps;
}

// B applied after M: L(p) = B(M(p)).
inline affine_map apply_after(const affine_map& b, const affine_map& m) {
  return {b.a * m.a + b.b * m.d,         b.a * m.b + b.b * m.e,
          (b.a * m.c + b.b * m.f) + b.c, b.d * m.a + b.e * m.d,
          b.d * m.b + b.e * m.e,         (b.d * m.c + b.e * m.f) + b.f};
}

inline void compose_maps(int depth, const affine_map& m, const base_maps& base, map_table& table) {
  for (int k = 0; k < 3; ++k) {
    const affine_map l = apply_after(base[k], m);
    if (depth == composition_depth - 1)
      table.entry[table.map_count++].map = l;
    else
      compose_maps(depth + 1, l, base, table);
  }
}

inline void build_map_table(const base_maps& base, map_table& table) {
  table.map_count = 0;
  compose_maps(0, identity_map, base, table);
}

// Column and row a point falls on, rounded halves away from zero. Kept as
// doubles: a point far off the image rounds beyond any integer type.
struct pixel_pos {
  double x, y;
};

inline pixel_pos point_to_pixel(double point_x, double point_y, uint32_t width, uint32_t height) {
  return {std::round(static_cast<double>(width) * point_x),
          std::round(static_cast<double>(height) * point_y)};
}

// unit_open of a draw already taken.
inline double unit_open_of(uint32_t draw) {
  struct taken {
    uint32_t draw;
    uint32_t next() { return draw; }
  } gen{draw};
  return unit_open(gen);
}

// Where the sample with these four draws (x, y, first entry, second entry)
// lands: its pixel index, or -1 when it escapes the image.
inline int64_t land_sample(const uint32_t* draw, const map_table& table, uint32_t width,
                           uint32_t height) {
  double point_x = unit_open_of(draw[0]);
  double point_y = unit_open_of(draw[1]);
  for (int n = 2; n < 4; ++n) {
    const int32_t i = static_cast<int32_t>(unit_open_of(draw[n]) * index_scale);
    const affine_map& m = table.entry[i].map;
    const double x = (m.b * point_y + m.c) + m.a * point_x;
    const double y = (m.e * point_y + m.d * point_x) + m.f;
    point_x = x;
    point_y = y;
  }
  const pixel_pos p = point_to_pixel(point_x, point_y, width, height);
  const bool inside = p.x >= 0.0 && p.x < static_cast<double>(width) && p.y >= 0.0 &&
                      p.y < static_cast<double>(height);
  if (!inside) return -1;
  return static_cast<int64_t>(p.y) * width + static_cast<int64_t>(p.x);
}

struct game_result {
  uint64_t samples;      // samples played, the last one included
  int64_t escape_count;  // of those, samples that fell outside the image
};

inline int64_t sample_budget_of(uint32_t width, uint32_t height) {
  return int64_t(width) * int64_t(height) * budget_factor;
}

// Counts one sample; true when it ends the game.
inline bool count_sample(int64_t landing, int32_t* hit_counts, int64_t& escape_count,
                         int64_t sample_budget) {
  if (landing < 0) return ++escape_count == sample_budget;
  return ++hit_counts[landing] > hit_limit;
}

// The chaos game one sample after the other, as defined; the reference for
// the batched game below.
template <class Gen>
game_result chaos_game_plain(uint32_t width, uint32_t height, int32_t* hit_counts,
                             const map_table& table, Gen& gen) {
  const int64_t sample_budget = sample_budget_of(width, height);
  game_result result{0, 0};
  bool over = false;
  while (!over) {
    uint32_t draw[4];
    fill_draws(gen, draw, 4);
    ++result.samples;
    over = count_sample(land_sample(draw, table, width, height), hit_counts,
                        result.escape_count, sample_budget);
  }
  return result;
}

// --- The chaos game in batches -------------------------------------------------
//
// Where a sample lands does not depend on the counts; only the end of the
// game does. So the samples of a batch are landed ahead: from the draws to
// the pixel indices, without a branch, eight samples at a time where the
// processor has 512-bit vectors. While the counts of one batch are played,
// in sample order, the next batch is already landed and its count lines are
// on their way into the cache. The game ends at the same sample as the plain
// game and leaves the generator where the plain game leaves it.

constexpr int game_batch = 1024;

// Where the samples of one batch land.
struct batch_landings {
  int64_t landing[game_batch];  // pixel index, or -1 for an escape
  int64_t hit[game_batch];      // the pixel indices of the hits alone, in sample order
  int hits;
};

// The batch on its way, in stages: start points and the byte offsets of
// both table entries, then the points where the entries take them.
struct batch_points {
  double point_x[game_batch];
  double point_y[game_batch];
  int64_t entry_offset[2][game_batch];
};

inline void land_batch_narrow(const uint32_t* draws, const map_table& table, uint32_t width,
                              uint32_t height, batch_landings& out) {
  int hits = 0;
  for (int j = 0; j < game_batch; ++j) {
    const int64_t landing = land_sample(draws + 4 * j, table, width, height);
    out.landing[j] = landing;
    out.hit[hits] = landing;
    hits += landing >= 0;
  }
  out.hits = hits;
}

#if PNGSPLIT_WIDE_VECTORS
// land_sample for eight samples at a time, operation for operation.

PNGSPLIT_WIDE_INLINE __m512d unit_open_wide(__m256i draws) {
  return _mm512_mul_pd(_mm512_cvtepi32_pd(draws), _mm512_set1_pd(0x1p-31));
}

// The byte offsets in the table of the entries that eight draws choose.
PNGSPLIT_WIDE_INLINE __m512i entry_offset_wide(__m512d u) {
  const __m512i entry = _mm512_cvttpd_epi64(_mm512_mul_pd(u, _mm512_set1_pd(index_scale)));
  static_assert(sizeof(table_entry) == 64, "one entry per 64-byte line");
  return _mm512_slli_epi64(entry, 6);
}

// Stage 1 for eight samples from the unit_open values of their draws.
PNGSPLIT_WIDE_INLINE void start_eight_wide(__m512d x, __m512d y, __m512d first, __m512d second,
                                           int j, batch_points& points) {
  _mm512_storeu_pd(points.point_x + j, x);
  _mm512_storeu_pd(points.point_y + j, y);
  _mm512_storeu_si512(points.entry_offset[0] + j, entry_offset_wide(first));
  _mm512_storeu_si512(points.entry_offset[1] + j, entry_offset_wide(second));
}

// Stage 1 from draws taken already: draws 4j to 4j + 3 belong to sample j.
PNGSPLIT_WIDE inline void start_samples_wide(const uint32_t* draws, batch_points& points) {
  const __m512i pick_xy =
      _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
  const __m512i pick_entries =
      _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
  for (int j = 0; j < game_batch; j += 8) {
    const __m512i low = _mm512_loadu_si512(draws + 4 * j);
    const __m512i high = _mm512_loadu_si512(draws + 4 * j + 16);
    const __m512i xy = _mm512_permutex2var_epi32(low, pick_xy, high);
    const __m512i entries = _mm512_permutex2var_epi32(low, pick_entries, high);
    start_eight_wide(unit_open_wide(_mm512_castsi512_si256(xy)),
                     unit_open_wide(_mm512_extracti64x4_epi64(xy, 1)),
                     unit_open_wide(_mm512_castsi512_si256(entries)),
                     unit_open_wide(_mm512_extracti64x4_epi64(entries, 1)), j, points);
  }
}

// unit_open of the draws of eight generator lanes, without narrowing them:
// the 32-bit rotation acts on the low half of each 64-bit lane (the high
// half rotates by 0) and the mask clears everything but the draw.
PNGSPLIT_WIDE_INLINE __m512d unit_open_of_lanes_wide(__m512i old) {
  const __m512i mixed = _mm512_srli_epi64(_mm512_xor_si512(_mm512_srli_epi64(old, 18), old), 27);
  const __m512i rot = _mm512_srli_epi64(old, 59);
  const __m512i draw =
      _mm512_and_si512(_mm512_rorv_epi32(mixed, rot), _mm512_set1_epi64(0x7fffffff));
  return _mm512_mul_pd(_mm512_cvtepi64_pd(draw), _mm512_set1_pd(0x1p-31));
}

// Stage 1 straight from the splitters' generator: 32 lanes, lane i of
// vector c giving draw 4i + c of each round of 32, that is draw c of sample
// i of each eight. The same draws as one step after the other.
PNGSPLIT_WIDE inline void start_samples_wide(rng& gen, batch_points& points) {
  using namespace rng_jump;
  __m512i lane[4];
  for (int c = 0; c < 4; ++c) lane[c] = lanes_ahead_wide(gen.state, c, 4);
  for (int j = 0; j < game_batch; j += 8) {
    start_eight_wide(unit_open_of_lanes_wide(lane[0]), unit_open_of_lanes_wide(lane[1]),
                     unit_open_of_lanes_wide(lane[2]), unit_open_of_lanes_wide(lane[3]), j,
                     points);
    for (__m512i& l : lane) l = jump_32_wide(l);
  }
  gen.state = first_lane_wide(lane[0]);
}

// The six coefficients of eight table entries, one vector per coefficient:
// row loads and a transpose (several times faster than gathers).
struct entry_columns {
  __m512d a, b, c, d, e, f;
};

PNGSPLIT_WIDE_INLINE entry_columns load_entries_wide(const int64_t* entry_offset,
                                                     const map_table& table) {
  const char* base = reinterpret_cast<const char*>(table.entry);
  const affine_map* row[8];
  for (int k = 0; k < 8; ++k)
    row[k] = &reinterpret_cast<const table_entry*>(base + entry_offset[k])->map;
  // [a b c d] of rows k and k + 4 in the two halves, then a 4 x 4 transpose
  // in each half.
  __m512d abcd[4];
  for (int k = 0; k < 4; ++k)
    abcd[k] = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(&row[k]->a)),
                                 _mm256_loadu_pd(&row[k + 4]->a), 1);
  const __m512d ac01 = _mm512_unpacklo_pd(abcd[0], abcd[1]);  // a0 a1 c0 c1 | a4 a5 c4 c5
  const __m512d bd01 = _mm512_unpackhi_pd(abcd[0], abcd[1]);  // b0 b1 d0 d1 | b4 b5 d4 d5
  const __m512d ac23 = _mm512_unpacklo_pd(abcd[2], abcd[3]);
  const __m512d bd23 = _mm512_unpackhi_pd(abcd[2], abcd[3]);
  const __m512i first_pairs = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i second_pairs = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  // [e f] of rows 0 to 3 and of rows 4 to 7.
  __m512d ef[2];
  for (int h = 0; h < 2; ++h) {
    ef[h] = _mm512_castpd128_pd512(_mm_loadu_pd(&row[4 * h]->e));
    ef[h] = _mm512_insertf64x2(ef[h], _mm_loadu_pd(&row[4 * h + 1]->e), 1);
    ef[h] = _mm512_insertf64x2(ef[h], _mm_loadu_pd(&row[4 * h + 2]->e), 2);
    ef[h] = _mm512_insertf64x2(ef[h], _mm_loadu_pd(&row[4 * h + 3]->e), 3);
  }
  const __m512i evens = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
  const __m512i odds = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
  return {_mm512_permutex2var_pd(ac01, first_pairs, ac23),
          _mm512_permutex2var_pd(bd01, first_pairs, bd23),
          _mm512_permutex2var_pd(ac01, second_pairs, ac23),
          _mm512_permutex2var_pd(bd01, second_pairs, bd23),
          _mm512_permutex2var_pd(ef[0], evens, ef[1]),
          _mm512_permutex2var_pd(ef[0], odds, ef[1])};
}

// One entry applied to eight points.
PNGSPLIT_WIDE_INLINE void apply_entry_wide(const entry_columns& m, __m512d& point_x,
                                           __m512d& point_y) {
  const __m512d x = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m.b, point_y), m.c),
                                  _mm512_mul_pd(m.a, point_x));
  const __m512d y = _mm512_add_pd(
      _mm512_add_pd(_mm512_mul_pd(m.e, point_y), _mm512_mul_pd(m.d, point_x)), m.f);
  point_x = x;
  point_y = y;
}

// Stage 2: every point through its first, then its second entry.
PNGSPLIT_WIDE inline void apply_entries_wide(const map_table& table, batch_points& points) {
  for (int j = 0; j < game_batch; j += 8) {
    const entry_columns first = load_entries_wide(points.entry_offset[0] + j, table);
    const entry_columns second = load_entries_wide(points.entry_offset[1] + j, table);
    __m512d point_x = _mm512_loadu_pd(points.point_x + j);
    __m512d point_y = _mm512_loadu_pd(points.point_y + j);
    apply_entry_wide(first, point_x, point_y);
    apply_entry_wide(second, point_x, point_y);
    _mm512_storeu_pd(points.point_x + j, point_x);
    _mm512_storeu_pd(points.point_y + j, point_y);
  }
}

// std::round for eight values (halves away from zero, exact for every
// double): truncate, then step by the rest.
PNGSPLIT_WIDE_INLINE __m512d round_wide(__m512d v) {
  const __m512d toward_zero = _mm512_roundscale_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512d rest = _mm512_sub_pd(v, toward_zero);
  const __m512d one = _mm512_set1_pd(1.0);
  const __mmask8 up = _mm512_cmp_pd_mask(rest, _mm512_set1_pd(0.5), _CMP_GE_OQ);
  const __mmask8 down = _mm512_cmp_pd_mask(rest, _mm512_set1_pd(-0.5), _CMP_LE_OQ);
  const __m512d rounded = _mm512_mask_add_pd(toward_zero, up, toward_zero, one);
  return _mm512_mask_sub_pd(rounded, down, rounded, one);
}

// Stage 3: pixels, escapes and the list of hits.
PNGSPLIT_WIDE inline void finish_landings_wide(const batch_points& points, uint32_t width,
                                               uint32_t height, batch_landings& out) {
  const __m512d columns = _mm512_set1_pd(static_cast<double>(width));
  const __m512d rows = _mm512_set1_pd(static_cast<double>(height));
  const __m512d zero = _mm512_setzero_pd();
  const __m512i row_length = _mm512_set1_epi64(width);
  const __m512i escaped = _mm512_set1_epi64(-1);
  int hits = 0;
  for (int j = 0; j < game_batch; j += 8) {
    const __m512d pixel_x =
        round_wide(_mm512_mul_pd(columns, _mm512_loadu_pd(points.point_x + j)));
    const __m512d pixel_y = round_wide(_mm512_mul_pd(rows, _mm512_loadu_pd(points.point_y + j)));
    const __mmask8 inside = _mm512_cmp_pd_mask(pixel_x, zero, _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(pixel_x, columns, _CMP_LT_OQ) &
                            _mm512_cmp_pd_mask(pixel_y, zero, _CMP_GE_OQ) &
                            _mm512_cmp_pd_mask(pixel_y, rows, _CMP_LT_OQ);
    // Lanes outside the image convert to nonsense, which the mask drops.
    const __m512i column = _mm512_cvttpd_epi64(pixel_x);
    const __m512i row = _mm512_cvttpd_epi64(pixel_y);
    const __m512i index = _mm512_add_epi64(_mm512_mullo_epi64(row, row_length), column);
    _mm512_storeu_si512(out.landing + j, _mm512_mask_blend_epi64(inside, escaped, index));
    // At most j hits so far, so the eight slots written lie in the array.
    _mm512_storeu_si512(out.hit + hits, _mm512_maskz_compress_epi64(inside, index));
    hits += __builtin_popcount(inside);
  }
  out.hits = hits;
}

inline void land_points_wide(batch_points& points, const map_table& table, uint32_t width,
                             uint32_t height, batch_landings& out) {
  apply_entries_wide(table, points);
  finish_landings_wide(points, width, height, out);
}

inline void land_batch_wide(const uint32_t* draws, const map_table& table, uint32_t width,
                            uint32_t height, batch_points& points, batch_landings& out) {
  start_samples_wide(draws, points);
  land_points_wide(points, table, width, height, out);
}
#endif

// Lands a batch from draws taken already.
inline void land_drawn_batch(const uint32_t* draws, const map_table& table, uint32_t width,
                             uint32_t height, batch_points& points, batch_landings& out) {
#if PNGSPLIT_WIDE_VECTORS
  if (wide_vectors_available()) return land_batch_wide(draws, table, width, height, points, out);
#endif
  (void)points;
  land_batch_narrow(draws, table, width, height, out);
}

// Lands the next batch of samples, taking its draws from `gen`.
template <class Gen>
void land_batch(Gen& gen, const map_table& table, uint32_t width, uint32_t height,
                batch_points& points, batch_landings& out) {
  uint32_t draws[4 * game_batch];
  fill_draws(gen, draws, 4 * game_batch);
  land_drawn_batch(draws, table, width, height, points, out);
}

// The splitters' generator feeds the vector lanes straight.
inline void land_batch(rng& gen, const map_table& table, uint32_t width, uint32_t height,
                       batch_points& points, batch_landings& out) {
#if PNGSPLIT_WIDE_VECTORS
  if (wide_vectors_available()) {
    start_samples_wide(gen, points);
    return land_points_wide(points, table, width, height, out);
  }
#endif
  uint32_t draws[4 * game_batch];
  fill_draws(gen, draws, 4 * game_batch);
  land_batch_narrow(draws, table, width, height, out);
}

// Asks for the count lines of a batch's hits, into the second-level cache.
inline void prefetch_hits(const batch_landings& batch, const int32_t* hit_counts) {
  for (int k = 0; k < batch.hits; ++k) __builtin_prefetch(hit_counts + batch.hit[k], 1, 1);
}

// Counts the samples of a batch one by one, in order, until the game ends;
// returns the number played, the last one included, or 0 when the batch ran
// out first. Used for the batch in which the escapes could run out.
inline int count_samples(const int64_t* landing, int32_t* hit_counts, int64_t& escape_count,
                         int64_t sample_budget) {
  for (int j = 0; j < game_batch; ++j)
    if (count_sample(landing[j], hit_counts, escape_count, sample_budget)) return j + 1;
  return 0;
}

// Counts the hits of a batch whose escapes cannot end the game; returns the
// number of hits counted up to and including the one that ended the game,
// or 0 when none did.
inline int count_hits(const batch_landings& batch, int32_t* hit_counts) {
  for (int k = 0; k < batch.hits; ++k)
    if (++hit_counts[batch.hit[k]] > hit_limit) return k + 1;
  return 0;
}

// The sample of a batch that holds its n-th hit (n from 1).
inline int sample_of_hit(const int64_t* landing, int n) {
  int seen = 0;
  for (int j = 0;; ++j) {
    seen += landing[j] >= 0;
    if (seen == n) return j;
  }
}

// Plays one landed batch; returns the number of samples played, the last
// one included, when the game ended in it, else 0.
inline int play_batch(const batch_landings& batch, int32_t* hit_counts, int64_t& escape_count,
                      int64_t sample_budget) {
  const int64_t escapes = game_batch - batch.hits;
  if (escape_count + escapes >= sample_budget)
    return count_samples(batch.landing, hit_counts, escape_count, sample_budget);
  const int counted = count_hits(batch, hit_counts);
  if (counted == 0) {
    escape_count += escapes;
    return 0;
  }
  const int last = sample_of_hit(batch.landing, counted);
  escape_count += last + 1 - counted;
  return last + 1;
}

// The batches of one game: one being played, the next one landed ahead.
struct game_batches {
  batch_points points;
  batch_landings landed[2];
};

template <class Gen>
game_result chaos_game(uint32_t width, uint32_t height, int32_t* hit_counts,
                       const map_table& table, Gen& gen) {
  const int64_t sample_budget = sample_budget_of(width, height);
  game_result result{0, 0};
  game_batches batches;  // 64 KB
  batch_landings* playing = &batches.landed[0];
  batch_landings* next = &batches.landed[1];
  Gen ahead = gen;  // the generator after the batches landed so far
  land_batch(ahead, table, width, height, batches.points, *playing);
  prefetch_hits(*playing, hit_counts);
  for (;;) {
    const Gen after_playing = ahead;
    land_batch(ahead, table, width, height, batches.points, *next);
    prefetch_hits(*next, hit_counts);
    const int played = play_batch(*playing, hit_counts, result.escape_count, sample_budget);
    if (played > 0) {
      result.samples += uint64_t(played);
      skip_draws(gen, 4 * uint64_t(played));  // gen is where the played batch began
      return result;
    }
    result.samples += game_batch;
    gen = after_playing;
    std::swap(playing, next);
  }
}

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

inline int32_t hit_threshold(const int32_t* hit_counts, uint64_t pixel_count) {
  uint64_t hit_hist[hist_bins] = {};
  for (uint64_t p = 0; p < pixel_count; ++p) ++hit_hist[hit_counts[p]];
  return threshold_from_histogram(hit_hist, pixel_count);
}

// Turns the counts in out2 into output 2: pixels hit at least `threshold`
// times move there from out1, every other slot becomes 0.
inline void split_by_hits(uint32_t* out1, uint32_t* out2, uint64_t pixel_count,
                          int32_t threshold) {
  for (uint64_t p = 0; p < pixel_count; ++p) {
    const bool moves = static_cast<int32_t>(out2[p]) >= threshold;
    out2[p] = moves ? out1[p] : 0u;
    if (moves) out1[p] = 0u;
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

// Steps 3 to 7 for base maps already drawn; out2 arrives zero-filled.
template <class Gen>
void attractor_split(uint32_t width, uint32_t height, uint32_t* out1, uint32_t* out2,
                     const base_maps& base, Gen& gen) {
  static map_table table;  // 420 KB, built afresh by every run
  build_map_table(base, table);
  const uint64_t pixel_count = uint64_t(width) * height;
  advise_huge_pages(out2, pixel_count * sizeof(uint32_t));
  int32_t* hit_counts = reinterpret_cast<int32_t*>(out2);
  chaos_game(width, height, hit_counts, table, gen);
  split_by_hits(out1, out2, pixel_count, hit_threshold(hit_counts, pixel_count));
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
