#include "joiner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rules.h"
#include "scans.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

constexpr std::size_t npos = std::string_view::npos;
constexpr char kCr = '\r';

} // namespace

void Joined::reserve(std::size_t n)
{
    if (n + kJoinedPad <= cap_)
        return;
    cap_ = n + kJoinedPad;
    buf_ = std::make_unique_for_overwrite<char[]>(cap_);
}

void Joined::append(std::string_view in, std::size_t from, std::size_t to)
{
    // The spans are short; where the input goes on far enough, copying a
    // vector at a time beats a call. The text has room to write past.
    constexpr std::size_t kStep = 16;
    char* const dst = buf_.get() + size_;
    const char* const src = in.data() + from;
    const std::size_t n = to - from;
    if (to + kStep <= in.size()) {
        for (std::size_t i = 0; i < n; i += kStep)
            std::memcpy(dst + i, src + i, kStep);
    } else {
        std::memcpy(dst, src, n);
    }
    size_ += n;
}

std::size_t Joined::copy_to_special(std::string_view in, std::size_t from, std::size_t to)
{
    char* const dst = buf_.get() + size_; // where in[from] goes
    for (std::size_t i = from; i < to; ++i) {
        i += scans_.copy_scan(in.data() + i, to - i, dst + (i - from));
        if (i == to)
            break;
        // `to` follows a newline, so in[i + 1] is in the region.
        dst[i - from] = in[i];
        const std::size_t nl = in[i] == kSplitMark && in[i + 1] == kCr ? i + 2 : i + 1;
        if (nl < to && in[nl] == '\n') {
            dst[nl - 1 - from] = in[nl - 1];
            size_ += nl - from;
            return nl;
        }
    }
    size_ += to - from;
    return npos;
}

Taken Joined::join(std::string_view in, std::size_t limit)
{
    size_ = 0;
    scans_ = scans();
    // The text never grows: a join puts the token and a newline in the
    // place of the backslash, the newline and the token.
    reserve(in.size());

    // Whole lines up to the one that reaches `limit`.
    if (in.empty())
        return give_back(0, 0);
    const std::size_t last_nl = in.size() - 1;
    std::size_t region = in.size();
    if (limit < last_nl) {
        const void* nl = std::memchr(in.data() + limit, '\n', last_nl - limit);
        if (nl)
            region = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
    }

    // Ends the lines at a split line that the line loop has to complete:
    // its look-ahead is not all in `in`, or is no plain continuation line.
    // The split line, as it stands, waits there for its look-ahead.
    auto hand_over = [&](std::size_t nl) {
        const std::string_view joined(buf_.get(), size_);
        const std::size_t start = joined.rfind('\n') + 1; // npos + 1 is 0
        split_.assign(joined.substr(start));
        split_.pop_back(); // the backslash
        Taken taken = give_back(nl + 1, start);
        taken.split = SplitLine{split_};
        return taken;
    };

    std::size_t pos = 0; // where the lines go on; inside a look-ahead line after a join
    for (;;) {
        if (pos >= region) {
            if (pos == region)
                break;
            // A join at the end of the region: its look-ahead line goes too.
            region = static_cast<std::size_t>(
                         static_cast<const char*>(std::memchr(in.data() + pos, '\n', last_nl + 1 - pos)) -
                         in.data()) + 1;
        }
        const std::size_t nl = copy_to_special(in, pos, region);
        if (nl == npos) {
            pos = region;
            break;
        }
        std::size_t end = nl; // the end of the line's text
        if (in[nl - 1] == kCr) {
            --end;
            --size_;
        }
        if (end == pos || in[end - 1] != kSplitMark) {
            push('\n'); // only a carriage return went
            pos = nl + 1;
            continue;
        }

        // A split line. Its look-ahead starts with six columns of marking,
        // blanks and tabs, then the token; the rest of that line, which may
        // be split in turn, is taken by the loop like any other text.
        const std::size_t next = nl + 1;
        if (last_nl < next + kMarginCols)
            return hand_over(nl); // the look-ahead is not all here, or too short
        if (scans_.line_end_in_margin(in, next))
            return hand_over(nl);
        std::size_t token = next + kMarginCols;
        while (is_blank(in[token]))
            ++token;
        const std::size_t stop = scans_.token_stop(in, token);
        if (stop == in.size() || in[stop] == '\n' || in[stop] == kCr)
            return hand_over(nl); // the token runs to the end of its line
        --size_; // the backslash
        append(in, token, stop);
        push('\n');
        append(in, next, token);
        pos = stop;
    }
    return give_back(pos, size_);
}

Taken Joined::give_back(std::size_t taken, std::size_t size)
{
    size_ = size;
    std::memset(buf_.get() + size_, 0, kJoinedPad);
    return {taken, std::nullopt};
}

} // namespace dpfixup::detail
