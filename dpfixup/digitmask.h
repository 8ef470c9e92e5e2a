#ifndef DPFIXUP_DIGITMASK_H
#define DPFIXUP_DIGITMASK_H

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dpfixup::detail {

// The digits of a line as a bit mask, 64 characters a word, classified with
// vector compares a block of characters at a time. Runs of digits are then
// found with bit scans instead of a branch per character: generated Fortran
// has a digit run every few characters, and the branches of a character
// loop mispredict at each one.
class DigitMask {
public:
    // Marks the digits of `s`, which the finder then answers for, and tells
    // whether `s` holds a double quote.
    bool build(std::string_view s);

    // The first digit at or after `pos`, or the end of the text.
    std::size_t next_digit(std::size_t pos) const { return find(pos, 0); }
    // The end of the run of digits that starts at `pos`.
    std::size_t run_end(std::size_t pos) const { return find(pos, ~std::uint64_t{0}); }

private:
    static constexpr std::size_t kWordBits = 64;

    // The first position at or after `pos` whose bit, flipped by `flip`, is
    // set; bits past the text count as non-digits.
    std::size_t find(std::size_t pos, std::uint64_t flip) const
    {
        // Bits past the text are clear, so flipped they stop a run at its end.
        std::size_t i = pos / kWordBits;
        if (i >= words_.size())
            return size_;
        std::uint64_t m = (words_[i] ^ flip) >> (pos % kWordBits);
        if (m != 0)
            return std::min(pos + static_cast<std::size_t>(__builtin_ctzll(m)), size_);
        while (++i < words_.size()) {
            if ((m = words_[i] ^ flip) != 0)
                return std::min(i * kWordBits + static_cast<std::size_t>(__builtin_ctzll(m)), size_);
        }
        return size_;
    }

    std::vector<std::uint64_t> words_;
    std::size_t size_ = 0;
};

} // namespace dpfixup::detail

#endif
