#include "fixup.h"

namespace dpfixup {

void Fixup::feed(std::string_view in, filters::OutBuf& out)
{
    if (path_ == Path::stages) {
        staged_.feed(in, out);
        return;
    }
    if (path_ == Path::stream) {
        stream_.feed(in, false, out);
        return;
    }
    while (!in.empty()) {
        if (held_.empty()) {
            in.remove_prefix(take(in, 0, out));
            continue;
        }
        // What is held goes on to the next line end: the end of its line,
        // or that of a split line's look-ahead.
        const std::size_t nl = in.find('\n');
        const std::size_t more = nl == std::string_view::npos ? in.size() : nl + 1;
        if (held_.size() + more > held_line_) {
            release_held(out);
            continue;
        }
        held_.append(in.substr(0, more));
        in.remove_prefix(more);
        if (nl == std::string_view::npos)
            return;
        // Whole lines now, put through as if they had come in one block.
        const std::ptrdiff_t shift = held_shift();
        const std::string lines = std::move(held_);
        held_.clear();
        held_split_ = false;
        std::string_view rest = lines;
        rest.remove_prefix(take(rest, shift, out));
        while (!rest.empty())
            rest.remove_prefix(take(rest, 0, out));
    }
}

std::size_t Fixup::take(std::string_view in, std::ptrdiff_t first_shift, filters::OutBuf& out)
{
    if (!stream_.idle())
        return stream_.feed(in, true, out);
    const std::size_t whole = in.rfind('\n') + 1; // npos + 1 is 0
    if (whole > 0)
        return write_blocks(in.substr(0, whole), first_shift, out);
    // The start of a line, whose end is still to come.
    if (in.size() > held_line_)
        return stream_.feed(in, true, out);
    held_.assign(in);
    return in.size();
}

std::ptrdiff_t Fixup::held_shift() const
{
    return held_split_ ? static_cast<std::ptrdiff_t>(split_read_len_) - static_cast<std::ptrdiff_t>(split_len_ + 1)
                       : 0;
}

std::size_t Fixup::write_blocks(std::string_view lines, std::ptrdiff_t first_shift, filters::OutBuf& out,
                                bool ends_input)
{
    std::size_t done = 0;
    while (done < lines.size()) {
        const detail::Taken taken = joined_.join(lines.substr(done), kStretch, scans_, first_shift, ends_input);
        first_shift = 0;
        const std::span<char> text = joined_.text_in_place();
        if (!text.empty())
            stream_.set_prevlen(
                blocks_.write_lines(text, joined_.carried(), joined_.shifts(), stream_.prevlen(), scans_, out));
        block_bytes_ += text.size();
        done += taken.bytes;
        if (!taken.split)
            continue;
        // The split line ends `lines`: its look-ahead is still to come.
        if (taken.split->text.size() + 2 > held_line_) {
            stream_.start_split(*taken.split, out);
            return done;
        }
        // The split line waits for it, with its backslash and newline put
        // back, as it would be read.
        held_.assign(taken.split->text);
        held_ += "\\\n";
        held_split_ = true;
        split_len_ = taken.split->text.size();
        split_read_len_ = taken.split->read_len;
    }
    return done;
}

void Fixup::release_held(filters::OutBuf& out)
{
    std::string_view rest = held_;
    if (held_split_) {
        stream_.start_split({rest.substr(0, split_len_), split_read_len_}, out);
        rest.remove_prefix(split_len_ + 2);
    }
    stream_.feed(rest, false, out); // no line end: it takes all
    held_.clear();
    held_split_ = false;
}

void Fixup::finish(filters::OutBuf& out)
{
    if (path_ == Path::stages) {
        staged_.finish(out);
        return;
    }
    if (path_ == Path::stream || !stream_.idle()) {
        stream_.finish(out);
        return;
    }
    // What is held ends in the final read: a line's start, a split line
    // and the start of its look-ahead, or nothing. It goes through the
    // block writer with a newline put after it, which ends the final read
    // and is no input.
    const std::ptrdiff_t shift = held_shift();
    held_ += '\n';
    write_blocks(held_, shift, out, true);
    --block_bytes_; // the newline put after it
    held_.clear();
    held_split_ = false;
    stream_.set_prevlen(0);
}

std::string fixup(std::string_view in)
{
    Fixup f;
    filters::OutBuf out;
    f.feed(in, out);
    f.finish(out);
    return out.str();
}

} // namespace dpfixup
