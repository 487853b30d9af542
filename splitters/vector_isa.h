// The x86 vector extensions some loops use when the processor has them,
// chosen at run time: the intrinsics, the target attributes that let one
// function use an extension the rest of the program may not assume, and the
// tests for each. On other processors every test is false.
//
// With PNGSPLIT_EMULATED_VECTORS defined (a test build only) the intrinsics
// are portable C++ from SIMDe instead, no function needs a target, and every
// test is true, so the vector paths run on any processor.
#pragma once

#if defined(PNGSPLIT_EMULATED_VECTORS)
#define PNGSPLIT_WIDE_VECTORS 1
#include "emulated_vectors.h"
#define PNGSPLIT_WIDE
#define PNGSPLIT_WIDE_INLINE inline
#define PNGSPLIT_AVX2
#define PNGSPLIT_AVX2_INLINE inline
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PNGSPLIT_WIDE_VECTORS 1
// GCC 12 reports its own intrinsics' undefined starting values when they are
// inlined into a function with a wider target.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#define PNGSPLIT_WIDE __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw")))
// For the helpers of a wide loop, which must melt into it.
#define PNGSPLIT_WIDE_INLINE \
  inline __attribute__((always_inline, target("avx512f,avx512dq,avx512vl,avx512bw")))
// The same for 256-bit loops.
#define PNGSPLIT_AVX2 __attribute__((target("avx2,popcnt")))
#define PNGSPLIT_AVX2_INLINE inline __attribute__((always_inline, target("avx2,popcnt")))
#else
#define PNGSPLIT_WIDE_VECTORS 0
#endif

// True when the 512-bit paths may run on this processor.
inline bool wide_vectors_available() {
#if defined(PNGSPLIT_EMULATED_VECTORS)
  return true;
#elif PNGSPLIT_WIDE_VECTORS
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  return available;
#else
  return false;
#endif
}

// True when the 256-bit paths may run on this processor.
inline bool avx2_available() {
#if defined(PNGSPLIT_EMULATED_VECTORS)
  return true;
#elif PNGSPLIT_WIDE_VECTORS
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return available;
#else
  return false;
#endif
}
