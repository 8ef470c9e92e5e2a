#include "digitmask.h"

#include <algorithm>

#include "constants.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dpfixup::detail {
namespace {

constexpr std::size_t kBlock = 16;

struct Bits {
    std::uint64_t digit; // bit k: character k is a digit
    bool quote;          // one of the characters is a double quote
};

// Classifies the 16 characters at `p`.
inline Bits classify(const char* p)
{
#if defined(__SSE2__)
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    // d <= 9 unsigned: the minimum with 9 leaves it unchanged
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i quote = _mm_cmpeq_epi8(c, _mm_set1_epi8('"'));
    return {static_cast<std::uint16_t>(_mm_movemask_epi8(digit)), _mm_movemask_epi8(quote) != 0};
#elif defined(__aarch64__)
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    const uint8x16_t digit = vcltq_u8(vsubq_u8(c, vdupq_n_u8('0')), vdupq_n_u8(10));
    const uint8x16_t b = vandq_u8(digit, vld1q_u8(weights));
    return {vaddv_u8(vget_low_u8(b)) | static_cast<std::uint64_t>(vaddv_u8(vget_high_u8(b))) << 8,
            vmaxvq_u8(vceqq_u8(c, vdupq_n_u8('"'))) != 0};
#else
    Bits b{0, false};
    for (std::size_t k = 0; k < kBlock; ++k) {
        b.digit |= std::uint64_t{is_digit(p[k])} << k;
        b.quote |= p[k] == '"';
    }
    return b;
#endif
}

} // namespace

bool DigitMask::build(std::string_view s)
{
    size_ = s.size();
    words_.resize((size_ + kWordBits - 1) / kWordBits);
    bool quote = false;
    // Each word is written whole, so nothing needs clearing first.
    for (std::size_t word = 0; word < words_.size(); ++word) {
        const std::size_t from = word * kWordBits;
        const std::size_t to = std::min(from + kWordBits, size_);
        std::uint64_t bits = 0;
        std::size_t i = from;
        for (; i + kBlock <= to; i += kBlock) {
            const Bits b = classify(s.data() + i);
            bits |= b.digit << (i - from);
            quote |= b.quote;
        }
        if (i < to && size_ >= kBlock) {
            // The last few characters: classify the 16 that end the text,
            // and keep the bits of those not seen yet.
            const std::size_t back = size_ - kBlock;
            const Bits b = classify(s.data() + back);
            bits |= (b.digit >> (i - back)) << (i - from);
            quote |= b.quote;
        } else {
            for (; i < to; ++i) {
                bits |= std::uint64_t{is_digit(s[i])} << (i - from);
                quote |= s[i] == '"';
            }
        }
        words_[word] = bits;
    }
    return quote;
}

} // namespace dpfixup::detail
