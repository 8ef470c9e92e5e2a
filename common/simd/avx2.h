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

#include "simd/dispatch.h"
#include "simd/pack_tables.h"
#include "simd/spread_tables.h"
#include "simd/target.h"

FILTERS_SIMD_REGION_BEGIN_avx2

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
// The lanes of b where m is set (all ones), those of a where it is clear.
inline Vec select(Vec m, Vec a, Vec b) { return {_mm256_blendv_epi8(a.v, b.v, m.v)}; }
inline Vec adds_u(Vec a, Vec b) { return {_mm256_adds_epu8(a.v, b.v)}; }

// Each 64-bit lane shifted by n bits.
template <int n>
inline Vec shl(Vec a)
{
    return {_mm256_slli_epi64(a.v, n)};
}
template <int n>
inline Vec shr(Vec a)
{
    return {_mm256_srli_epi64(a.v, n)};
}

// Each 64-bit lane added, without carries between them.
inline Vec add64(Vec a, Vec b) { return {_mm256_add_epi64(a.v, b.v)}; }

// Each 64-bit lane gets the lane before it; the first gets the last lane
// of `before`: a row of words moved on by one word.
inline Vec words_back(Vec a, Vec before)
{
    constexpr int kRotate = _MM_SHUFFLE(2, 1, 0, 3); // lane i takes lane i - 1, the first the last
    return {_mm256_blend_epi32(_mm256_permute4x64_epi64(a.v, kRotate), _mm256_permute4x64_epi64(before.v, kRotate), 0x03)};
}
// Whether any bit of `a` is set.
inline bool any(Vec a) { return !_mm256_testz_si256(a.v, a.v); }

inline Vec eq(Vec a, Vec b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
inline Vec le_u(Vec a, Vec b) { return {_mm256_cmpeq_epi8(_mm256_min_epu8(a.v, b.v), a.v)}; }
inline Vec gt_s(Vec a, Vec b) { return {_mm256_cmpgt_epi8(a.v, b.v)}; }

// Shuffles within each half of 16 lanes, as the instruction does.
inline Vec lookup16(Vec table, Vec index) { return {_mm256_shuffle_epi8(table.v, index.v)}; }
inline constexpr bool kFastLookup16 = true;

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
// and returns the new write position; stores 16 bytes. One shuffle packs
// each group of 8 lanes to its own start; the low 16 bytes are stored, and
// then the high group's 8 over the rest of the low group's.
inline char* store_kept16(__m128i v, unsigned keep, char* w)
{
    const auto& t = detail::kPack;
    const unsigned lo = keep & 0xff, hi = keep >> 8 & 0xff;
    const __m128i index = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.index[lo]))),
        reinterpret_cast<const double*>(t.index_high[hi])));
    const __m128i groups = _mm_shuffle_epi8(v, index);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), groups);
    w += t.count[lo];
    // movhps, which stores to any address (unlike _mm_storeh_pd's double).
    _mm_storeh_pi(reinterpret_cast<__m64*>(w), _mm_castsi128_ps(groups));
    return w + t.count[hi];
}

// The same for 32 lanes, a half of 16 at a time; stores 32 bytes.
inline char* store_kept32(__m256i v, std::uint32_t keep, char* w)
{
    w = store_kept16(_mm256_castsi256_si128(v), keep & 0xffff, w);
    return store_kept16(_mm256_extracti128_si256(v, 1), keep >> 16, w);
}

inline char* store_kept64(const Vec* r, std::uint64_t keep, char* w)
{
    w = store_kept32(r[0].v, static_cast<std::uint32_t>(keep), w);
    return store_kept32(r[1].v, static_cast<std::uint32_t>(keep >> 32), w);
}

// Whether the set has a vector unit, or only models one.
inline constexpr bool kVectorUnit = true;

// Spreading a group at a time: the group loaded into every 8 lanes, the
// pair blended over lanes kPairLane and kPairLane + 1 of each half, and
// one shuffle by the mask's row of the table; with bytes left out, each
// half of 16 lanes is shuffled by the row of one half of the group.
struct Spread {
    static __m256i group_and_pair(const char* group, std::uint16_t pair);
    static char* spread8(const char* group, std::uint16_t pair, unsigned marks, char* w);
    static char* spread_kept8(const char* group, std::uint16_t pair, unsigned low, unsigned high, char* w);
};
inline __m256i Spread::group_and_pair(const char* group, std::uint16_t pair)
{
    static_assert(detail::kPairLane == 8, "the blend puts the pair in the 16-bit lane 4 of each half");
    const __m256i copies = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(group)));
    return _mm256_blend_epi16(copies, _mm256_set1_epi16(static_cast<short>(pair)), 0x10);
}
inline char* Spread::spread8(const char* group, std::uint16_t pair, unsigned marks, char* w)
{
    const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(detail::kSpread.index[marks]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), _mm256_shuffle_epi8(group_and_pair(group, pair), index));
    return w + detail::kSpread.count[marks];
}
inline char* Spread::spread_kept8(const char* group, std::uint16_t pair, unsigned low, unsigned high, char* w)
{
    static_assert(detail::kHalfStore == 16, "each half of the group is one half of the vector");
    const auto& t = detail::kSpreadKept;
    const __m256i index =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.index[0][low]))),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(t.index[1][high])), 1);
    const __m256i spread = _mm256_shuffle_epi8(group_and_pair(group, pair), index);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_castsi256_si128(spread));
    w += t.count[low];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_extracti128_si256(spread, 1));
    return w + t.count[high];
}
inline char* store_spread64(const char* src, std::uint16_t pair, const std::uint64_t& marks, char* w)
{
    return detail::spread_groups64<Spread>(src, pair, marks, w);
}
inline char* store_spread_kept64(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep, char* w)
{
    return detail::spread_kept_groups64<Spread>(src, pair, marks, keep, w);
}

#include "simd/block64.h"

// Compaction with BMI2's pext, 8 bytes at a time: pext gathers the kept
// bytes of each group of 8 by the group's mask spread to bytes, from a
// table; where the table form shuffles in the vector unit, this works in
// the integer unit, beside it. Fast only where the processor runs pext
// fast (fast_pext()).
inline char* store_kept8_pext(std::uint64_t bytes, unsigned keep, char* w)
{
    const std::uint64_t kept = _pext_u64(bytes, detail::kPack.byte_mask[keep]);
    __builtin_memcpy(w, &kept, sizeof kept);
    return w + detail::kPack.count[keep];
}

inline char* store_kept16_pext(__m128i v, unsigned keep, char* w)
{
    w = store_kept8_pext(static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)), keep & 0xff, w);
    return store_kept8_pext(static_cast<std::uint64_t>(_mm_extract_epi64(v, 1)), keep >> 8 & 0xff, w);
}

template <>
struct Packer<Pack::pext> {
    static char* store(const Vec* r, std::uint64_t keep, char* w)
    {
        w = store_kept16_pext(_mm256_castsi256_si128(r[0].v), keep & 0xffff, w);
        w = store_kept16_pext(_mm256_extracti128_si256(r[0].v, 1), keep >> 16 & 0xffff, w);
        w = store_kept16_pext(_mm256_castsi256_si128(r[1].v), keep >> 32 & 0xffff, w);
        return store_kept16_pext(_mm256_extracti128_si256(r[1].v, 1), keep >> 48 & 0xffff, w);
    }
};

} // namespace filters::simd::avx2

FILTERS_SIMD_REGION_END_avx2

#endif
