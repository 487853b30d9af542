// The landing path for processors with 512-bit vectors (AVX-512), eight
// samples at a time, operation for operation as land_sample.
#include "landing.h"

#include "rng_block.h"
#include "vector_isa.h"

#if PNGSPLIT_WIDE_VECTORS

namespace {

// The batch on its way, in stages: start points and the byte offsets of
// both table entries, then the points where the entries take them.
struct batch_points {
  double point_x[game_batch];
  double point_y[game_batch];
  int64_t entry_offset[2][game_batch];
};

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
PNGSPLIT_WIDE void start_samples_wide(const uint32_t* draws, batch_points& points) {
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
PNGSPLIT_WIDE void apply_entries_wide(const map_table& table, batch_points& points) {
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

// Truncation without exceptions, as one constant: SIMDe 0.7.4's version of
// the intrinsic (the emulated test build) mis-evaluates an unparenthesised
// `A | B`.
constexpr int truncate_quietly = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

// std::round for eight values (halves away from zero, exact for every
// double): truncate, then step by the rest.
PNGSPLIT_WIDE_INLINE __m512d round_wide(__m512d v) {
  const __m512d toward_zero = _mm512_roundscale_pd(v, truncate_quietly);
  const __m512d rest = _mm512_sub_pd(v, toward_zero);
  const __m512d one = _mm512_set1_pd(1.0);
  const __mmask8 up = _mm512_cmp_pd_mask(rest, _mm512_set1_pd(0.5), _CMP_GE_OQ);
  const __mmask8 down = _mm512_cmp_pd_mask(rest, _mm512_set1_pd(-0.5), _CMP_LE_OQ);
  const __m512d rounded = _mm512_mask_add_pd(toward_zero, up, toward_zero, one);
  return _mm512_mask_sub_pd(rounded, down, rounded, one);
}

// Stage 3: pixels, escapes and the list of hits.
PNGSPLIT_WIDE void finish_landings_wide(const batch_points& points, const landing_frame& frame,
                                        landed_batch& out) {
  const __m512d columns = _mm512_set1_pd(static_cast<double>(frame.width));
  const __m512d rows = _mm512_set1_pd(static_cast<double>(frame.height));
  const __m512d zero = _mm512_setzero_pd();
  const __m512i row_length = _mm512_set1_epi64(frame.width);
  int hits = 0;
  for (uint64_t& word : out.inside) word = 0;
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
    // At most j hits so far, so the eight words written lie in the list.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.hit + hits),
                        _mm256_maskz_compress_epi32(inside, _mm512_cvtepi64_epi32(index)));
    hits += __builtin_popcount(inside);
    mark_inside(out, j, uint64_t(inside));
  }
  out.hits = hits;
}

}  // namespace

void land_batch_avx512(const uint32_t* draws, const landing_frame& frame, landed_batch& out) {
  batch_points points;
  start_samples_wide(draws, points);
  apply_entries_wide(*frame.table, points);
  finish_landings_wide(points, frame, out);
}

void land_batch_avx512(rng& gen, const landing_frame& frame, landed_batch& out) {
  uint32_t draws[4 * game_batch];
  rng_jump::fill_wide(gen, draws, 4 * game_batch);  // whole rounds of lanes
  land_batch_avx512(draws, frame, out);
}

#endif
