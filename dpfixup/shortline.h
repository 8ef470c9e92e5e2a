#ifndef DPFIXUP_SHORTLINE_H
#define DPFIXUP_SHORTLINE_H

#include <cstddef>
#include <string_view>

namespace dpfixup::detail {

// The longest line ShortLine takes: its characters and the position just
// past them fit the 128 bits of a mask.
inline constexpr std::size_t kShortLine = 127;

// Bytes rewrite() may store beyond the text it writes.
inline constexpr std::size_t kShortOverhang = 32;

// A line of at most kShortLine characters, copied into a padded buffer and
// classified a block of characters at a time, for the constant stage to
// decide every digit run at once by bit-mask arithmetic instead of one run
// after another.
class ShortLine {
public:
    explicit ShortLine(std::string_view s);

    bool has_quote() const { return quote_; }

    // Writes the text with its constants rewritten at `w`, which has room
    // for twice the text and kShortOverhang bytes more, and returns the new
    // write position; double quotes are ordinary characters here. Returns
    // nullptr, having written nothing that counts, when a digit run's fate
    // depends on how a run before it was decided (as in "a12.5", where "12"
    // is part of a name and ".5" then no fraction); the run-by-run scan then
    // decides the line.
    char* rewrite(char* w) const;

    __extension__ typedef unsigned __int128 Mask; // bit i: character i

private:
    static constexpr std::size_t kPad = 32;

    alignas(16) char text_[kShortLine + 1 + kPad];
    std::size_t size_;
    Mask digit_ = 0, point_ = 0, name_ = 0, exponent_ = 0, sign_ = 0;
    bool quote_ = false;
};

} // namespace dpfixup::detail

#endif
