#ifndef DPFIXUP_STATEMENT_H
#define DPFIXUP_STATEMENT_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "layout.h"
#include "rules.h"
#include "stages.h"

// A statement as the compiler reads fixed form: a line, and the
// continuation lines after it, with the comment lines and directives
// between them passed over. The constant rules read the statement text of
// all its lines as one text, so that a number that the generator wrapped
// onto the next line is one number: its "D0" goes where it ends, its
// exponent letter becomes 'D' where it stands, on whichever line each
// falls. No text moves between lines.
//
// A line's statement text is the line from its start, or a continuation
// line's from after its margin and the blanks and tabs that follow it, up
// to a '!' comment (a '!' outside an apostrophe string, which may have
// begun on a line before), without the blanks and tabs at its end. The
// comment is rewritten alone; the margin and the blanks are left as read.
namespace dpfixup {

// How the constant rules read their text: each line on its own, or each
// statement whole with its continuation lines.
enum class Reading { lines, statements };

enum class Role {
    opens,     // a statement line that continues nothing
    continues, // a continuation line: the statement open before it goes on
    apart,     // a comment line or a directive: rewritten alone
};

struct LineRole {
    Role role;
    std::size_t text_start; // where a continuing line's statement text starts; 0 otherwise
};

// Where the blanks and tabs of `line` from `i` on end.
inline std::size_t after_blanks(std::string_view line, std::size_t i)
{
    while (i < line.size() && rules::is_blank(line[i]))
        ++i;
    return i;
}

// Where the blanks and tabs that end line[from, end) begin.
inline std::size_t before_blanks(std::string_view line, std::size_t from, std::size_t end)
{
    while (end > from && rules::is_blank(line[end - 1]))
        --end;
    return end;
}

// A comment line, judged on its text without quotes as the layout is:
// '*' in column 1, or nothing but blanks and tabs before a '!' or the end.
inline bool is_comment_line(std::string_view text)
{
    if (text.starts_with(rules::kStarComment))
        return true;
    const std::size_t first = after_blanks(text, 0);
    return first == text.size() || text[first] == rules::kCommentMark;
}

// The role of `line`, a line with no quote, whose head is `head` (see
// line_role()).
inline LineRole unquoted_line_role(std::string_view line, const Head& head, std::size_t prevlen)
{
    if (is_directive(line))
        return {Role::apart, 0};
    if (const std::size_t margin = continuation_margin(head); margin > 0)
        return {Role::continues, after_blanks(line, margin)};
    if (prevlen > rules::kMaxLineLen && line.size() >= rules::kMinMarkedLen)
        return {Role::continues, after_blanks(line, 0)};
    return {is_comment_line(line) ? Role::apart : Role::opens, 0};
}

// The role of `line`, the text of a line as the join left it, before its
// constants are rewritten and its quotes go; `prevlen` is what the layout
// compares it with (layout.h). It continues a statement when it is a
// continuation line as read (its margin is those columns), or when it
// follows a line read over-long and will be marked (its margin is empty):
// a marked line is a continuation line whatever its first character. Else
// directives (the preprocessor takes them out before the compiler joins the
// lines) and comment lines (empty or blank, '!' as the first character
// that is no blank or tab, or '*' in column 1) are apart. A caller that
// knows the line has no quote says so in `may_have_quotes`, and the line
// is not searched for them.
LineRole line_role(std::string_view line, std::size_t prevlen, bool may_have_quotes = true);

// Where a line's statement text ends, and where its comment starts (the
// line's end when it has none).
struct TextEnd {
    std::size_t end;
    std::size_t comment;
};

// The end of the statement text of `line` that starts at `start`;
// `in_string` tells whether an apostrophe string is open there, and
// receives whether one is open at the line's end. A doubled apostrophe
// inside a string closes and opens it again, which leaves it open.
TextEnd statement_end(std::string_view line, std::size_t start, bool& in_string);

// Rewrites the constants of a statement: `lines` runs from a line that
// opens it (or a continuation line that follows no statement) up to the
// line before the next one that opens one; `roles` are their roles, of
// which only the first may be opening. Lines apart are rewritten alone.
// `scratch` is a work buffer, kept by the caller so that it is reused.
void rewrite_statement(std::span<std::string> lines, std::span<const LineRole> roles, std::string& scratch);

namespace detail {

// Where the line loop may cut an input that it reads statements of, in
// the input as read: after a line that no split line's look-ahead follows,
// and that no statement read so far goes on past with a run of a rule: the
// statement text of the line ends in a byte plain for the constants (a
// statement line with no '!'), or the line after it opens a statement.
// The block writer then reads the lines on each side of the cut apart.
//
// A line of which the line loop has taken a start, as statement_part()
// allows, is an open start: its role, the bytes of it taken, and whether
// it is a directive. Where the input begins with the rest of such a line,
// `open` tells of it.
struct OpenStart {
    LineRole role;
    std::size_t taken;
    bool directive;
};
// The cut after the line in[start, nl), whose newline is at `nl`.
bool is_statement_cut(std::string_view in, std::size_t start, std::size_t nl, const OpenStart* open = nullptr);
// The end of the last line of `in` after which it may be cut, of those
// that start at `from` or after it; 0 if none.
std::size_t last_statement_cut(std::string_view in, std::size_t from, const OpenStart* open = nullptr);
// The end of the first line that ends at `at` or after it, after which
// `in` may be cut; in.size() if none.
std::size_t next_statement_cut(std::string_view in, std::size_t at, const OpenStart* open = nullptr);
// How much of `part`, the start of a line of role `role` that goes on past
// it (or more of one whose start was taken, of text_start 0), the line loop
// may take while reading statements, at most `most` bytes: up to a byte
// after which no rule reads back (rules::is_safe()), and in a statement
// line one that is no blank, with no '!' before it, past the start of the
// statement text. Whatever follows, the line's statement text then goes
// on past that byte or ends with it, so no run of a rule that the next
// line may take goes on past it. 0 if none.
std::size_t statement_part(std::string_view part, const LineRole& role, std::size_t most);
// Where the last whole line of `in` starts: no cut before it can come of
// more input after `in`.
std::size_t last_line_start(std::string_view in);

} // namespace detail

} // namespace dpfixup

#endif
