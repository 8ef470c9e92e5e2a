# An approximation of dpfixup's rewriting in sed, to compare throughput:
# the join of a token split by a trailing backslash, 'D' exponents, 'D0'
# after decimals without exponent, quote removal and the leading tab.
# Continuation marking depends on the previous line's length and is left out.
/\\$/{
N
s/\\\n\(      [ 	]*\)\([^ *\/()\n]*\)/\2\n\1/
}
s/\([0-9.]\)[eEdD]\([-+]\{0,1\}[0-9]\)/\1D\2/g
s/\(^\|[^A-Za-z_0-9.]\)\([0-9]*\.[0-9]*\)\([^0-9A-Za-z.]\|$\)/\1\2D0\3/Mg
/^#/!{
s/"//g
s/^[A-Za-z_]/	&/
}
