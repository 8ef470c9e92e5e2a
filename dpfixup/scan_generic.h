// dpfixup's vector algorithms, written once over a set's vector of bytes.
//
// No include guard: each scan_<set>.cc includes this inside the set's
// namespace (filters::simd::<set>), after <cstddef>, <cstdint>,
// <string_view>, kernels.h and the set's header. Only code of its own goes
// here: see simd/target.h.

namespace dpfixup_scan {

using dpfixup::detail::WordClasses;
using namespace dpfixup::detail::tricks;

// The lanes of `c` equal to `x`.
inline Vec is(Vec c, std::uint8_t x) { return eq(c, splat(x)); }

// The classes of the constant rules and the line writer of the 64
// characters at `p`, a vector at a time.
inline WordClasses classify_word(const char* p)
{
    WordClasses w{};
    // Unrolled, so that each vector's shift into the word is a constant.
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 64; i += Vec::kWidth) {
        const Vec c = load(p + i);
        w.digit |= bits(gt_s(splat(static_cast<std::uint8_t>(kAfterDigits)), c + splat(kDigitShift))) << i;
        w.point |= bits(is(c, kPoint)) << i;
        w.name |= bits(gt_s(c, splat(static_cast<std::uint8_t>(kBeforeNames)))) << i;
        w.exponent |= bits(is(c | splat(kExponentFold), kExponentFolded)) << i;
        w.sign |= bits(is(c, kPlus) | is(c, kMinus)) << i;
        w.quote |= bits(is(c, kQuote)) << i;
        w.newline |= bits(is(c, kNewline)) << i;
    }
    return w;
}

// The classes of `words` words from `p`.
inline void classify(const char* p, std::size_t words, WordClasses* out)
{
    for (std::size_t k = 0; k < words; ++k, p += 64)
        out[k] = classify_word(p);
}

// Copies n bytes a vector at a time, kFirst of them at least: the source
// is read and the destination written up to kFirst bytes, or to the end
// of the vector that n ends in, past n. A first copy that holds nearly
// every span costs no branch that the processor may fail to foresee.
template <std::size_t kFirst>
inline void copy_vectors(char* dst, const char* src, std::size_t n)
{
    static_assert(kFirst % Vec::kWidth == 0);
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kFirst; i += Vec::kWidth)
        store(load(src + i), dst + i);
    for (std::size_t i = kFirst; i < n; i += Vec::kWidth) [[unlikely]]
        store(load(src + i), dst + i);
}

inline void put_letters(char* p, std::uint64_t letters)
{
    const Vec letter = splat(static_cast<std::uint8_t>(kExponentLetter.front()));
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 64; i += Vec::kWidth) {
        store(select(from_bits(letters >> i), load(p + i), letter), p + i);
    }
}

// The characters of the 64 at `p` that are plain for the constants
// (rules::plain_for_constants()), as bits: none of the digits, names,
// points and signs that the constant rules look at.
inline std::uint64_t plain_bits(const char* p)
{
    std::uint64_t m = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 64; i += Vec::kWidth) {
        const Vec c = load(p + i);
        const Vec ruled = gt_s(splat(static_cast<std::uint8_t>(kAfterDigits)), c + splat(kDigitShift)) |
                          gt_s(c, splat(static_cast<std::uint8_t>(kBeforeNames))) | is(c, kPoint) | is(c, kPlus) |
                          is(c, kMinus);
        m |= bits(ruled) << i;
    }
    return ~m;
}

inline Vec is_special(Vec c) { return is(c, kSplitMark) | is(c, kCr); }

// The backslashes and carriage returns of the 64 bytes at `p`, as bits.
inline std::uint64_t special_bits(const char* p)
{
    std::uint64_t m = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 64; i += Vec::kWidth)
        m |= bits(is_special(load(p + i))) << i;
    return m;
}

// The backslashes and carriage returns of a stretch, word by word, and
// the words that have any (see Kernels::special_words()): most words have
// none, and the joiner visits only the others.
inline std::uint32_t special_words(std::string_view in, std::size_t from, std::size_t to, std::uint64_t* masks)
{
    using dpfixup::detail::kWordBits;
    std::uint32_t words = 0;
    std::size_t k = 0, at = from;
    // The whole words, which lie in the input: `to` is in it.
    for (; to - at >= kWordBits; at += kWordBits, ++k) {
        const std::uint64_t m = special_bits(in.data() + at);
        masks[k] = m;
        words |= std::uint32_t{m != 0} << k;
    }
    if (at == to)
        return words;
    // A partial word at the end, whose loads may read past the input.
    std::uint64_t m;
    if (at + kWordBits <= in.size()) {
        m = special_bits(in.data() + at);
    } else {
        char word[kWordBits] = {};
        std::memcpy(word, in.data() + at, in.size() - at);
        m = special_bits(word);
    }
    m &= (std::uint64_t{1} << (to - at)) - 1;
    masks[k] = m;
    return words | std::uint32_t{m != 0} << k;
}

inline bool stops_token(char c) { return ends_token(c) || c == '\n' || c == kCarriageReturn; }

inline std::size_t token_stop(std::string_view in, std::size_t token)
{
    // Tokens are short: one vector mostly holds the whole of one.
    for (; token + Vec::kWidth <= in.size(); token += Vec::kWidth) {
        const Vec c = load(in.data() + token);
        Vec hit = is(c, kNewline) | is(c, kCr);
        for (const char x : tokenends)
            hit = hit | is(c, static_cast<std::uint8_t>(x));
        if (const std::uint64_t m = bits(hit))
            return token + static_cast<std::size_t>(__builtin_ctzll(m));
    }
    while (token < in.size() && !stops_token(in[token]))
        ++token;
    return token;
}

inline bool line_end_in_margin(std::string_view in, std::size_t next)
{
    if (next + Vec::kWidth <= in.size()) {
        const Vec c = load(in.data() + next);
        constexpr std::uint64_t kMargin = (std::uint64_t{1} << kMarginCols) - 1;
        return (bits(is(c, kNewline) | is(c, kCr)) & kMargin) != 0;
    }
    for (std::size_t i = next; i < next + kMarginCols; ++i)
        if (in[i] == '\n' || in[i] == kCarriageReturn)
            return true;
    return false;
}

} // namespace dpfixup_scan
