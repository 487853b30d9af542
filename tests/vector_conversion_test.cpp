// The truncations toward zero that the vector paths rely on, for NaN,
// infinities and values beyond the integers too, with the results the
// processor gives. Built natively this checks the processor where it has the
// extension; in emulated_vector_tests it checks the emulation.
#include "vector_isa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if PNGSPLIT_WIDE_VECTORS

namespace {

constexpr int32_t min32 = std::numeric_limits<int32_t>::min();
constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct truncation_case {
  double value;
  double toward_zero;  // rounded toward zero, as a double
  int32_t int32;       // converted to 32 bits, the most negative if it does not fit
  int64_t int64;       // likewise to 64 bits
};

const truncation_case cases[] = {
    {0.5, 0.0, 0, 0},
    {-0.4, -0.0, 0, 0},
    {0x1.fffffffffffffp-1, 0.0, 0, 0},
    {2.5, 2.0, 2, 2},
    {-2.5, -2.0, -2, -2},
    {0x1p52 + 1.0, 0x1p52 + 1.0, min32, (int64_t(1) << 52) + 1},
    {2147483647.75, 2147483647.0, 2147483647, 2147483647},
    {-2147483648.75, -2147483648.0, min32, -2147483648LL},
    {2147483648.0, 2147483648.0, min32, 2147483648LL},
    {-2147483649.0, -2147483649.0, min32, -2147483649LL},
    {0x1.fffffffffffffp62, 0x1.fffffffffffffp62, min32, 0x7ffffffffffffc00LL},
    {-0x1p63, -0x1p63, min32, min64},
    {0x1p63, 0x1p63, min32, min64},
    {-1e300, -1e300, min32, min64},
    {inf, inf, min32, min64},
    {-inf, -inf, min32, min64},
    {nan, nan, min32, min64},
};
constexpr int case_count = sizeof cases / sizeof cases[0];

// The values in whole vectors of eight, so every lane sees several of them.
std::vector<double> values() {
  std::vector<double> v((case_count + 7) / 8 * 8, 0.0);
  for (int i = 0; i < case_count; ++i) v[i] = cases[i].value;
  return v;
}

PNGSPLIT_AVX2 void truncate_avx2(const double* in, int32_t* out, size_t count) {
  for (size_t i = 0; i < count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(_mm256_loadu_pd(in + i)));
}

PNGSPLIT_WIDE void truncate_wide(const double* in, double* toward_zero, int64_t* out,
                                 size_t count) {
  constexpr int truncate_quietly = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
  for (size_t i = 0; i < count; i += 8) {
    const __m512d v = _mm512_loadu_pd(in + i);
    _mm512_storeu_pd(toward_zero + i, _mm512_roundscale_pd(v, truncate_quietly));
    _mm512_storeu_si512(out + i, _mm512_cvttpd_epi64(v));
  }
}

TEST(VectorTruncation, Avx2ConvertsTo32BitsAsTheProcessor) {
  if (!avx2_available()) GTEST_SKIP() << "no AVX2 here";
  const std::vector<double> in = values();
  std::vector<int32_t> out(in.size());
  truncate_avx2(in.data(), out.data(), in.size());
  for (int i = 0; i < case_count; ++i) EXPECT_EQ(out[i], cases[i].int32) << cases[i].value;
}

TEST(VectorTruncation, WideRoundsAndConvertsTo64BitsAsTheProcessor) {
  if (!wide_vectors_available()) GTEST_SKIP() << "no AVX-512 here";
  const std::vector<double> in = values();
  std::vector<double> toward_zero(in.size());
  std::vector<int64_t> out(in.size());
  truncate_wide(in.data(), toward_zero.data(), out.data(), in.size());
  for (int i = 0; i < case_count; ++i) {
    const truncation_case& c = cases[i];
    SCOPED_TRACE(c.value);
    if (std::isnan(c.toward_zero)) {
      EXPECT_TRUE(std::isnan(toward_zero[i]));
    } else {
      EXPECT_EQ(toward_zero[i], c.toward_zero);
      EXPECT_EQ(std::signbit(toward_zero[i]), std::signbit(c.toward_zero));
    }
    EXPECT_EQ(out[i], c.int64);
  }
}

}  // namespace

#endif
