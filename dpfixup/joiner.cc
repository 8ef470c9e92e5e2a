#include "joiner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "stages.h"

namespace dpfixup::detail {
namespace {

constexpr std::size_t npos = std::string_view::npos;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The characters that end a split token.
inline bool ends_token(char c) { return c == ' ' || c == '*' || c == '/' || c == '(' || c == ')'; }

// Copies in[from, to) to dst + from while looking for a backslash or a
// carriage return, and returns the position of the first one, or `to`;
// everything before it is copied, and maybe more. Only these two bytes can
// make a newline after them more than a line end; in generated Fortran a
// backslash stands almost only at a split token, so lines go whole between
// them.
using CopyScan = std::size_t (*)(const char* in, std::size_t from, std::size_t to, char* dst);

std::size_t copy_scan_bytes(const char* in, std::size_t from, std::size_t to, char* dst)
{
    for (std::size_t i = from; i < to; ++i) {
        if (in[i] == '\\' || in[i] == '\r')
            return i;
        dst[i] = in[i];
    }
    return to;
}

#if defined(__x86_64__)
std::size_t copy_scan_sse2(const char* in, std::size_t from, std::size_t to, char* dst)
{
    constexpr std::size_t kStep = 16;
    std::size_t i = from;
    for (; i + kStep <= to; i += kStep) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), c);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\\')),
                                         _mm_cmpeq_epi8(c, _mm_set1_epi8('\r')));
        if (const auto m = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
    return copy_scan_bytes(in, i, to, dst);
}

__attribute__((target("avx2"))) std::size_t copy_scan_avx2(const char* in, std::size_t from,
                                                           std::size_t to, char* dst)
{
    constexpr std::size_t kStep = 32;
    std::size_t i = from;
    for (; i + kStep <= to; i += kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), c);
        const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\\')),
                                            _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r')));
        if (const auto m = static_cast<unsigned>(_mm256_movemask_epi8(hit)))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
    return copy_scan_sse2(in, i, to, dst);
}

CopyScan pick_copy_scan() { return __builtin_cpu_supports("avx2") ? copy_scan_avx2 : copy_scan_sse2; }
#elif defined(__aarch64__)
std::size_t copy_scan_neon(const char* in, std::size_t from, std::size_t to, char* dst)
{
    constexpr std::size_t kStep = 16;
    std::size_t i = from;
    for (; i + kStep <= to; i += kStep) {
        const uint8x16_t c = vld1q_u8(reinterpret_cast<const std::uint8_t*>(in + i));
        vst1q_u8(reinterpret_cast<std::uint8_t*>(dst + i), c);
        const uint8x16_t hit = vorrq_u8(vceqq_u8(c, vdupq_n_u8('\\')), vceqq_u8(c, vdupq_n_u8('\r')));
        if (vmaxvq_u8(hit))
            break; // the bytes find which one
    }
    return copy_scan_bytes(in, i, to, dst);
}

CopyScan pick_copy_scan() { return copy_scan_neon; }
#else
CopyScan pick_copy_scan() { return copy_scan_bytes; }
#endif

// Where the token that starts at `token` stops: at the first character
// that ends a token, at a newline or a carriage return, or at the end of
// `in`.
std::size_t token_stop(std::string_view in, std::size_t token)
{
#if defined(__x86_64__)
    constexpr std::size_t kStep = 16;
    // Tokens are short: one vector mostly holds the whole of one.
    for (; token + kStep <= in.size(); token += kStep) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + token));
        auto eq = [c](char x) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(x)); };
        const __m128i ends = _mm_or_si128(_mm_or_si128(eq(' '), eq('*')),
                                          _mm_or_si128(eq('/'), _mm_or_si128(eq('('), eq(')'))));
        const __m128i hit = _mm_or_si128(ends, _mm_or_si128(eq('\n'), eq('\r')));
        if (const auto m = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return token + static_cast<std::size_t>(__builtin_ctz(m));
    }
#endif
    while (token < in.size() && !ends_token(in[token]) && in[token] != '\n' && in[token] != '\r')
        ++token;
    return token;
}

// True when the margin of the look-ahead line at `next`, its first six
// columns, holds a newline or a carriage return: then it is no plain
// continuation line. The margin lies in `in`.
inline bool line_end_in_margin(std::string_view in, std::size_t next)
{
#if defined(__x86_64__)
    constexpr std::size_t kStep = 16;
    if (next + kStep <= in.size()) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + next));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')),
                                         _mm_cmpeq_epi8(c, _mm_set1_epi8('\r')));
        constexpr unsigned kMargin = (1u << kMarginCols) - 1;
        return (static_cast<unsigned>(_mm_movemask_epi8(hit)) & kMargin) != 0;
    }
#endif
    for (std::size_t i = next; i < next + kMarginCols; ++i)
        if (in[i] == '\n' || in[i] == '\r')
            return true;
    return false;
}

} // namespace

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
    static const CopyScan copy_scan = pick_copy_scan();
    char* const dst = buf_.get() + size_ - from; // where in[i] goes is dst + i
    for (std::size_t i = from; i < to; ++i) {
        i = copy_scan(in.data(), i, to, dst);
        if (i == to)
            break;
        // `to` follows a newline, so in[i + 1] is in the region.
        dst[i] = in[i];
        const std::size_t nl = in[i] == '\\' && in[i + 1] == '\r' ? i + 2 : i + 1;
        if (nl < to && in[nl] == '\n') {
            dst[nl - 1] = in[nl - 1];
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
        if (in[nl - 1] == '\r') {
            --end;
            --size_;
        }
        if (end == pos || in[end - 1] != '\\') {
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
        if (line_end_in_margin(in, next))
            return hand_over(nl);
        std::size_t token = next + kMarginCols;
        while (is_blank(in[token]))
            ++token;
        const std::size_t stop = token_stop(in, token);
        if (stop == in.size() || in[stop] == '\n' || in[stop] == '\r')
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
