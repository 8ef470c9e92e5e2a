#include "fixup.h"

#include <cstring>

#include "stages.h"

namespace dpfixup {

void Fixup::feed(std::string_view in, filters::OutBuf& out)
{
    while (!in.empty()) {
        const void* nl = std::memchr(in.data(), '\n', in.size());
        if (!nl) {
            partial.append(in);
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
        partial.append(in.substr(0, n));
        in.remove_prefix(n);
        // CRLF reads as LF.
        if (partial.size() >= 2 && partial[partial.size() - 2] == '\r')
            partial.erase(partial.size() - 2, 1);
        take_read(out);
    }
}

void Fixup::finish(filters::OutBuf& out)
{
    take_read(out); // the final read: what follows the last newline
    partial.clear();
    line.clear();
    lookahead.clear();
    awaiting = false;
    pending = false;
    prevlen = 0;
}

void Fixup::take_read(filters::OutBuf& out)
{
    if (awaiting) {
        awaiting = false;
        lookahead.swap(partial);
        join_split(line, lookahead);
        finish_line(out);
        pending = true;
    } else {
        line.swap(partial);
    }
    partial.clear();
    if (pending) {
        line.swap(lookahead);
        pending = false;
    }
    start_line(out);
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

void Fixup::finish_line(filters::OutBuf& out)
{
    rewrite_constants(line, scratch);
    const bool tab = strip_quotes(line);
    mark_continuation(line, prevlen);
    prevlen = line.size();
    char* w = out.room(line.size() + 2);
    char* const start = w;
    if (tab)
        *w++ = '\t';
    std::memcpy(w, line.data(), line.size());
    w += line.size();
    *w++ = '\n';
    out.commit(static_cast<std::size_t>(w - start));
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
