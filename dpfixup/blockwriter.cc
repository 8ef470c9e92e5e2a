#include "blockwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "classify.h"
#include "scans.h"
#include "constants.h"
#include "joiner.h"
#include "rules.h"
#include "stages.h"

namespace dpfixup::detail {
namespace {

using namespace rules;

// The operator pre-filter below looks for name characters where an
// operator needs letters: every letter must be one.
static_assert(same_for_every_byte([](char c) { return !is_letter(c) || is_name_char(c); },
                                  [](char) { return true; }));

using Word = std::uint64_t; // bit i: character i of 64

// Words classified at a time.
constexpr std::size_t kBatch = 32;

// The masks of the word before, for the rules that look one or two
// characters back, and the carries of the additions that find run ends.
struct Carry {
    Word digit = 0, name = 0, point = 0, sign = 0, letter_after_number = 0, points = 0,
         exponent_letters = 0;
    unsigned char ends = 0, lead_ends = 0, fraction_ends = 0;
};

// x shifted one or two characters on, the word before filling in.
inline Word on1(Word x, Word before) { return x << 1 | before >> (kWordBits - 1); }
inline Word on2(Word x, Word before) { return x << 2 | before >> (kWordBits - 2); }

// The end of each run whose start is in `starts`: the bit just past its
// last digit. Adding a run's start bit carries through the run, and on into
// the next word when the run goes on there.
inline Word run_ends(Word digits, Word starts, unsigned char& carry)
{
#if defined(__x86_64__)
    unsigned long long sum;
    carry = _addcarry_u64(carry, digits, starts, &sum);
#else
    const Word part = digits + starts;
    const Word sum = part + carry;
    carry = (part < digits) | (sum < part);
#endif
    return static_cast<Word>(sum) & ~digits;
}

// The points among `candidates` (each followed by a name character) that
// open an operator such as ".eq.": letters, then another point.
Word operator_points(std::string_view text, std::size_t at, Word candidates)
{
    Word found = 0;
    while (candidates) {
        const auto bit = static_cast<unsigned>(__builtin_ctzll(candidates));
        candidates &= candidates - 1;
        if (is_operator_point(text, at + bit))
            found |= Word{1} << bit;
    }
    return found;
}

struct Edits {
    Word exponent_letters; // become 'D'
    Word added;            // "D0" goes in front
};

// What the runs that begin constants make of the word: the edits, and the
// runs they take as fractions or exponent digits.
struct Numbers {
    Edits edits;
    Word taken;
};

// Follows each constant that begins at a run of `heads` (of which those in
// `lead` have a point of their own before them) through its point,
// fraction and exponent. The other masks are those of decide(); `k` is
// the carry from the word before, and `next` receives the carry into the
// word after. Called again, with more heads, for a word whose runs in
// doubt are settled one link of a chain at a time.
inline Numbers numbers(const WordClasses& c, Word heads, Word lead, Word S1, Word maybe_operator,
                       const Carry& k, Carry& next, std::string_view text, std::size_t at)
{
    const Word D = c.digit, P = c.point, X = c.exponent;
    next = k;
    const Word ends = run_ends(D, heads, next.ends);
    const Word lead_ends = run_ends(D, heads & lead, next.lead_ends);
    const Word plain_ends = ends & ~lead_ends;
    const Word points =
        plain_ends & P & ~operator_points(text, at, plain_ends & P & maybe_operator);
    const Word points1 = on1(points, k.points);
    const Word fraction_starts = points1 & D;
    const Word point_ends =
        lead_ends | run_ends(D, fraction_starts, next.fraction_ends) | (points1 & ~D);
    const Word number_ends = point_ends | (plain_ends & ~points);

    const Word exponent_letters = number_ends & X;
    const Word added = point_ends & ~X;
    const Word E1 = on1(exponent_letters, k.exponent_letters);
    const Word E2 = on2(exponent_letters, k.exponent_letters);
    const Word exponent_digits = (E1 & D) | (E2 & S1 & D);
    next.points = points;
    next.exponent_letters = exponent_letters;
    return {{exponent_letters, added}, fraction_starts | exponent_digits};
}

// Characters from the end of one digit run to the start of a run whose
// fate it may decide, at most: a point, an exponent letter and a sign, as
// in "5.e+3".
constexpr unsigned kLinkChars = 3;

// Decides every digit run of the word at `at` of `text`; `maybe_operator`
// has the points that may open an operator such as ".eq.". The rules are
// those of the constant scan, for all runs at once: by the character
// before it, a run is part of a name, a constant of its own point (".25"),
// or maybe part of the constant before it, as its fraction ("1.5") or its
// exponent ("2.5e-3").
inline Edits decide(const WordClasses& c, Word maybe_operator, Carry& k, std::string_view text,
                    std::size_t at)
{
    const Word D = c.digit, P = c.point, N = c.name, X = c.exponent, S = c.sign;
    const Word D1 = on1(D, k.digit), D2 = on2(D, k.digit);
    const Word N1 = on1(N, k.name), N2 = on2(N, k.name);
    const Word P1 = on1(P, k.point), S1 = on1(S, k.sign);

    const Word starts = D & ~D1;
    const Word in_name = starts & N1;
    const Word lead = starts & P1 & ~(N2 | D2);
    const Word maybe_fraction = starts & P1 & D2;
    const Word letter_after_number = X & (D1 | P1);
    const Word A1 = on1(letter_after_number, k.letter_after_number);
    const Word A2 = on2(letter_after_number, k.letter_after_number);
    const Word maybe_exponent = starts & (A1 | (A2 & S1));
    // The runs that surely begin a constant: nothing before them could take them.
    Word heads = starts & ~in_name & ~maybe_fraction & ~maybe_exponent;
    // Runs in a name change nothing either way.
    const Word in_doubt = maybe_fraction | (maybe_exponent & ~in_name);

    Carry next;
    Numbers r = numbers(c, heads, lead, S1, maybe_operator, k, next, text, at);
    // A run in doubt that no constant before it takes begins one of its own
    // (as the "5" of "a12.5" does, the digits before its point being a
    // name's), with no point before it. Its constant may in turn take the
    // run after it, which must wait for it: only the runs in doubt that no
    // other untaken one can reach are settled at a time, the first of them
    // always, until every run is.
    for (Word pending = in_doubt & ~r.taken; pending;) [[unlikely]] {
        unsigned char no_carry = 0;
        const Word pending_ends = run_ends(D, pending, no_carry);
        Word reached = 0;
        for (unsigned i = 1; i <= kLinkChars; ++i)
            reached |= pending_ends << i;
        heads |= pending & ~reached;
        r = numbers(c, heads, lead, S1, maybe_operator, k, next, text, at);
        pending = in_doubt & ~r.taken & ~heads;
    }

    k = next;
    k.digit = D;
    k.name = N;
    k.point = P;
    k.sign = S;
    k.letter_after_number = letter_after_number;
    return r.edits;
}

// Bytes copy_span() moves at a time.
constexpr std::size_t kCopyStep = 32;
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
// characters.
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
    Carry carry;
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
        // A point with letters and a point after it opens an operator; only
        // one followed by two name characters or a name character and a
        // point can, which passes over "1.d0", "2.e-3" and "3.D+5".
        const Word name1 = c.name >> 1 | after.name << (kWordBits - 1);
        const Word name2 = c.name >> 2 | after.name << (kWordBits - 2);
        const Word point2 = c.point >> 2 | after.point << (kWordBits - 2);
        const Edits e = decide(c, name1 & (name2 | point2), carry, lines, at);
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
