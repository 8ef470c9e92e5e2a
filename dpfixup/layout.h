#ifndef DPFIXUP_LAYOUT_H
#define DPFIXUP_LAYOUT_H

#include <cstddef>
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

// True when the text, whose first characters (kHeadChars, or all of a
// shorter text) are `head`, already continues the statement before it, as
// the compiler reads fixed form: blanks in columns 1 to 5 and in column 6
// anything but a blank, a tab or '0'; or at most five blanks, a tab and a
// digit from 1 to 9 (tab form). Such a line gets no second mark.
constexpr bool is_continuation_line(std::string_view head)
{
    const auto continues = [](char c) { return c >= '1' && c <= '9'; }; // after the tab of tab form
    if (head.size() > kMarkCol && head.substr(0, kLabelCols) == "     ") {
        // Most lines: the label columns blank, column 6 decides.
        const char mark = head[kMarkCol];
        if (mark == '\t')
            return head.size() > kMarkCol + 1 && continues(head[kMarkCol + 1]);
        return mark != ' ' && mark != '0';
    }
    // Tab form after fewer than five blanks.
    std::size_t blanks = 0;
    while (blanks < head.size() && head[blanks] == ' ')
        ++blanks;
    return blanks < kLabelCols && head.size() > blanks + 1 && head[blanks] == '\t' && continues(head[blanks + 1]);
}

// What a line's layout is decided by: its text after the join, the
// constants and the quote removal (the tab and a mark not counted), of
// which `head` is the start; whether it is a directive (it began with '#'
// before its quotes would go); and its length as it was read.
struct LineFacts {
    std::string_view head; // the first kHeadChars characters, or all of a shorter text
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
    const bool tab = !line.directive && !line.head.empty() && rules::is_name_char(line.head.front());
    const bool marked = !line.directive && prevlen > rules::kMaxLineLen && line.head.size() >= rules::kMinMarkedLen &&
                        !is_continuation_line(line.head);
    return {tab, marked, line.directive ? 0 : line.read_len};
}

} // namespace dpfixup

#endif
