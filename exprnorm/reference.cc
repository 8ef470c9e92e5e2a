#include "reference.h"

#include "rules.h"

namespace exprnorm {

using namespace rules;

// The rules for one character of a line that does not begin with '#'.
// A blank or '*' is held back because its successor decides its fate: a
// blank before a '.' is dropped, and a '*' (the one kept of a run) is taken
// back by a following backslash.
char* ReferenceRewriter::rule(unsigned char c, char* w)
{
    const int prev = prev_;
    prev_ = c;
    switch (c) {
    case kQuote:
        return flush_held(w);
    case kBackslash:
        if (prev == kStar)
            held_ = 0; // take back the '*' written for the run before
        else
            w = flush_held(w);
        return w;
    case kBlank:
        w = flush_held(w);
        if (prev != kPoint)
            held_ = kBlank;
        return w;
    case kStar:
        if (prev == kStar)
            return w; // the run's first '*' stays held
        w = flush_held(w);
        held_ = kStar;
        return w;
    case kPoint:
        if (held_ == kBlank)
            held_ = 0; // a blank right before a point is dropped
        w = flush_held(w);
        *w++ = kPoint;
        return w;
    case kEquals:
        w = flush_held(w);
        if (prev != kEquals)
            *w++ = kEquals;
        return w;
    case kOpenBracket:
        w = flush_held(w);
        *w++ = kOpenParen;
        return w;
    case kCloseBracket:
        w = flush_held(w);
        *w++ = kCloseParen;
        return w;
    case kNewline:
        w = flush_held(w);
        *w++ = kNewline;
        prev_ = kLineStart;
        return w;
    default:
        w = flush_held(w);
        *w++ = static_cast<char>(c);
        return w;
    }
}

char* ReferenceRewriter::flush_held(char* w)
{
    if (held_) {
        *w++ = held_;
        held_ = 0;
    }
    return w;
}

char* ReferenceRewriter::process(unsigned char c, char* w)
{
    if (prev_ == kLineStart && !hashline_ && c == kHash)
        hashline_ = true;
    if (hashline_) {
        *w++ = static_cast<char>(c);
        if (c == kNewline)
            hashline_ = false;
        return w;
    }
    return rule(c, w);
}

char* ReferenceRewriter::step(unsigned char c, char* w)
{
    if (cr_) {
        cr_ = false;
        if (c == kNewline)
            return process(kNewline, w); // CRLF reads as LF
        w = process(kCarriageReturn, w); // a lone CR is an ordinary character
    }
    if (c == kCarriageReturn) {
        cr_ = true;
        return w;
    }
    return process(c, w);
}

void ReferenceRewriter::feed(std::string_view in, filters::OutBuf& out)
{
    char* const start = out.room(in.size() + kOutSlack);
    char* w = start;
    for (char c : in)
        w = step(static_cast<unsigned char>(c), w);
    out.commit(static_cast<std::size_t>(w - start));
}

void ReferenceRewriter::finish(filters::OutBuf& out)
{
    char* const start = out.room(kOutSlack);
    char* w = start;
    if (cr_) {
        cr_ = false;
        w = process(kCarriageReturn, w);
    }
    w = flush_held(w);
    out.commit(static_cast<std::size_t>(w - start));
    prev_ = kLineStart;
    hashline_ = false;
}

} // namespace exprnorm
