// exprnorm's kernel, written once over the vector layer: 64 input bytes at
// a time, each rule a function of a byte and its neighbours, computed for
// the whole chunk at once as masks of 64 bits (bit k for byte k); no byte
// ever leaves the vector loop for another path.
//
// No include guard: each kernel_<set>.cc includes this inside its set's
// namespace, after simd/<set>.h, rules.h and kernel.h, so that `Block64`
// and its operations are that set's.
//
//   - '*' is kept unless the next byte is '*' or a backslash: of a run of
//     stars the last one stays, and a backslash after the run takes it away
//     by simply dropping it.
//   - '=' is kept unless the byte before is '='.
//   - A blank is dropped with a point before or after it.
//   - A carriage return is dropped before a newline, in every line.
//   - A line begins after a newline; when its first byte is '#', the line up
//     to and including its newline is copied unchanged (but for the carriage
//     return). Its span is the run of non-newline bits from that '#': adding
//     the '#' bit to the not-newline bits carries through the run and stops
//     at the newline, so (not_newline + start) ^ not_newline sets exactly
//     the '#' line's bytes, newline included. A line that goes on past the
//     chunk starts the next chunk with a carry in.
// The neighbour of the chunk's first byte comes from `carry`, that of its
// last byte from the byte after it.

namespace exprnorm_kernel {

using exprnorm::detail::Carry;

// Bit k set where byte k + 1 is in `m`; bit 63 from the byte after.
inline std::uint64_t next_bits(std::uint64_t m, bool after) { return m >> 1 | std::uint64_t{after} << 63; }

// Bit k set where byte k - 1 is in `m`; bit 0 from the byte before.
inline std::uint64_t prev_bits(std::uint64_t m, std::uint64_t before) { return m << 1 | before; }

// Rewrites the bytes of `c` whose bits are set in `valid` (bit `last` the
// highest of them), `after` being the byte after byte 63; updates `carry`
// for byte `last`.
[[gnu::always_inline]] inline char* rewrite64(const Block64& c, unsigned char after, std::uint64_t valid, unsigned last,
                       Carry& carry, char* w)
{
    namespace r = exprnorm::rules;
    const std::uint64_t newline = eq_bits(c, r::kNewline);
    const std::uint64_t star = eq_bits(c, r::kStar);
    const std::uint64_t backslash = eq_bits(c, r::kBackslash);
    const std::uint64_t quote = eq_bits(c, r::kQuote);
    const std::uint64_t point = eq_bits(c, r::kPoint);
    const std::uint64_t blank = eq_bits(c, r::kBlank);
    const std::uint64_t equals = eq_bits(c, r::kEquals);
    const std::uint64_t cr = eq_bits(c, r::kCarriageReturn);
    const Block64 open = eq(c, r::kOpenBracket);
    const Block64 close = eq(c, r::kCloseBracket);

    const std::uint64_t line_start = prev_bits(newline, carry.line_start);
    const std::uint64_t hash_start = line_start & eq_bits(c, r::kHash);
    const std::uint64_t not_newline = ~newline;
    const std::uint64_t hash_line = (not_newline + hash_start + carry.hash_line) ^ not_newline;

    const std::uint64_t star_or_backslash_next =
        next_bits(star | backslash, after == r::kStar || after == r::kBackslash);
    const std::uint64_t point_next = next_bits(point, after == r::kPoint);
    const std::uint64_t newline_next = next_bits(newline, after == r::kNewline);
    const std::uint64_t rules = quote | backslash | (star & star_or_backslash_next) |
                                (equals & prev_bits(equals, carry.equals)) |
                                (blank & (prev_bits(point, carry.point) | point_next));
    const std::uint64_t drop = (rules & ~hash_line) | (cr & newline_next);

    // Brackets become parentheses, except in '#' lines.
    Block64 shift = (open & splat64(r::kOpenShift)) | (close & splat64(r::kCloseShift));
    if (hash_line & valid)
        shift = andnot(shift, from_bits64(hash_line));

    carry.point = point >> last & 1;
    carry.equals = equals >> last & 1;
    carry.line_start = newline >> last & 1;
    carry.hash_line = (hash_line & not_newline) >> last & 1;
    return store_kept(c - shift, ~drop & valid, w);
}

inline char* rewrite(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    Carry k = carry; // a local copy, which the stores through `w` cannot alias
    std::size_t i = 0;
    for (; i + 64 < n; i += 64)
        w = rewrite64(load64(in + i), in[i + 64], ~std::uint64_t{0}, 63, k, w);
    if (i < n) {
        // The last bytes, 1 to 64 of them, from a padded copy, where the
        // byte after them follows.
        const std::size_t len = n - i;
        alignas(64) unsigned char tail[64 + 1];
        __builtin_memset(tail, exprnorm::rules::kNoSuccessor, sizeof tail);
        __builtin_memcpy(tail, in + i, len);
        tail[len] = next;
        w = rewrite64(load64(tail), tail[64], ~std::uint64_t{0} >> (64 - len),
                      static_cast<unsigned>(len - 1), k, w);
    }
    carry = k;
    return w;
}

} // namespace exprnorm_kernel
