// The x86 intrinsics as SIMDe's portable C++, for the test build that plays
// the vector landing paths and generator fills on processors without AVX2
// or AVX-512. vector_isa.h includes this in place of <immintrin.h> when
// PNGSPLIT_EMULATED_VECTORS is defined; nothing else does.
//
// Here SIMDe (0.7.4) is completed and corrected for those paths: the
// conversions it lacks, and the ones whose plain C++ casts are undefined for
// NaN and out-of-range values, give the hardware's results (the most
// negative integer); the 64-bit multiply wraps as the hardware's does
// instead of overflowing a signed integer; the rounding argument of
// _mm512_roundscale_pd is evaluated whole.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

namespace emulated_vectors {

template <class Lane, class Vector>
std::array<Lane, sizeof(Vector) / sizeof(Lane)> lanes_of(const Vector& v) {
  std::array<Lane, sizeof(Vector) / sizeof(Lane)> lanes;
  std::memcpy(lanes.data(), &v, sizeof v);
  return lanes;
}

template <class Vector, class Lane, size_t count>
Vector vector_of(const std::array<Lane, count>& lanes) {
  static_assert(sizeof(Vector) == sizeof lanes);
  Vector v;
  std::memcpy(&v, lanes.data(), sizeof v);
  return v;
}

// Truncation toward zero, or the most negative value, as the hardware gives
// for NaN and for values whose integer part does not fit (those between
// -2^n - 1 and -2^n truncate to it anyway).
template <class Int> Int truncated(double v) {
  constexpr double limit = -static_cast<double>(std::numeric_limits<Int>::min());  // 2^n
  if (v >= -limit && v < limit) return static_cast<Int>(v);
  return std::numeric_limits<Int>::min();
}

inline __m512d cvtepi32_pd(__m256i a) {
  const auto in = lanes_of<int32_t>(a);
  std::array<double, 8> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = in[i];
  return vector_of<__m512d>(out);
}

inline __m512i cvttpd_epi64(__m512d a) {
  const auto in = lanes_of<double>(a);
  std::array<int64_t, 8> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = truncated<int64_t>(in[i]);
  return vector_of<__m512i>(out);
}

inline __m128i cvttpd_epi32(__m256d a) {
  const auto in = lanes_of<double>(a);
  std::array<int32_t, 4> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = truncated<int32_t>(in[i]);
  return vector_of<__m128i>(out);
}

inline __m512i mullo_epi64(__m512i a, __m512i b) {
  const auto x = lanes_of<uint64_t>(a), y = lanes_of<uint64_t>(b);
  std::array<uint64_t, 8> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = x[i] * y[i];
  return vector_of<__m512i>(out);
}

}  // namespace emulated_vectors

// Missing from SIMDe 0.7.4.
#if defined(SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES)
typedef simde__mmask8 __mmask8;
#endif
#if !defined(_MM_FROUND_NO_EXC)
#define _MM_FROUND_NO_EXC SIMDE_MM_FROUND_NO_EXC
#endif
#undef _mm512_cvtepi32_pd
#define _mm512_cvtepi32_pd(a) emulated_vectors::cvtepi32_pd(a)
#undef _mm512_cvttpd_epi64
#define _mm512_cvttpd_epi64(a) emulated_vectors::cvttpd_epi64(a)
// SIMDe's macro uses its rounding argument unparenthesised: `A | B` would
// shift B alone.
#undef _mm512_roundscale_pd
#define _mm512_roundscale_pd(a, imm8) simde_mm512_roundscale_pd(a, (imm8))
// SIMDe's portable versions cast out-of-range values or multiply signed lanes.
#undef _mm256_cvttpd_epi32
#define _mm256_cvttpd_epi32(a) emulated_vectors::cvttpd_epi32(a)
#undef _mm512_mullo_epi64
#define _mm512_mullo_epi64(a, b) emulated_vectors::mullo_epi64(a, b)
