#ifndef EXPRNORM_KERNEL_TABLES_H
#define EXPRNORM_KERNEL_TABLES_H

// The kernel's table for brackets, made from rules.h: what to subtract
// from a byte to turn a bracket into its parenthesis, looked up by the
// byte's low nibble among the 16 bytes of the brackets' row (the bytes that
// share their high nibble). The kernel lifts every byte outside that row
// out of the lookup's range, so that it gets 0.

#include <cstdint>

#include "rules.h"

namespace exprnorm::detail {

namespace r = exprnorm::rules;

// The high nibble of both brackets, in its place.
inline constexpr std::uint8_t kBracketRow = r::kOpenBracket & 0xf0;
static_assert((r::kCloseBracket & 0xf0) == kBracketRow, "both brackets lie in one row of 16");

// The 16 entries twice over, so that a vector of 32 lanes loads them for
// both of its halves.
struct BracketShift {
    alignas(32) std::uint8_t shift[32];
};

constexpr BracketShift make_bracket_shift()
{
    BracketShift t{};
    for (unsigned half = 0; half < 32; half += 16) {
        t.shift[half + (r::kOpenBracket & 15)] = r::kOpenShift;
        t.shift[half + (r::kCloseBracket & 15)] = r::kCloseShift;
    }
    return t;
}

inline constexpr BracketShift kBracketShift = make_bracket_shift();

} // namespace exprnorm::detail

#endif
