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
    if (read.ends_with('\r'))
        read.remove_suffix(1);
    return read;
}

} // namespace

void StagedLoop::feed(std::string_view in, filters::OutBuf& out)
{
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
    take_read(partial_, false, out); // the final read: what follows the last newline
    write_statement(out);
    partial_.clear();
    awaiting_ = false;
    prevlen_ = 0;
}

void StagedLoop::take_read(std::string_view text, bool newline, filters::OutBuf& out)
{
    std::string read(text);
    if (newline)
        read.push_back('\n');
    if (awaiting_) {
        // The read is the look-ahead of the split line; what is left of it
        // is the next line to process.
        awaiting_ = false;
        join_split(split_, read);
        take_line(split_, split_len_, out);
    }
    if (ends_in_split(read)) {
        split_ = std::move(read);
        split_len_ = text.size();
        awaiting_ = true; // wait for the look-ahead read
        return;
    }
    drop_newline(read);
    take_line(read, text.size(), out);
}

void StagedLoop::take_line(std::string_view text, std::size_t read_len, filters::OutBuf& out)
{
    const std::size_t prevlen = prevlen_;
    const bool directive = is_directive(text);
    // The layout compares the next line with this one's length as read,
    // or with 0 after a directive, whatever the constants become.
    prevlen_ = directive ? 0 : read_len;
    if (reading_ == Reading::lines) {
        line_.assign(text);
        rewrite_constants(line_, scratch_);
        write(line_, directive, read_len, prevlen, out);
        return;
    }
    const LineRole role = line_role(text, prevlen);
    if (role.role == Role::opens)
        write_statement(out);
    lines_.emplace_back(text);
    roles_.push_back(role);
    read_lens_.push_back(read_len);
    prevlens_.push_back(prevlen);
}

void StagedLoop::write_statement(filters::OutBuf& out)
{
    rewrite_statement(lines_, roles_, scratch_);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        write(lines_[i], is_directive(lines_[i]), read_lens_[i], prevlens_[i], out);
    lines_.clear();
    roles_.clear();
    read_lens_.clear();
    prevlens_.clear();
}

void StagedLoop::write(std::string_view line, bool directive, std::size_t read_len, std::size_t prevlen,
                       filters::OutBuf& out)
{
    line_.assign(line);
    strip_quotes(line_);
    const LineLayout layout = decide_layout({Head(line_), directive, read_len}, prevlen);
    if (layout.marked)
        out.append(rules::linecnttxt);
    if (layout.tab)
        out.push_back('\t');
    out.append(line_);
    out.push_back('\n');
}

} // namespace dpfixup::detail
