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
// SpanSpread), and so reads past the 64 of its word, at most: two vectors
// of the narrowest set. Every span it copies is at most this long.
inline constexpr std::size_t kSpreadRead = 32;
// The bytes store_spread64() and store_spread_kept64() may store past the
// end of what they keep, in either form: all that a group's shuffle
// stores but the group, or all that a copy of SpanSpread stores, which
// copies nothing at the end of the word.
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

// The bytes of a word that spreading takes.
inline constexpr std::size_t kSpreadWord = 64;

// The bytes of a word that no span of SpanSpread runs past: every
// kSpreadRead-th, byte k as bit k - 1.
constexpr std::uint64_t span_bounds()
{
    std::uint64_t b = 0;
    for (std::size_t at = kSpreadRead; at < kSpreadWord; at += kSpreadRead)
        b |= std::uint64_t{1} << (at - 1);
    return b;
}

// Spreading without a byte shuffle: the word is copied a span at a time,
// the spans between its stops, which are the bytes marked, those left
// out, and every kSpreadRead-th byte, so that one copy of kSpreadRead
// bytes takes any span whole. Behind each span the pair is stored, and
// kept where the byte after the span is marked; where it is not, the
// next copy takes its place. A step has no branch, and one past the last
// stop copies what is left of the word and leaves nothing more: so a
// fixed number of steps, enough for nearly every word, costs no branch
// that the processor may fail to foresee, where a loop over the stops
// would end at another count in nearly every word.
class SpanSpread {
public:
    SpanSpread(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep, char* w)
        : src_(src), pair_{static_cast<char>(pair & 0xff), static_cast<char>(pair >> 8)}, marks_(marks >> 1),
          removed_(~keep >> 1), stops_((marks | ~keep) >> 1 | kBounds | kEnd), w_(w)
    {
        // Byte 0, which the masks shifted by one leave out, is taken as a
        // step takes a stop, behind the empty span before it.
        put_pair(marks & 1);
        from_ = ~keep & 1;
    }

    // Copies the span up to the next stop, or the rest of the word, and
    // stores the pair behind it.
    void step()
    {
        const auto bit = static_cast<unsigned>(std::countr_zero(stops_));
        const std::size_t at = bit + 1;
        std::memcpy(w_, src_ + from_, kSpreadRead);
        w_ += at - from_;
        put_pair(marks_ >> bit & 1);
        from_ = at + (removed_ >> bit & 1);
        stops_ = (stops_ & (stops_ - 1)) | kEnd;
    }

    // Whether a stop is left for step().
    bool more() const { return stops_ != kEnd; }

    // Copies what is left of the word; returns the new write position.
    char* finish()
    {
        std::memcpy(w_, src_ + from_, kSpreadRead);
        return w_ + (kSpreadWord - from_);
    }

private:
    // Bit k of the masks stands for byte k + 1 of the word, and bit 63 of
    // the stops for its end, which no step takes off: a step past the
    // last stop finds the end, where nothing is marked or left out.
    static constexpr std::uint64_t kEnd = std::uint64_t{1} << (kSpreadWord - 1);
    static constexpr std::uint64_t kBounds = span_bounds();

    // Stores the pair at the write position, and keeps it if `marked`.
    void put_pair(std::uint64_t marked)
    {
        std::memcpy(w_, pair_, sizeof pair_);
        w_ += sizeof pair_ * marked;
    }

    const char* src_;
    char pair_[2];
    std::uint64_t marks_, removed_, stops_;
    std::size_t from_;
    char* w_;
};

// The steps of SpanSpread every word takes, in store_spread64() and in
// store_spread_kept64(): n steps take whole a word of up to n - 1 bytes
// marked or left out (the bound at kSpreadRead is the n-th stop); a word
// with more takes a step for each in a loop, and one with fewer takes
// steps that copy nothing, which cost as much. The numbers are the
// fastest on the benchmark's texts, where 9 in 10 words of dense Fortran
// have at most 6 constants, and 9 in 10 words of expression text with
// quotes at most 5 quotes and constants.
inline constexpr unsigned kSpanSteps = 7;
inline constexpr unsigned kSpanStepsKept = 6;

template <unsigned steps>
inline char* spread_spans64(SpanSpread s)
{
#pragma GCC unroll 16
    for (unsigned i = 0; i < steps; ++i)
        s.step();
    while (s.more()) [[unlikely]]
        s.step();
    return s.finish();
}
inline char* spread_spans64(const char* src, std::uint16_t pair, std::uint64_t marks, std::uint64_t keep, char* w)
{
    return spread_spans64<kSpanStepsKept>(SpanSpread(src, pair, marks, keep, w));
}
inline char* spread_spans64(const char* src, std::uint16_t pair, std::uint64_t marks, char* w)
{
    return spread_spans64<kSpanSteps>(SpanSpread(src, pair, marks, ~std::uint64_t{0}, w));
}

} // namespace filters::simd::detail

#endif
