#ifndef DPFIXUP_DIGITMASK_H
#define DPFIXUP_DIGITMASK_H

#include <cstddef>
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
    // Marks the digits of `s`, which the finder then answers for.
    void build(std::string_view s);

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
        if (pos >= size_)
            return size_;
        std::size_t i = pos / kWordBits;
        std::uint64_t m = (words_[i] ^ flip) & (~std::uint64_t{0} << (pos % kWordBits));
        while (m == 0) {
            if (++i == words_.size())
                return size_;
            m = words_[i] ^ flip;
        }
        const std::size_t at = i * kWordBits + static_cast<std::size_t>(__builtin_ctzll(m));
        return at < size_ ? at : size_;
    }

    std::vector<std::uint64_t> words_;
    std::size_t size_ = 0;
};

} // namespace dpfixup::detail

#endif
