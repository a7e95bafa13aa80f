#pragma once

/// Put before the definition of a hot row function, which must not throw. It and everything that it
/// calls are compiled for the baseline, for AVX2 and for AVX-512, and the loader picks one.
///
/// The choice is made before a sanitizer's runtime is ready, so those builds keep the baseline.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define ZARN_HOT_ROW __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), flatten))
#else
#define ZARN_HOT_ROW
#endif

/// Put before a loop in which no iteration reads what another writes, so that it is vectorised
/// although the compiler cannot tell its rows apart.
#if defined(__clang__)
#define ZARN_INDEPENDENT_ITERATIONS
#else
#define ZARN_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#endif
