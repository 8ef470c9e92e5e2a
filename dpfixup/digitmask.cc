#include "digitmask.h"

#include "constants.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dpfixup::detail {
namespace {

constexpr std::size_t kBlock = 16;

// The digits among the 16 characters at `p`, as bits 0 to 15.
inline std::uint64_t digit_bits(const char* p)
{
#if defined(__SSE2__)
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    // d <= 9 unsigned: the minimum with 9 leaves it unchanged
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    return static_cast<std::uint16_t>(_mm_movemask_epi8(digit));
#elif defined(__aarch64__)
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    const uint8x16_t digit = vcltq_u8(vsubq_u8(c, vdupq_n_u8('0')), vdupq_n_u8(10));
    const uint8x16_t b = vandq_u8(digit, vld1q_u8(weights));
    return vaddv_u8(vget_low_u8(b)) | static_cast<std::uint64_t>(vaddv_u8(vget_high_u8(b))) << 8;
#else
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
        bits |= std::uint64_t{is_digit(p[k])} << k;
    return bits;
#endif
}

} // namespace

void DigitMask::build(std::string_view s)
{
    size_ = s.size();
    words_.assign((size_ + kWordBits - 1) / kWordBits, 0);
    std::size_t i = 0;
    for (; i + kBlock <= size_; i += kBlock)
        words_[i / kWordBits] |= digit_bits(s.data() + i) << (i % kWordBits);
    for (; i < size_; ++i)
        words_[i / kWordBits] |= std::uint64_t{is_digit(s[i])} << (i % kWordBits);
}

} // namespace dpfixup::detail
