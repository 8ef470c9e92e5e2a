#ifndef DPFIXUP_CONSTANT_MASKS_H
#define DPFIXUP_CONSTANT_MASKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "classify.h"
#include "constants.h"
#include "rules.h"

// The constant rules decided for all digit runs of a 64-character word at
// once, by mask arithmetic over the classes of classify.h, carrying from
// one word to the next. Pure functions: the writers that use them own the
// text, the classification and the output.
namespace dpfixup::detail::masks {

using Word = std::uint64_t; // bit i: character i of 64

// The operator pre-filter looks for name characters where an operator
// needs letters: every letter must be one.
static_assert(rules::same_for_every_byte([](char c) { return !rules::is_letter(c) || rules::is_name_char(c); },
                                         [](char) { return true; }));

// What the settling of a word carries into the next: the points and
// exponent letters it settled, and the carries of the additions that find
// run ends. All zero where no character comes before, or where the one
// before ends every number (rules::plain_for_constants()).
struct Carry {
    Word points = 0, exponent_letters = 0;
    unsigned char ends = 0, lead_ends = 0, fraction_ends = 0;
};

// The operations heads_generic.h asks of its mask type, for one word.
inline Word andnot(Word a, Word b) { return a & ~b; }
template <int n>
inline Word shl(Word x)
{
    return x << n;
}
template <int n>
inline Word shr(Word x)
{
    return x >> n;
}
inline Word add64(Word a, Word b) { return a + b; }

#include "heads_generic.h"
#include "numbers_generic.h"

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
inline Word operator_points(std::string_view text, std::size_t at, Word candidates)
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

// False when no constant of text[from, to) can be followed by a kind
// parameter: no '_' lies in that text nor in the digits and signs after it
// and the character after those, where an exponent that runs on past `to`
// ends. A search for a byte, which input without kind parameters mostly
// passes alone. `run_end` is where the digits and signs after an earlier
// `to` were found to end: a run that goes on past this `to` ends there
// too, so that a long run is looked over once, not once for each batch.
inline bool kinds_possible(std::string_view text, std::size_t from, std::size_t to, std::size_t& run_end)
{
    to = std::min(to, text.size());
    if (run_end < to) {
        run_end = to;
        while (run_end < text.size() && (is_digit(text[run_end]) || is_sign(text[run_end])))
            ++run_end;
    }
    if (from < to && std::memchr(text.data() + from, rules::kKindMark, to - from) != nullptr)
        return true;
    return run_end < text.size() && text[run_end] == rules::kKindMark;
}

// Takes out of `e`, the edits of the word at `at` of `text`, those of the
// constants that a kind parameter follows. `text` must reach past the end
// of every exponent of the word.
[[gnu::noinline]] inline Edits without_kinds(Edits e, std::string_view text, std::size_t at)
{
    for (Word todo = e.added; todo; todo &= todo - 1) {
        const auto bit = static_cast<unsigned>(__builtin_ctzll(todo));
        if (kind_follows(text, at + bit))
            e.added &= ~(Word{1} << bit);
    }
    for (Word todo = e.exponent_letters; todo; todo &= todo - 1) {
        const auto bit = static_cast<unsigned>(__builtin_ctzll(todo));
        if (kind_follows(text, exponent_end(text, at + bit)))
            e.exponent_letters &= ~(Word{1} << bit);
    }
    return e;
}

// What the runs that begin constants make of the word: the edits, and the
// runs they take as fractions or exponent digits.
struct Numbers {
    Edits edits;
    Word taken;
};

// Follows each constant that begins at a run of `heads` (of which those in
// `lead` have a point of their own before them) through its point,
// fraction and exponent. The other masks are those of find_heads() and
// maybe_operator(), as settle() has them; `k` is
// the carry from the word before, and `next` receives the carry into the
// word after. Called again, with more heads, for a word whose runs in
// doubt are settled one link of a chain at a time.
inline Numbers numbers(Word D, Word P, Word X, Word heads, Word lead, Word S1, Word maybe_op,
                       const Carry& k, Carry& next, std::string_view text, std::size_t at)
{
    next = k;
    const Word ends = run_ends(D, heads, next.ends);
    const Word lead_ends = run_ends(D, heads & lead, next.lead_ends);
    const Word operators = operator_points(text, at, operator_candidates(P, ends, lead_ends, maybe_op));
    const Word points = number_points(P, ends, lead_ends, operators);
    const Fractions<Word> f = fractions(D, ends, lead_ends, points, k.points);
    const NumberEdits<Word> e = number_edits(X, f, run_ends(D, f.starts, next.fraction_ends));
    next.points = points;
    next.exponent_letters = e.exponent_letters;
    return {{e.exponent_letters, e.added}, taken_runs(D, S1, f, e.exponent_letters, k.exponent_letters)};
}

// Characters from the end of one digit run to the start of a run whose
// fate it may decide, at most: a point, an exponent letter and a sign, as
// in "5.e+3".
inline constexpr unsigned kLinkChars = 3;

// Settles every digit run of the word at `at` of `text`, whose digits,
// points and exponent letters are D, P and X and whose runs find_heads()
// has sorted into `h`; `maybe_op` has the points that may open an
// operator. Updates the carries of the run ends in `k`. `text` must reach
// as far as an operator test may look: to the end of the line, or past a
// character that ends numbers.
inline Edits settle(Word D, Word P, Word X, Heads<Word> h, Word maybe_op, Carry& k, std::string_view text,
                    std::size_t at)
{
    Carry next;
    Numbers r = numbers(D, P, X, h.heads, h.lead, h.S1, maybe_op, k, next, text, at);
    // A run in doubt that no constant before it takes begins one of its own
    // (as the "5" of "a12.5" does, the digits before its point being a
    // name's), with no point before it. Its constant may in turn take the
    // run after it, which must wait for it: only the runs in doubt that no
    // other untaken one can reach are settled at a time, the first of them
    // always, until every run is.
    for (Word pending = h.in_doubt & ~r.taken; pending;) [[unlikely]] {
        unsigned char no_carry = 0;
        const Word pending_ends = run_ends(D, pending, no_carry);
        Word reached = 0;
        for (unsigned i = 1; i <= kLinkChars; ++i)
            reached |= pending_ends << i;
        h.heads |= pending & ~reached;
        r = numbers(D, P, X, h.heads, h.lead, h.S1, maybe_op, k, next, text, at);
        pending = h.in_doubt & ~r.taken & ~h.heads;
    }
    k = next;
    return r.edits;
}

} // namespace dpfixup::detail::masks

#endif
