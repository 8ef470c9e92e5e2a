#include "joiner.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stages.h"

namespace dpfixup::detail {
namespace {

constexpr std::size_t npos = std::string_view::npos;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The characters that end a split token.
inline bool ends_token(char c) { return c == ' ' || c == '*' || c == '/' || c == '(' || c == ')'; }

// A byte that makes the newline after it more than a line end.
inline bool before_special(char c) { return c == '\\' || c == '\r'; }

// The first newline in in[from, to) that follows a backslash or a carriage
// return of its own line, `from` being a line start; npos if there is none.
// Such newlines are rare: every other line is copied whole.
std::size_t find_special(std::string_view in, std::size_t from, std::size_t to)
{
    std::size_t i = from + 1; // a newline at `from` ends an empty line
#if defined(__SSE2__)
    constexpr std::size_t kStep = 16;
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i bs = _mm_set1_epi8('\\');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + kStep <= to; i += kStep) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i - 1));
        const __m128i hit = _mm_and_si128(
            _mm_cmpeq_epi8(c, nl), _mm_or_si128(_mm_cmpeq_epi8(before, bs), _mm_cmpeq_epi8(before, cr)));
        if (const int m = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
#endif
    for (; i < to; ++i)
        if (in[i] == '\n' && before_special(in[i - 1]))
            return i;
    return npos;
}

// The end of the text of the line whose newline is at `nl` and which starts
// at `start`: a carriage return right before the newline is not text.
inline std::size_t text_end(std::string_view in, std::size_t start, std::size_t nl)
{
    return nl > start && in[nl - 1] == '\r' ? nl - 1 : nl;
}

} // namespace

void Joined::reserve(std::size_t n)
{
    if (n + kJoinedPad <= cap_)
        return;
    cap_ = n + kJoinedPad;
    buf_ = std::make_unique_for_overwrite<char[]>(cap_);
}

void Joined::append(const char* p, std::size_t n)
{
    std::memcpy(buf_.get() + size_, p, n);
    size_ += n;
}

std::size_t Joined::join(std::string_view in, std::size_t limit)
{
    size_ = 0;
    // The text never grows: a join puts the token and a newline in the
    // place of the backslash, the newline and the token.
    reserve(in.size());

    // Whole lines up to the one that reaches `limit`.
    std::size_t region = 0;
    if (limit < in.size()) {
        const void* nl = std::memchr(in.data() + limit, '\n', in.size() - limit);
        if (nl)
            region = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
    }
    if (region == 0) {
        const void* nl = memrchr(in.data(), '\n', std::min(limit, in.size()));
        if (!nl)
            return give_back(0, 0);
        region = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) + 1;
    }

    std::size_t pos = 0; // the next line to take
    while (pos < region) {
        const std::size_t nl = find_special(in, pos, region);
        if (nl == npos) {
            append(in.data() + pos, region - pos);
            pos = region;
            break;
        }
        const auto* prev_nl = static_cast<const char*>(memrchr(in.data() + pos, '\n', nl - pos));
        const std::size_t start = prev_nl ? static_cast<std::size_t>(prev_nl - in.data()) + 1 : pos;
        std::size_t end = text_end(in, start, nl);
        append(in.data() + pos, end - pos);
        if (end == start || in[end - 1] != '\\') {
            push('\n'); // only a carriage return went
            pos = nl + 1;
            continue;
        }

        // A chain of split lines: each is completed from the next line,
        // whose rest may be split in turn. If the chain cannot be joined
        // here, the lines before it are all that is taken.
        const std::size_t chain_in = start;
        const std::size_t chain_out = size_ - (end - start);
        std::size_t line_nl = nl;
        for (;;) {
            const std::size_t next = line_nl + 1;
            const auto* found = static_cast<const char*>(
                std::memchr(in.data() + next, '\n', in.size() - next));
            if (!found)
                return give_back(chain_in, chain_out);
            const auto next_nl = static_cast<std::size_t>(found - in.data());
            const std::size_t next_end = text_end(in, next, next_nl);
            if (next_end - next < kMarginCols) {
                // No continuation line: the split line keeps its backslash,
                // and the next line is a line of its own.
                push('\n');
                pos = next;
                break;
            }
            std::size_t token = next + kMarginCols;
            while (token < next_end && is_blank(in[token]))
                ++token;
            std::size_t token_end = token;
            while (token_end < next_end && !ends_token(in[token_end]))
                ++token_end;
            if (token_end == next_end)
                return give_back(chain_in, chain_out);
            --size_; // the backslash
            append(in.data() + token, token_end - token);
            push('\n');
            append(in.data() + next, token - next);
            line_nl = next_nl;
            if (in[next_end - 1] != '\\') {
                append(in.data() + token_end, next_end - token_end);
                push('\n');
                pos = next_nl + 1;
                break;
            }
            append(in.data() + token_end, next_end - token_end); // split again
        }
    }
    return give_back(pos, size_);
}

std::size_t Joined::give_back(std::size_t taken, std::size_t size)
{
    size_ = size;
    std::memset(buf_.get() + size_, 0, kJoinedPad);
    return taken;
}

} // namespace dpfixup::detail
