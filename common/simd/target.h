#ifndef FILTERS_SIMD_TARGET_H
#define FILTERS_SIMD_TARGET_H

// Regions of code compiled for an instruction set beyond the baseline.
// Everything a region uses from shared headers (the standard library, the
// rules, the layer's tables) must be included before the region opens: an
// inline function defined inside a region is compiled for that set, and the
// linker may keep that copy for callers outside it, which would then crash
// on older processors. So a region holds only code of its own set's
// namespace, and no #include of a shared header.
//
// Each set's region is opened and closed by the macros named after it in
// the list of sets (simd/sets.h), FILTERS_SIMD_REGION_BEGIN_<set> and
// FILTERS_SIMD_REGION_END_<set>, so that the sources made from one
// template for every set, and the set's own header, open it one way. Only
// AVX2 has a region; it also enables BMI1, BMI2 and POPCNT, which every
// AVX2 processor has and which the dispatch point checks for as well.

#if defined(__clang__)
// _Pragma takes one string literal, which is why this line is long.
// clang-format off
#define FILTERS_SIMD_REGION_BEGIN_avx2 _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi,bmi2,popcnt\"))), apply_to = function)")
// clang-format on
#define FILTERS_SIMD_REGION_END_avx2 _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define FILTERS_SIMD_REGION_BEGIN_avx2                                                             \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,popcnt\")")
#define FILTERS_SIMD_REGION_END_avx2 _Pragma("GCC pop_options")
#else
#error "the AVX2 region needs GCC or clang"
#endif

#define FILTERS_SIMD_REGION_BEGIN_sse2
#define FILTERS_SIMD_REGION_END_sse2
#define FILTERS_SIMD_REGION_BEGIN_neon
#define FILTERS_SIMD_REGION_END_neon
#define FILTERS_SIMD_REGION_BEGIN_scalar
#define FILTERS_SIMD_REGION_END_scalar

#endif
