#ifndef DPFIXUP_CONSTANT_MASKS_H
#define DPFIXUP_CONSTANT_MASKS_H

#include <cstddef>
#include <cstdint>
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

// The masks of the word before, for the rules that look one or two
// characters back, and the carries of the additions that find run ends.
// All zero where no character comes before, or where the one before ends
// every number (see ends_numbers()).
struct Carry {
    Word digit = 0, name = 0, point = 0, sign = 0, letter_after_number = 0, points = 0,
         exponent_letters = 0;
    unsigned char ends = 0, lead_ends = 0, fraction_ends = 0;
};

// True for a character that no constant rule looks past: after it, the
// runs are decided as at the start of a line, and no constant goes on
// through it. The characters of plain_for_constants().
constexpr bool ends_numbers(char c) { return rules::plain_for_constants(c); }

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

// The points of the word `c` that may open an operator such as ".eq.",
// given the word `after` it: only a point followed by two name characters,
// or by a name character and a point, can. This passes over "1.d0",
// "2.e-3" and "3.D+5"; operator_points() decides the rest.
inline Word maybe_operator(const WordClasses& c, const WordClasses& after)
{
    const Word name1 = c.name >> 1 | after.name << (kWordBits - 1);
    const Word name2 = c.name >> 2 | after.name << (kWordBits - 2);
    const Word point2 = c.point >> 2 | after.point << (kWordBits - 2);
    return name1 & (name2 | point2);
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
inline Numbers numbers(const WordClasses& c, Word heads, Word lead, Word S1, Word maybe_op,
                       const Carry& k, Carry& next, std::string_view text, std::size_t at)
{
    const Word D = c.digit, P = c.point, X = c.exponent;
    next = k;
    const Word ends = run_ends(D, heads, next.ends);
    const Word lead_ends = run_ends(D, heads & lead, next.lead_ends);
    const Word plain_ends = ends & ~lead_ends;
    const Word points = plain_ends & P & ~operator_points(text, at, plain_ends & P & maybe_op);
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
inline constexpr unsigned kLinkChars = 3;

// Decides every digit run of the word at `at` of `text`; `maybe_op` has
// the points that may open an operator (maybe_operator()). The rules are
// those of the constant scan, for all runs at once: by the character
// before it, a run is part of a name, a constant of its own point (".25"),
// or maybe part of the constant before it, as its fraction ("1.5") or its
// exponent ("2.5e-3"). `text` must reach as far as an operator test may
// look: to the end of the line, or past a character that ends numbers.
inline Edits decide(const WordClasses& c, Word maybe_op, Carry& k, std::string_view text,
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
    Numbers r = numbers(c, heads, lead, S1, maybe_op, k, next, text, at);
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
        r = numbers(c, heads, lead, S1, maybe_op, k, next, text, at);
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

} // namespace dpfixup::detail::masks

#endif
