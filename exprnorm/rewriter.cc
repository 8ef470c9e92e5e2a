#include "rewriter.h"

#include <cstring>

namespace exprnorm {

// The rules for one character of a line that does not begin with '#'.
// A blank or '*' is held back because its successor decides its fate: a
// blank before a '.' is dropped, and a '*' (the one kept of a run) is taken
// back by a following backslash.
char* Rewriter::rule(unsigned char c, char* w)
{
    const int prev = prev_;
    prev_ = c;
    switch (c) {
    case '"':
        w = flush_held(w);
        return w;
    case '\\':
        if (prev == '*')
            held_ = 0; // take back the '*' written for the run before
        else
            w = flush_held(w);
        return w;
    case ' ':
        w = flush_held(w);
        if (prev != '.')
            held_ = ' ';
        return w;
    case '*':
        if (prev == '*')
            return w; // the run's first '*' stays held
        w = flush_held(w);
        held_ = '*';
        return w;
    case '.':
        if (held_ == ' ')
            held_ = 0; // a blank right before a point is dropped
        w = flush_held(w);
        *w++ = '.';
        return w;
    case '=':
        w = flush_held(w);
        if (prev != '=')
            *w++ = '=';
        return w;
    case '[':
        w = flush_held(w);
        *w++ = '(';
        return w;
    case ']':
        w = flush_held(w);
        *w++ = ')';
        return w;
    case '\n':
        w = flush_held(w);
        *w++ = '\n';
        prev_ = kLineStart;
        return w;
    default:
        w = flush_held(w);
        *w++ = static_cast<char>(c);
        return w;
    }
}

char* Rewriter::flush_held(char* w)
{
    if (held_) {
        *w++ = held_;
        held_ = 0;
    }
    return w;
}

char* Rewriter::process(unsigned char c, char* w)
{
    if (prev_ == kLineStart && !hashline_ && c == '#')
        hashline_ = true;
    if (hashline_) {
        *w++ = static_cast<char>(c);
        if (c == '\n')
            hashline_ = false;
        return w;
    }
    return rule(c, w);
}

char* Rewriter::step(unsigned char c, char* w)
{
    if (cr_) {
        cr_ = false;
        if (c == '\n')
            return process('\n', w); // CRLF reads as LF
        w = process('\r', w);        // a lone CR is an ordinary character
    }
    if (c == '\r') {
        cr_ = true;
        return w;
    }
    return process(c, w);
}

void Rewriter::feed_scalar(std::string_view in, filters::OutBuf& out)
{
    char* const start = out.room(in.size() + kOutSlack);
    char* w = start;
    for (char c : in)
        w = step(static_cast<unsigned char>(c), w);
    out.commit(static_cast<std::size_t>(w - start));
}

// Copies the rest of a '#' line, up to and including its newline, from
// in[pos]; a carriage return right before the newline is dropped, and one at
// the end of the block waits for the next. Returns the position after the
// bytes taken.
std::size_t Rewriter::copy_hash_line(std::string_view in, std::size_t pos, char*& w)
{
    const std::size_t nl = in.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? in.size() : nl;
    const bool cr_before_end = end > pos && in[end - 1] == '\r';
    const std::size_t copy_end = cr_before_end ? end - 1 : end;
    std::memcpy(w, in.data() + pos, copy_end - pos);
    w += copy_end - pos;
    if (nl == std::string_view::npos) {
        cr_ = cr_before_end;
        return in.size();
    }
    *w++ = '\n';
    hashline_ = false;
    return nl + 1;
}

Rewriter::Rewriter()
{
    auto all = detail::kernels();
    kernel_ = all.empty() ? nullptr : all.front().fn;
}

void Rewriter::feed(std::string_view in, filters::OutBuf& out)
{
    if (!kernel_) {
        feed_scalar(in, out);
        return;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    char* const start = out.room(n + kOutSlack);
    char* w = start;
    std::size_t pos = 0;
    while (pos < n) {
        if (hashline_ && !cr_) {
            pos = copy_hash_line(in, pos, w);
            continue;
        }
        if (pos > 0 && settled()) {
            const detail::KernelResult r = kernel_(s, pos, n, w);
            if (r.pos != pos) {
                pos = r.pos;
                w = r.w;
                prev_ = s[pos - 1] == '\n' ? kLineStart : s[pos - 1];
                continue;
            }
        }
        // Where the kernel stopped, the rules take at least one byte.
        w = step(s[pos++], w);
    }
    out.commit(static_cast<std::size_t>(w - start));
}

void Rewriter::finish(filters::OutBuf& out)
{
    char* const start = out.room(kOutSlack);
    char* w = start;
    if (cr_) {
        cr_ = false;
        w = process('\r', w);
    }
    w = flush_held(w);
    out.commit(static_cast<std::size_t>(w - start));
    prev_ = kLineStart;
    hashline_ = false;
}

std::string rewrite(std::string_view in)
{
    Rewriter r;
    filters::OutBuf out;
    r.feed(in, out);
    r.finish(out);
    return out.str();
}

} // namespace exprnorm
