#ifndef FILTERS_SIMD_SCALAR_H
#define FILTERS_SIMD_SCALAR_H

// The scalar set: a "vector" of 16 bytes in plain memory, each operation a
// loop over its lanes. The portable fallback, and the plainest statement of
// what every operation means.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/dispatch.h"
#include "simd/pack_tables.h"
#include "simd/spread_tables.h"

namespace filters::simd::scalar {

struct Vec {
    static constexpr std::size_t kWidth = 16;
    std::array<std::uint8_t, kWidth> lane;
};

namespace lanes {
template <class F>
inline Vec map(Vec a, Vec b, F f)
{
    Vec out;
    for (std::size_t i = 0; i < Vec::kWidth; ++i)
        out.lane[i] = static_cast<std::uint8_t>(f(a.lane[i], b.lane[i]));
    return out;
}
inline std::uint8_t truth(bool b) { return b ? 0xff : 0; }
} // namespace lanes

inline Vec load(const void* p)
{
    Vec v;
    std::memcpy(v.lane.data(), p, Vec::kWidth);
    return v;
}
inline void store(Vec a, void* p) { std::memcpy(p, a.lane.data(), Vec::kWidth); }
inline Vec splat(std::uint8_t c)
{
    Vec v;
    v.lane.fill(c);
    return v;
}

inline Vec operator|(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x | y; }); }
inline Vec operator&(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x & y; }); }
inline Vec operator^(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x ^ y; }); }
inline Vec operator+(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x + y; }); }
inline Vec operator-(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x - y; }); }
// a & ~b
inline Vec andnot(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x & ~y; }); }
// The lanes of b where m is set (all ones), those of a where it is clear.
inline Vec select(Vec m, Vec a, Vec b)
{
    for (std::size_t i = 0; i < Vec::kWidth; ++i)
        a.lane[i] = static_cast<std::uint8_t>((a.lane[i] & ~m.lane[i]) | (b.lane[i] & m.lane[i]));
    return a;
}
// a + b as unsigned bytes, at most 0xff
inline Vec adds_u(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return x + y > 0xff ? 0xff : x + y; }); }

// Each 64-bit lane, its first byte the low one, shifted by n bits.
namespace lanes {
template <class F>
inline Vec map64(Vec a, F f)
{
    static_assert(Vec::kWidth % 8 == 0);
    for (std::size_t i = 0; i < Vec::kWidth; i += 8) {
        std::uint64_t x = 0;
        for (std::size_t b = 0; b < 8; ++b)
            x |= std::uint64_t{a.lane[i + b]} << (8 * b);
        x = f(x);
        for (std::size_t b = 0; b < 8; ++b)
            a.lane[i + b] = static_cast<std::uint8_t>(x >> (8 * b));
    }
    return a;
}
} // namespace lanes
template <int n>
inline Vec shl(Vec a)
{
    return lanes::map64(a, [](std::uint64_t x) { return x << n; });
}
template <int n>
inline Vec shr(Vec a)
{
    return lanes::map64(a, [](std::uint64_t x) { return x >> n; });
}

// Each 64-bit lane added, without carries between them.
inline Vec add64(Vec a, Vec b)
{
    for (std::size_t i = 0; i < Vec::kWidth; i += 8) {
        unsigned carry = 0;
        for (std::size_t b8 = i; b8 < i + 8; ++b8) {
            const unsigned sum = a.lane[b8] + b.lane[b8] + carry;
            a.lane[b8] = static_cast<std::uint8_t>(sum);
            carry = sum >> 8;
        }
    }
    return a;
}

// Each 64-bit lane gets the lane before it; the first gets the last lane
// of `before`: a row of words moved on by one word.
inline Vec words_back(Vec a, Vec before)
{
    constexpr std::size_t kWord = 8;
    Vec r;
    std::memcpy(r.lane.data(), before.lane.data() + Vec::kWidth - kWord, kWord);
    std::memcpy(r.lane.data() + kWord, a.lane.data(), Vec::kWidth - kWord);
    return r;
}
// Whether any bit of `a` is set.
inline bool any(Vec a)
{
    for (const std::uint8_t x : a.lane)
        if (x)
            return true;
    return false;
}

// Compares give 0xff in the lanes where they hold, 0 elsewhere.
inline Vec eq(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return lanes::truth(x == y); }); }
// a <= b as unsigned bytes
inline Vec le_u(Vec a, Vec b) { return lanes::map(a, b, [](unsigned x, unsigned y) { return lanes::truth(x <= y); }); }
// a > b as signed bytes
inline Vec gt_s(Vec a, Vec b)
{
    return lanes::map(a, b, [](std::uint8_t x, std::uint8_t y) {
        return lanes::truth(static_cast<std::int8_t>(x) > static_cast<std::int8_t>(y));
    });
}

// A byte shuffle within each group of 16 lanes: lane i gets the lane
// index[i] % 16 of its group in `table`, or 0 where index[i] has its top
// bit set. (Every set means the same; on sets of 16 lanes the group is the
// whole vector.)
inline Vec lookup16(Vec table, Vec index)
{
    Vec out;
    for (std::size_t i = 0; i < Vec::kWidth; ++i)
        out.lane[i] = index.lane[i] & 0x80 ? 0 : table.lane[index.lane[i] & 15];
    return out;
}
// Whether lookup16 costs about what a compare does, so that an algorithm
// may classify bytes by table rather than by a compare for each class.
inline constexpr bool kFastLookup16 = true;

// A mask of compare results (lanes of 0 or 0xff), lane k as bit k.
inline std::uint64_t bits(Vec m)
{
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < Vec::kWidth; ++i)
        out |= std::uint64_t{m.lane[i]} >> 7 << i;
    return out;
}

// 0xff in the lanes whose bits are set in the low kWidth bits of `m`.
inline Vec from_bits(std::uint64_t m)
{
    Vec out;
    for (std::size_t i = 0; i < Vec::kWidth; ++i)
        out.lane[i] = lanes::truth(m >> i & 1);
    return out;
}

// The compare results of the 64/kWidth vectors at `m` as one mask of 64.
inline std::uint64_t bits64(const Vec* m)
{
    return bits(m[0]) | bits(m[1]) << 16 | bits(m[2]) << 32 | bits(m[3]) << 48;
}

// Writes the bytes of the 64/kWidth vectors at `r` whose bits are set in
// `keep` at `w`, in order; returns the new write position. Writes no more
// than 64 bytes from `w`.
inline char* store_kept64(const Vec* r, std::uint64_t keep, char* w)
{
    std::uint8_t bytes[64];
    for (std::size_t i = 0; i < 4; ++i)
        store(r[i], bytes + i * Vec::kWidth);
    return detail::pack_bytes64(bytes, keep, w);
}

// Whether the set has a vector unit, or only models one.
inline constexpr bool kVectorUnit = false;

// Writes the 64 bytes at `src` at `w` with the two bytes of `pair` (the
// low one first) in front of each whose bit is set in `marks`; returns the
// new write position. Reads up to detail::kSpreadRead bytes past the 64,
// and stores up to detail::kSpreadPast bytes past what it writes.
inline char* store_spread64(const char* src, std::uint16_t pair, std::uint64_t marks, char* w)
{
    return detail::spread_spans64(src, pair, marks, w);
}

// The same, but writes only the bytes whose bits are set in `keep`; a
// marked byte that is left out still has the pair written in its place.
// Reads, and stores past what it writes, as store_spread64() does.
inline char* store_spread_kept64(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep, char* w)
{
    return detail::spread_spans64(src, pair, marks, keep, w);
}

#include "simd/block64.h"

} // namespace filters::simd::scalar

#endif
