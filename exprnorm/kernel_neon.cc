// Vector kernel for 64-bit ARM, where every processor has NEON.
#include "kernel.h"

#if defined(__aarch64__)

#include <arm_neon.h>
#include <cstdint>

#include "kernel_lanes.h"

namespace exprnorm::detail {
namespace {

// The lanes of a comparison result as a mask: lane k becomes bit k.
inline std::uint32_t lane_bits(uint8x16_t m)
{
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t b = vandq_u8(m, vld1q_u8(weights));
    return vaddv_u8(vget_low_u8(b)) | static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(b))) << 8;
}

// Packs the bytes of `v` whose bits are set in `keep` and stores 8 bytes
// at `w`; returns the new write position.
inline char* pack8(uint8x8_t v, unsigned keep, char* w)
{
    const uint8x8_t index = vld1_u8(kPack.index[keep]);
    vst1_u8(reinterpret_cast<std::uint8_t*>(w), vtbl1_u8(v, index));
    return w + __builtin_popcount(keep);
}

KernelResult kernel_neon(const unsigned char* in, std::size_t pos, std::size_t n, char* w)
{
    constexpr unsigned kWidth = 16;
    const uint8x16_t quote = vdupq_n_u8('"'), backslash = vdupq_n_u8('\\');
    const uint8x16_t blank = vdupq_n_u8(' '), dot = vdupq_n_u8('.');
    const uint8x16_t star = vdupq_n_u8('*'), equals = vdupq_n_u8('=');
    const uint8x16_t cr = vdupq_n_u8('\r'), nl = vdupq_n_u8('\n');
    const uint8x16_t hash = vdupq_n_u8('#');
    const uint8x16_t open = vdupq_n_u8('['), close = vdupq_n_u8(']');
    const uint8x16_t open_shift = vdupq_n_u8(kOpenShift);
    const uint8x16_t close_shift = vdupq_n_u8(kCloseShift);

    while (pos + kWidth < n) {
        const unsigned char* s = in + pos;
        const uint8x16_t c = vld1q_u8(s);
        const uint8x16_t p = vld1q_u8(s - 1);
        const uint8x16_t x = vld1q_u8(s + 1);
        const uint8x16_t c_star = vceqq_u8(c, star);
        const uint8x16_t leave = vorrq_u8(vandq_u8(vceqq_u8(c, nl), vceqq_u8(x, hash)),
                                          vandq_u8(c_star, vceqq_u8(x, backslash)));
        std::uint32_t leave_bits = lane_bits(leave);
        if (s[kWidth - 1] == '*' && s[kWidth] == '*')
            leave_bits |= 1u << (kWidth - 1); // the run goes on past the chunk
        const unsigned lanes = usable_lanes(leave_bits, lane_bits(c_star), kWidth);
        if (lanes == 0)
            break;

        uint8x16_t drop = vorrq_u8(vceqq_u8(c, quote), vceqq_u8(c, backslash));
        const uint8x16_t beside_dot = vorrq_u8(vceqq_u8(p, dot), vceqq_u8(x, dot));
        drop = vorrq_u8(drop, vandq_u8(vceqq_u8(c, blank), beside_dot));
        drop = vorrq_u8(drop, vandq_u8(c_star, vceqq_u8(p, star)));
        drop = vorrq_u8(drop, vandq_u8(vceqq_u8(c, equals), vceqq_u8(p, equals)));
        drop = vorrq_u8(drop, vandq_u8(vceqq_u8(c, cr), vceqq_u8(x, nl)));

        const uint8x16_t shift = vorrq_u8(vandq_u8(vceqq_u8(c, open), open_shift),
                                          vandq_u8(vceqq_u8(c, close), close_shift));
        const uint8x16_t t = vsubq_u8(c, shift);
        const std::uint32_t keep = ~lane_bits(drop) & lanes_below(lanes);
        if (keep == lanes_below(kWidth)) {
            vst1q_u8(reinterpret_cast<std::uint8_t*>(w), t);
            w += kWidth;
        } else {
            w = pack8(vget_low_u8(t), keep & 0xff, w);
            w = pack8(vget_high_u8(t), keep >> 8, w);
        }
        pos += lanes;
        if (lanes < kWidth)
            break;
    }
    return {pos, w};
}

} // namespace

std::span<const NamedKernel> kernels()
{
    static const NamedKernel all[] = {{"neon", kernel_neon}};
    return all;
}

} // namespace exprnorm::detail

#endif
