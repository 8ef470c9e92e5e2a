#ifndef FILTERS_SIMD_SSE2_H
#define FILTERS_SIMD_SSE2_H

// The SSE2 set: 16 bytes a vector. Every x86-64 processor has it, so it
// needs no target region.

#if !defined(__x86_64__)
#error "SSE2 is built for x86-64 only"
#endif

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "simd/dispatch.h"
#include "simd/pack_tables.h"
#include "simd/spread_tables.h"

namespace filters::simd::sse2 {

struct Vec {
    static constexpr std::size_t kWidth = 16;
    __m128i v;
};

inline Vec load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
inline void store(Vec a, void* p) { _mm_storeu_si128(static_cast<__m128i*>(p), a.v); }
inline Vec splat(std::uint8_t c) { return {_mm_set1_epi8(static_cast<char>(c))}; }

inline Vec operator|(Vec a, Vec b) { return {_mm_or_si128(a.v, b.v)}; }
inline Vec operator&(Vec a, Vec b) { return {_mm_and_si128(a.v, b.v)}; }
inline Vec operator^(Vec a, Vec b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Vec operator+(Vec a, Vec b) { return {_mm_add_epi8(a.v, b.v)}; }
inline Vec operator-(Vec a, Vec b) { return {_mm_sub_epi8(a.v, b.v)}; }
inline Vec andnot(Vec a, Vec b) { return {_mm_andnot_si128(b.v, a.v)}; }
// The lanes of b where m is set (all ones), those of a where it is clear.
inline Vec select(Vec m, Vec a, Vec b) { return {_mm_or_si128(_mm_andnot_si128(m.v, a.v), _mm_and_si128(m.v, b.v))}; }
inline Vec adds_u(Vec a, Vec b) { return {_mm_adds_epu8(a.v, b.v)}; }

template <int n>
inline Vec shl(Vec a)
{
    return {_mm_slli_epi64(a.v, n)};
}
template <int n>
inline Vec shr(Vec a)
{
    return {_mm_srli_epi64(a.v, n)};
}

// Each 64-bit lane added, without carries between them.
inline Vec add64(Vec a, Vec b) { return {_mm_add_epi64(a.v, b.v)}; }

// Each 64-bit lane gets the lane before it; the first gets the last lane
// of `before`: a row of words moved on by one word.
inline Vec words_back(Vec a, Vec before)
{
    return {_mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(before.v), _mm_castsi128_pd(a.v), 0x1))};
}
// Whether any bit of `a` is set.
inline bool any(Vec a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a.v, _mm_setzero_si128())) != 0xffff; }

inline Vec eq(Vec a, Vec b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
inline Vec le_u(Vec a, Vec b) { return {_mm_cmpeq_epi8(_mm_min_epu8(a.v, b.v), a.v)}; }
inline Vec gt_s(Vec a, Vec b) { return {_mm_cmpgt_epi8(a.v, b.v)}; }

// SSE2 has no byte shuffle: the lanes go through memory. Slow; for
// completeness, not for inner loops.
inline Vec lookup16(Vec table, Vec index)
{
    alignas(16) std::uint8_t t[16], i[16], out[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), table.v);
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index.v);
    for (unsigned k = 0; k < 16; ++k)
        out[k] = i[k] & 0x80 ? 0 : t[i[k] & 15];
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(out))};
}
inline constexpr bool kFastLookup16 = false;

inline std::uint64_t bits(Vec m) { return static_cast<unsigned>(_mm_movemask_epi8(m.v)); }

inline Vec from_bits(std::uint64_t m)
{
    // Bytes 0 to 7 get the low byte of m, bytes 8 to 15 the high one; then
    // each lane tests its own bit.
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(m & 0xffff));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return {_mm_cmpeq_epi8(_mm_and_si128(v, bit), bit)};
}

inline std::uint64_t bits64(const Vec* m)
{
    return bits(m[0]) | bits(m[1]) << 16 | bits(m[2]) << 32 | bits(m[3]) << 48;
}

// Whether the set has a vector unit, or only models one.
inline constexpr bool kVectorUnit = true;

// SSE2 has no byte shuffle: spreading copies the spans between the
// marked bytes and those left out (detail::SpanSpread).
inline char* store_spread64(const char* src, std::uint16_t pair, std::uint64_t marks, char* w)
{
    return detail::spread_spans64(src, pair, marks, w);
}
inline char* store_spread_kept64(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep, char* w)
{
    return detail::spread_spans64(src, pair, marks, keep, w);
}

inline char* store_kept64(const Vec* r, std::uint64_t keep, char* w)
{
    alignas(16) std::uint8_t bytes[64];
    for (std::size_t i = 0; i < 4; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes + i * 16), r[i].v);
    return detail::pack_bytes64(bytes, keep, w);
}

#include "simd/block64.h"

} // namespace filters::simd::sse2

#endif
