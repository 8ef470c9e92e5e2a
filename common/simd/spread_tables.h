#ifndef FILTERS_SIMD_SPREAD_TABLES_H
#define FILTERS_SIMD_SPREAD_TABLES_H

// Tables for spreading, the opposite of compaction: writing the 8 bytes of
// a group with a pair of bytes put in front of each byte whose bit is set
// in a mask. The group is lanes 0 to 7 of a source vector and the pair
// lanes kPairLane and kPairLane + 1, so that one byte shuffle writes the
// whole result. Spreading may also leave bytes out, those whose bits are
// clear in a keep mask: then each half of a group is shuffled by its own
// row (see SpreadKeptTables).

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
// The bytes store_spread64() and store_spread_kept64() may store past the
// end of what they keep, in either form: all that a group's shuffle
// stores but the group, or all that a copy of spread_spans64() stores,
// which copies nothing where the bytes after a stop are left out.
inline constexpr std::size_t kSpreadPast = std::max(kSpreadStore - kGroupLanes, kSpreadRead);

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

// Spreading with bytes left out, half a group at a time: 4 lanes have 256
// states of their marks and keep bits, which a small table holds, where
// those of 8 lanes would need 65536 rows. A half's row is indexed by its
// marks in the low 4 bits and its keep bits in the high 4.
inline constexpr unsigned kHalfLanes = kGroupLanes / 2;
// The bytes a half's shuffle stores from where it writes, of which it
// keeps up to kHalfLanes pairs and bytes.
inline constexpr std::size_t kHalfStore = 16;
static_assert(kHalfStore >= 3 * kHalfLanes);
static_assert(kHalfStore <= kSpreadPast, "a half that keeps nothing stores within kSpreadPast");

struct SpreadKeptTables {
    // For each state of half h of a group: the source lane of each byte of
    // the result (lanes kHalfLanes * h on, and the pair's), then kNoLane.
    alignas(kHalfStore) std::uint8_t index[2][256][kHalfStore];
    // For each state of a half: the length of the result.
    std::uint8_t count[256];
};

constexpr SpreadKeptTables make_spread_kept_tables()
{
    SpreadKeptTables t{};
    for (unsigned state = 0; state < 256; ++state) {
        const unsigned marks = state & 0xf, keep = state >> kHalfLanes;
        for (unsigned half = 0; half < 2; ++half) {
            unsigned k = 0;
            for (unsigned lane = 0; lane < kHalfLanes; ++lane) {
                if (marks >> lane & 1) {
                    t.index[half][state][k++] = static_cast<std::uint8_t>(kPairLane);
                    t.index[half][state][k++] = static_cast<std::uint8_t>(kPairLane + 1);
                }
                if (keep >> lane & 1)
                    t.index[half][state][k++] = static_cast<std::uint8_t>(half * kHalfLanes + lane);
            }
            t.count[state] = static_cast<std::uint8_t>(k);
            while (k < kHalfStore)
                t.index[half][state][k++] = kNoLane;
        }
    }
    return t;
}

inline constexpr SpreadKeptTables kSpreadKept = make_spread_kept_tables();
static_assert(kSpreadKept.count[0xff] == 3 * kHalfLanes && kSpreadKept.count[0x0f] == 2 * kHalfLanes);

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

// A word of 64 bytes spread with bytes left out a group of 8 at a time by
// Group::spread_kept8(), the set's shuffles of the two halves of a group
// (see store_spread_kept64()). The row of each half is made for all the
// groups at once: byte g of `low` is the state of the low half of group
// g, that of `high` the state of its high half.
template <class Group>
inline char* spread_kept_groups64(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep,
                                  char* w)
{
    static_assert(kHalfLanes == 4, "a half's marks and keep bits are the nibbles of a byte");
    constexpr std::uint64_t kLowNibbles = 0x0f0f0f0f0f0f0f0f;
    const std::uint64_t low = (marks & kLowNibbles) | (keep << kHalfLanes & ~kLowNibbles);
    const std::uint64_t high = (marks >> kHalfLanes & kLowNibbles) | (keep & ~kLowNibbles);
#pragma GCC unroll 8
    for (unsigned g = 0; g < 8; ++g) {
        const unsigned shift = g * kGroupLanes;
        w = Group::spread_kept8(src + g * kGroupLanes, pair, static_cast<unsigned>(low >> shift) & 0xff,
                                static_cast<unsigned>(high >> shift) & 0xff, w);
    }
    return w;
}

// Copies n bytes kSpreadRead at a time, at least once: the source may be
// read and the destination written up to kSpreadRead - 1 bytes past n,
// kSpreadRead where n is 0.
inline void copy_spans(char* dst, const char* src, std::size_t n)
{
    std::memcpy(dst, src, kSpreadRead);
    for (std::size_t i = kSpreadRead; i < n; i += kSpreadRead) [[unlikely]]
        std::memcpy(dst + i, src + i, kSpreadRead);
}

// Spreading without a byte shuffle: the spans of the word between its
// marked bytes and those left out are copied, with the pair stored in
// front of each marked one (kept or not). The spans between the constants
// of generated Fortran are short: one copy takes nearly every one.
inline char* spread_spans64(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep, char* w)
{
    const char bytes[2] = {static_cast<char>(pair & 0xff), static_cast<char>(pair >> 8)};
    std::size_t from = 0;
    for (std::uint64_t stops = marks | ~keep; stops; stops &= stops - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(stops));
        copy_spans(w, src + from, at - from);
        w += at - from;
        // The pair is stored whether the byte is marked or not: the next
        // copy takes its place where it is not.
        std::memcpy(w, bytes, sizeof bytes);
        w += sizeof bytes * (marks >> at & 1);
        from = at + (~keep >> at & 1);
    }
    copy_spans(w, src + from, 64 - from);
    return w + (64 - from);
}
inline char* spread_spans64(const char* src, std::uint16_t pair, std::uint64_t marks, char* w)
{
    return spread_spans64(src, pair, marks, ~std::uint64_t{0}, w);
}

} // namespace filters::simd::detail

#endif
