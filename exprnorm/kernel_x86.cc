// Vector kernels for x86-64: SSE2, which every x86-64 machine has, and
// AVX2, chosen at run time where the processor supports it.
#include "kernel.h"
#include "kernel_lanes.h"

#if defined(__x86_64__)

#include <cstdint>
#include <immintrin.h>

namespace exprnorm::detail {
namespace {


// Rewrites whole chunks from in[pos] until one needs the byte-at-a-time rules or too few bytes
// remain, then returns the input and output positions reached. The caller must pass pos >= 1,
// since the byte before is read, and a pos outside any '#' line, since no line state is kept here.
KernelResult kernel_sse2(const unsigned char* in, std::size_t pos, std::size_t n, char* w)
{
    constexpr unsigned kWidth = 16;
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i blank = _mm_set1_epi8(' '), dot = _mm_set1_epi8('.');
    const __m128i star = _mm_set1_epi8('*'), equals = _mm_set1_epi8('=');
    const __m128i cr = _mm_set1_epi8('\r'), nl = _mm_set1_epi8('\n');
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i open = _mm_set1_epi8('['), close = _mm_set1_epi8(']');
    const __m128i open_shift = _mm_set1_epi8(kOpenShift);
    const __m128i close_shift = _mm_set1_epi8(kCloseShift);
    alignas(16) unsigned char buf[kWidth];

    // The comparison is strict because the successor load reads in[pos + 16]; up to 16 bytes at
    // the end are left to the caller.
    while (pos + kWidth < n) {
        const unsigned char* s = in + pos;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 1));
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
        const __m128i c_star = _mm_cmpeq_epi8(c, star);
        // Two cases go to the byte rules: a newline before '#', because the next line is copied
        // unchanged, and a '*' before a backslash, because that '*' is taken back.
        const __m128i leave =
            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(c, nl), _mm_cmpeq_epi8(x, hash)),
                         _mm_and_si128(c_star, _mm_cmpeq_epi8(x, backslash)));
        std::uint32_t leave_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(leave));
        // With '*' in lanes 12 to 15 and in the byte after, bit 15 is set and usable_lanes steps
        // back to lane 12, so no '*' is written before the run's end is known.
        if (s[kWidth - 1] == '*' && s[kWidth] == '*')
            leave_bits |= 1u << (kWidth - 1); // the run goes on past the chunk
        // For "ab**\" at lane 0, the leave bit is lane 3 and the result is 2: only "ab" is
        // rewritten here.
        const unsigned lanes = usable_lanes(
            leave_bits, static_cast<std::uint32_t>(_mm_movemask_epi8(c_star)), kWidth);
        // No progress is possible here, so the caller has to take the next bytes by the byte rules
        // before calling again.
        if (lanes == 0)
            break;

        // All drop tests compare input bytes, not output, so a dropped byte still separates its
        // neighbours: in *"* both stars stay.
        __m128i drop = _mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, backslash));
        // Only the blank touching the dot goes: two blanks before a dot leave one.
        const __m128i beside_dot = _mm_or_si128(_mm_cmpeq_epi8(p, dot), _mm_cmpeq_epi8(x, dot));
        drop = _mm_or_si128(drop, _mm_and_si128(_mm_cmpeq_epi8(c, blank), beside_dot));
        drop = _mm_or_si128(drop, _mm_and_si128(c_star, _mm_cmpeq_epi8(p, star)));
        drop = _mm_or_si128(drop, _mm_and_si128(_mm_cmpeq_epi8(c, equals), _mm_cmpeq_epi8(p, equals)));
        drop = _mm_or_si128(drop, _mm_and_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(x, nl)));

        // Each comparison gives 0xff or 0, so a lane gets its bracket's shift or 0. For '[', 91 -
        // 51 = 40, which is '('.
        const __m128i shift = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(c, open), open_shift),
                                           _mm_and_si128(_mm_cmpeq_epi8(c, close), close_shift));
        const __m128i t = _mm_sub_epi8(c, shift);
        // Cutting to the usable lanes also clears the upper 16 bits, which the inversion has set.
        const std::uint32_t keep =
            ~static_cast<std::uint32_t>(_mm_movemask_epi8(drop)) & lanes_below(lanes);
        if (keep == lanes_below(kWidth)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), t);
            w += kWidth;
        } else {
            // The store covers all 16 lanes, but pack_bytes copies only those in keep, so lanes
            // past the stop are not written.
            _mm_store_si128(reinterpret_cast<__m128i*>(buf), t);
            w = pack_bytes(buf, kWidth, keep, w);
        }
        pos += lanes;
        if (lanes < kWidth)
            break;
    }
    return {pos, w};
}

// Packs the bytes of `v` in the 8 lanes from `base` (0 or 8) whose bits are
// set in `keep`, storing 8 bytes at `w`; returns the new write position.
__attribute__((target("avx2,popcnt"))) inline char* pack8(__m128i v, unsigned base, unsigned keep,
                                                          char* w)
{
    // keep must be below 256, as it picks the table row. For 0b00010110 the row starts 1, 2, 4 and
    // is filled up with 0x80.
    __m128i index = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.index[keep]));
    // Base 8 turns 1, 2, 4 into 9, 10, 12; the filler becomes 0x88, whose high bit still makes the
    // shuffle write zero.
    index = _mm_add_epi8(index, _mm_set1_epi8(static_cast<char>(base)));
    // Eight bytes are stored whatever keep holds; those past the returned position are filler that
    // the next store overwrites.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(v, index));
    return w + __builtin_popcount(keep);
}

// The same steps as kernel_sse2 on 32 lanes, with the same demands on pos. The target attribute
// lets it use AVX2 and POPCNT in a build for plain x86-64, so it may run only where kernels() has
// found both.
__attribute__((target("avx2,popcnt"))) KernelResult kernel_avx2(const unsigned char* in,
                                                                std::size_t pos, std::size_t n,
                                                                char* w)
{
    constexpr unsigned kWidth = 32;
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\');
    const __m256i blank = _mm256_set1_epi8(' '), dot = _mm256_set1_epi8('.');
    const __m256i star = _mm256_set1_epi8('*'), equals = _mm256_set1_epi8('=');
    const __m256i cr = _mm256_set1_epi8('\r'), nl = _mm256_set1_epi8('\n');
    const __m256i hash = _mm256_set1_epi8('#');
    const __m256i open = _mm256_set1_epi8('['), close = _mm256_set1_epi8(']');
    const __m256i open_shift = _mm256_set1_epi8(kOpenShift);
    const __m256i close_shift = _mm256_set1_epi8(kCloseShift);

    while (pos + kWidth < n) {
        const unsigned char* s = in + pos;
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s - 1));
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
        const __m256i c_star = _mm256_cmpeq_epi8(c, star);
        const __m256i leave = _mm256_or_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(c, nl), _mm256_cmpeq_epi8(x, hash)),
            _mm256_and_si256(c_star, _mm256_cmpeq_epi8(x, backslash)));
        std::uint32_t leave_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(leave));
        if (s[kWidth - 1] == '*' && s[kWidth] == '*')
            leave_bits |= 1u << (kWidth - 1); // the run goes on past the chunk
        const unsigned lanes = usable_lanes(
            leave_bits, static_cast<std::uint32_t>(_mm256_movemask_epi8(c_star)), kWidth);
        if (lanes == 0)
            break;

        __m256i drop = _mm256_or_si256(_mm256_cmpeq_epi8(c, quote), _mm256_cmpeq_epi8(c, backslash));
        const __m256i beside_dot =
            _mm256_or_si256(_mm256_cmpeq_epi8(p, dot), _mm256_cmpeq_epi8(x, dot));
        drop = _mm256_or_si256(drop, _mm256_and_si256(_mm256_cmpeq_epi8(c, blank), beside_dot));
        drop = _mm256_or_si256(drop, _mm256_and_si256(c_star, _mm256_cmpeq_epi8(p, star)));
        drop = _mm256_or_si256(
            drop, _mm256_and_si256(_mm256_cmpeq_epi8(c, equals), _mm256_cmpeq_epi8(p, equals)));
        drop = _mm256_or_si256(drop,
                               _mm256_and_si256(_mm256_cmpeq_epi8(c, cr), _mm256_cmpeq_epi8(x, nl)));

        const __m256i shift =
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(c, open), open_shift),
                            _mm256_and_si256(_mm256_cmpeq_epi8(c, close), close_shift));
        const __m256i t = _mm256_sub_epi8(c, shift);
        const std::uint32_t keep =
            ~static_cast<std::uint32_t>(_mm256_movemask_epi8(drop)) & lanes_below(lanes);
        // All 32 bits are set only if every lane is usable and none is dropped.
        if (keep == ~0u) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), t);
            w += kWidth;
        } else {
            const __m128i lo = _mm256_castsi256_si128(t);
            // The byte shuffle in pack8 works on 16 bytes, so the chunk is split into halves.
            const __m128i hi = _mm256_extracti128_si256(t, 1);
            // The four calls must run in lane order, each starting where the last one's kept bytes
            // end. As each keeps at most 8, their stores stay within 32 bytes of the chunk's first
            // write position.
            w = pack8(lo, 0, keep & 0xff, w);
            w = pack8(lo, 8, (keep >> 8) & 0xff, w);
            w = pack8(hi, 0, (keep >> 16) & 0xff, w);
            w = pack8(hi, 8, keep >> 24, w);
        }
        pos += lanes;
        if (lanes < kWidth)
            break;
    }
    return {pos, w};
}

} // namespace

// Lists the kernels this processor can run, widest first.
std::span<const NamedKernel> kernels()
{
    // The avx2 entry must stay first, since subspan(1) removes it where it is unsupported. The
    // array is static because the returned span points into it.
    static const NamedKernel all[] = {{"avx2", kernel_avx2}, {"sse2", kernel_sse2}};
    __builtin_cpu_init();
    // POPCNT is a separate processor feature, and pack8 is compiled to use it.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return avx2 ? std::span<const NamedKernel>(all) : std::span<const NamedKernel>(all).subspan(1);
}

} // namespace exprnorm::detail

#elif !defined(__aarch64__)

// No vector kernel here: the byte-at-a-time rules do all the work.
namespace exprnorm::detail {
// An empty span, so callers must cope with having no kernel.
std::span<const NamedKernel> kernels() { return {}; }
} // namespace exprnorm::detail

#endif
