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

// Appends in[from, to) at `dst`, a vector at a time where the input goes
// on far enough to read past `to` (copy_vectors()), which beats a call.
// The text has room to write past: it never grows.
template <std::size_t kFirst>
inline void append(std::string_view in, std::size_t from, std::size_t to, char* dst)
{
    if (to + kFirst <= in.size())
        copy_vectors<kFirst>(dst, in.data() + from, to - from);
    else
        std::memcpy(dst, in.data() + from, to - from);
}

// Bytes copied at once between two line ends that the joiner stops at:
// in generated Fortran, a split line comes every few lines.
inline constexpr std::size_t kSpanCopy = 512;

// True when the look-ahead line at `next`, which ends at a newline in
// `in`, has fewer than kMarginCols characters before its end: then it is
// no continuation line. A carriage return right before a newline is no
// character of the line, unless that newline is the virtual one at
// `virtual_nl`; every other one is. in[next - 1] is the split line's
// newline, so the look at in[p - 1] stays in the input.
inline bool short_lookahead(std::string_view in, std::size_t next, std::size_t virtual_nl)
{
    std::size_t p = next;
    while (in[p] != '\n' && p < next + kMarginCols)
        ++p;
    if (in[p] != '\n')
        return false;
    const bool dropped_cr = p != virtual_nl && in[p - 1] == kCarriageReturn;
    return p - next - (dropped_cr ? 1 : 0) < kMarginCols;
}

// Joins the lines of in[0, region) and those a join at its end carries
// on into, into `buf`, as Joined::join() describes. The lines go whole
// up to the next newline after a backslash or a carriage return, which
// are found a stretch at a time. When `ends_input`, the last newline is
// virtual: it ends the final read, which splits nothing and drops no
// carriage return, and a token never carries it.
inline Joining join_lines(std::string_view in, std::size_t region, char* buf, std::size_t* carried,
                          dpfixup::detail::ReadShift* shifts, bool ends_input)
{
    using dpfixup::detail::kWordBits;
    namespace join = dpfixup::detail::join;
    const std::size_t last_nl = in.size() - 1;
    const std::size_t virtual_nl = ends_input ? last_nl : npos;
    std::size_t size = 0;
    std::size_t n_carried = 0;
    std::size_t n_shifts = 0;
    std::size_t pos = 0; // where the lines go on; inside a look-ahead line after a join
    std::uint64_t masks[join::kStopWords];
    for (;;) {
        if (pos >= region) {
            if (pos == region)
                break;
            // A join at the end of the region: its look-ahead line goes too.
            region = static_cast<std::size_t>(
                         static_cast<const char*>(std::memchr(in.data() + pos, '\n', last_nl + 1 - pos)) -
                         in.data()) + 1;
        }
        const std::size_t from = pos;
        const std::size_t to = std::min(region, from + join::kStopWords * kWordBits);
        // The stops in order: word by word, of those that have any, and
        // bit by bit in each.
        for (std::uint32_t words = special_words(in, from, to, masks); words; words &= words - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(words));
            for (std::uint64_t m = masks[k]; m; m &= m - 1) {
                const std::size_t special = from + k * kWordBits + static_cast<std::size_t>(std::countr_zero(m));
                if (special < pos) [[unlikely]]
                    continue; // taken with the line end or the join before it
                // `region` ends with a newline, so in[special + 1] is in it.
                const std::size_t nl =
                    in[special] == kSplitMark && in[special + 1] == kCarriageReturn ? special + 2 : special + 1;
                if (nl >= region || in[nl] != '\n' || nl == virtual_nl)
                    continue; // an ordinary byte
                append<kSpanCopy>(in, pos, nl, buf + size);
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

                // A split line. Its look-ahead starts with six columns of
                // marking, blanks and tabs, then the token; the rest of that
                // line, which may be split in turn, is taken like any other
                // text. The split line waits for the line loop only where
                // its look-ahead is still to come.
                const std::size_t next = nl + 1;
                if (next > last_nl)
                    return {pos, size, nl, n_carried, n_shifts};
                if ((last_nl < next + kMarginCols || line_end_in_margin(in, next)) &&
                    short_lookahead(in, next, virtual_nl)) {
                    // No continuation line: the split line keeps its
                    // backslash and ends as any other line.
                    buf[size++] = '\n';
                    pos = next;
                    continue;
                }
                std::size_t token = next + kMarginCols;
                while (is_blank(in[token]))
                    ++token;
                // The token stops in `in`, which ends with a newline. A
                // carriage return that no newline follows, or only the
                // virtual one, is a character of the token.
                std::size_t stop = token_stop(in, token);
                while (in[stop] == kCarriageReturn && (in[stop + 1] != '\n' || stop + 1 == virtual_nl))
                    stop = token_stop(in, stop + 1);
                const bool to_line_end = (in[stop] == '\n' && stop != virtual_nl) || in[stop] == kCarriageReturn;
                --size; // the backslash
                append<Vec::kWidth>(in, token, stop, buf + size);
                size += stop - token;
                if (to_line_end) [[unlikely]] {
                    // The token takes its line's newline along: the joined line
                    // holds it, listed, and the rest of the look-ahead, its
                    // margin, ends at the newline in the input as a line of its
                    // own.
                    carried[n_carried++] = size;
                    buf[size++] = '\n';
                }
                buf[size++] = '\n';
                // The split line was read with its backslash and without
                // the token and a newline it carried; the look-ahead line
                // was read with the token.
                const auto moved = static_cast<std::ptrdiff_t>(stop - token);
                shifts[n_shifts++] = {size - 1, 1 - moved - (to_line_end ? 1 : 0)};
                if (moved != 0)
                    shifts[n_shifts++] = {size, moved};
                append<Vec::kWidth>(in, next, token, buf + size);
                size += token - next;
                pos = stop;
            }
        }
        if (pos < to) {
            // The rest of the stretch holds no line end to stop at.
            append<kSpanCopy>(in, pos, to, buf + size);
            size += to - pos;
            pos = to;
        }
    }
    return {pos, size, npos, n_carried, n_shifts};
}

} // namespace dpfixup_join
