#include "shortline.h"

#include <cstdint>
#include <cstring>

#include "constants.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dpfixup::detail {
namespace {

using Mask = ShortLine::Mask; // bit n: the position just past the text

constexpr std::size_t kChunk = 16;

struct ChunkBits {
    std::uint32_t digit, point, name, exponent, sign, quote;
};

// Classifies the 16 characters at `p`: bit k for character k.
inline ChunkBits classify(const char* p)
{
#if defined(__SSE2__)
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto bits = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
    auto eq = [c](char x) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(x)); };
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20)); // 'E' -> 'e', 'D' -> 'd'
    return {
        bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)),
        bits(eq('.')),
        // 65 to 127: as signed bytes, those above 64
        bits(_mm_cmpgt_epi8(c, _mm_set1_epi8(64))),
        bits(_mm_or_si128(_mm_cmpeq_epi8(lower, _mm_set1_epi8('e')),
                          _mm_cmpeq_epi8(lower, _mm_set1_epi8('d')))),
        bits(_mm_or_si128(eq('+'), eq('-'))),
        bits(eq('"')),
    };
#elif defined(__aarch64__)
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = vld1q_u8(weights);
    auto bits = [w](uint8x16_t m) {
        const uint8x16_t b = vandq_u8(m, w);
        return vaddv_u8(vget_low_u8(b)) | std::uint32_t{vaddv_u8(vget_high_u8(b))} << 8;
    };
    const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    auto eq = [c](char x) { return vceqq_u8(c, vdupq_n_u8(static_cast<std::uint8_t>(x))); };
    const uint8x16_t lower = vorrq_u8(c, vdupq_n_u8(0x20));
    return {
        bits(vcltq_u8(vsubq_u8(c, vdupq_n_u8('0')), vdupq_n_u8(10))),
        bits(eq('.')),
        bits(vandq_u8(vcgtq_u8(c, vdupq_n_u8(64)), vcltq_u8(c, vdupq_n_u8(128)))),
        bits(vorrq_u8(vceqq_u8(lower, vdupq_n_u8('e')), vceqq_u8(lower, vdupq_n_u8('d')))),
        bits(vorrq_u8(eq('+'), eq('-'))),
        bits(eq('"')),
    };
#else
    ChunkBits b{0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < kChunk; ++k) {
        const char ch = p[k];
        b.digit |= std::uint32_t{is_digit(ch)} << k;
        b.point |= std::uint32_t{ch == '.'} << k;
        b.name |= std::uint32_t{is_name_char(static_cast<unsigned char>(ch))} << k;
        b.exponent |= std::uint32_t{is_exponent_letter(ch)} << k;
        b.sign |= std::uint32_t{is_sign(ch)} << k;
        b.quote |= std::uint32_t{ch == '"'} << k;
    }
    return b;
#endif
}

// The classes in two 64-bit halves while a line is classified: shifting
// those is cheaper than shifting a 128-bit mask by a varying amount. A
// chunk starts at a multiple of 16, so it never straddles the halves.
struct Halves {
    std::uint64_t digit[2] = {}, point[2] = {}, name[2] = {}, exponent[2] = {}, sign[2] = {};
    std::uint32_t quote = 0;

    void add(const ChunkBits& b, std::size_t at)
    {
        const std::size_t half = at / 64;
        const unsigned shift = at % 64;
        digit[half] |= std::uint64_t{b.digit} << shift;
        point[half] |= std::uint64_t{b.point} << shift;
        name[half] |= std::uint64_t{b.name} << shift;
        exponent[half] |= std::uint64_t{b.exponent} << shift;
        sign[half] |= std::uint64_t{b.sign} << shift;
        quote |= b.quote;
    }
};

inline Mask join(const std::uint64_t (&h)[2]) { return Mask{h[1]} << 64 | h[0]; }

unsigned lowest_bit(Mask m)
{
    const auto low = static_cast<std::uint64_t>(m);
    return low ? static_cast<unsigned>(__builtin_ctzll(low))
               : 64 + static_cast<unsigned>(__builtin_ctzll(static_cast<std::uint64_t>(m >> 64)));
}

// The points among `candidates` (each followed by a name character) that
// open an operator such as ".eq.": letters, then another point.
Mask operator_points(std::string_view s, Mask candidates)
{
    Mask found = 0;
    while (candidates) {
        const unsigned p = lowest_bit(candidates);
        candidates &= candidates - 1;
        if (is_operator_point(s, p))
            found |= Mask{1} << p;
    }
    return found;
}

// Copies n bytes, 32 at a time: the source has padding to read past its
// end, and the destination room to write past it.
inline void copy_padded(char* dst, const char* src, std::size_t n)
{
    constexpr std::size_t kStep = 32;
    for (std::size_t k = 0; k < n; k += kStep)
        std::memcpy(dst + k, src + k, kStep);
}

// The end of each run whose start is in `starts`: the bit just past its
// last digit. Adding a run's start bit carries through the run.
inline Mask run_ends(Mask digits, Mask starts) { return (digits + starts) & ~digits; }

} // namespace

ShortLine::ShortLine(std::string_view s) : size_(s.size())
{
    // NUL, which pads the copy up to the end of its last chunk, is in none
    // of the classes; what lies beyond is read by copy_padded() but never kept.
    std::memcpy(text_, s.data(), size_);
    std::memset(text_ + size_, 0, kChunk);
    Halves h;
    for (std::size_t i = 0; i < size_; i += kChunk)
        h.add(classify(text_ + i), i);
    digit_ = join(h.digit);
    point_ = join(h.point);
    name_ = join(h.name);
    exponent_ = join(h.exponent);
    sign_ = join(h.sign);
    quote_ = h.quote != 0;
}

char* ShortLine::rewrite(char* w) const
{
    const std::string_view s(text_, size_);
    const Mask D = digit_, P = point_, N = name_, X = exponent_, S = sign_;

    // Every digit run, by the character before it: part of a name; a
    // constant of its own point (".25"); or maybe part of the constant
    // before it, as its fraction ("1.5") or its exponent ("2.5e-3").
    const Mask starts = D & ~(D << 1);
    const Mask in_name = starts & (N << 1);
    const Mask lead = starts & (P << 1) & ~((N | D) << 2);
    const Mask maybe_fraction = starts & (P << 1) & (D << 2);
    const Mask letter_after_number = X & ((D | P) << 1);
    const Mask maybe_exponent =
        starts & ((letter_after_number << 1) | ((letter_after_number << 2) & (S << 1)));
    // The runs that surely begin a constant: nothing before them could take them.
    const Mask heads = starts & ~in_name & ~maybe_fraction & ~maybe_exponent;

    // Where each head's number goes on after its digits.
    const Mask ends = run_ends(D, heads);
    const Mask lead_ends = run_ends(D, heads & lead);
    const Mask plain_ends = ends & ~lead_ends;
    const Mask points = plain_ends & P & ~operator_points(s, plain_ends & P & (N >> 1));
    const Mask fraction_starts = (points << 1) & D;
    const Mask point_ends = lead_ends | run_ends(D, fraction_starts) | ((points << 1) & ~D);
    const Mask number_ends = point_ends | (plain_ends & ~points);

    // The edits: an exponent letter becomes 'D'; a number with a point and
    // no exponent letter gets "D0".
    const Mask exponent_letters = number_ends & X;
    const Mask added = point_ends & ~X;
    const Mask exponent_digits = ((exponent_letters << 1) & D) |
                                 ((exponent_letters << 2) & (S << 1) & D);

    // Each run that a constant before it might take must be taken by a head;
    // one whose taker was itself in doubt needs the run-by-run scan. Runs in
    // a name change nothing either way.
    const Mask taken = fraction_starts | exponent_digits;
    const Mask in_doubt = maybe_fraction | (maybe_exponent & ~in_name);
    if (in_doubt & ~taken)
        return nullptr;

    // Taken in two 64-bit halves, which are cheaper to scan than 128 bits.
    const Mask edits = exponent_letters | added;
    std::size_t copied = 0;
    for (unsigned half = 0; half < 2; ++half) {
        std::uint64_t todo = static_cast<std::uint64_t>(edits >> (64 * half));
        const auto letters = static_cast<std::uint64_t>(exponent_letters >> (64 * half));
        while (todo) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(todo));
            todo &= todo - 1;
            const std::size_t p = 64 * half + bit;
            const std::size_t replaced = (letters >> bit) & 1;
            copy_padded(w, s.data() + copied, p - copied);
            w += p - copied;
            w[0] = kAddedExponent[0]; // the exponent letter 'D', or "D0" added
            w[1] = kAddedExponent[1];
            w += 2 - replaced;
            copied = p + replaced;
        }
    }
    copy_padded(w, s.data() + copied, s.size() - copied);
    return w + (s.size() - copied);
}

} // namespace dpfixup::detail
