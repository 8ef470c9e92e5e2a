#ifndef FILTERS_SIMD_PACK_TABLES_H
#define FILTERS_SIMD_PACK_TABLES_H

// Tables for compaction: writing only the bytes of a vector whose bits are
// set in a keep mask, in order, with no gaps.

#include <cstddef>
#include <cstdint>

namespace filters::simd::detail {

// A shuffle index that selects nothing: byte shuffles write zero for it.
inline constexpr std::uint8_t kNoLane = 0x80;

struct PackTables {
    // For each mask of 8 lanes: the positions of its set bits in order,
    // then kNoLane.
    alignas(64) std::uint8_t index[256][8];
    // The same positions plus 8, for the upper 8 lanes of 16: with index
    // of the lower 8 lanes' mask beside it, one shuffle packs each group of
    // 8 of a vector of 16 to its own start.
    alignas(64) std::uint8_t index_high[256][8];
    // For each mask of 8 lanes: the mask as bytes, 0xff for each set bit.
    std::uint64_t byte_mask[256];
    // For each mask of 8 lanes: how many bits are set.
    std::uint8_t count[256];
    // Once each half of 16 lanes is packed to its own start, the kept bytes
    // of the low half are lanes 0 to p - 1 and those of the high half start
    // at lane 8. close_gap[p] is the shuffle that moves the high half's
    // down to lane p.
    alignas(16) std::uint8_t close_gap[9][16];
};

constexpr PackTables make_pack_tables()
{
    PackTables t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (m >> lane & 1)
                t.index[m][k++] = static_cast<std::uint8_t>(lane);
        t.count[m] = static_cast<std::uint8_t>(k);
        for (unsigned lane = 0; lane < 8; ++lane)
            if (m >> lane & 1)
                t.byte_mask[m] |= std::uint64_t{0xff} << (8 * lane);
        while (k < 8)
            t.index[m][k++] = kNoLane;
        for (unsigned i = 0; i < 8; ++i)
            t.index_high[m][i] = t.index[m][i] == kNoLane ? kNoLane : static_cast<std::uint8_t>(t.index[m][i] + 8);
    }
    for (unsigned p = 0; p <= 8; ++p)
        for (unsigned lane = 0; lane < 16; ++lane)
            t.close_gap[p][lane] = lane < p ? static_cast<std::uint8_t>(lane)
                                   : lane - p + 8 < 16 ? static_cast<std::uint8_t>(lane - p + 8)
                                                       : kNoLane;
    return t;
}

inline constexpr PackTables kPack = make_pack_tables();

// Compaction without a byte shuffle: writes the bytes of src[0, 64) whose
// bits are set in `keep` at `w`, 8 lanes at a time, and returns the new
// write position. Writes up to 8 bytes past it.
inline char* pack_bytes64(const std::uint8_t* src, std::uint64_t keep, char* w)
{
    for (unsigned group = 0; group < 64; group += 8, src += 8) {
        const unsigned m = static_cast<unsigned>(keep >> group) & 0xff;
        const std::uint8_t* index = kPack.index[m];
        for (unsigned k = 0; k < 8; ++k)
            w[k] = static_cast<char>(src[index[k] & 7]);
        w += kPack.count[m];
    }
    return w;
}

} // namespace filters::simd::detail

#endif
