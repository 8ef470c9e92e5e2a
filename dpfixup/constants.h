#ifndef DPFIXUP_CONSTANTS_H
#define DPFIXUP_CONSTANTS_H

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "stages.h"

// The scan that finds the numeric constants of a line and says how to make
// them double precision, one digit run after another: the constant stage.
// The block writer (blockwriter.h) decides all runs at once by mask
// arithmetic; tests and fuzzing check it against this.
namespace dpfixup::detail {

using rules::is_digit;
using rules::is_exponent_letter;
using rules::is_letter;
using rules::is_sign;
using rules::kAddedExponent;
using rules::kExponentLetter;
using rules::kPoint;

// Finds digits by looking at each character: for the constant stage.
struct DigitScan {
    std::string_view s;

    // The first digit at or after `pos`, or the end of the text.
    std::size_t next_digit(std::size_t pos) const
    {
        while (pos < s.size() && !is_digit(s[pos]))
            ++pos;
        return pos;
    }
    // The end of the run of digits that starts at `pos`.
    std::size_t run_end(std::size_t pos) const
    {
        while (pos < s.size() && is_digit(s[pos]))
            ++pos;
        return pos;
    }
};

// True for a point that opens an operator: one or more letters and another
// point follow it, as in "1.eq.x". It is then no decimal point.
inline bool is_operator_point(std::string_view s, std::size_t point)
{
    std::size_t end = point + 1;
    while (end < s.size() && is_letter(s[end]))
        ++end;
    return end > point + 1 && end < s.size() && s[end] == kPoint;
}

// True when the digit run at `run` has a point of its own directly before
// it, as in "x*.25": the point is the line's first character or follows a
// character that is neither a name character nor a digit. After "a12.5"
// the point belongs to no constant of its own.
inline bool has_leading_point(std::string_view s, std::size_t run)
{
    if (run == 0 || s[run - 1] != kPoint)
        return false;
    const std::size_t point = run - 1;
    if (point == 0)
        return true;
    const char before = s[point - 1];
    return !is_name_char(before) && !is_digit(before);
}

// The end of the exponent whose letter is s[letter]: past its sign, if
// any, and its digits.
inline std::size_t exponent_end(std::string_view s, std::size_t letter)
{
    std::size_t end = letter + 1;
    if (end < s.size() && is_sign(s[end]))
        ++end;
    while (end < s.size() && is_digit(s[end]))
        ++end;
    return end;
}

// True when a kind parameter follows a constant that ends at `end`.
inline bool kind_follows(std::string_view s, std::size_t end)
{
    return end < s.size() && s[end] == rules::kKindMark;
}

// The first character of `s`, a text that goes on past its end, whose
// rewrite may wait on what comes after it: its last character, which the
// next may join to a number or a line end; or earlier, the point before
// the letters that `s` ends in, which an operator's point after them would
// take (is_operator_point()); or the exponent letter before the sign and
// digits that `s` ends in, which a kind parameter after them would keep
// (kind_follows()). The rules look no further ahead than these. A
// backslash at the end, and a carriage return after it, may be a split
// line's, whose look-ahead goes on with the text before them: the runs are
// looked at without them.
inline std::size_t first_undecided(std::string_view s)
{
    std::size_t from = s.size() - 1;
    if (s.ends_with(rules::kCarriageReturn))
        s.remove_suffix(1);
    if (s.ends_with(rules::kSplitMark))
        s.remove_suffix(1);
    std::size_t i = s.size();
    while (i > 0 && is_letter(s[i - 1]))
        --i;
    if (i < s.size() && i > 0 && s[i - 1] == kPoint)
        from = std::min(from, i - 1);
    i = s.size();
    while (i > 0 && is_digit(s[i - 1]))
        --i;
    if (i > 0 && is_sign(s[i - 1]))
        --i;
    if (i > 0 && is_exponent_letter(s[i - 1]))
        from = std::min(from, i - 1);
    return from;
}

// Scans `s` left to right and describes the rewritten line to `sink` in
// order: sink.copy(from, to) for a span of `s` that stays, sink.put(text)
// for text that replaces or is added. An exponent letter after a constant
// becomes 'D'; a constant with a point but no exponent gets "D0". A
// constant followed directly by a kind parameter ('_') is left as it
// stands, exponent letter and all. Digits right after a name character
// belong to the name, and a point that opens an operator such as ".eq."
// is not a decimal point.
template <class Sink>
void scan_constants(std::string_view s, Sink& sink)
{
    const DigitScan find{s};
    std::size_t copied = 0; // s[0, copied) has gone to the sink
    std::size_t pos = 0;    // scan position
    for (;;) {
        pos = find.next_digit(pos);
        if (pos >= s.size())
            break;
        const std::size_t run = pos;
        std::size_t q = find.run_end(run);
        bool point = has_leading_point(s, run);
        if (!point) {
            if (run > 0 && is_name_char(s[run - 1])) {
                pos = q; // digits of a name such as "b12"
                continue;
            }
            if (q < s.size() && s[q] == kPoint && !is_operator_point(s, q)) {
                point = true;
                q = find.run_end(q + 1);
            }
        }
        if (q < s.size() && is_exponent_letter(s[q])) {
            // The exponent's own sign and digits are passed over, no more.
            pos = q + 1;
            if (pos < s.size() && is_sign(s[pos]))
                ++pos;
            pos = find.run_end(pos);
            if (!kind_follows(s, pos)) {
                sink.copy(copied, q);
                sink.put(kExponentLetter);
                copied = q + 1;
            }
        } else if (point) {
            if (!kind_follows(s, q)) {
                sink.copy(copied, q);
                sink.put(kAddedExponent);
                copied = q;
            }
            pos = q;
        } else {
            pos = q + 1; // an integer; the character after it is no digit
        }
    }
    sink.copy(copied, s.size());
}

} // namespace dpfixup::detail

#endif
