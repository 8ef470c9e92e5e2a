// exprnorm's kernel, written once over the vector layer: 64 input bytes at
// a time, each rule a function of a byte and its neighbours, decided for
// the whole chunk at once in vectors; no byte ever leaves the vector loop
// for another path.
//
// No include guard: each kernel_<set>.cc (made from kernel_set.cc.in)
// includes this inside its set's namespace, after simd/<set>.h, rules.h,
// kernel_tables.h, kernel.h and kernel_layer.h, so that `Block64` and its
// operations are that set's.
//
// The neighbours of the chunk's bytes are the same 64 bytes read one byte
// earlier and one byte later, so that every rule compares lane with lane:
//   - '*' is dropped when the next byte is '*' or a backslash: of a run of
//     stars the last one stays, and a backslash after the run takes it away
//     by simply dropping it.
//   - '=' is dropped when the byte before is '='.
//   - A blank is dropped with a point before or after it.
//   - A quote and a backslash are dropped.
//   - A carriage return is dropped before a newline, in every line.
//   - A line begins after a newline; when its first byte is '#', the line up
//     to and including its newline is copied unchanged (but for the carriage
//     return). Its span is the run of non-newline bits from that '#': adding
//     the '#' bit to the not-newline bits carries through the run and stops
//     at the newline, so (not_newline + start) ^ not_newline sets exactly
//     the '#' line's bytes, newline included. A line that goes on past the
//     chunk starts the next chunk with a carry in. '#' is rare: a chunk
//     without one, and not inside a '#' line, skips all of this.
//
// The first and the last chunk of a call are read from a padded copy, which
// puts the byte before and the byte after them in place; the chunks between
// are read where they lie, their neighbours being in the input.

namespace exprnorm_kernel {

using exprnorm::detail::Carry;

inline constexpr std::size_t kChunk = 64;

// The lanes of `v` equal to `ch`.
inline Vec is(Vec v, std::uint8_t ch) { return eq(v, splat(ch)); }

// 0xff in the lanes of `x` that a rule drops outside '#' lines, `before`
// and `after` being the lanes' neighbours.
inline Vec drops(Vec x, Vec before, Vec after)
{
    namespace r = exprnorm::rules;
    return is(x, r::kQuote) | is(x, r::kBackslash) |
           (is(x, r::kStar) & (is(after, r::kStar) | is(after, r::kBackslash))) |
           (is(x, r::kEquals) & is(before, r::kEquals)) |
           (is(x, r::kBlank) & (is(before, r::kPoint) | is(after, r::kPoint))) |
           (is(x, r::kCarriageReturn) & is(after, r::kNewline));
}

// What to subtract from each lane of `x` to turn a bracket into its
// parenthesis. Where lookups are fast, one lookup: x ^ kBracketRow is below
// 16 exactly in the brackets' row, and adding 0x70 with saturation leaves
// those lanes below 0x80 with their low nibble, and lifts every other lane
// to 0x80 or more, which the lookup gives 0 for.
inline Vec bracket_shift(Vec x)
{
    namespace r = exprnorm::rules;
    using exprnorm::detail::kBracketRow;
    if constexpr (kFastLookup16) {
        constexpr std::uint8_t kOutOfRow = 0x70;
        return lookup16(load(exprnorm::detail::kBracketShift.shift),
                        adds_u(x ^ splat(kBracketRow), splat(kOutOfRow)));
    } else {
        return (is(x, r::kOpenBracket) & splat(r::kOpenShift)) | (is(x, r::kCloseBracket) & splat(r::kCloseShift));
    }
}

// A chunk rewritten, not yet compacted: its bytes and which of them stay.
struct Rewritten {
    Block64 bytes;
    std::uint64_t keep;
};

// Rewrites the 64 bytes at `at` whose bits are set in `valid` (bit `last`
// the highest of them); at[-1] and at[64] must be readable, the bytes
// before and after. `hash_line` comes in for the byte before and goes out
// for byte `last`.
[[gnu::always_inline]] inline Rewritten rewrite64(const unsigned char* at, std::uint64_t valid, unsigned last,
                                                  std::uint64_t& hash_line)
{
    namespace r = exprnorm::rules;
    const Block64 c = load64(at);
    const Block64 before = load64(at - 1);
    const Block64 after = load64(at + 1);
    Block64 drop, shift;
    for (std::size_t i = 0; i < Block64::kRegs; ++i) {
        drop.r[i] = drops(c.r[i], before.r[i], after.r[i]);
        shift.r[i] = bracket_shift(c.r[i]);
    }

    if (const std::uint64_t hash = eq_bits(c, r::kHash) & valid; hash | hash_line) [[unlikely]] {
        const std::uint64_t newline = eq_bits(c, r::kNewline);
        const std::uint64_t line_start = newline << 1 | std::uint64_t{at[-1] == r::kNewline};
        const std::uint64_t not_newline = ~newline;
        const std::uint64_t line = (not_newline + (hash & line_start) + hash_line) ^ not_newline;
        hash_line = (line & not_newline) >> last & 1;
        // In a '#' line every byte is written as it is, but a carriage
        // return before the newline.
        const Block64 in_line = from_bits64(line);
        drop = andnot(drop, in_line) | (eq(c, r::kCarriageReturn) & eq(after, r::kNewline));
        shift = andnot(shift, in_line);
    }
    return {c - shift, ~bitmask(drop) & valid};
}

template <filters::simd::Pack P>
[[gnu::always_inline]] inline char* store(const Rewritten& x, char* w)
{
    return store_kept<P>(x.bytes, x.keep, w);
}

// Rewrites in[0, len), 1 to 64 bytes, from a padded copy where `before`
// and `after` stand on either side.
template <filters::simd::Pack P>
inline char* rewrite_padded(unsigned char before, const unsigned char* in, std::size_t len, unsigned char after,
                            std::uint64_t& hash_line, char* w)
{
    alignas(kChunk) unsigned char pad[3 * kChunk];
    __builtin_memset(pad, exprnorm::rules::kNoSuccessor, sizeof pad);
    unsigned char* const at = pad + kChunk;
    at[-1] = before;
    __builtin_memcpy(at, in, len);
    at[len] = after;
    return store<P>(rewrite64(at, ~std::uint64_t{0} >> (kChunk - len), static_cast<unsigned>(len - 1), hash_line),
                    w);
}

template <filters::simd::Pack P>
inline char* rewrite(const unsigned char* in, std::size_t n, unsigned char next, Carry& carry, char* w)
{
    if (n == 0)
        return w;
    std::uint64_t hash_line = carry.hash_line; // a local, which the stores through `w` cannot alias
    const std::size_t head = n < kChunk ? n : kChunk;
    w = rewrite_padded<P>(carry.prev, in, head, head < n ? in[head] : next, hash_line, w);
    std::size_t i = head;
    if (i + kChunk < n) {
        // Each chunk is compacted after the next one is rewritten, so that
        // the processor works on both at once: a chunk's compaction waits
        // long for its masks.
        Rewritten ready = rewrite64(in + i, ~std::uint64_t{0}, kChunk - 1, hash_line);
        for (i += kChunk; i + kChunk < n; i += kChunk) {
            const Rewritten next_one = rewrite64(in + i, ~std::uint64_t{0}, kChunk - 1, hash_line);
            w = store<P>(ready, w);
            ready = next_one;
        }
        w = store<P>(ready, w);
    }
    if (i < n)
        w = rewrite_padded<P>(in[i - 1], in + i, n - i, next, hash_line, w);
    carry.prev = in[n - 1];
    carry.hash_line = hash_line;
    return w;
}

// The kernel in the form of compaction P; null where the set is not
// compiled in that form.
template <filters::simd::Pack P>
constexpr exprnorm::detail::Kernel in_form()
{
    if constexpr (HasPack<P>)
        return rewrite<P>;
    else
        return nullptr;
}

inline exprnorm::detail::Kernel in_form(filters::simd::Pack pack)
{
    using filters::simd::Pack;
    switch (pack) {
    case Pack::table: return in_form<Pack::table>();
    case Pack::pext: return in_form<Pack::pext>();
    }
    return nullptr;
}

} // namespace exprnorm_kernel
