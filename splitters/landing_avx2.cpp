// The landing path for processors with 256-bit vectors (AVX2), four samples
// at a time, operation for operation as land_sample.
//
// The entries' rows are loaded whole and transposed, which beats gathers.
// A doubled coordinate converts to a 32-bit integer; one that does not fit,
// infinity and NaN all convert to the most negative integer, which the
// unsigned range test puts outside the image, as round() does.
#include "landing.h"

#include "rng_block.h"
#include "vector_isa.h"

#if PNGSPLIT_WIDE_VECTORS

namespace {

// How many samples ahead stage 2 asks for the entries' lines.
constexpr int entry_prefetch_distance = 32;

// Stage 1: every sample's start point and the byte offsets in the table of
// the two entries it goes through, then as many offsets beyond the last
// sample as stage 2 looks ahead (those of the first entry).
struct batch_starts {
  alignas(32) double x[game_batch];
  alignas(32) double y[game_batch];
  alignas(32) uint32_t first[game_batch + entry_prefetch_distance];
  alignas(32) uint32_t second[game_batch + entry_prefetch_distance];
};

static_assert(sizeof(table_entry) == 64, "one entry per 64-byte line");

void end_starts(batch_starts& starts) {
  for (int j = game_batch; j < game_batch + entry_prefetch_distance; ++j)
    starts.first[j] = starts.second[j] = 0;
}

PNGSPLIT_AVX2_INLINE __m128i entry_offsets(__m128i draws) {
  // draw * 2^-31 * 6561.0 in one exact product; its integer part is the entry.
  const __m256d scaled =
      _mm256_mul_pd(_mm256_cvtepi32_pd(draws), _mm256_set1_pd(index_scale * 0x1p-31));
  return _mm_slli_epi32(_mm256_cvttpd_epi32(scaled), 6);
}

PNGSPLIT_AVX2 void start_samples(const uint32_t* draws, batch_starts& starts) {
  // Draws x y e f of samples 0 and 1 in `low`, of samples 2 and 3 in `high`:
  // reorder each to x0 x1 y0 y1 e0 e1 f0 f1, then pair up the halves.
  const __m256i pick = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256d unit = _mm256_set1_pd(0x1p-31);
  for (int j = 0; j < game_batch; j += 4) {
    const __m256i* d = reinterpret_cast<const __m256i*>(draws + 4 * j);
    const __m256i low = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(d), pick);
    const __m256i high = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(d + 1), pick);
    const __m256i x_first = _mm256_unpacklo_epi64(low, high);  // x0..x3 | e0..e3
    const __m256i y_second = _mm256_unpackhi_epi64(low, high);  // y0..y3 | f0..f3
    _mm256_store_pd(starts.x + j,
                    _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x_first)), unit));
    _mm256_store_pd(starts.y + j,
                    _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(y_second)), unit));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts.first + j),
                    entry_offsets(_mm256_extracti128_si256(x_first, 1)));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts.second + j),
                    entry_offsets(_mm256_extracti128_si256(y_second, 1)));
  }
  end_starts(starts);
}

// unit_open of four draws in 64-bit lanes: the draw in the mantissa of
// 2^52, less 2^52, is the draw as a double, exactly.
PNGSPLIT_AVX2_INLINE __m256d unit_open_of_lanes(__m256i draws) {
  const __m256d two_52 = _mm256_set1_pd(0x1p52);
  const __m256d value =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(draws, _mm256_castpd_si256(two_52))), two_52);
  return _mm256_mul_pd(value, _mm256_set1_pd(0x1p-31));
}

// entry_of_draw times 64 for four draws in 64-bit lanes, packed into 32 bits.
PNGSPLIT_AVX2_INLINE __m128i entry_offsets_of_lanes(__m256i draws) {
  const __m256i product = _mm256_mul_epu32(draws, _mm256_set1_epi64x(map_entries));
  const __m256i offsets = _mm256_slli_epi64(_mm256_srli_epi64(product, 31), 6);
  const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(offsets, low_words));
}

// Stage 1 straight from the splitters' generator: lane i of vector c holds
// the state of draw c of sample j + i, and every round jumps 16 steps. The
// same draws as one step after the other.
PNGSPLIT_AVX2 void start_samples(rng& gen, batch_starts& starts) {
  using namespace rng_jump;
  __m256i lane[4];
  for (int c = 0; c < 4; ++c) lane[c] = lanes_ahead_avx2(gen.state, c, 4);
  const jump_avx2 jump = jump_of_avx2(16);
  for (int j = 0; j < game_batch; j += 4) {
    _mm256_store_pd(starts.x + j, unit_open_of_lanes(draws_from_avx2(lane[0])));
    _mm256_store_pd(starts.y + j, unit_open_of_lanes(draws_from_avx2(lane[1])));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts.first + j),
                    entry_offsets_of_lanes(draws_from_avx2(lane[2])));
    _mm_store_si128(reinterpret_cast<__m128i*>(starts.second + j),
                    entry_offsets_of_lanes(draws_from_avx2(lane[3])));
    for (__m256i& l : lane) l = jump_avx2_lanes(l, jump);
  }
  gen.state = first_lane_avx2(lane[0]);
  end_starts(starts);
}

// The six coefficients of four entries, one vector per coefficient.
struct entry_columns {
  __m256d a, b, c, d, e, f;
};

// [a b c d] of each row, transposed; [e f] of rows 0 and 2 and of rows 1
// and 3 in one vector each, then unpacked.
PNGSPLIT_AVX2_INLINE entry_columns load_entries(const uint32_t* offset, const char* table) {
  const double* row[4];
  for (int k = 0; k < 4; ++k) row[k] = reinterpret_cast<const double*>(table + offset[k]);
  const __m256d ac01 = _mm256_unpacklo_pd(_mm256_loadu_pd(row[0]), _mm256_loadu_pd(row[1]));
  const __m256d bd01 = _mm256_unpackhi_pd(_mm256_loadu_pd(row[0]), _mm256_loadu_pd(row[1]));
  const __m256d ac23 = _mm256_unpacklo_pd(_mm256_loadu_pd(row[2]), _mm256_loadu_pd(row[3]));
  const __m256d bd23 = _mm256_unpackhi_pd(_mm256_loadu_pd(row[2]), _mm256_loadu_pd(row[3]));
  const __m256d ef02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[0] + 4)),
                                            _mm_loadu_pd(row[2] + 4), 1);
  const __m256d ef13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[1] + 4)),
                                            _mm_loadu_pd(row[3] + 4), 1);
  return {_mm256_permute2f128_pd(ac01, ac23, 0x20), _mm256_permute2f128_pd(bd01, bd23, 0x20),
          _mm256_permute2f128_pd(ac01, ac23, 0x31), _mm256_permute2f128_pd(bd01, bd23, 0x31),
          _mm256_unpacklo_pd(ef02, ef13),           _mm256_unpackhi_pd(ef02, ef13)};
}

PNGSPLIT_AVX2_INLINE void apply_entry(const entry_columns& m, __m256d& point_x, __m256d& point_y) {
  const __m256d x = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m.b, point_y), m.c),
                                  _mm256_mul_pd(m.a, point_x));
  const __m256d y = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(m.e, point_y), _mm256_mul_pd(m.d, point_x)), m.f);
  point_x = x;
  point_y = y;
}

// All-ones in the lanes where 0 <= twice < limit, as unsigned integers.
PNGSPLIT_AVX2_INLINE __m128i within(__m128i twice, __m128i last) {
  return _mm_cmpeq_epi32(_mm_min_epu32(twice, last), twice);
}

PNGSPLIT_AVX2_INLINE __m128i halved_up(__m128i twice) {
  return _mm_srli_epi32(_mm_add_epi32(twice, _mm_set1_epi32(1)), 1);
}

// For each set of hits among four lanes, the byte shuffle that moves their
// words to the front, in lane order.
struct compaction_table {
  alignas(16) uint8_t shuffle[16][16];
};

constexpr compaction_table make_compaction_table() {
  compaction_table t{};
  for (int mask = 0; mask < 16; ++mask) {
    int placed = 0;
    for (int lane = 0; lane < 4; ++lane) {
      if (!(mask & (1 << lane))) continue;
      for (int b = 0; b < 4; ++b) t.shuffle[mask][4 * placed + b] = uint8_t(4 * lane + b);
      ++placed;
    }
    for (int b = 4 * placed; b < 16; ++b) t.shuffle[mask][b] = 0x80;  // zero
  }
  return t;
}

constexpr compaction_table compaction = make_compaction_table();

// Stage 2: through both entries, onto the pixels, into the hit list.
PNGSPLIT_AVX2 void finish_samples(const batch_starts& starts, const landing_frame& frame,
                                  landed_batch& out) {
  const char* table = reinterpret_cast<const char*>(frame.table->entry);
  const __m256d span_x = _mm256_set1_pd(frame.span_x), span_y = _mm256_set1_pd(frame.span_y);
  const __m128i last_x = _mm_set1_epi32(int(frame.limit_x - 1));
  const __m128i last_y = _mm_set1_epi32(int(frame.limit_y - 1));
  const __m128i row_length = _mm_set1_epi32(int(frame.width));
  int hits = 0;
  for (uint64_t& word : out.inside) word = 0;
  for (int j = 0; j < game_batch; j += 4) {
    for (int k = j + entry_prefetch_distance; k < j + entry_prefetch_distance + 4; ++k) {
      _mm_prefetch(table + starts.first[k], _MM_HINT_T0);
      _mm_prefetch(table + starts.second[k], _MM_HINT_T0);
    }
    __m256d x = _mm256_load_pd(starts.x + j), y = _mm256_load_pd(starts.y + j);
    apply_entry(load_entries(starts.first + j, table), x, y);
    apply_entry(load_entries(starts.second + j, table), x, y);
    const __m128i twice_x = _mm256_cvttpd_epi32(_mm256_mul_pd(span_x, x));
    const __m128i twice_y = _mm256_cvttpd_epi32(_mm256_mul_pd(span_y, y));
    const __m128i inside = _mm_and_si128(within(twice_x, last_x), within(twice_y, last_y));
    const __m128i index =
        _mm_add_epi32(_mm_mullo_epi32(halved_up(twice_y), row_length), halved_up(twice_x));
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(inside));
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(compaction.shuffle[mask]));
    // At most j hits so far, so the four words written lie in the list.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.hit + hits), _mm_shuffle_epi8(index, order));
    hits += __builtin_popcount(unsigned(mask));
    mark_inside(out, j, uint64_t(mask));
  }
  out.hits = hits;
}

}  // namespace

void land_batch_avx2(const uint32_t* draws, const landing_frame& frame, landed_batch& out) {
  batch_starts starts;
  start_samples(draws, starts);
  finish_samples(starts, frame, out);
}

void land_batch_avx2(rng& gen, const landing_frame& frame, landed_batch& out) {
  batch_starts starts;
  start_samples(gen, starts);
  finish_samples(starts, frame, out);
}

#endif
