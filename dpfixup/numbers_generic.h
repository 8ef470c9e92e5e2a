// The steps of the constant rules between the additions that find run
// ends: what a constant makes of its points, fraction and exponent letter
// once the ends of its runs are known. Written once for a mask type W, as
// heads_generic.h is (one word, or a vector of words side by side), so
// that one word at a time (constant_masks.h, numbers()) and a vector of
// words at a time (the block writer) follow the same rules. The additions
// themselves carry from word to word and stay with the callers.
//
// No include guard: included after heads_generic.h, in a namespace that
// supplies what it asks for, ^ and add64(a, b) too (each word of 64 bits
// added on its own). Each mask of the word before (Xp) is all zero where
// there is none.

// The points that end a run which begins a constant of its own, and so
// may open its fraction: those of `P` just past the plain ends of the runs
// (`ends` without `lead_ends`, the ends of runs after a point of their
// own), less the points that open an operator. Of those, the ones that
// maybe_operator() let through are for the text to decide, and rare.
template <class W>
inline W operator_candidates(W P, W ends, W lead_ends, W maybe_op)
{
    return andnot(ends, lead_ends) & P & maybe_op;
}
template <class W>
inline W number_points(W P, W ends, W lead_ends, W operators)
{
    return andnot(andnot(ends, lead_ends) & P, operators);
}

// What the points of a word make of the runs after them: the starts of
// their fractions, whose ends are found by a further addition, and the
// number ends that are known without it.
template <class W>
struct Fractions {
    W starts;            // digit runs right after a number's point
    W point_ends;        // ends of numbers with a point, but for those of the fractions
    W plain_number_ends; // ends of numbers without a point
};

template <class W>
inline Fractions<W> fractions(W D, W ends, W lead_ends, W points, W points_p)
{
    const W points1 = on1(points, points_p);
    return {points1 & D, lead_ends | andnot(points1, D), andnot(andnot(ends, lead_ends), points)};
}

// The edits of a word, given the ends of its fractions.
template <class W>
struct NumberEdits {
    W exponent_letters; // become the exponent letter of double precision
    W added;            // "D0" goes in front
};

template <class W>
inline NumberEdits<W> number_edits(W X, const Fractions<W>& f, W fraction_ends)
{
    const W point_ends = f.point_ends | fraction_ends;
    const W number_ends = point_ends | f.plain_number_ends;
    return {number_ends & X, andnot(point_ends, X)};
}

// The runs that the word's constants take as fractions or exponent digits;
// S1 is that of find_heads(), letters_p the exponent letters of the word
// before.
template <class W>
inline W taken_runs(W D, W S1, const Fractions<W>& f, W exponent_letters, W letters_p)
{
    const W E1 = on1(exponent_letters, letters_p);
    const W E2 = on2(exponent_letters, letters_p);
    return f.starts | (E1 & D) | (E2 & S1 & D);
}

// Nonzero for a word in which a kind parameter ('_') may follow one of its
// constants, which the text then decides (masks::keep_kinds()): a name
// character right where "D0" would go, or right after an exponent (its
// letter, an optional sign, its digits); or an exponent that runs out of
// the word, whose end the text shows. Each word on its own, with no carry:
// an exponent is followed in the text from the word of its letter. The
// letters and "D0" are the word's edits as settled, with no kind parameter
// in mind; they stay what the constants take.
template <class W>
inline W kind_doubts(W D, W S, W N, W letters, W added)
{
    const W after_letter = shl<1>(letters);
    const W signs = after_letter & S;
    // Where each exponent's digits would start; a start that is no digit is
    // the exponent's end. The sum has each exponent's end where its digits
    // were; N holds no digit, so the name characters of the sum are ends.
    const W starts = (after_letter ^ signs) | shl<1>(signs);
    const W sum = add64(D, starts);
    // A digit that the sum clears in the top bit carries out of the word.
    return ((sum | added) & N) | shr<kWordBits - 1>(letters | signs | andnot(D, sum));
}
