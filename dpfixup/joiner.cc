#include "joiner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "rules.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

constexpr std::size_t npos = std::string_view::npos;
constexpr char kCr = '\r';

// The scalar forms of the scans: the reference, and the tails of the
// vector loops.

std::size_t copy_scan_scalar(const char* src, std::size_t n, char* dst)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (src[i] == kSplitMark || src[i] == kCr)
            return i;
        dst[i] = src[i];
    }
    return n;
}

std::size_t token_stop_scalar(std::string_view in, std::size_t token)
{
    while (token < in.size() && !ends_token(in[token]) && in[token] != '\n' && in[token] != kCr)
        ++token;
    return token;
}

bool line_end_in_margin_scalar(std::string_view in, std::size_t next)
{
    for (std::size_t i = next; i < next + kMarginCols; ++i)
        if (in[i] == '\n' || in[i] == kCr)
            return true;
    return false;
}

#if defined(__x86_64__)

// A set of bytes as one vector compare per byte.
inline __m128i any_of(__m128i c, std::string_view set)
{
    __m128i hit = _mm_setzero_si128();
    for (const char x : set)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(x)));
    return hit;
}

constexpr char kCopyStops[] = {kSplitMark, kCr};
constexpr char kTokenStopsArray[] = {tokenends[0], tokenends[1], tokenends[2], tokenends[3],
                                     tokenends[4], '\n', kCr};
static_assert(tokenends.size() == 5, "kTokenStopsArray lists every token end");
constexpr std::string_view kTokenStops(kTokenStopsArray, sizeof kTokenStopsArray);
constexpr char kLineEnds[] = {'\n', kCr};

constexpr std::size_t kSse2 = 16;
constexpr std::size_t kAvx2 = 32;
static_assert(kMarginCols <= kSse2, "one vector holds the margin");

std::size_t copy_scan_sse2(const char* src, std::size_t n, char* dst)
{
    std::size_t i = 0;
    for (; i + kSse2 <= n; i += kSse2) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), c);
        const auto m = static_cast<unsigned>(_mm_movemask_epi8(any_of(c, {kCopyStops, 2})));
        if (m)
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
    return i + copy_scan_scalar(src + i, n - i, dst + i);
}

__attribute__((target("avx2"))) std::size_t copy_scan_avx2(const char* src, std::size_t n, char* dst)
{
    std::size_t i = 0;
    for (; i + kAvx2 <= n; i += kAvx2) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), c);
        const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(kCopyStops[0])),
                                            _mm256_cmpeq_epi8(c, _mm256_set1_epi8(kCopyStops[1])));
        if (const auto m = static_cast<unsigned>(_mm256_movemask_epi8(hit)))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
    return i + copy_scan_sse2(src + i, n - i, dst + i);
}

std::size_t token_stop_sse2(std::string_view in, std::size_t token)
{
    // Tokens are short: one vector mostly holds the whole of one.
    for (; token + kSse2 <= in.size(); token += kSse2) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + token));
        if (const auto m = static_cast<unsigned>(_mm_movemask_epi8(any_of(c, kTokenStops))))
            return token + static_cast<std::size_t>(__builtin_ctz(m));
    }
    return token_stop_scalar(in, token);
}

bool line_end_in_margin_sse2(std::string_view in, std::size_t next)
{
    if (next + kSse2 > in.size())
        return line_end_in_margin_scalar(in, next);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + next));
    constexpr unsigned kMargin = (1u << kMarginCols) - 1;
    return (static_cast<unsigned>(_mm_movemask_epi8(any_of(c, {kLineEnds, 2}))) & kMargin) != 0;
}

const JoinerScans kAll[] = {
    {"avx2", copy_scan_avx2, token_stop_sse2, line_end_in_margin_sse2},
    {"sse2", copy_scan_sse2, token_stop_sse2, line_end_in_margin_sse2},
    {"scalar", copy_scan_scalar, token_stop_scalar, line_end_in_margin_scalar},
};

std::span<const JoinerScans> supported()
{
    const std::span<const JoinerScans> all(kAll);
    return __builtin_cpu_supports("avx2") ? all : all.subspan(1);
}

#elif defined(__aarch64__)

std::size_t copy_scan_neon(const char* src, std::size_t n, char* dst)
{
    constexpr std::size_t kStep = 16;
    std::size_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(src + i));
        vst1q_u8(reinterpret_cast<std::uint8_t*>(dst + i), c);
        const uint8x16_t hit = vorrq_u8(vceqq_u8(c, vdupq_n_u8(kSplitMark)), vceqq_u8(c, vdupq_n_u8(kCr)));
        if (vmaxvq_u8(hit))
            break; // the bytes find which one
    }
    return i + copy_scan_scalar(src + i, n - i, dst + i);
}

const JoinerScans kAll[] = {
    {"neon", copy_scan_neon, token_stop_scalar, line_end_in_margin_scalar},
    {"scalar", copy_scan_scalar, token_stop_scalar, line_end_in_margin_scalar},
};

std::span<const JoinerScans> supported() { return kAll; }

#else

const JoinerScans kAll[] = {{"scalar", copy_scan_scalar, token_stop_scalar, line_end_in_margin_scalar}};

std::span<const JoinerScans> supported() { return kAll; }

#endif

// The scans the joiner runs: the fastest, chosen once.
const JoinerScans& best()
{
    static const JoinerScans scans = joiner_scans().front();
    return scans;
}

} // namespace

std::span<const JoinerScans> joiner_scans()
{
    static const std::span<const JoinerScans> all = supported();
    return all;
}

void Joined::reserve(std::size_t n)
{
    if (n + kJoinedPad <= cap_)
        return;
    cap_ = n + kJoinedPad;
    buf_ = std::make_unique_for_overwrite<char[]>(cap_);
}

void Joined::append(std::string_view in, std::size_t from, std::size_t to)
{
    // The spans are short; where the input goes on far enough, copying a
    // vector at a time beats a call. The text has room to write past.
    constexpr std::size_t kStep = 16;
    char* const dst = buf_.get() + size_;
    const char* const src = in.data() + from;
    const std::size_t n = to - from;
    if (to + kStep <= in.size()) {
        for (std::size_t i = 0; i < n; i += kStep)
            std::memcpy(dst + i, src + i, kStep);
    } else {
        std::memcpy(dst, src, n);
    }
    size_ += n;
}

std::size_t Joined::copy_to_special(std::string_view in, std::size_t from, std::size_t to)
{
    const auto copy_scan = best().copy_scan;
    char* const dst = buf_.get() + size_; // where in[from] goes
    for (std::size_t i = from; i < to; ++i) {
        i += copy_scan(in.data() + i, to - i, dst + (i - from));
        if (i == to)
            break;
        // `to` follows a newline, so in[i + 1] is in the region.
        dst[i - from] = in[i];
        const std::size_t nl = in[i] == kSplitMark && in[i + 1] == kCr ? i + 2 : i + 1;
        if (nl < to && in[nl] == '\n') {
            dst[nl - 1 - from] = in[nl - 1];
            size_ += nl - from;
            return nl;
        }
    }
    size_ += to - from;
    return npos;
}

Taken Joined::join(std::string_view in, std::size_t limit)
{
    size_ = 0;
    // The text never grows: a join puts the token and a newline in the
    // place of the backslash, the newline and the token.
    reserve(in.size());

    // Whole lines up to the one that reaches `limit`.
    if (in.empty())
        return give_back(0, 0);
    const std::size_t last_nl = in.size() - 1;
    std::size_t region = in.size();
    if (limit < last_nl) {
        const void* nl = std::memchr(in.data() + limit, '\n', last_nl - limit);
        if (nl)
            region = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
    }

    // Ends the lines at a split line that the line loop has to complete:
    // its look-ahead is not all in `in`, or is no plain continuation line.
    // The split line, as it stands, waits there for its look-ahead.
    auto hand_over = [&](std::size_t nl) {
        const std::string_view joined(buf_.get(), size_);
        const std::size_t start = joined.rfind('\n') + 1; // npos + 1 is 0
        split_.assign(joined.substr(start));
        split_.pop_back(); // the backslash
        Taken taken = give_back(nl + 1, start);
        taken.split = SplitLine{split_};
        return taken;
    };

    std::size_t pos = 0; // where the lines go on; inside a look-ahead line after a join
    for (;;) {
        if (pos >= region) {
            if (pos == region)
                break;
            // A join at the end of the region: its look-ahead line goes too.
            region = static_cast<std::size_t>(
                         static_cast<const char*>(std::memchr(in.data() + pos, '\n', last_nl + 1 - pos)) -
                         in.data()) + 1;
        }
        const std::size_t nl = copy_to_special(in, pos, region);
        if (nl == npos) {
            pos = region;
            break;
        }
        std::size_t end = nl; // the end of the line's text
        if (in[nl - 1] == kCr) {
            --end;
            --size_;
        }
        if (end == pos || in[end - 1] != kSplitMark) {
            push('\n'); // only a carriage return went
            pos = nl + 1;
            continue;
        }

        // A split line. Its look-ahead starts with six columns of marking,
        // blanks and tabs, then the token; the rest of that line, which may
        // be split in turn, is taken by the loop like any other text.
        const std::size_t next = nl + 1;
        if (last_nl < next + kMarginCols)
            return hand_over(nl); // the look-ahead is not all here, or too short
        if (best().line_end_in_margin(in, next))
            return hand_over(nl);
        std::size_t token = next + kMarginCols;
        while (is_blank(in[token]))
            ++token;
        const std::size_t stop = best().token_stop(in, token);
        if (stop == in.size() || in[stop] == '\n' || in[stop] == kCr)
            return hand_over(nl); // the token runs to the end of its line
        --size_; // the backslash
        append(in, token, stop);
        push('\n');
        append(in, next, token);
        pos = stop;
    }
    return give_back(pos, size_);
}

Taken Joined::give_back(std::size_t taken, std::size_t size)
{
    size_ = size;
    std::memset(buf_.get() + size_, 0, kJoinedPad);
    return {taken, std::nullopt};
}

} // namespace dpfixup::detail
