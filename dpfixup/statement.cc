#include "statement.h"

#include <algorithm>
#include <vector>

#include "constants.h"
#include "layout.h"
#include "rules.h"
#include "stages.h"

namespace dpfixup {
namespace {

using rules::is_blank;

// Where the text of `line` starts after a margin of `margin` characters
// that are no quotes (the margin was found in the text without quotes)
// and the blanks and tabs after it.
std::size_t after_margin(std::string_view line, std::size_t margin)
{
    std::size_t i = 0;
    for (std::size_t seen = 0; seen < margin; ++i)
        seen += line[i] != rules::kQuote;
    return after_blanks(line, i);
}

// Takes down where scan_constants() puts each piece of text: at the end
// of the span it copied just before.
struct EditSink {
    struct Edit {
        std::size_t at;
        std::string_view text;
    };
    std::vector<Edit> edits;
    std::size_t at = 0;

    void copy(std::size_t, std::size_t to) { at = to; }
    void put(std::string_view text) { edits.push_back({at, text}); }
};

} // namespace

TextEnd statement_end(std::string_view line, std::size_t start, bool& in_string)
{
    std::size_t comment = line.size();
    for (std::size_t i = start; i < line.size(); ++i) {
        if (line[i] == rules::kApostrophe) {
            in_string = !in_string;
        } else if (line[i] == rules::kCommentMark && !in_string) {
            comment = i;
            break;
        }
    }
    return {before_blanks(line, start, comment), comment};
}

LineRole line_role(std::string_view line, std::size_t prevlen, bool may_have_quotes)
{
    if (!may_have_quotes || line.find(rules::kQuote) == std::string_view::npos)
        return unquoted_line_role(line, Head(line), prevlen);
    if (is_directive(line))
        return {Role::apart, 0};
    std::string text(line);
    std::erase(text, rules::kQuote);
    const LineRole role = unquoted_line_role(text, Head(text), prevlen);
    if (role.role != Role::continues)
        return role;
    // The margin was found in the text without quotes.
    const std::size_t margin = continuation_margin(Head(text));
    return {Role::continues, after_margin(line, margin)};
}

void rewrite_statement(std::span<std::string> lines, std::span<const LineRole> roles, std::string& scratch)
{
    // The statement's lines, each with its statement text and where that
    // stands in the text of the whole statement.
    struct Part {
        std::size_t line, start, end, comment;
        std::size_t at; // of its first character in `text`
    };
    std::vector<Part> parts;
    std::string text;
    bool in_string = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (roles[i].role == Role::apart) {
            rewrite_constants(lines[i], scratch);
            continue;
        }
        const std::size_t start = roles[i].text_start;
        const TextEnd t = statement_end(lines[i], start, in_string);
        parts.push_back({i, start, t.end, t.comment, text.size()});
        text.append(lines[i], start, t.end - start);
    }
    EditSink sink;
    detail::scan_constants(text, sink);

    // Each edit goes on the line of the character it replaces, or of the
    // one that it is put after: a "D0" after a number that ends where a
    // line's statement text ends goes on that line.
    auto edit = sink.edits.cbegin();
    for (const Part& p : parts) {
        std::string& line = lines[p.line];
        std::string comment = line.substr(p.comment);
        rewrite_constants(comment, scratch); // a comment is rewritten alone
        std::string out(line, 0, p.start);
        std::size_t copied = p.start;
        const std::size_t text_end = p.at + (p.end - p.start);
        for (; edit != sink.edits.cend(); ++edit) {
            const bool added = edit->text == rules::kAddedExponent;
            if ((added ? edit->at - 1 : edit->at) >= text_end)
                break;
            const std::size_t pos = p.start + (edit->at - p.at);
            out.append(line, copied, pos - copied);
            out.append(edit->text);
            copied = added ? pos : pos + 1;
        }
        out.append(line, copied, p.comment - copied);
        out += comment;
        line = std::move(out);
    }
}

namespace detail {
namespace {

// The line in[start, nl) as the join leaves it: a carriage return before
// its newline goes.
std::string_view line_at(std::string_view in, std::size_t start, std::size_t nl)
{
    std::string_view line = in.substr(start, nl - start);
    if (line.ends_with(rules::kCarriageReturn))
        line.remove_suffix(1);
    return line;
}

// The start of the line that ends at the newline `nl`.
std::size_t start_of(std::string_view in, std::size_t nl)
{
    return nl == 0 ? 0 : in.rfind('\n', nl - 1) + 1; // npos + 1 is 0
}

} // namespace

bool is_statement_cut(std::string_view in, std::size_t start, std::size_t nl, const OpenStart* open)
{
    const std::string_view line = line_at(in, start, nl);
    if (line.ends_with(rules::kSplitMark))
        return false; // a split line: its look-ahead follows
    open = start == 0 ? open : nullptr;
    // A split line's look-ahead is read as the join leaves it, which can
    // take its statement text away: only the line after it tells.
    const bool lookahead = start > 0 && line_at(in, start_of(in, start - 1), start - 1).ends_with(rules::kSplitMark);
    if (!lookahead && line.find(rules::kCommentMark) == std::string_view::npos) {
        LineRole role = line_role(line, 0);
        if (open)
            role = {open->role.role, after_blanks(line, 0)};
        const std::size_t end = before_blanks(line, role.text_start, line.size());
        if (role.role != Role::apart && end > role.text_start && rules::plain_for_constants(line[end - 1]))
            return true;
    }
    // The line after it, unless the join may yet change its start: a split
    // line takes its token in at its end.
    const std::size_t next = in.find('\n', nl + 1);
    if (next == std::string_view::npos || line_at(in, nl + 1, next).ends_with(rules::kSplitMark))
        return false;
    const bool directive = open ? open->directive : is_directive(line);
    const std::size_t prevlen = directive ? 0 : line.size() + (open ? open->taken : 0);
    return line_role(line_at(in, nl + 1, next), prevlen).role == Role::opens;
}

std::size_t last_statement_cut(std::string_view in, std::size_t from, const OpenStart* open)
{
    for (std::size_t nl = in.rfind('\n'); nl != std::string_view::npos;) {
        const std::size_t start = start_of(in, nl);
        if (start < from)
            break;
        if (is_statement_cut(in, start, nl, open))
            return nl + 1;
        if (start == 0)
            break;
        nl = start - 1;
    }
    return 0;
}

std::size_t next_statement_cut(std::string_view in, std::size_t at, const OpenStart* open)
{
    for (std::size_t nl = in.find('\n', at); nl != std::string_view::npos; nl = in.find('\n', nl + 1))
        if (is_statement_cut(in, start_of(in, nl), nl, open))
            return nl + 1;
    return in.size();
}

std::size_t statement_part(std::string_view part, const LineRole& role, std::size_t most)
{
    part = part.substr(0, most);
    const bool statement = role.role != Role::apart;
    if (statement)
        part = part.substr(0, part.find(rules::kCommentMark)); // npos takes all
    for (std::size_t i = part.size(); i > (statement ? role.text_start : 0); --i) {
        const char c = part[i - 1];
        if (rules::is_safe(c) && !(statement && is_blank(c)))
            return i;
    }
    return 0;
}

std::size_t last_line_start(std::string_view in)
{
    const std::size_t nl = in.rfind('\n');
    return nl == std::string_view::npos ? 0 : start_of(in, nl);
}

} // namespace detail

} // namespace dpfixup
