#ifndef DPFIXUP_CLASSIFY_H
#define DPFIXUP_CLASSIFY_H

#include <cstddef>
#include <cstdint>

namespace dpfixup::detail {

// Characters a word of classes covers.
inline constexpr std::size_t kWordBits = 64;

// The characters the constant rules and the line writer look at, in the 64
// characters of a word: bit i for character i.
struct WordClasses {
    std::uint64_t digit;    // '0' to '9'
    std::uint64_t point;    // '.'
    std::uint64_t name;     // a name character, codes 65 to 127
    std::uint64_t exponent; // 'D', 'E', 'd' or 'e'
    std::uint64_t sign;     // '+' or '-'
    std::uint64_t quote;    // '"'
    std::uint64_t newline;  // '\n'
};

} // namespace dpfixup::detail

#endif
