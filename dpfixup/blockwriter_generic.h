// dpfixup's block writer, written once over a set's vector layer: the
// classes, the constant rules of heads_generic.h and numbers_generic.h a
// vector of words at a time, the spread of the text and the lines behind
// their marks and tabs (see blockwriter.h).
//
// No include guard: each scan_<set>.cc includes this inside the set's
// namespace (filters::simd::<set>), after scan_generic.h, <algorithm>,
// <bit>, <cstring>, <span>, <type_traits>, constant_masks.h, joiner.h and
// stages.h. Only code of its own goes here: see simd/target.h.

namespace dpfixup_blocks {

using namespace dpfixup::rules;
using dpfixup::detail::kJoinedPad;

using dpfixup::detail::kWordBits;
using dpfixup::detail::WordClasses;
using dpfixup::decide_layout;
using dpfixup::Head;
using dpfixup::is_directive;
using dpfixup::kHeadChars;
using dpfixup::LineLayout;
using dpfixup::detail::ReadShift;
using dpfixup::detail::masks::Word;
namespace masks = dpfixup::detail::masks;
namespace block = dpfixup::detail::block;

// Words classified and spread at a time.
inline constexpr std::size_t kBatch = block::kBatchWords;
// What the runs are sorted and settled in: the set's vector, words of 64
// characters side by side, or one word where the set has no vector unit
// and its vector is only a model of one.
using Lanes = std::conditional_t<kVectorUnit, Vec, Word>;
inline constexpr std::size_t kWordsPerVec = sizeof(Lanes) / sizeof(Word);
static_assert(kBatch % kWordsPerVec == 0);

// The operations on one word that heads_generic.h asks for; those on a
// vector are the set's, found by its type.
using masks::add64;
using masks::andnot;
using masks::shl;
using masks::shr;
#include "heads_generic.h"
#include "numbers_generic.h"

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

// The runs of a batch settled: the exponent letters and the "D0" of each
// word, a row of words for each, and what settle_in_doubt() may need.
struct Settled {
    Word letters[kBatch], added[kBatch];
    Word points[kBatch];  // the points of each word that may open a fraction
    Word pending[kBatch]; // runs in doubt that no constant took
    // The carries of the additions into each word, 0 or 1.
    Word ends_in[kBatch], lead_in[kBatch], fraction_in[kBatch];
};

// One word as a vector of one, for the sets without a vector unit: the
// word before is that of `before`.
inline Word words_back(Word, Word before) { return before; }
inline bool any(Word x) { return x != 0; }

// A vector of words whose last holds `w`, the others nothing: the word
// before the first of a batch.
inline Lanes last_word(Word w)
{
    alignas(64) Word row[kWordsPerVec] = {};
    row[kWordsPerVec - 1] = w;
    return load_lanes(row);
}

// Word `l` of a vector of words.
inline Word word_of(Lanes v, std::size_t l)
{
    alignas(64) Word row[kWordsPerVec];
    store_lanes(v, row);
    return row[l];
}

// The points of `candidates` that open an operator, in the first `count`
// words of the vector of words at `at` of `text`.
inline Lanes operators_of(Lanes candidates, std::string_view text, std::size_t at, std::size_t count)
{
    alignas(64) Word row[kWordsPerVec];
    store_lanes(candidates, row);
    for (std::size_t l = 0; l < kWordsPerVec; ++l)
        row[l] = l < count ? masks::operator_points(text, at + l * kWordBits, row[l]) : 0;
    return load_lanes(row);
}

// The additions of masks::run_ends(), a vector of words at a time: the
// ends of the runs, and the carries into and out of each word, 0 or 1.
struct RunEnds {
    Lanes ends;
    Lanes carry_in;
    Lanes carry_out;
};

// The carry out of the top bit of each word of a + b = sum, whatever
// came into the lowest: the majority of the three top bits.
inline Lanes carry_out(Lanes a, Lanes b, Lanes sum) { return shr<kWordBits - 1>((a & b) | andnot(a | b, sum)); }

// The additions one word after another, as masks::run_ends() makes them;
// the carry into the first word is that of `in`.
[[gnu::noinline]] inline RunEnds run_ends_by_word(Lanes D, Lanes starts, Lanes in)
{
    alignas(64) Word d[kWordsPerVec], s[kWordsPerVec], c[kWordsPerVec], e[kWordsPerVec], o[kWordsPerVec];
    store_lanes(D, d);
    store_lanes(starts, s);
    store_lanes(in, c);
    auto carry = static_cast<unsigned char>(c[0]);
    for (std::size_t l = 0; l < kWordsPerVec; ++l) {
        c[l] = carry;
        e[l] = masks::run_ends(d[l], s[l], carry);
        o[l] = carry;
    }
    return {load_lanes(e), load_lanes(c), load_lanes(o)};
}

// Adds the run starts `starts` (at most one a run, its lowest digit) to
// the digits D of a vector of words; `before` holds the carries out of the
// vector before. A word's carry out is then that of its own sum, but for
// a word of 64 digits without a start, which passes on the carry into it:
// the sums are checked for it, and such a vector goes a word at a time.
// So no addition waits for the one before it.
inline RunEnds run_ends(Lanes D, Lanes starts, Lanes before)
{
    const Lanes sum = add64(D, starts);
    const Lanes out = carry_out(D, starts, sum);
    const Lanes in = words_back(out, before);
    const Lanes total = add64(sum, in);
    if (any(carry_out(D, starts, total) ^ out)) [[unlikely]]
        return run_ends_by_word(D, starts, in);
    return {andnot(total, D), in, out};
}

// Settles again, a word at a time as masks::settle() does, each word with
// runs in doubt that no constant took, and each word after it whose
// carries that changes; the others stand as settle_runs() left them.
// `before` is the carry into the batch; `carry` receives that out of it.
[[gnu::noinline]] inline void settle_in_doubt(const Rows& r, const SortedRuns& s, std::size_t words,
                                              std::string_view text, std::size_t at, const masks::Carry& before,
                                              Settled& out, masks::Carry& carry)
{
    masks::Carry k;
    bool redo = false; // the carries into the word are not those settle_runs() took
    for (std::size_t j = 0; j < words; ++j) {
        if (!redo) {
            if (!out.pending[j])
                continue;
            k.ends = static_cast<unsigned char>(out.ends_in[j]);
            k.lead_ends = static_cast<unsigned char>(out.lead_in[j]);
            k.fraction_ends = static_cast<unsigned char>(out.fraction_in[j]);
            k.points = j > 0 ? out.points[j - 1] : before.points;
            k.exponent_letters = j > 0 ? out.letters[j - 1] : before.exponent_letters;
        }
        const std::size_t i = Rows::kFront + j;
        const Word points = out.points[j], letters = out.letters[j];
        const masks::Edits e = masks::settle(r.digit[i], r.point[i], r.exponent[i],
                                             {s.heads[j], s.lead[j], s.in_doubt[j], s.S1[j]}, s.maybe_op[j], k, text,
                                             at + j * kWordBits);
        out.letters[j] = e.exponent_letters;
        out.added[j] = e.added;
        out.points[j] = k.points;
        if (j + 1 == words) {
            carry.ends = k.ends;
            carry.lead_ends = k.lead_ends;
            carry.fraction_ends = k.fraction_ends;
            carry.points = k.points;
            carry.exponent_letters = k.exponent_letters;
        } else {
            redo = k.ends != out.ends_in[j + 1] || k.lead_ends != out.lead_in[j + 1] ||
                   k.fraction_ends != out.fraction_in[j + 1] || k.points != points || k.exponent_letters != letters;
        }
    }
}

// Takes out of the settled words [0, words) at `at` of `text` the edits of
// the constants that a kind parameter follows, a vector of words at a
// time: a batch without '_' (in its words, or in the digits and signs
// after them and the character after those, where an exponent that runs
// on ends) has none; in one with it, kind_doubts() rules out nearly every
// vector, and the text decides the words it leaves in doubt. The carries
// into the next batch keep the letters and "D0" as settled: a kind
// parameter changes the edits only, not what the constants take.
inline void keep_kinds(const Rows& r, std::size_t words, std::string_view text, std::size_t at, Settled& out,
                       std::size_t& run_end)
{
    if (!masks::kinds_possible(text, at, at + words * kWordBits, run_end)) [[likely]]
        return;
    for (std::size_t k = 0; k < words; k += kWordsPerVec) {
        const std::size_t i = Rows::kFront + k;
        const Lanes doubts = kind_doubts(load_lanes(r.digit + i), load_lanes(r.sign + i), load_lanes(r.name + i),
                                         load_lanes(out.letters + k), load_lanes(out.added + k));
        if (!any(doubts)) [[likely]]
            continue;
        const std::size_t count = std::min(kWordsPerVec, words - k);
        for (std::size_t l = 0; l < count; ++l) {
            if (!word_of(doubts, l))
                continue;
            const masks::Edits e =
                masks::without_kinds({out.letters[k + l], out.added[k + l]}, text, at + (k + l) * kWordBits);
            out.letters[k + l] = e.exponent_letters;
            out.added[k + l] = e.added;
        }
    }
}

// Settles the runs of the words [0, words) at `at` of `text` into `out`,
// as masks::settle() does one word after another, but a vector of words
// at a time; `carry` is the carry into the batch, and receives that out of
// it. The edits that go are those a kind parameter follows; `run_end` is
// that of masks::kinds_possible(), carried from batch to batch.
inline void settle_runs(const Rows& r, const SortedRuns& s, std::size_t words, std::string_view text,
                        std::size_t at, masks::Carry& carry, Settled& out, std::size_t& run_end)
{
    const masks::Carry before = carry;
    Lanes ends_p = last_word(carry.ends), lead_p = last_word(carry.lead_ends);
    Lanes fraction_p = last_word(carry.fraction_ends);
    Lanes points_p = last_word(carry.points), letters_p = last_word(carry.exponent_letters);
    Lanes pending = load_lanes(Rows::kNone);
    for (std::size_t k = 0; k < words; k += kWordsPerVec) {
        const std::size_t i = Rows::kFront + k;
        const Lanes D = load_lanes(r.digit + i), P = load_lanes(r.point + i), X = load_lanes(r.exponent + i);
        const Lanes heads = load_lanes(s.heads + k);
        const RunEnds ends = run_ends(D, heads, ends_p);
        const RunEnds lead = run_ends(D, heads & load_lanes(s.lead + k), lead_p);
        const Lanes candidates = operator_candidates(P, ends.ends, lead.ends, load_lanes(s.maybe_op + k));
        Lanes operators = load_lanes(Rows::kNone);
        if (any(candidates)) [[unlikely]]
            operators = operators_of(candidates, text, at + k * kWordBits, std::min(kWordsPerVec, words - k));
        const Lanes points = number_points(P, ends.ends, lead.ends, operators);
        const Fractions<Lanes> f = fractions(D, ends.ends, lead.ends, points, words_back(points, points_p));
        const RunEnds fraction = run_ends(D, f.starts, fraction_p);
        const NumberEdits<Lanes> e = number_edits(X, f, fraction.ends);
        const Lanes taken =
            taken_runs(D, load_lanes(s.S1 + k), f, e.exponent_letters, words_back(e.exponent_letters, letters_p));
        const Lanes untaken = andnot(load_lanes(s.in_doubt + k), taken);
        pending = pending | untaken;
        store_lanes(e.exponent_letters, out.letters + k);
        store_lanes(e.added, out.added + k);
        store_lanes(points, out.points + k);
        store_lanes(untaken, out.pending + k);
        store_lanes(ends.carry_in, out.ends_in + k);
        store_lanes(lead.carry_in, out.lead_in + k);
        store_lanes(fraction.carry_in, out.fraction_in + k);
        ends_p = ends.carry_out;
        lead_p = lead.carry_out;
        fraction_p = fraction.carry_out;
        points_p = points;
        letters_p = e.exponent_letters;
    }
    const std::size_t last = (words - 1) % kWordsPerVec;
    carry.ends = static_cast<unsigned char>(word_of(ends_p, last));
    carry.lead_ends = static_cast<unsigned char>(word_of(lead_p, last));
    carry.fraction_ends = static_cast<unsigned char>(word_of(fraction_p, last));
    carry.points = out.points[words - 1];
    carry.exponent_letters = out.letters[words - 1];
    if (any(pending)) [[unlikely]]
        settle_in_doubt(r, s, words, text, at, before, out, carry);
    keep_kinds(r, words, text, at, out, run_end);
}

// What the classifier reads past the end of the lines, which the padding
// after them must hold: the word after the last, which may start just
// before the end.
static_assert(kJoinedPad >= 2 * kWordBits - 1, "the classifier reads into the padding");
static_assert(kJoinedPad >= kWordBits + filters::simd::detail::kSpreadRead, "the spread reads into the padding");

// Copies n bytes of a line, block::kCopyFirst of them at least: the spread
// text has padding to read past its end, and the output room to write past
// it. Nearly every line of generated Fortran fits in the first copy.
inline void copy_line(char* dst, const char* src, std::size_t n)
{
    dpfixup_scan::copy_vectors<block::kCopyFirst>(dst, src, n);
}

// The bits of a word up to and including its lowest set one (one
// instruction where the set has BMI1).
inline Word through_lowest(Word x) { return x ^ (x - 1); }

// The masks of one word, as the passes need them.
struct WordEdits {
    Word added = 0;   // "D0" goes in front
    Word removed = 0; // quotes taken out
    Word newline = 0;
    Word quote = 0;
};

// The two bytes of kAddedExponent as the spread takes them, the first
// the low one.
inline constexpr auto kAddedPair = static_cast<std::uint16_t>(static_cast<unsigned char>(kAddedExponent[0]) |
                                                              static_cast<unsigned char>(kAddedExponent[1]) << 8);

// Writes `words` words of 64 characters from `src` at `w` with
// kAddedExponent in front of each character whose bit is set in the
// word's `added` in `edits`; sets starts[k] to where word k's output
// begins, and returns where the output ends. Writes up to
// block::kSpreadOverhang bytes past that.
inline char* spread_words(const char* src, const WordEdits* edits, std::size_t words, char* w, char** starts)
{
    for (std::size_t k = 0; k < words; ++k, src += kWordBits) {
        starts[k] = w;
        w = store_spread64(src, kAddedPair, edits[k].added, w);
    }
    return w;
}

// The quotes of a word that go: those in no directive line. A directive
// line begins with kDirective: one that begins after a newline of the
// word is one where `hash`, the word's kDirective characters, has the bit
// after the newline; the line the word begins in is one where `directive`
// says so. Each directive line's characters are filled in from its start
// up to the next start of a line that is no directive, by an addition
// whose carry runs from the directive start over every character between
// (the lines that begin on the way are directives too).
inline Word removed_quotes(Word quote, Word newline, Word hash, bool directive)
{
    // The lines that begin after a newline of the word; the one it begins
    // in needs no bit of its own, since no carry runs into bit 0.
    const Word starts = newline << 1;
    const Word directives = (starts & hash) | Word{directive};
    const Word others = starts & ~directives;
    const Word carries = (~others + directives) ^ ~others ^ directives; // the carry into each bit
    const Word in_directive = (carries & ~others) | directives;
    return quote & ~in_directive;
}

// Spreads the batch of `words` words at `at` of `text` to `t`, with quotes
// taken out: runs of words without quotes at once, each word with quotes
// on its own; bit k of `quoted` is set where word k has quotes, and
// `line_directive` tells whether the line in progress before the batch is
// a directive. Sets the starts of the words and the quotes taken out;
// returns where the spread text ends.
inline char* spread_batch(const char* text, std::size_t at, std::size_t words, std::uint64_t quoted,
                          bool line_directive, WordEdits* edits, char** starts, char* t)
{
    std::size_t k = 0;
    // Whether the line in progress at the start of word `seen` is a
    // directive.
    bool hash = line_directive;
    std::size_t seen = 0;
    for (; quoted; quoted &= quoted - 1) {
        const auto quote = static_cast<std::size_t>(std::countr_zero(quoted));
        t = spread_words(text + at + k * kWordBits, edits + k, quote - k, t, starts + k);
        // The line the word begins in starts after the last newline before
        // it, or is the one in progress at word `seen`.
        for (std::size_t j = quote; j-- > seen;) {
            if (edits[j].newline) {
                hash = is_directive({text + at + (j + 1) * kWordBits -
                                         static_cast<std::size_t>(std::countl_zero(edits[j].newline)),
                                     1});
                break;
            }
        }
        seen = quote;
        const char* const word = text + at + quote * kWordBits;
        WordEdits& e = edits[quote];
        // Which lines are directives matters only where one begins in the
        // word: a long line's words have no newline to look for '#' after.
        const Word directive_marks = e.newline ? eq_bits(load64(word), kDirective) : 0;
        e.removed = removed_quotes(e.quote, e.newline, directive_marks, hash);
        starts[quote] = t;
        t = store_spread_kept64(word, kAddedPair, e.added, ~e.removed, t);
        k = quote + 1;
    }
    return spread_words(text + at + k * kWordBits, edits + k, words - k, t, starts + k);
}

// The length as read of the line text[start, end), where `shifts` lists
// the lines to come whose lengths as read differ from theirs in the text,
// up to an entry at kNoShift; takes those of this line off the list.
inline std::size_t read_length(std::size_t start, std::size_t end, const ReadShift*& shifts)
{
    auto len = static_cast<std::ptrdiff_t>(end - start);
    for (; shifts->at <= end; ++shifts)
        len += shifts->by;
    return static_cast<std::size_t>(len);
}

// The edits of text[0, n), a text that stands alone, as the batches settle
// them (see Kernels::settle_alone()): the rules of sort_runs(),
// settle_runs() and keep_kinds(), a word at a time.
inline void settle_alone(const char* text, std::size_t n, Word* letters, Word* added)
{
    const std::string_view s(text, n);
    // A short text is looked over once for a kind parameter's mark.
    bool kinds = false;
    for (const char c : s)
        kinds |= c == kKindMark;
    masks::Carry k;
    std::size_t run_end = 0; // see masks::kinds_possible()
    WordClasses before{};
    WordClasses c = dpfixup_scan::classify_word(text);
    for (std::size_t w = 0, at = 0; at <= n; ++w, at += kWordBits) {
        const WordClasses after = dpfixup_scan::classify_word(text + at + kWordBits);
        const Word A = masks::letters_after_numbers(c.exponent, c.digit, before.digit, c.point, before.point);
        const Word Ap = masks::letters_after_numbers(before.exponent, before.digit, Word{0}, before.point, Word{0});
        const masks::Heads<Word> h = masks::find_heads(c.digit, before.digit, c.name, before.name, c.point,
                                                       before.point, c.sign, before.sign, A, Ap);
        masks::Edits e = masks::settle(c.digit, c.point, c.exponent, h,
                                       masks::maybe_operator(c.name, after.name, c.point, after.point), k, s, at);
        if (kinds && masks::kinds_possible(s, at, at + kWordBits, run_end))
            e = masks::without_kinds(e, s, at);
        letters[w] = e.exponent_letters;
        added[w] = e.added;
        before = c;
        c = after;
    }
}

#include "statements_generic.h"

// Where the lines are being written from the spread text: the line in
// progress, in the spread text and in the text, the length as read of the
// one before, the output, and the read shifts still to come; whether the
// line in progress is a directive, and whether it was begun by an earlier
// call, which wrote its mark and tab.
struct SpreadLines {
    const char* spread;
    std::size_t text;
    std::size_t prevlen;
    char* out;
    const ReadShift* shifts;
    bool directive;
    bool open;
};

// Where the character at bit `bit` of a word is in the word's spread
// text, which starts at `start`; for a quote taken out, where the byte
// before it is. One past it, the spread text of the word's characters up
// to that one ends. `through` holds the bits up to and including `bit`.
inline const char* spread_at(const WordEdits& e, const char* start, unsigned bit, Word through)
{
    return start + bit + kAddedExponent.size() * static_cast<unsigned>(std::popcount(e.added & through)) -
           static_cast<unsigned>(std::popcount(e.removed & through));
}

// Writes the mark and the tab that `layout` asks for at `o`, and returns
// where the line's text goes.
inline char* put_layout(const LineLayout& layout, char* o)
{
    std::memcpy(o, linecnttxt.data(), linecnttxt.size());
    o += layout.marked * linecnttxt.size();
    *o = '\t';
    return o + layout.tab;
}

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
    const ReadShift* shifts = state.shifts;
    bool directive = state.directive, open = state.open;
    for (std::size_t k = 0; k < words; ++k) {
        const WordEdits& e = edits[k];
        for (Word todo = e.newline; todo; todo &= todo - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(todo));
            const char* const nl = spread_at(e, starts[k], bit, through_lowest(todo));
            const auto len = static_cast<std::size_t>(nl - line_spread);
            const std::size_t end = at + k * kWordBits + bit; // the newline in the text
            // The spread text is the line as the mark and the tab are
            // decided on; a line begun in an earlier call has both.
            LineLayout layout =
                decide_layout({Head::load(line_spread, len), directive, read_length(line_text, end, shifts)}, prevlen);
            layout.marked &= !open;
            layout.tab &= !open;
            o = put_layout(layout, o);
            copy_line(o, line_spread, len + 1);
            o += len + 1;
            prevlen = layout.prevlen;
            line_spread = nl + 1;
            line_text = end + 1;
            directive = is_directive({text + line_text, 1});
            open = false;
        }
    }
    state = {line_spread, line_text, prevlen, o, shifts, directive, open};
}

// Writes the start of a line that goes on past the text, the spread text
// [spread.spread, end): behind its mark and tab unless an earlier call
// wrote them; its head is in it.
inline void write_open_line(const char* end, SpreadLines& spread)
{
    const auto len = static_cast<std::size_t>(end - spread.spread);
    char* o = spread.out;
    if (!spread.open)
        o = put_layout(decide_layout({Head::load(spread.spread, len), spread.directive, 0}, spread.prevlen), o);
    copy_line(o, spread.spread, len);
    spread = {end, spread.text, spread.prevlen, o + len, spread.shifts, spread.directive, true};
}

// The rules' state where a line's part ends inside a run, and where the
// next part goes on with it: the carry into the next word, and the classes
// of the word before it, the last settled, in the rows.
inline dpfixup::detail::WordCarry word_carry(const masks::Carry& c, const Rows& r, std::size_t last)
{
    return {r.digit[last], r.point[last], r.name[last], r.exponent[last], r.sign[last], c.points,
            c.exponent_letters, c.ends,  c.lead_ends,  c.fraction_ends};
}
inline void take_carry(const dpfixup::detail::WordCarry& w, masks::Carry& c, Rows& r)
{
    constexpr std::size_t before = Rows::kFront - 1;
    r.digit[before] = w.digit;
    r.point[before] = w.point;
    r.name[before] = w.name;
    r.exponent[before] = w.exponent;
    r.sign[before] = w.sign;
    c.points = w.points;
    c.exponent_letters = w.exponent_letters;
    c.ends = w.ends;
    c.lead_ends = w.lead_ends;
    c.fraction_ends = w.fraction_ends;
}

// Writes the lines text[0, n) at `o` (see BlockWriter::write_lines()),
// where the rules may look on to text[n, seen), with `t` as the spread
// buffer, and returns where the output ends.
inline char* write_lines(char* text, std::size_t n, std::size_t seen, std::span<const std::size_t> carried,
                         std::span<const ReadShift> shifts, std::size_t& prevlen, dpfixup::detail::OpenLine& open,
                         char* o, char* t, dpfixup::detail::StatementReading* statements)
{
    const std::string_view lines(text, seen);
    const bool directive = open.open ? open.directive : is_directive({text, 1});
    SpreadLines spread{t, 0, prevlen, o, shifts.data(), directive, open.open};
    masks::Carry carry;
    Rows rows{};
    if (open.open)
        take_carry(open.carry, carry, rows);
    std::size_t words = 0;
    SortedRuns runs;
    Settled settled; // each row is written up to the end of its last vector before it is read
    std::size_t kind_run_end = 0; // see masks::kinds_possible()
    WordEdits edits[kBatch];
    char* starts[kBatch];
    std::optional<StatementReader> reader;
    if (statements)
        reader.emplace(std::string_view(text, n), n, carried, shifts.data(), prevlen, open, *statements);

    for (std::size_t at = 0; at < n; at += kBatch * kWordBits) {
        // The word after the last one lies in the padding at the latest.
        words = std::min(kBatch, (n - at + kWordBits - 1) / kWordBits);
        if (at > 0)
            rows.carry_over();
        std::uint64_t quoted = 0; // bit k: word k has quotes
        static_assert(kBatch <= 64);
        for (std::size_t k = 0; k <= words; ++k) {
            const WordClasses c = dpfixup_scan::classify_word(text + at + k * kWordBits);
            const std::size_t i = Rows::kFront + k;
            rows.digit[i] = c.digit;
            rows.point[i] = c.point;
            rows.name[i] = c.name;
            rows.exponent[i] = c.exponent;
            rows.sign[i] = c.sign;
            if (k < words) {
                edits[k] = {0, 0, c.newline, c.quote};
                quoted |= std::uint64_t{c.quote != 0} << k;
            }
        }
        // A carried newline is no line end: the line goes on over it.
        for (; !carried.empty() && carried.front() < at + words * kWordBits; carried = carried.subspan(1)) {
            const std::size_t c = carried.front() - at;
            edits[c / kWordBits].newline &= ~(Word{1} << (c % kWordBits));
        }
        sort_runs(rows, words, runs);

        // The constants of each word, and its exponent letters rewritten.
        settle_runs(rows, runs, words, lines, at, carry, settled, kind_run_end);
        if (reader) [[unlikely]]
            reader->take_batch(at, words, edits, settled.letters, settled.added);
        for (std::size_t k = 0; k < words; ++k) {
            dpfixup_scan::put_letters(text + at + k * kWordBits, settled.letters[k]);
            edits[k].added = settled.added[k];
        }
        if (const std::size_t end = n - at; end < words * kWordBits) {
            // The last word is partial: the padding after it holds no edits.
            const Word valid = (Word{1} << (end % kWordBits)) - 1;
            WordEdits& last = edits[words - 1];
            last = {last.added & valid, 0, last.newline & valid, last.quote & valid};
            if (!last.quote)
                quoted &= ~(std::uint64_t{1} << (words - 1));
        }

        t = spread_batch(text, at, words, quoted, spread.directive, edits, starts, t);
        write_spread_lines(text, at, words, edits, starts, spread);
        if (const std::size_t last = words - 1, end = n - at - last * kWordBits; spread.text < n && end <= kWordBits) {
            // Text after the last newline: it ends in a safe byte, which
            // ends every number, so no "D0" is due after it and nothing
            // that the rules carry from word to word reaches past it.
            const auto bit = static_cast<unsigned>(end - 1);
            write_open_line(spread_at(edits[last], starts[last], bit, through_lowest(Word{1} << bit)) + 1, spread);
        }
    }
    if (reader)
        reader->finish();
    prevlen = spread.prevlen;
    open = {spread.open, spread.directive, {}};
    if (n < seen)
        open.carry = word_carry(carry, rows, Rows::kFront + words - 1);
    return spread.out;
}

} // namespace dpfixup_blocks
