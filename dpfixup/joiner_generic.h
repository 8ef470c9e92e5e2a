// The joiner's loop over whole lines (see Joined::join()), written once
// over a set's vector layer, so that its scans are compiled into it.
//
// No include guard: each scan_<set>.cc includes this inside the set's
// namespace (filters::simd::<set>), after scan_generic.h, <cstring> and
// rules.h. Only code of its own goes here: see simd/target.h.

namespace dpfixup_join {

using dpfixup::detail::Joining;
using namespace dpfixup::rules;
using namespace dpfixup_scan;

inline constexpr std::size_t npos = std::string_view::npos;
inline constexpr char kCarriageReturn = '\r';

// Appends in[from, to) at `dst`. The spans are short; where the input goes
// on far enough, copying a vector at a time beats a call. The text has
// room to write past.
inline void append(std::string_view in, std::size_t from, std::size_t to, char* dst)
{
    const char* const src = in.data() + from;
    const std::size_t n = to - from;
    if (to + Vec::kWidth <= in.size()) {
        for (std::size_t i = 0; i < n; i += Vec::kWidth)
            store(load(src + i), dst + i);
    } else {
        std::memcpy(dst, src, n);
    }
}

// Copies in[from, to) to `dst` up to the first newline after a backslash
// or a carriage return, and returns the position of that newline, which
// is not copied; npos if there is none. `from` is a line start, or the end
// of a token in a look-ahead line; `to` follows a newline. Such newlines
// are rare: lines go whole between them.
inline std::size_t copy_to_special(std::string_view in, std::size_t from, std::size_t to, char* dst)
{
    for (std::size_t i = from; i < to; ++i) {
        i += copy_scan(in.data() + i, to - i, dst + (i - from));
        if (i == to)
            break;
        // `to` follows a newline, so in[i + 1] is in the region.
        dst[i - from] = in[i];
        const std::size_t nl = in[i] == kSplitMark && in[i + 1] == kCarriageReturn ? i + 2 : i + 1;
        if (nl < to && in[nl] == '\n') {
            dst[nl - 1 - from] = in[nl - 1];
            return nl;
        }
    }
    return npos;
}

// Joins the lines of in[0, region) and those a join at its end carries
// on into, into `buf`, as Joined::join() describes.
inline Joining join_lines(std::string_view in, std::size_t region, char* buf)
{
    const std::size_t last_nl = in.size() - 1;
    std::size_t size = 0;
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
        const std::size_t nl = copy_to_special(in, pos, region, buf + size);
        if (nl == npos) {
            size += region - pos;
            pos = region;
            break;
        }
        size += nl - pos;
        std::size_t end = nl; // the end of the line's text
        if (in[nl - 1] == kCarriageReturn) {
            --end;
            --size;
        }
        if (end == pos || in[end - 1] != kSplitMark) {
            buf[size++] = '\n'; // only a carriage return went
            pos = nl + 1;
            continue;
        }

        // A split line. Its look-ahead starts with six columns of marking,
        // blanks and tabs, then the token; the rest of that line, which may
        // be split in turn, is taken by the loop like any other text. The
        // split line waits for the line loop where its look-ahead is not
        // all here, is too short, or has a line end in its margin.
        const std::size_t next = nl + 1;
        if (last_nl < next + kMarginCols || line_end_in_margin(in, next))
            return {pos, size, nl};
        std::size_t token = next + kMarginCols;
        while (is_blank(in[token]))
            ++token;
        const std::size_t stop = token_stop(in, token);
        if (stop == in.size() || in[stop] == '\n' || in[stop] == kCarriageReturn)
            return {pos, size, nl}; // the token runs to the end of its line
        --size; // the backslash
        append(in, token, stop, buf + size);
        size += stop - token;
        buf[size++] = '\n';
        append(in, next, token, buf + size);
        size += token - next;
        pos = stop;
    }
    return {pos, size, npos};
}

} // namespace dpfixup_join
