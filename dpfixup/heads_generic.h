// The part of the constant rules that looks only at the classes: which
// digit runs surely begin a constant, which are in doubt, and which points
// may open an operator. Written once for a mask type W, which is either
// one word of 64 characters (constant_masks.h) or a vector of several
// words side by side (the block writer, per instruction set), so that the
// rules stand in one place.
//
// No include guard: included inside a namespace that supplies kWordBits
// and, for W, the operators | and &, andnot(a, b) (a & ~b), and shl<n>(x)
// and shr<n>(x), shifting each word of 64 bits by n. Each mask of a word
// comes with that of the word before (Xp) or after (Xn) it, all zero
// where there is none.

// x shifted one or two characters on, the word before filling in.
template <class W>
inline W on1(W x, W before)
{
    return shl<1>(x) | shr<kWordBits - 1>(before);
}
template <class W>
inline W on2(W x, W before)
{
    return shl<2>(x) | shr<kWordBits - 2>(before);
}

// Exponent letters right after a digit or a point: they may go on a
// constant (as in "2.5e-3" or "1.d0").
template <class W>
inline W letters_after_numbers(W X, W D, W Dp, W P, W Pp)
{
    return X & (on1(D, Dp) | on1(P, Pp));
}

template <class W>
struct Heads {
    W heads;    // runs that surely begin a constant: nothing before them can take them
    W lead;     // runs with a point of their own before them, as in ".25"
    W in_doubt; // runs that the constant before them may take, as its fraction or exponent
    W S1;       // the characters after a sign
};

// The digit runs of a word by the character before them: part of a name,
// a constant of its own point (".25"), or maybe part of the constant
// before it, as its fraction ("1.5") or its exponent ("2.5e-3"). A is
// letters_after_numbers() of the word, Ap of the word before.
template <class W>
inline Heads<W> find_heads(W D, W Dp, W N, W Np, W P, W Pp, W S, W Sp, W A, W Ap)
{
    const W D1 = on1(D, Dp), D2 = on2(D, Dp);
    const W N1 = on1(N, Np), N2 = on2(N, Np);
    const W P1 = on1(P, Pp), S1 = on1(S, Sp);

    const W starts = andnot(D, D1);
    const W in_name = starts & N1;
    const W lead = andnot(starts & P1, N2 | D2);
    const W maybe_fraction = starts & P1 & D2;
    const W maybe_exponent = starts & (on1(A, Ap) | (on2(A, Ap) & S1));
    // Runs in a name change nothing either way.
    const W heads = andnot(andnot(andnot(starts, in_name), maybe_fraction), maybe_exponent);
    const W in_doubt = maybe_fraction | andnot(maybe_exponent, in_name);
    return {heads, lead, in_doubt, S1};
}

// The points of a word that may open an operator such as ".eq.", by the
// names N and points P of the word and those of the word after it: only
// a point followed by two name characters, or by a name character and a
// point, can. This passes over "1.d0", "2.e-3" and "3.D+5"; the text
// decides the rest.
template <class W>
inline W maybe_operator(W N, W Nn, W P, W Pn)
{
    const W name1 = shr<1>(N) | shl<kWordBits - 1>(Nn);
    const W name2 = shr<2>(N) | shl<kWordBits - 2>(Nn);
    const W point2 = shr<2>(P) | shl<kWordBits - 2>(Pn);
    return name1 & (name2 | point2);
}
