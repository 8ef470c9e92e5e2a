#include "stages.h"

#include <algorithm>

namespace dpfixup {
namespace {

constexpr std::string_view blanks = " \t";
// The characters that end a split token.
constexpr std::string_view tokenends = " */()";
constexpr std::string_view split = "\\\n";
constexpr std::string_view exponent = "D0";
constexpr char exponent_letter = 'D';

constexpr std::size_t npos = std::string_view::npos;

bool is_digit(char c) { return digits.find(c) != npos; }

bool is_sign(char c) { return signs.find(c) != npos; }

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_exponent_letter(char c)
{
    return c == 'D' || c == 'E' || c == 'd' || c == 'e';
}

// The end of the run of characters from `set` that starts at `pos`.
std::size_t skip(std::string_view s, std::size_t pos, std::string_view set)
{
    return std::min(s.find_first_not_of(set, pos), s.size());
}

// True for a point that opens an operator: one or more letters and another
// point follow it, as in "1.eq.x". It is then no decimal point.
bool is_operator_point(std::string_view s, std::size_t point)
{
    std::size_t end = point + 1;
    while (end < s.size() && is_letter(s[end]))
        ++end;
    return end > point + 1 && end < s.size() && s[end] == '.';
}

// True when the digit run at `run` has a point of its own directly before
// it, as in "x*.25": the point is the line's first character or follows a
// character that is neither a name character nor a digit. After "a12.5"
// the point belongs to no constant of its own.
bool has_leading_point(std::string_view s, std::size_t run)
{
    if (run == 0 || s[run - 1] != '.')
        return false;
    const std::size_t point = run - 1;
    if (point == 0)
        return true;
    const char before = s[point - 1];
    return !is_name_char(static_cast<unsigned char>(before)) && !is_digit(before);
}

} // namespace

bool ends_in_split(std::string_view line) { return line.ends_with(split); }

bool join_split(std::string& line, std::string& lookahead)
{
    const std::size_t len = lookahead.size() - (lookahead.ends_with('\n') ? 1 : 0);
    if (len < kMarginCols) {
        line.pop_back();
        return false;
    }
    const std::size_t start = skip(lookahead, kMarginCols, blanks);
    const std::size_t end = std::min(lookahead.find_first_of(tokenends, start), lookahead.size());
    line.resize(line.size() - split.size());
    line.append(lookahead, start, end - start);
    lookahead.erase(start, end - start);
    return true;
}

void drop_newline(std::string& line)
{
    if (line.ends_with('\n'))
        line.pop_back();
}

// One left-to-right scan. The result is built in `scratch`: the input is
// copied over in runs, with the exponent letters replaced and "D0" put in
// where the scan decides, then the buffers are swapped.
void rewrite_constants(std::string& line, std::string& scratch)
{
    const std::string_view s = line;
    scratch.clear();
    std::size_t copied = 0; // s[0, copied) is in scratch
    std::size_t pos = 0;    // scan position
    while ((pos = s.find_first_of(digits, pos)) != npos) {
        const std::size_t run = pos;
        std::size_t q = skip(s, run, digits);
        bool point = has_leading_point(s, run);
        if (!point) {
            if (run > 0 && is_name_char(static_cast<unsigned char>(s[run - 1]))) {
                pos = q; // digits of a name such as "b12"
                continue;
            }
            if (q < s.size() && s[q] == '.' && !is_operator_point(s, q)) {
                point = true;
                q = skip(s, q + 1, digits);
            }
        }
        if (q < s.size() && is_exponent_letter(s[q])) {
            scratch.append(s, copied, q - copied);
            scratch.push_back(exponent_letter);
            copied = q + 1;
            pos = q + 1;
            if (pos < s.size() && is_sign(s[pos]))
                ++pos;
            pos = skip(s, pos, digits);
        } else if (point) {
            scratch.append(s, copied, q - copied);
            scratch.append(exponent);
            copied = q;
            pos = q;
        } else {
            pos = q + 1; // an integer; the character after it is no digit
        }
    }
    if (copied == 0)
        return; // nothing changed
    scratch.append(s, copied);
    line.swap(scratch);
}

bool strip_quotes(std::string& line)
{
    if (line.starts_with('#'))
        return false;
    std::erase(line, '"');
    return !line.empty() && is_name_char(static_cast<unsigned char>(line.front()));
}

void mark_continuation(std::string& line, std::size_t prevlen)
{
    if (line.size() >= kMinMarkedLen && prevlen > kMaxLineLen)
        line.insert(0, linecnttxt);
}

} // namespace dpfixup
