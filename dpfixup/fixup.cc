#include "fixup.h"

#include <cstring>

#include "blockwriter.h"
#include "fastline.h"
#include "stages.h"

namespace dpfixup {
namespace {

// Input taken at a time by the many-line writer: its text, the joined
// copy and their output stay in the processor's caches.
constexpr std::size_t kBlockLines = 32 * 1024;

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

void Fixup::feed(std::string_view in, filters::OutBuf& out)
{
    // The whole lines of the block, which can be written many at a time.
    std::size_t whole = path == Path::blocks ? in.rfind('\n') + 1 : 0; // npos + 1 is 0
    while (!in.empty()) {
        if (whole > 0 && partial.empty() && !awaiting) {
            // No line is unfinished or waits for its look-ahead.
            if (const std::size_t taken = joined.join(in.substr(0, whole), kBlockLines)) {
                if (!joined.text().empty())
                    prevlen = detail::write_lines(joined.text(), prevlen, out, work);
                if (!joined.split().empty()) {
                    line.assign(joined.split());
                    line.push_back('\n');
                    awaiting = true;
                }
                in.remove_prefix(taken);
                whole -= taken;
                continue;
            }
        }
        const void* nl = std::memchr(in.data(), '\n', in.size());
        if (!nl) {
            partial.append(in);
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
        if (partial.empty()) {
            take_read(before_newline(in.substr(0, n)), true, out); // whole in this block
        } else {
            partial.append(in.substr(0, n));
            take_read(before_newline(partial), true, out);
            partial.clear();
        }
        in.remove_prefix(n);
        whole = whole > n ? whole - n : 0;
    }
}

void Fixup::finish(filters::OutBuf& out)
{
    take_read(partial, false, out); // the final read: what follows the last newline
    partial.clear();
    line.clear();
    lookahead.clear();
    awaiting = false;
    pending = false;
    prevlen = 0;
}

void Fixup::take_read(std::string_view text, bool newline, filters::OutBuf& out)
{
    if (awaiting) {
        awaiting = false;
        lookahead.assign(text);
        if (newline)
            lookahead.push_back('\n');
        join_split(line, lookahead);
        finish_line(out);
        pending = true;
    } else if (newline && text.ends_with('\\')) {
        line.assign(text);
        line.push_back('\n');
        awaiting = true; // split: wait for the look-ahead read
        return;
    } else {
        // The common line: neither split nor the look-ahead of a split line.
        // It is written straight from the read, its newline dropped.
        write(text, out);
        return;
    }
    if (pending) {
        line.swap(lookahead);
        pending = false;
        start_line(out);
    }
}

void Fixup::start_line(filters::OutBuf& out)
{
    if (ends_in_split(line)) {
        awaiting = true;
        return;
    }
    drop_newline(line);
    finish_line(out);
}

void Fixup::finish_line(filters::OutBuf& out) { write(line, out); }

void Fixup::write(std::string_view text, filters::OutBuf& out)
{
    prevlen = path == Path::stages ? write_line_staged(text, prevlen, out, work)
                                   : write_line(text, prevlen, out, work);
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
