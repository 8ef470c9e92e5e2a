#ifndef FILTERS_SIMD_NEON_H
#define FILTERS_SIMD_NEON_H

// The NEON set: 16 bytes a vector. Every 64-bit ARM processor has it, so it
// needs no target region.

#if !defined(__aarch64__)
#error "NEON is built for 64-bit ARM only"
#endif

#include <arm_neon.h>
#include <cstddef>
#include <cstdint>

#include "simd/dispatch.h"
#include "simd/pack_tables.h"
#include "simd/spread_tables.h"

namespace filters::simd::neon {

struct Vec {
    static constexpr std::size_t kWidth = 16;
    uint8x16_t v;
};

inline Vec load(const void* p) { return {vld1q_u8(static_cast<const std::uint8_t*>(p))}; }
inline void store(Vec a, void* p) { vst1q_u8(static_cast<std::uint8_t*>(p), a.v); }
inline Vec splat(std::uint8_t c) { return {vdupq_n_u8(c)}; }

inline Vec operator|(Vec a, Vec b) { return {vorrq_u8(a.v, b.v)}; }
inline Vec operator&(Vec a, Vec b) { return {vandq_u8(a.v, b.v)}; }
inline Vec operator^(Vec a, Vec b) { return {veorq_u8(a.v, b.v)}; }
inline Vec operator+(Vec a, Vec b) { return {vaddq_u8(a.v, b.v)}; }
inline Vec operator-(Vec a, Vec b) { return {vsubq_u8(a.v, b.v)}; }
inline Vec andnot(Vec a, Vec b) { return {vbicq_u8(a.v, b.v)}; }
// The lanes of b where m is set (all ones), those of a where it is clear.
inline Vec select(Vec m, Vec a, Vec b) { return {vbslq_u8(m.v, b.v, a.v)}; }
inline Vec adds_u(Vec a, Vec b) { return {vqaddq_u8(a.v, b.v)}; }

template <int n>
inline Vec shl(Vec a)
{
    return {vreinterpretq_u8_u64(vshlq_n_u64(vreinterpretq_u64_u8(a.v), n))};
}
template <int n>
inline Vec shr(Vec a)
{
    return {vreinterpretq_u8_u64(vshrq_n_u64(vreinterpretq_u64_u8(a.v), n))};
}

// Each 64-bit lane added, without carries between them.
inline Vec add64(Vec a, Vec b)
{
    return {vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(a.v), vreinterpretq_u64_u8(b.v)))};
}

// Each 64-bit lane gets the lane before it; the first gets the last lane
// of `before`: a row of words moved on by one word.
inline Vec words_back(Vec a, Vec before)
{
    return {vreinterpretq_u8_u64(vextq_u64(vreinterpretq_u64_u8(before.v), vreinterpretq_u64_u8(a.v), 1))};
}
// Whether any bit of `a` is set.
inline bool any(Vec a) { return vmaxvq_u32(vreinterpretq_u32_u8(a.v)) != 0; }

inline Vec eq(Vec a, Vec b) { return {vceqq_u8(a.v, b.v)}; }
inline Vec le_u(Vec a, Vec b) { return {vcleq_u8(a.v, b.v)}; }
inline Vec gt_s(Vec a, Vec b) { return {vcgtq_s8(vreinterpretq_s8_u8(a.v), vreinterpretq_s8_u8(b.v))}; }

// The table instruction gives 0 for an index of 16 or more; keeping only
// the low four bits and the top bit gives the x86 shuffle's meaning.
inline Vec lookup16(Vec table, Vec index) { return {vqtbl1q_u8(table.v, vandq_u8(index.v, vdupq_n_u8(0x8f)))}; }
inline constexpr bool kFastLookup16 = true;

namespace lanes {
// Lane k's weight is bit k % 8: adding the weighted lanes of 8 gives a byte
// of the mask.
inline uint8x16_t weights()
{
    static constexpr std::uint8_t w[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    return vld1q_u8(w);
}
} // namespace lanes

inline std::uint64_t bits(Vec m)
{
    const uint8x16_t weighted = vandq_u8(m.v, lanes::weights());
    return vaddv_u8(vget_low_u8(weighted)) | std::uint64_t{vaddv_u8(vget_high_u8(weighted))} << 8;
}

inline Vec from_bits(std::uint64_t m)
{
    const uint8x16_t v = vcombine_u8(vdup_n_u8(static_cast<std::uint8_t>(m)),
                                     vdup_n_u8(static_cast<std::uint8_t>(m >> 8)));
    return {vtstq_u8(v, lanes::weights())};
}

// Folds the compare results of 64 bytes into one mask with pairwise adds.
inline std::uint64_t bits64(const Vec* m)
{
    const uint8x16_t w = lanes::weights();
    const uint8x16_t b0 = vandq_u8(m[0].v, w), b1 = vandq_u8(m[1].v, w);
    const uint8x16_t b2 = vandq_u8(m[2].v, w), b3 = vandq_u8(m[3].v, w);
    uint8x16_t s = vpaddq_u8(vpaddq_u8(b0, b1), vpaddq_u8(b2, b3));
    s = vpaddq_u8(s, s);
    return vgetq_lane_u64(vreinterpretq_u64_u8(s), 0);
}

// As on AVX2: each half of 8 packed with one table lookup, the gap closed
// with another.
inline char* store_kept16(uint8x16_t v, unsigned keep, char* w)
{
    const unsigned lo = keep & 0xff, hi = keep >> 8;
    const uint8x8_t lo_index = vld1_u8(detail::kPack.index[lo]);
    const uint8x8_t hi_index = vadd_u8(vld1_u8(detail::kPack.index[hi]), vdup_n_u8(8));
    const uint8x16_t halves = vqtbl1q_u8(v, vcombine_u8(lo_index, hi_index));
    const unsigned low_count = detail::kPack.count[lo];
    const uint8x16_t close = vld1q_u8(detail::kPack.close_gap[low_count]);
    vst1q_u8(reinterpret_cast<std::uint8_t*>(w), vqtbl1q_u8(halves, close));
    return w + low_count + detail::kPack.count[hi];
}

// Whether the set has a vector unit, or only models one.
inline constexpr bool kVectorUnit = true;

// Spreading a group at a time: the group and the pair in one vector, and
// two table lookups by the mask's row of the table; with bytes left out,
// one lookup by the row of each half of the group.
struct Spread {
    static uint8x16_t group_and_pair(const char* group, std::uint16_t pair);
    static char* spread8(const char* group, std::uint16_t pair, unsigned marks, char* w);
    static char* spread_kept8(const char* group, std::uint16_t pair, unsigned low, unsigned high, char* w);
};
inline uint8x16_t Spread::group_and_pair(const char* group, std::uint16_t pair)
{
    return vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(detail::load_group8(group)), vcreate_u64(pair)));
}
inline char* Spread::spread8(const char* group, std::uint16_t pair, unsigned marks, char* w)
{
    const uint8x16_t src = group_and_pair(group, pair);
    const std::uint8_t* index = detail::kSpread.index[marks];
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(w);
    vst1q_u8(out, vqtbl1q_u8(src, vld1q_u8(index)));
    vst1q_u8(out + 16, vqtbl1q_u8(src, vld1q_u8(index + 16)));
    return w + detail::kSpread.count[marks];
}
inline char* Spread::spread_kept8(const char* group, std::uint16_t pair, unsigned low, unsigned high, char* w)
{
    static_assert(detail::kHalfStore == 16, "a half's row is one lookup");
    const auto& t = detail::kSpreadKept;
    const uint8x16_t src = group_and_pair(group, pair);
    vst1q_u8(reinterpret_cast<std::uint8_t*>(w), vqtbl1q_u8(src, vld1q_u8(t.index[0][low])));
    w += t.count[low];
    vst1q_u8(reinterpret_cast<std::uint8_t*>(w), vqtbl1q_u8(src, vld1q_u8(t.index[1][high])));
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

inline char* store_kept64(const Vec* r, std::uint64_t keep, char* w)
{
    for (unsigned i = 0; i < 4; ++i)
        w = store_kept16(r[i].v, static_cast<unsigned>(keep >> (16 * i)) & 0xffff, w);
    return w;
}

#include "simd/block64.h"

} // namespace filters::simd::neon

#endif
