#include "fold.h"

#include <vector>

#include "rules.h"
#include "statement.h"

namespace dpfixup {
namespace {

using rules::linecnttxt;

constexpr std::size_t kNone = std::string_view::npos;
// The start of a string that the line goes on with from the line before.
constexpr std::size_t kBeforeLine = kNone - 1;

// The columns that line[0, i) takes, for every i up to its length.
std::vector<std::size_t> column_ends(std::string_view line)
{
    std::vector<std::size_t> ends(line.size() + 1, 0);
    std::size_t col = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t' && col < rules::kTabStop) {
            const bool tab_form = i + 1 < line.size() && rules::is_tab_form_mark(line[i + 1]);
            col = tab_form ? rules::kTabStop - 1 : rules::kTabStop;
        } else {
            ++col;
        }
        ends[i + 1] = col;
    }
    return ends;
}

// What the fold must know of the places of a line: for the place before
// each character (and the end), the start of the apostrophe string it
// falls in (kNone outside one, kBeforeLine for a string begun on a line
// before); where the statement text ends; and whether a string is open at
// the line's end.
struct Places {
    std::vector<std::size_t> string_start;
    std::size_t text_end = 0;
    bool open_at_end = false;
};

Places places_of(std::string_view line, bool in_string)
{
    Places p;
    p.open_at_end = in_string;
    const TextEnd text = statement_end(line, 0, p.open_at_end);
    p.text_end = text.end;
    p.string_start.assign(line.size() + 1, kNone);
    std::size_t open = in_string ? kBeforeLine : kNone;
    for (std::size_t i = 0; i < text.comment; ++i) {
        p.string_start[i] = open;
        if (line[i] != rules::kApostrophe)
            continue;
        if (open == kNone)
            open = i;
        else if (i + 1 < line.size() && line[i + 1] == rules::kApostrophe)
            p.string_start[++i] = open; // a doubled apostrophe stands for itself
        else
            open = kNone;
    }
    p.string_start[text.comment] = open;
    return p;
}

// The place after the first character of the statement text: the first
// that is no blank at column 7 or after. A piece must hold one, or the
// line behind it would continue the statement before.
std::size_t first_text_end(std::string_view line, const std::vector<std::size_t>& cols)
{
    std::size_t i = 0;
    while (i < line.size() && (cols[i] < rules::kTabStop || rules::is_blank(line[i])))
        ++i;
    return i + 1;
}

// The text of a statement's first line past its label: its leading
// blanks and digits, and the blanks and tabs after them.
std::string_view after_label(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || rules::is_digit(line[i])))
        ++i;
    while (i < line.size() && rules::is_blank(line[i]))
        ++i;
    return line.substr(i);
}

// True when `s` starts with `word`, which is in lower case, in either case.
bool starts_with_word(std::string_view s, std::string_view word)
{
    if (s.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((s[i] | 0x20) != word[i])
            return false;
    return true;
}

constexpr std::string_view kFormat = "format";
constexpr std::string_view kEnd = "end";

} // namespace

std::size_t columns(std::string_view line) { return column_ends(line).back(); }

void follow_strings(std::string_view line, bool& in_string) { in_string = places_of(line, in_string).open_at_end; }

bool is_format_statement(std::string_view line)
{
    std::string_view s = after_label(line);
    if (!starts_with_word(s, kFormat))
        return false;
    s.remove_prefix(kFormat.size());
    while (!s.empty() && rules::is_blank(s.front()))
        s.remove_prefix(1);
    return s.starts_with('(');
}

// "end", "end do", "endif", "end subroutine f": no assignment such as
// "endx = 1", and no call or array such as "endfile(1)".
bool is_end_statement(std::string_view line)
{
    const std::string_view s = after_label(line);
    return starts_with_word(s, kEnd) && s.find_first_of("=(") == std::string_view::npos;
}

bool fold_line(std::string_view line, std::size_t width, bool& in_string, std::string& out)
{
    const std::vector<std::size_t> cols = column_ends(line);
    const Places p = places_of(line, in_string);
    in_string = p.open_at_end;
    if (cols[p.text_end] <= width) {
        out += line;
        return true;
    }
    // Each piece behind a mark: the mark's tab stands after column 6 and
    // takes one column, and so does every character behind it.
    const std::size_t behind_mark = width - linecnttxt.size();
    std::size_t start = 0;
    std::size_t least = first_text_end(line, cols); // the shortest piece ends there
    for (;;) {
        std::size_t cut = start;
        if (start == 0) {
            while (cut < line.size() && cols[cut + 1] <= width)
                ++cut;
        } else {
            cut = std::min(line.size(), start + behind_mark);
        }
        if (cut >= p.text_end)
            break;
        if (const std::size_t s = p.string_start[cut]; s != kNone) {
            if (s == kBeforeLine || s < least) {
                out.append(line, start);
                return false; // a string too long for a line is left whole
            }
            cut = s;
        } else if (cut > 0 && rules::holds_together(line[cut - 1]) && rules::holds_together(line[cut])) {
            std::size_t run = cut;
            while (run > start && rules::holds_together(line[run - 1]))
                --run;
            if (run >= least)
                cut = run; // else a run too long for a line is cut at its last column
        }
        out.append(line, start, cut - start);
        out += '\n';
        out += linecnttxt;
        start = cut;
        least = start + 1;
    }
    out.append(line, start);
    return true;
}

} // namespace dpfixup
