/*
 * Sorts text into bit masks, 64 characters to a word: each class of character gets its own mask,
 * in which bit i stands for character i. The classes are tested independently, so one character
 * may set bits in several masks. The scalar loop applies the predicates of the rules directly,
 * while the vector versions replace some of them with byte arithmetic that static assertions
 * compare with those predicates at compile time. classifiers() gives the versions this processor
 * can run, and classifier() picks the first of them. Each version reads whole words from p, which
 * needs no alignment, so a caller with a partial last word must have readable bytes after it.
 */
#include "classify.h"

#include "rules.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dpfixup::detail {
namespace {

using Word = std::uint64_t;
using namespace rules;

// The signs, as the vector code compares with them.
constexpr char kPlus = signdigits[0];
constexpr char kMinus = signdigits[1];

// One byte at a time: the reference, and the fallback where there are no
// vector instructions.
void classify_scalar(const char* p, std::size_t words, WordClasses* out)
{
    for (std::size_t k = 0; k < words; ++k, p += kWordBits) {
        WordClasses w{};
        for (std::size_t i = 0; i < kWordBits; ++i) {
            const char ch = p[i];
            // The cast to Word comes before the shift, since i runs up to 63 and a bool would be
            // promoted only to int.
            w.digit |= Word{is_digit(ch)} << i;
            w.point |= Word{ch == kPoint} << i;
            w.name |= Word{is_name_char(ch)} << i;
            w.exponent |= Word{is_exponent_letter(ch)} << i;
            w.sign |= Word{is_sign(ch)} << i;
            w.quote |= Word{ch == kQuote} << i;
            w.newline |= Word{ch == '\n'} << i;
        }
        out[k] = w;
    }
}

// The tricks of the vector code, each checked against its rule for every
// byte.

// A digit is a byte whose distance above the first digit, unsigned, is at
// most kDigitSpan.
constexpr char kFirstDigit = digits.front();
constexpr char kDigitSpan = static_cast<char>(digits.size() - 1);
// Bytes below the first digit wrap round to large unsigned distances: the one just before it gives
// 255, so a single compare checks both ends of the range.
static_assert(same_for_every_byte(
    [](char c) { return static_cast<unsigned char>(c - kFirstDigit) <= kDigitSpan; }, is_digit));

// Name characters are the signed bytes above kBeforeNames: a signed
// compare that only works while they end at 127.
constexpr char kBeforeNames = static_cast<char>(kFirstNameChar - 1);
static_assert(kLastNameChar == 127, "the signed compare takes every byte up to 127");
// Bytes from 128 up are negative as signed char, so they fail this compare without a test of their
// own.
static_assert(same_for_every_byte([](char c) { return static_cast<signed char>(c) > kBeforeNames; },
                                  [](char c) { return is_name_char(c); }));

// Setting kLowerCase turns the upper-case exponent letters into the lower
// case ones, kExponentLow and kExponentHigh; no other byte becomes one.
constexpr char kLowerCase = 0x20;
constexpr char kExponentLow = exponent_letters[2];
constexpr char kExponentHigh = exponent_letters[3];
// The check covers both directions: each exponent letter must be found, and no other byte may turn
// into one when the bit is set.
static_assert(same_for_every_byte(
    [](char c) {
        const char lower = static_cast<char>(c | kLowerCase);
        return lower == kExponentLow || lower == kExponentHigh;
    },
    is_exponent_letter));

#if defined(__x86_64__)

inline Word bits(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

inline __m128i eq(__m128i c, char x) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(x)); }

void classify_sse2(const char* p, std::size_t words, WordClasses* out)
{
    constexpr std::size_t kChunk = 16;
    for (std::size_t k = 0; k < words; ++k, p += kWordBits) {
        WordClasses w{};
#pragma GCC unroll 4
        for (std::size_t i = 0; i < kWordBits; i += kChunk) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8(kFirstDigit));
            const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(kLowerCase));
            // SSE2 has no unsigned "at most" for bytes, so the smaller of d and the span is
            // compared with d. With a span of 9, d = 5 gives 5 and matches, while d = 200 gives 9
            // and does not.
            w.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(kDigitSpan)), d)) << i;
            w.point |= bits(eq(c, kPoint)) << i;
            w.name |= bits(_mm_cmpgt_epi8(c, _mm_set1_epi8(kBeforeNames))) << i;
            w.exponent |= bits(_mm_or_si128(eq(lower, kExponentLow), eq(lower, kExponentHigh))) << i;
            w.sign |= bits(_mm_or_si128(eq(c, kPlus), eq(c, kMinus))) << i;
            w.quote |= bits(eq(c, kQuote)) << i;
            w.newline |= bits(eq(c, '\n')) << i;
        }
        out[k] = w;
    }
}

// Lets these functions use AVX2 instructions when the rest of the file is built without them. They
// may run only after the processor has been asked, which supported() does.
#define DPFIXUP_AVX2 __attribute__((target("avx2")))

// The mask fills all 32 bits of an int. Without the unsigned cast, a match in character 31 would
// be sign-extended and set the upper 32 bits of the word too.
DPFIXUP_AVX2 inline Word bits(__m256i m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }

DPFIXUP_AVX2 inline __m256i eq(__m256i c, char x) { return _mm256_cmpeq_epi8(c, _mm256_set1_epi8(x)); }

DPFIXUP_AVX2 void classify_avx2(const char* p, std::size_t words, WordClasses* out)
{
    constexpr std::size_t kChunk = 32;
    for (std::size_t k = 0; k < words; ++k, p += kWordBits) {
        WordClasses w{};
#pragma GCC unroll 2
        for (std::size_t i = 0; i < kWordBits; i += kChunk) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i d = _mm256_sub_epi8(c, _mm256_set1_epi8(kFirstDigit));
            const __m256i lower = _mm256_or_si256(c, _mm256_set1_epi8(kLowerCase));
            w.digit |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(kDigitSpan)), d)) << i;
            w.point |= bits(eq(c, kPoint)) << i;
            w.name |= bits(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(kBeforeNames))) << i;
            w.exponent |= bits(_mm256_or_si256(eq(lower, kExponentLow), eq(lower, kExponentHigh))) << i;
            w.sign |= bits(_mm256_or_si256(eq(c, kPlus), eq(c, kMinus))) << i;
            w.quote |= bits(eq(c, kQuote)) << i;
            w.newline |= bits(eq(c, '\n')) << i;
        }
        out[k] = w;
    }
}

// The order matters: classifier() takes the first entry, and supported() drops AVX2 by skipping
// exactly one.
const NamedClassifier kAll[] = {
    {"avx2", classify_avx2}, {"sse2", classify_sse2}, {"scalar", classify_scalar}};

std::span<const NamedClassifier> supported()
{
    const std::span<const NamedClassifier> all(kAll);
    return __builtin_cpu_supports("avx2") ? all : all.subspan(1);
}

#elif defined(__aarch64__)

// Folds four compare results of 16 characters each into 64 bits.
inline Word bits(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3)
{
    // A compare leaves 0xFF or 0 in each byte; the weight keeps the one bit that belongs to the
    // character's place in its group of eight.
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = vld1q_u8(weights);
    // Each pairwise addition halves the number of bytes, 64 to 32 to 16 to 8, until one byte holds
    // eight characters. The weights in a group differ, so the sums never carry. Matches at
    // characters 0 and 9 alone give the bytes 1 and 2, which is the word 0x201.
    uint8x16_t s0 = vpaddq_u8(vandq_u8(m0, w), vandq_u8(m1, w));
    const uint8x16_t s1 = vpaddq_u8(vandq_u8(m2, w), vandq_u8(m3, w));
    s0 = vpaddq_u8(s0, s1);
    // Only the lower eight bytes count after this; the upper half repeats them.
    s0 = vpaddq_u8(s0, s0);
    return vgetq_lane_u64(vreinterpretq_u64_u8(s0), 0);
}

struct Chunk {
    uint8x16_t digit, point, name, exponent, sign, quote, newline;
};

inline Chunk classify16(const char* p)
{
    const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    auto eq = [](uint8x16_t v, char x) { return vceqq_u8(v, vdupq_n_u8(static_cast<std::uint8_t>(x))); };
    const uint8x16_t lower = vorrq_u8(c, vdupq_n_u8(kLowerCase));
    return {
        vcleq_u8(vsubq_u8(c, vdupq_n_u8(kFirstDigit)), vdupq_n_u8(kDigitSpan)),
        eq(c, kPoint),
        vcgtq_s8(vreinterpretq_s8_u8(c), vdupq_n_s8(kBeforeNames)),
        vorrq_u8(eq(lower, kExponentLow), eq(lower, kExponentHigh)),
        vorrq_u8(eq(c, kPlus), eq(c, kMinus)),
        eq(c, kQuote),
        eq(c, '\n'),
    };
}

void classify_neon(const char* p, std::size_t words, WordClasses* out)
{
    for (std::size_t k = 0; k < words; ++k, p += kWordBits) {
        const Chunk a = classify16(p), b = classify16(p + 16), c = classify16(p + 32),
                    d = classify16(p + 48);
        // The masks are assigned by position, so their order has to follow the members of
        // WordClasses.
        out[k] = {
            bits(a.digit, b.digit, c.digit, d.digit),
            bits(a.point, b.point, c.point, d.point),
            bits(a.name, b.name, c.name, d.name),
            bits(a.exponent, b.exponent, c.exponent, d.exponent),
            bits(a.sign, b.sign, c.sign, d.sign),
            bits(a.quote, b.quote, c.quote, d.quote),
            bits(a.newline, b.newline, c.newline, d.newline),
        };
    }
}

const NamedClassifier kAll[] = {{"neon", classify_neon}, {"scalar", classify_scalar}};

std::span<const NamedClassifier> supported() { return kAll; }

#else

const NamedClassifier kAll[] = {{"scalar", classify_scalar}};

std::span<const NamedClassifier> supported() { return kAll; }

#endif

} // namespace

std::span<const NamedClassifier> classifiers()
{
    // Initialized on the first call, so the processor is queried only once, also when several
    // threads call at the same time.
    static const std::span<const NamedClassifier> all = supported();
    return all;
}

Classifier classifier()
{
    // front() needs a list that is not empty; the scalar version, present on every platform,
    // ensures that.
    static const Classifier best = classifiers().front().classify;
    return best;
}

} // namespace dpfixup::detail
