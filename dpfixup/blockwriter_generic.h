// dpfixup's block writer, written once over a set's vector layer: the
// classes, the constant rules of constant_masks.h, the spread of the text
// and the lines behind their marks and tabs (see blockwriter.h).
//
// No include guard: each scan_<set>.cc includes this inside the set's
// namespace (filters::simd::<set>), after scan_generic.h, <algorithm>,
// <bit>, <cstring>, <type_traits>, constant_masks.h, joiner.h and
// stages.h. Only code of its own goes here: see simd/target.h.

namespace dpfixup_blocks {

using namespace dpfixup::rules;
using dpfixup::detail::kJoinedPad;

using dpfixup::detail::kWordBits;
using dpfixup::detail::WordClasses;
using dpfixup::is_directive;
using dpfixup::detail::masks::Word;
namespace masks = dpfixup::detail::masks;
namespace block = dpfixup::detail::block;

// Words classified and spread at a time.
inline constexpr std::size_t kBatch = 32;
// What the runs are sorted in: the set's vector, words of 64 characters
// side by side, or one word where the set has no vector unit and its
// vector is only a model of one.
using Lanes = std::conditional_t<kVectorUnit, Vec, Word>;
inline constexpr std::size_t kWordsPerVec = sizeof(Lanes) / sizeof(Word);
static_assert(kBatch % kWordsPerVec == 0);

// The operations on one word that heads_generic.h asks for; those on a
// vector are the set's, found by its type.
using masks::andnot;
using masks::shl;
using masks::shr;
#include "heads_generic.h"

// Templates, so that only the form of the set's Lanes is compiled.
template <class L = Lanes>
inline L load_lanes(const Word* p)
{
    if constexpr (std::is_same_v<L, Word>)
        return *p;
    else
        return load(p);
}
template <class L>
inline void store_lanes(L v, Word* p)
{
    if constexpr (std::is_same_v<L, Word>)
        *p = v;
    else
        store(v, p);
}

// The classes of a batch of words, a row of words for each class, as the
// runs are sorted: a vector of words at a time, each with the word before
// it (the last of the batch before, zero at the start) and the one after
// it (the word after the batch at the end).
struct Rows {
    // A whole vector of words in front, so that the loads of the batch's
    // own words are aligned.
    static constexpr std::size_t kFront = kWordsPerVec;
    static constexpr Word kNone[kWordsPerVec] = {}; // a vector of words with no bits
    // The batch and the word after it, and the rest of the last vector.
    static constexpr std::size_t kSize = kFront + kBatch + kWordsPerVec;
    alignas(64) Word digit[kSize];
    alignas(64) Word point[kSize];
    alignas(64) Word name[kSize];
    alignas(64) Word exponent[kSize];
    alignas(64) Word sign[kSize];

    // Moves the last words of a full batch before the next one.
    void carry_over()
    {
        for (Word* row : {digit, point, name, exponent, sign})
            for (std::size_t i = 0; i < kFront; ++i)
                row[i] = row[kBatch + i];
    }
};

// The runs of a batch sorted, a row of words for each (see find_heads()).
struct SortedRuns {
    Word heads[kBatch], lead[kBatch], in_doubt[kBatch], S1[kBatch], maybe_op[kBatch];
};

// Sorts the runs of the words [0, words) of `r`, a vector of words at a
// time; the rows hold the word after them and, up to the end of the last
// vector, any words.
inline void sort_runs(const Rows& r, std::size_t words, SortedRuns& s)
{
    const Lanes none = load_lanes(Rows::kNone);
    for (std::size_t k = 0; k < words; k += kWordsPerVec) {
        const std::size_t i = Rows::kFront + k;
        const Lanes D = load_lanes(r.digit + i), Dp = load_lanes(r.digit + i - 1);
        const Lanes P = load_lanes(r.point + i), Pp = load_lanes(r.point + i - 1);
        const Lanes N = load_lanes(r.name + i), Np = load_lanes(r.name + i - 1);
        const Lanes S = load_lanes(r.sign + i), Sp = load_lanes(r.sign + i - 1);
        const Lanes X = load_lanes(r.exponent + i), Xp = load_lanes(r.exponent + i - 1);
        const Lanes A = letters_after_numbers(X, D, Dp, P, Pp);
        // The runs look back two characters at most: only the last two
        // letters of the word before count, and the word before that
        // does not reach them.
        const Lanes Ap = letters_after_numbers(Xp, Dp, none, Pp, none);
        const Heads<Lanes> h = find_heads(D, Dp, N, Np, P, Pp, S, Sp, A, Ap);
        store_lanes(h.heads, s.heads + k);
        store_lanes(h.lead, s.lead + k);
        store_lanes(h.in_doubt, s.in_doubt + k);
        store_lanes(h.S1, s.S1 + k);
        store_lanes(maybe_operator(N, load_lanes(r.name + i + 1), P, load_lanes(r.point + i + 1)), s.maybe_op + k);
    }
}

// What the classifier reads past the end of the lines, which the padding
// after them must hold: the word after the last, which may start just
// before the end. The quoted words' writer reads one character past its
// word.
static_assert(kJoinedPad >= 2 * kWordBits - 1, "the classifier reads into the padding");
static_assert(kJoinedPad >= block::kEditCopy, "the edit loop's copies read into the padding");

// Copies n bytes, at least block::kCopyFirst of them, a vector at a time:
// the source has padding to read past its end, and the destination room
// to write past it. Nearly every line of generated Fortran fits in the
// first copy, which so costs no branch that the processor may fail to
// foresee.
inline void copy_line(char* dst, const char* src, std::size_t n)
{
    static_assert(block::kCopyFirst % Vec::kWidth == 0);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < block::kCopyFirst; i += Vec::kWidth)
        store(load(src + i), dst + i);
    for (std::size_t i = block::kCopyFirst; i < n; i += Vec::kWidth) [[unlikely]]
        store(load(src + i), dst + i);
}

// The bits of a word up to and including `bit`.
inline Word through(unsigned bit) { return ~Word{0} >> (kWordBits - 1 - bit); }

// The masks of one word, as the passes need them.
struct WordEdits {
    Word added = 0;   // "D0" goes in front
    Word removed = 0; // quotes taken out
    Word newline = 0;
    Word quote = 0;
};

// Writes `words` words of 64 characters from `src` at `w` with
// kAddedExponent in front of each character whose bit is set in the
// word's `added` in `edits`, a group of 8 characters a shuffle; sets starts[k]
// to where word k's output begins, and returns where the output ends.
// Writes up to block::kSpreadOverhang bytes past that.
inline char* spread_words(const char* src, const WordEdits* edits, std::size_t words, char* w, char** starts)
{
    constexpr unsigned kGroup = filters::simd::detail::kGroupLanes;
    constexpr unsigned kGroupMask = (1u << kGroup) - 1;
    static_assert(block::kSpreadOverhang >= filters::simd::detail::kSpreadStore - kGroup);
    const auto pair = static_cast<std::uint16_t>(static_cast<unsigned char>(kAddedExponent[0]) |
                                                 static_cast<unsigned char>(kAddedExponent[1]) << 8);
    for (std::size_t k = 0; k < words; ++k, src += kWordBits) {
        starts[k] = w;
#pragma GCC unroll 8
        for (unsigned q = 0; q < kWordBits; q += kGroup)
            w = store_spread8(src + q, pair, static_cast<unsigned>(edits[k].added >> q) & kGroupMask, w);
    }
    return w;
}

// Spreads the `count` characters of a word with quotes at `src` to `w`,
// as spread_words() does, and takes out each quote that is not in a
// directive; `hash` tells whether the line the word begins in is one.
// Sets `removed` to the quotes taken out and returns the new write
// position. Reads the character after the word.
inline char* spread_quoted(const char* src, Word added, std::size_t count, bool hash, char* w, Word& removed)
{
    removed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (added >> i & 1) {
            std::memcpy(w, kAddedExponent.data(), kAddedExponent.size());
            w += kAddedExponent.size();
        }
        const char c = src[i];
        if (c == kQuote && !hash) {
            removed |= Word{1} << i;
            continue;
        }
        *w++ = c;
        if (c == '\n')
            hash = is_directive({src + i + 1, 1});
    }
    return w;
}


// Spreads the batch of `words` words at `at` of `text` to `t`, with quotes
// taken out: runs of words without quotes at once, each word with quotes
// on its own; `line_text` is where the line in progress before the batch
// starts. Sets the starts of the words and the quotes taken out; returns
// where the spread text ends.
inline char* spread_batch(const char* text, std::size_t n, std::size_t at, std::size_t words,
                          std::size_t line_text, WordEdits* edits, char** starts, char* t)
{
    for (std::size_t k = 0; k < words;) {
        std::size_t plain = k;
        while (plain < words && !edits[plain].quote)
            ++plain;
        t = spread_words(text + at + k * kWordBits, edits + k, plain - k, t, starts + k);
        if (plain == words)
            break;
        // Whether the word begins inside a directive: its line starts
        // after the last newline before it.
        std::size_t start = line_text;
        for (std::size_t j = plain; j-- > 0;) {
            if (edits[j].newline) {
                start = at + (j + 1) * kWordBits - static_cast<std::size_t>(std::countl_zero(edits[j].newline));
                break;
            }
        }
        const std::size_t word = at + plain * kWordBits;
        starts[plain] = t;
        t = spread_quoted(text + word, edits[plain].added, std::min(kWordBits, n - word),
                          is_directive({text + start, 1}), t, edits[plain].removed);
        k = plain + 1;
    }
    return t;
}

// Where the lines are being written from the spread text: the line in
// progress, in the spread text and in the text, the length of the one
// before, and the output.
struct SpreadLines {
    const char* spread;
    std::size_t text;
    std::size_t prevlen;
    char* out;
};

// Writes the lines that end in the batch of `words` words at `at`, each
// from its spread text behind its continuation mark and tab. The state is
// taken into locals: stores through the output pointer could otherwise
// change it as far as the compiler knows.
inline void write_spread_lines(const char* text, std::size_t at, std::size_t words, const WordEdits* edits,
                               char* const* starts, SpreadLines& state)
{
    const char* line_spread = state.spread;
    std::size_t line_text = state.text, prevlen = state.prevlen;
    char* o = state.out;
    for (std::size_t k = 0; k < words; ++k) {
        const WordEdits& e = edits[k];
        for (Word todo = e.newline; todo; todo &= todo - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(todo));
            const Word before = through(bit);
            const char* const nl = starts[k] + bit +
                                   kAddedExponent.size() * static_cast<unsigned>(std::popcount(e.added & before)) -
                                   static_cast<unsigned>(std::popcount(e.removed & before));
            const auto len = static_cast<std::size_t>(nl - line_spread);
            // '#' is no name character: a directive gets no tab, and it
            // is never marked. A line too short to be marked is not.
            const bool hash = is_directive({text + line_text, 1});
            const std::size_t tab = is_name_char(*line_spread);
            const bool marked = (prevlen > kMaxLineLen) & !hash & (len >= kMinMarkedLen);
            std::memcpy(o, linecnttxt.data(), linecnttxt.size());
            o += marked * linecnttxt.size();
            *o = '\t';
            o += tab;
            copy_line(o, line_spread, len + 1);
            o += len + 1;
            prevlen = hash ? 0 : len + marked * linecnttxt.size();
            line_spread = nl + 1;
            line_text = at + k * kWordBits + bit + 1;
        }
    }
    state = {line_spread, line_text, prevlen, o};
}

// Copies n bytes block::kEditCopy at a time, at least once: the source
// has padding to read past its end, and the destination room to write
// past it. The spans between edits are short in generated Fortran, a
// constant every few characters: one step holds nearly all of them.
inline void copy_span(char* dst, const char* src, std::size_t n)
{
    constexpr std::size_t kStep = block::kEditCopy;
    std::memcpy(dst, src, kStep);
    for (std::size_t i = kStep; i < n; i += kStep) [[unlikely]]
        std::memcpy(dst + i, src + i, kStep);
}

// The line being written by the edit loop: where its output starts, and
// what its end needs. Its output is `linecnttxt` if it is marked, the tab
// if it gets one, then its text; its length counts all but the tab.
struct EditLine {
    char* out = nullptr;    // where its output starts
    std::size_t tab = 0;    // 1 if a tab is written after its mark
    bool hash = false;      // it begins with '#': a directive, whose quotes stay
    bool marked = false;    // `linecnttxt` stands in front of it

    // Writes at `w` the continuation mark and the tab of the line that
    // begins at `text`, and returns where its text goes. The mark is taken
    // back at the end if the line proves too short. The first character
    // that stays decides the tab; '#' is no name character, so a directive
    // gets none, and it is never marked. Both are stored whether they stay
    // or not, to spare the branches.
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

// Where the edit loop is: the line being written, the output, how far the
// text is written, and the length of the line before.
struct EditState {
    EditLine line;
    char* w;
    std::size_t copied;
    std::size_t prevlen;
};

// Writes the batch of `words` words at `at` as the text goes, stopping at
// each edit and line end: "D0" goes in front of the end of a number with
// a point and no exponent letter, a quote goes unless its line begins
// with '#'. For the sets that spread a byte at a time, where this is the
// faster. The state is taken into locals, as in write_spread_lines().
inline void write_edited_lines(const char* text, std::size_t at, std::size_t words, const WordEdits* edits,
                               EditState& state)
{
    EditState s = state;
    // Each edit is the text up to it, then "D0" of which `keep` characters
    // stay, and the text goes on `skip` characters after it.
    auto edit = [&](std::size_t p, std::size_t keep, std::size_t skip) {
        copy_span(s.w, text + s.copied, p - s.copied);
        s.w += p - s.copied;
        std::memcpy(s.w, kAddedExponent.data(), kAddedExponent.size());
        s.w += keep;
        s.copied = p + skip;
    };
    // The newline at p ends a line; the next one begins after it.
    auto next_line = [&](std::size_t p) {
        s.w = s.line.end(s.w, s.prevlen);
        s.copied = p + 1;
        s.w = s.line.begin(text + s.copied, s.w, s.prevlen);
    };
    for (std::size_t k = 0; k < words; ++k) {
        const std::size_t word = at + k * kWordBits;
        const WordEdits& e = edits[k];
        if (!e.quote) [[likely]] {
            for (Word todo = e.added | e.newline; todo; todo &= todo - 1) {
                const auto bit = static_cast<std::size_t>(std::countr_zero(todo));
                edit(word + bit, kAddedExponent.size() * ((e.added >> bit) & 1), 0);
                if ((e.newline >> bit) & 1)
                    next_line(word + bit);
            }
            continue;
        }
        for (Word todo = e.added | e.newline | e.quote; todo; todo &= todo - 1) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(todo));
            const std::size_t quote = (e.quote >> bit) & 1 & !s.line.hash;
            edit(word + bit, kAddedExponent.size() * ((e.added >> bit) & 1), quote);
            if ((e.newline >> bit) & 1)
                next_line(word + bit);
        }
    }
    state = s;
}

// Writes the lines text[0, n) at `o` (see BlockWriter::write_lines()),
// with `t` as the spread buffer, and returns where the output ends.
inline char* write_lines(char* text, std::size_t n, std::size_t& prevlen, char* o, char* t)
{
    const std::string_view lines(text, n);
    SpreadLines spread{t, 0, prevlen, o};
    EditState edited{{}, nullptr, 0, prevlen};
    if constexpr (!kFastSpread)
        edited.w = edited.line.begin(text, o, prevlen);
    masks::Carry carry;
    Rows rows{};
    SortedRuns runs;
    WordEdits edits[kBatch];
    char* starts[kBatch];

    for (std::size_t at = 0; at < n; at += kBatch * kWordBits) {
        // The word after the last one lies in the padding at the latest.
        const std::size_t words = std::min(kBatch, (n - at + kWordBits - 1) / kWordBits);
        if (at > 0)
            rows.carry_over();
        for (std::size_t k = 0; k <= words; ++k) {
            const WordClasses c = dpfixup_scan::classify_word(text + at + k * kWordBits);
            const std::size_t i = Rows::kFront + k;
            rows.digit[i] = c.digit;
            rows.point[i] = c.point;
            rows.name[i] = c.name;
            rows.exponent[i] = c.exponent;
            rows.sign[i] = c.sign;
            if (k < words) {
                edits[k].newline = c.newline;
                edits[k].quote = c.quote;
            }
        }
        sort_runs(rows, words, runs);

        // The constants of each word, and its exponent letters rewritten.
        for (std::size_t k = 0; k < words; ++k) {
            const std::size_t word = at + k * kWordBits;
            const std::size_t i = Rows::kFront + k;
            const masks::Edits e =
                masks::settle(rows.digit[i], rows.point[i], rows.exponent[i],
                              {runs.heads[k], runs.lead[k], runs.in_doubt[k], runs.S1[k]}, runs.maybe_op[k],
                              carry, lines, word);
            const Word valid = n - word < kWordBits ? (Word{1} << (n - word)) - 1 : ~Word{0};
            dpfixup_scan::put_letters(text + word, e.exponent_letters);
            edits[k] = {e.added & valid, 0, edits[k].newline & valid, edits[k].quote & valid};
        }

        if constexpr (kFastSpread) {
            t = spread_batch(text, n, at, words, spread.text, edits, starts, t);
            write_spread_lines(text, at, words, edits, starts, spread);
        } else {
            write_edited_lines(text, at, words, edits, edited);
        }
    }
    if constexpr (kFastSpread) {
        prevlen = spread.prevlen;
        return spread.out;
    } else {
        prevlen = edited.prevlen;
        return edited.line.out;
    }
}

} // namespace dpfixup_blocks
