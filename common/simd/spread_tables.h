#ifndef FILTERS_SIMD_SPREAD_TABLES_H
#define FILTERS_SIMD_SPREAD_TABLES_H

// Tables for spreading, the opposite of compaction: writing the 8 bytes of
// a group with a pair of bytes put in front of each byte whose bit is set
// in a mask. The group is lanes 0 to 7 of a source vector and the pair
// lanes kPairLane and kPairLane + 1, so that one byte shuffle writes the
// whole result.

#include <cstddef>
#include <cstdint>

#include "simd/pack_tables.h"

namespace filters::simd::detail {

inline constexpr unsigned kGroupLanes = 8;
inline constexpr unsigned kPairLane = kGroupLanes;
// The most bytes one group spreads to: a pair in front of each of its 8.
inline constexpr std::size_t kMaxSpread = 3 * kGroupLanes;
// The bytes store_spread8() may store from where it writes, of which it
// keeps at least kGroupLanes.
inline constexpr std::size_t kSpreadStore = 32;
static_assert(kSpreadStore >= kMaxSpread);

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

// Spreading without a byte shuffle: the 8 bytes of `group` (the first in
// memory first), the two of `pair` in front of each marked one, written
// at `w`; returns the new write position. Writes no more than kMaxSpread
// bytes.
inline char* spread_bytes8(std::uint64_t group, std::uint16_t pair, unsigned marks, char* w)
{
    for (unsigned lane = 0; lane < kGroupLanes; ++lane) {
        if (marks >> lane & 1) {
            *w++ = static_cast<char>(pair & 0xff);
            *w++ = static_cast<char>(pair >> 8);
        }
        *w++ = static_cast<char>(group >> (8 * lane) & 0xff);
    }
    return w;
}

} // namespace filters::simd::detail

#endif
