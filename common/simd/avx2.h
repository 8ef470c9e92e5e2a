#ifndef FILTERS_SIMD_AVX2_H
#define FILTERS_SIMD_AVX2_H

// The AVX2 set: 32 bytes a vector. Compiled inside a target region, and run
// only where the dispatch point has found AVX2 (and BMI1, BMI2, POPCNT).

#if !defined(__x86_64__)
#error "AVX2 is built for x86-64 only"
#endif

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "simd/pack_tables.h"
#include "simd/target.h"

FILTERS_AVX2_REGION_BEGIN

namespace filters::simd::avx2 {

struct Vec {
    static constexpr std::size_t kWidth = 32;
    __m256i v;
};

inline Vec load(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
inline void store(Vec a, void* p) { _mm256_storeu_si256(static_cast<__m256i*>(p), a.v); }
inline Vec splat(std::uint8_t c) { return {_mm256_set1_epi8(static_cast<char>(c))}; }

inline Vec operator|(Vec a, Vec b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Vec operator&(Vec a, Vec b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Vec operator^(Vec a, Vec b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline Vec operator+(Vec a, Vec b) { return {_mm256_add_epi8(a.v, b.v)}; }
inline Vec operator-(Vec a, Vec b) { return {_mm256_sub_epi8(a.v, b.v)}; }
inline Vec andnot(Vec a, Vec b) { return {_mm256_andnot_si256(b.v, a.v)}; }

inline Vec eq(Vec a, Vec b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
inline Vec le_u(Vec a, Vec b) { return {_mm256_cmpeq_epi8(_mm256_min_epu8(a.v, b.v), a.v)}; }
inline Vec gt_s(Vec a, Vec b) { return {_mm256_cmpgt_epi8(a.v, b.v)}; }

// Shuffles within each half of 16 lanes, as the instruction does.
inline Vec lookup16(Vec table, Vec index) { return {_mm256_shuffle_epi8(table.v, index.v)}; }

inline std::uint64_t bits(Vec m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m.v)); }

inline Vec from_bits(std::uint64_t m)
{
    // Each group of 8 lanes gets the byte of m that holds its bits; then
    // each lane tests its own bit.
    const __m256i all = _mm256_set1_epi32(static_cast<int>(m & 0xffffffff));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, //
                                            2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, //
                                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i v = _mm256_shuffle_epi8(all, spread);
    return {_mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit)};
}

inline std::uint64_t bits64(const Vec* m) { return bits(m[0]) | bits(m[1]) << 32; }

// Writes the bytes of `v` whose bits are set in `keep` at `w`, in order,
// and returns the new write position; stores 32 bytes. Each group of 8
// lanes is packed to its own start with one shuffle, then in each half of
// 16 the gap between its two groups is closed with another; the halves are
// stored one after the other.
inline char* store_kept32(__m256i v, std::uint32_t keep, char* w)
{
    const auto& t = detail::kPack;
    const unsigned m0 = keep & 0xff, m1 = keep >> 8 & 0xff, m2 = keep >> 16 & 0xff, m3 = keep >> 24;
    const __m128i lo = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.index[m0])),
                                        *reinterpret_cast<const long long*>(t.index[m1]), 1);
    const __m128i hi = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.index[m2])),
                                        *reinterpret_cast<const long long*>(t.index[m3]), 1);
    // The second group of each half is lanes 8 to 15 of that half.
    const __m256i index = _mm256_add_epi8(_mm256_set_m128i(hi, lo),
                                          _mm256_setr_epi64x(0, 0x0808080808080808, 0, 0x0808080808080808));
    const __m256i groups = _mm256_shuffle_epi8(v, index);
    const unsigned c0 = static_cast<unsigned>(__builtin_popcount(m0));
    const unsigned c2 = static_cast<unsigned>(__builtin_popcount(m2));
    const __m256i close = _mm256_set_m128i(
        _mm_load_si128(reinterpret_cast<const __m128i*>(t.close_gap[c2])),
        _mm_load_si128(reinterpret_cast<const __m128i*>(t.close_gap[c0])));
    const __m256i halves = _mm256_shuffle_epi8(groups, close);
    const unsigned low_half = static_cast<unsigned>(__builtin_popcount(keep & 0xffff));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_castsi256_si128(halves));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + low_half), _mm256_extracti128_si256(halves, 1));
    return w + __builtin_popcount(keep);
}

inline char* store_kept64(const Vec* r, std::uint64_t keep, char* w)
{
    w = store_kept32(r[0].v, static_cast<std::uint32_t>(keep), w);
    return store_kept32(r[1].v, static_cast<std::uint32_t>(keep >> 32), w);
}

#include "simd/block64.h"

} // namespace filters::simd::avx2

FILTERS_AVX2_REGION_END

#endif
