#include "staged.h"

#include <cstring>

#include "rules.h"
#include "stages.h"

namespace dpfixup::detail {
namespace {

// The text of a read that ends in a newline, without it; a carriage return
// right before the newline goes too (CRLF reads as LF).
std::string_view before_newline(std::string_view read)
{
    read.remove_suffix(1);
    if (read.ends_with(rules::kCarriageReturn))
        read.remove_suffix(1);
    return read;
}

} // namespace

void StagedLoop::begin_input()
{
    if (!ended_)
        return;
    ended_ = false;
    reads_ = 0;
    unfolded_.clear();
}

void StagedLoop::feed(std::string_view in, filters::OutBuf& out)
{
    begin_input();
    while (!in.empty()) {
        const void* nl = std::memchr(in.data(), '\n', in.size());
        if (!nl) {
            partial_.append(in);
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
        partial_.append(in.substr(0, n));
        take_read(before_newline(partial_), true, out);
        partial_.clear();
        in.remove_prefix(n);
    }
}

void StagedLoop::finish(filters::OutBuf& out)
{
    begin_input();
    take_read(partial_, false, out); // the final read: what follows the last newline
    write_statement(out);
    partial_.clear();
    awaiting_ = false;
    prevlen_ = 0;
    ended_ = true;
}

void StagedLoop::take_read(std::string_view text, bool newline, filters::OutBuf& out)
{
    const bool folds = reading_ == Reading::statements && folding_.width > 0;
    const ReadFacts facts{text.size(), folds ? columns(text) : 0, ++reads_, 0};
    std::string read(text);
    if (newline)
        read.push_back('\n');
    if (awaiting_) {
        // The read is the look-ahead of the split line; what is left of it
        // is the next line to process.
        awaiting_ = false;
        join_split(split_, read);
        take_line(split_, split_facts_, out);
    }
    if (ends_in_split(read)) {
        split_ = std::move(read);
        split_facts_ = facts;
        awaiting_ = true; // wait for the look-ahead read
        return;
    }
    drop_newline(read);
    take_line(read, facts, out);
}

void StagedLoop::take_line(std::string_view text, ReadFacts facts, filters::OutBuf& out)
{
    facts.prevlen = prevlen_;
    const bool directive = is_directive(text);
    // The layout compares the next line with this one's length as read,
    // or with 0 after a directive, whatever the constants become.
    prevlen_ = directive ? 0 : facts.len;
    if (reading_ == Reading::lines) {
        line_.assign(text);
        rewrite_constants(line_, scratch_);
        write(line_, directive, facts, {}, out);
        return;
    }
    const LineRole role = line_role(text, facts.prevlen);
    if (role.role == Role::opens)
        write_statement(out);
    lines_.emplace_back(text);
    roles_.push_back(role);
    facts_.push_back(facts);
}

void StagedLoop::write_statement(filters::OutBuf& out)
{
    rewrite_statement(lines_, roles_, scratch_);
    bool in_string = false; // along the statement's lines
    bool format = false, end = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        if (roles_[i].role == Role::apart) {
            write(line, is_directive(line), facts_[i], {}, out);
            continue;
        }
        if (roles_[i].role == Role::opens) {
            format = is_format_statement(line);
            end = is_end_statement(line);
        }
        const bool wide = folding_.every_line || facts_[i].cols <= folding_.width;
        write(line, false, facts_[i], {folding_.width > 0 && wide && !end, format, &in_string}, out);
    }
    lines_.clear();
    roles_.clear();
    facts_.clear();
}

void StagedLoop::write(std::string_view line, bool directive, const ReadFacts& facts, FoldState fold,
                       filters::OutBuf& out)
{
    line_.assign(line);
    strip_quotes(line_);
    const LineLayout layout = decide_layout({Head(line_), directive, facts.len}, facts.prevlen);
    written_.clear();
    if (layout.marked)
        written_ += rules::linecnttxt;
    if (layout.tab)
        written_ += '\t';
    written_ += line_;
    if (!fold.in_string) {
        out.append(written_);
    } else if (fold.fold && fold.format) {
        // A FORMAT statement's lines are written whole, folded or not.
        follow_strings(written_, *fold.in_string);
        if (columns(written_) > folding_.width)
            unfolded_.push_back(facts.number);
        out.append(written_);
    } else if (fold.fold) {
        line_.clear();
        if (!fold_line(written_, folding_.width, *fold.in_string, line_))
            unfolded_.push_back(facts.number);
        out.append(line_);
    } else {
        follow_strings(written_, *fold.in_string);
        out.append(written_);
    }
    out.push_back('\n');
}

} // namespace dpfixup::detail
