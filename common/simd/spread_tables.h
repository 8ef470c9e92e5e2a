#ifndef FILTERS_SIMD_SPREAD_TABLES_H
#define FILTERS_SIMD_SPREAD_TABLES_H

// Tables for spreading, the opposite of compaction: writing the 8 bytes of
// a group with a pair of bytes put in front of each byte whose bit is set
// in a mask. The group is lanes 0 to 7 of a source vector and the pair
// lanes kPairLane and kPairLane + 1, so that one byte shuffle writes the
// whole result.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/pack_tables.h"

namespace filters::simd::detail {

inline constexpr unsigned kGroupLanes = 8;
inline constexpr unsigned kPairLane = kGroupLanes;
// The most bytes one group spreads to: a pair in front of each of its 8.
inline constexpr std::size_t kMaxSpread = 3 * kGroupLanes;
// The bytes a group's shuffle stores from where it writes, of which it
// keeps at least kGroupLanes.
inline constexpr std::size_t kSpreadStore = 32;
static_assert(kSpreadStore >= kMaxSpread);
// The bytes spreading without a shuffle copies at a time (see
// copy_spans()), and so reads past the 64 of its word, at most: two
// vectors of the narrowest set, which take nearly every span between the
// constants of generated Fortran in one step.
inline constexpr std::size_t kSpreadRead = 32;
// The bytes store_spread64() may store past the end of what it keeps, in
// either form: all that a group's shuffle stores but the group, or all
// that the last copy of spread_spans64() stores but a byte.
inline constexpr std::size_t kSpreadPast = std::max(kSpreadStore - kGroupLanes, kSpreadRead - 1);

struct SpreadTables {
    // For each mask of 8 lanes: the source lane of each byte of the
    // result, then kNoLane up to kSpreadStore.
    alignas(kSpreadStore) std::uint8_t index[256][kSpreadStore];
    // For each mask of 8 lanes: the length of the result.
    std::uint8_t count[256];
};

constexpr SpreadTables make_spread_tables()
{
    SpreadTables t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < kGroupLanes; ++lane) {
            if (m >> lane & 1) {
                t.index[m][k++] = static_cast<std::uint8_t>(kPairLane);
                t.index[m][k++] = static_cast<std::uint8_t>(kPairLane + 1);
            }
            t.index[m][k++] = static_cast<std::uint8_t>(lane);
        }
        t.count[m] = static_cast<std::uint8_t>(k);
        while (k < kSpreadStore)
            t.index[m][k++] = kNoLane;
    }
    return t;
}

inline constexpr SpreadTables kSpread = make_spread_tables();
static_assert(kSpread.count[0xff] == kMaxSpread);

// The 8 bytes at `p` as one number, the first byte the lowest.
inline std::uint64_t load_group8(const char* p)
{
    std::uint64_t group = 0;
    for (unsigned lane = 0; lane < kGroupLanes; ++lane)
        group |= std::uint64_t{static_cast<unsigned char>(p[lane])} << (8 * lane);
    return group;
}


// A word of 64 bytes spread a group of 8 at a time by Group::spread8(),
// the set's shuffle of a group (see store_spread64()).
// The marks are read from where they stand, a byte for each group, which
// spares shifting them.
template <class Group>
inline char* spread_groups64(const char* src, std::uint16_t pair, const std::uint64_t& marks, char* w)
{
    static_assert(kGroupLanes == 8, "a group's marks are a byte of the word's");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&marks);
#pragma GCC unroll 8
    for (unsigned g = 0; g < sizeof marks; ++g) {
        const unsigned byte = std::endian::native == std::endian::little ? g : sizeof marks - 1 - g;
        w = Group::spread8(src + g * kGroupLanes, pair, bytes[byte], w);
    }
    return w;
}

// Copies n bytes kSpreadRead at a time, at least once: the source may be
// read and the destination written up to kSpreadRead - 1 bytes past n.
inline void copy_spans(char* dst, const char* src, std::size_t n)
{
    std::memcpy(dst, src, kSpreadRead);
    for (std::size_t i = kSpreadRead; i < n; i += kSpreadRead) [[unlikely]]
        std::memcpy(dst + i, src + i, kSpreadRead);
}

// Spreading without a byte shuffle: the spans of the word between its
// marked bytes are copied, with the pair stored in front of each marked
// one. The spans between the constants of generated Fortran are short: one
// copy takes nearly every one.
inline char* spread_spans64(const char* src, std::uint16_t pair, std::uint64_t marks, char* w)
{
    const char bytes[2] = {static_cast<char>(pair & 0xff), static_cast<char>(pair >> 8)};
    std::size_t from = 0;
    for (; marks; marks &= marks - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(marks));
        copy_spans(w, src + from, at - from);
        w += at - from;
        std::memcpy(w, bytes, sizeof bytes);
        w += sizeof bytes;
        from = at;
    }
    copy_spans(w, src + from, 64 - from);
    return w + (64 - from);
}

} // namespace filters::simd::detail

#endif
