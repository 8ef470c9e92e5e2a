#ifndef DPFIXUP_LAYOUT_H
#define DPFIXUP_LAYOUT_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rules.h"

// The layout of a written line: whether a tab goes in front of it, whether
// it is marked as a continuation line, and what the line after it is
// compared with. One pure function of a few facts of the line, which the
// stages and every writer ask alike.
namespace dpfixup {

// Characters of a line's text that decide its layout: a continuation line
// in tab form is at most five blanks, a tab and a digit.
inline constexpr std::size_t kHeadChars = 7;

// The columns of a fixed-form line, counted from 0.
inline constexpr std::size_t kLabelCols = rules::kMarginCols - 1; // columns 1 to 5
inline constexpr std::size_t kMarkCol = kLabelCols;               // column 6
static_assert(kHeadChars == kLabelCols + 2, "the head holds a tab-form continuation line");

// A blank in every byte of a word.
inline constexpr std::uint64_t kBlankBytes = 0x0101010101010101 * ' ';

// The first kHeadChars characters of a line's text, NUL past its end if it
// is shorter, in one word: the writers decide the layout of every line,
// and a mask and a few compares of the word look at several characters at
// once where a loop would take them one by one.
struct Head {
    std::uint64_t bytes = 0; // character i in bits 8 i to 8 i + 7
    std::size_t size = 0;    // characters of the text in `bytes`, at most kHeadChars

    constexpr Head() = default;
    constexpr explicit Head(std::string_view text) : size(std::min(text.size(), kHeadChars))
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
    // The head of the n characters at `p`, which has 8 bytes to read
    // whatever n is: the writers' buffers have padding past their text.
    static Head load(const char* p, std::size_t n)
    {
        Head h;
        std::memcpy(&h.bytes, p, sizeof h.bytes);
        if constexpr (std::endian::native == std::endian::big)
            h.bytes = __builtin_bswap64(h.bytes);
        h.size = std::min(n, kHeadChars);
        h.bytes &= (std::uint64_t{1} << (8 * h.size)) - 1;
        return h;
    }
    constexpr unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(bytes >> (8 * i)); }
    // True when one of its characters is `c`, which is not NUL: where the
    // byte is `c`, x has a zero byte, which the subtraction finds.
    constexpr bool holds(unsigned char c) const
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        const std::uint64_t x = bytes ^ (kOnes * c);
        return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
    }
};

// True when the head `h` opens a continuation line in tab form: at most
// five blanks, a tab and a digit from 1 to 9. The leading blanks are the
// low bytes that a blank in each byte zeroes. Past the head the bytes are
// NUL, which is neither a tab nor a digit: so the test needs no length, and
// six blanks leave no room for the digit after the tab.
constexpr bool is_tab_form(const Head& h)
{
    const int blanks = std::countr_zero(h.bytes ^ kBlankBytes) / 8;
    const std::uint64_t after = h.bytes >> (8 * blanks);
    return (static_cast<unsigned char>(after) == '\t') & rules::is_tab_form_mark(static_cast<char>(after >> 8));
}

// True when the text whose head is `h` already continues the statement
// before it, as the compiler reads fixed form: blanks in columns 1 to 5
// and in column 6 anything but a blank, a tab or '0'; or at most five
// blanks, a tab and a digit from 1 to 9 (tab form). Such a line gets no
// second mark.
constexpr bool is_continuation_line(const Head& h)
{
    constexpr std::uint64_t kLabel = (std::uint64_t{1} << (8 * kLabelCols)) - 1;
    const unsigned char mark = h[kMarkCol];
    const bool column6 = ((h.bytes & kLabel) == (kBlankBytes & kLabel)) & (h.size > kMarkCol) & (mark != ' ') &
                         (mark != '\t') & (mark != '0');
    return column6 || (h.holds('\t') && is_tab_form(h));
}

// The characters of the margin of a line whose head is `h`, when it is a
// continuation line: six columns, or in tab form its blanks, the tab and
// the digit; 0 for any other line. The statement text goes on after it.
constexpr std::size_t continuation_margin(const Head& h)
{
    if (!is_continuation_line(h))
        return 0;
    if (!is_tab_form(h))
        return rules::kMarginCols;
    const auto blanks = static_cast<std::size_t>(std::countr_zero(h.bytes ^ kBlankBytes) / 8);
    return blanks + 2; // the tab and the digit
}

// What a line's layout is decided by: the head of its text after the
// join, the constants and the quote removal (the tab and a mark not
// counted); whether it is a directive (it began with '#' before its quotes
// would go); and its length as it was read.
struct LineFacts {
    Head head;
    bool directive;
    std::size_t read_len; // without its newline and a carriage return dropped before it
};

struct LineLayout {
    bool tab;            // a tab goes in front of the text
    bool marked;         // `linecnttxt` goes in front of that
    std::size_t prevlen; // what the next line is compared with
};

// A line that starts with a name character is written behind a tab, a
// directive never. A line of three or more characters that follows a line
// read longer than 72 characters is marked as its continuation, unless it
// is a directive or already a continuation line. The lengths that decide
// are those the generator wrote, never what was added: the next line is
// compared with this one's length as read, or with 0 after a directive,
// which is part of no statement.
constexpr LineLayout decide_layout(const LineFacts& line, std::size_t prevlen)
{
    const Head& h = line.head;
    // NUL past the end is no name character.
    const bool tab = !line.directive & rules::is_name_char(h[0]);
    const bool could_mark = !line.directive & (prevlen > rules::kMaxLineLen) & (h.size >= rules::kMinMarkedLen);
    const bool marked = could_mark && !is_continuation_line(h);
    return {tab, marked, line.directive ? 0 : line.read_len};
}

} // namespace dpfixup

#endif
