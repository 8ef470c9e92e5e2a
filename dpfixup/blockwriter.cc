#include "blockwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "classify.h"
#include "constant_masks.h"
#include "scans.h"
#include "constants.h"
#include "joiner.h"
#include "rules.h"
#include "stages.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

using masks::Word;

// Words classified at a time.
constexpr std::size_t kBatch = 32;

// Bytes copy_span() moves at a time.
constexpr std::size_t kCopyStep = 64;
// Bytes a copy or an edit may store past what it keeps.
constexpr std::size_t kOverhang = kCopyStep;
static_assert(kOverhang >= kAddedExponent.size());
// An exponent letter is written as the first kExponentLetter.size()
// characters of kAddedExponent.
static_assert(kAddedExponent.starts_with(kExponentLetter));

// What the loops read past the end of the lines, which the padding after
// them must hold: copy_span() a step past the start of a span, which is at
// most the end; the classifier the word after the last, which may start
// just before the end.
static_assert(kJoinedPad >= kCopyStep, "copy_span() reads into the padding");
static_assert(kJoinedPad >= 2 * kWordBits - 1, "the classifier reads into the padding");

// Copies n bytes kCopyStep at a time, at least once: the source has padding
// to read past its end, and the destination room to write past it. The
// spans between edits are short in generated Fortran, a constant every few
// characters: one step of 64 holds nearly all of them, and a span that
// needs a second costs a mispredicted branch, more than the stores saved by
// a shorter step.
inline void copy_span(char* dst, const char* src, std::size_t n)
{
    constexpr std::size_t kStep = kCopyStep;
    std::memcpy(dst, src, kStep);
    for (std::size_t i = kStep; i < n; i += kStep) [[unlikely]]
        std::memcpy(dst + i, src + i, kStep);
}

// Room the output of n characters of lines may need: "D0" before every
// character, and a tab and `linecnttxt` for every line.
inline std::size_t worst_case(std::size_t n)
{
    return 3 * n + (1 + linecnttxt.size()) * n + kOverhang;
}

// The line being written: where its output starts, and what its end needs.
// Its output is `linecnttxt` if it is marked, the tab if it gets one, then
// its text; its length counts all but the tab.
struct Line {
    char* out = nullptr;    // where its output starts
    std::size_t tab = 0;    // 1 if a tab is written after its mark
    bool hash = false;      // it begins with '#': a directive, whose quotes stay
    bool marked = false;    // `linecnttxt` stands in front of it

    // Writes at `w` the continuation mark and the tab of the line that
    // begins at `text`, and returns where its
    // text goes. The mark is taken back at the end if the line proves too
    // short. The first character that stays decides the tab; '#' is no name
    // character, so a directive gets none, and it is never marked. Both are
    // stored whether they stay or not, to spare the branches.
    char* begin(const char* text, char* w, std::size_t prevlen)
    {
        out = w;
        char first = *text;
        hash = is_directive({text, 1});
        if (first == kQuote) {
            while (*text == kQuote)
                ++text;
            first = *text; // the newline, at the latest
        }
        tab = is_name_char(first);
        marked = (prevlen > kMaxLineLen) & !hash;
        std::memcpy(w, linecnttxt.data(), linecnttxt.size());
        w += marked * linecnttxt.size();
        *w = '\t';
        return w + tab;
    }

    // Ends the line, whose output goes up to `w`, with a newline; returns
    // where the output goes on, and sets `len` to what the next line is
    // compared with: the length of its text, 0 for a directive.
    char* end(char* w, std::size_t& len) const
    {
        len = static_cast<std::size_t>(w - out) - tab;
        if (marked && len < linecnttxt.size() + kMinMarkedLen) [[unlikely]] {
            // Too short to be marked: the tab and the text move up.
            len -= linecnttxt.size();
            std::memmove(out, out + linecnttxt.size(), len + tab);
            w = out + len + tab;
        }
        len = hash ? 0 : len;
        *w = '\n';
        return w + 1;
    }
};

} // namespace

std::size_t write_lines(std::span<char> lines_in_place, std::size_t prevlen, filters::OutBuf& out)
{
    char* const text = lines_in_place.data();
    const std::size_t n = lines_in_place.size();
    const std::string_view lines(text, n);
    char* const base = out.room(worst_case(n));
    Line line;
    char* w = line.begin(text, base, prevlen);
    std::size_t copied = 0; // text[0, copied) is written
    masks::Carry carry;
    const Scans set = scans();
    WordClasses batch[kBatch + 1]; // and the word after, for the rules that look ahead
    std::size_t in_batch = 0, batch_words = 0;

    // "D0" goes in front of the end of a number with a point and no
    // exponent letter, which may be a quote or the newline; a quote goes
    // unless the line begins with '#'. Each is written as the text up to
    // it, then "D0" of which `keep` characters stay, and the text goes on
    // `skip` characters after it. (An exponent letter is no edit: it
    // becomes 'D' in the text, before the edits of its word are written.)
    auto edit = [&](std::size_t p, std::size_t keep, std::size_t skip) {
        copy_span(w, text + copied, p - copied);
        w += p - copied;
        std::memcpy(w, kAddedExponent.data(), kAddedExponent.size());
        w += keep;
        copied = p + skip;
    };
    // The newline at p ends a line; the next one begins after it.
    auto next_line = [&](std::size_t p) {
        w = line.end(w, prevlen);
        copied = p + 1;
        w = line.begin(text + copied, w, prevlen);
    };

    for (std::size_t at = 0; at < n; at += kWordBits) {
        if (in_batch == batch_words) {
            // The word after the last one lies in the padding at the latest.
            batch_words = std::min(kBatch, (n - at + kWordBits - 1) / kWordBits);
            set.classify(text + at, batch_words + 1, batch);
            in_batch = 0;
        }
        const WordClasses& c = batch[in_batch];
        const WordClasses& after = batch[++in_batch];
        const masks::Edits e = masks::decide(c, masks::maybe_operator(c, after), carry, lines, at);
        const Word valid = n - at < kWordBits ? (Word{1} << (n - at)) - 1 : ~Word{0};
        const Word added = e.added, newlines = c.newline;
        // Every copy that reaches into the word starts at or before it, and
        // the text from its start on is copied again after this.
        set.put_letters(text + at, e.exponent_letters);

        if (!(c.quote & valid)) [[likely]] {
            // Quotes are rare: the word has only the edits of the
            // constants, and line ends.
            for (Word todo = (added | newlines) & valid; todo; todo &= todo - 1) {
                const auto bit = static_cast<std::size_t>(__builtin_ctzll(todo));
                edit(at + bit, 2 * ((added >> bit) & 1), 0);
                if ((newlines >> bit) & 1)
                    next_line(at + bit);
            }
            continue;
        }

        // The same with quotes.
        for (Word todo = (added | newlines | c.quote) & valid; todo; todo &= todo - 1) {
            const auto bit = static_cast<std::size_t>(__builtin_ctzll(todo));
            const std::size_t p = at + bit;
            const std::size_t quote = (c.quote >> bit) & 1 & !line.hash;
            edit(p, 2 * ((added >> bit) & 1), quote);
            if ((newlines >> bit) & 1)
                next_line(p);
        }
    }
    out.commit(static_cast<std::size_t>(line.out - base));
    return prevlen;
}

} // namespace dpfixup::detail
