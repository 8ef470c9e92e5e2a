#ifndef EXPRNORM_KERNEL_LANES_H
#define EXPRNORM_KERNEL_LANES_H

// Lane bookkeeping shared by the vector kernels: which lanes of a chunk a
// kernel may rewrite, and how the kept bytes of a chunk are packed.

#include <cstdint>

namespace exprnorm::detail {

// Converting '[' to '(' and ']' to ')' subtracts these from the byte.
constexpr char kOpenShift = '[' - '(';
constexpr char kCloseShift = ']' - ')';

// For each 8-bit keep mask, the positions of its set bits in order: the
// shuffle control that packs the kept bytes of 8 to the front.
struct PackTable {
    alignas(64) unsigned char index[256][8];
};

constexpr PackTable make_pack_table()
{
    PackTable t{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (m & (1 << bit))
                t.index[m][k++] = static_cast<unsigned char>(bit);
        while (k < 8)
            t.index[m][k++] = 0x80; // out of range: the shuffle writes zero
    }
    return t;
}

constexpr PackTable kPack = make_pack_table();

// Writes the bytes of `chunk` (`width` of them) whose bit is set in `keep`.
inline char* pack_bytes(const unsigned char* chunk, unsigned width, std::uint32_t keep, char* w)
{
    for (unsigned k = 0; k < width; ++k)
        if (keep & (1u << k))
            *w++ = static_cast<char>(chunk[k]);
    return w;
}

// How many lanes of a chunk the kernel may rewrite, given the lanes that
// need the byte-at-a-time rules (`leave`) and the lanes holding '*'. The
// kernel stops before the first such lane; when that lane is part of a run
// of '*', it stops before the whole run, because the run's one kept '*' may
// still be taken back by a backslash at the run's end.
inline unsigned usable_lanes(std::uint32_t leave, std::uint32_t stars, unsigned width)
{
    if (leave == 0)
        return width;
    unsigned first = static_cast<unsigned>(__builtin_ctz(leave));
    if (stars >> first & 1) {
        const std::uint32_t before = ~stars & ((1u << first) - 1); // non-'*' lanes before it
        first = before ? 32 - static_cast<unsigned>(__builtin_clz(before)) : 0;
    }
    return first;
}

// The mask of lanes 0 to lanes - 1 (lanes <= 32).
inline std::uint32_t lanes_below(unsigned lanes)
{
    return lanes >= 32 ? ~0u : (1u << lanes) - 1;
}

} // namespace exprnorm::detail

#endif
