#!/bin/sh
# Fails when a program holds an aligned 32- or 64-byte vector move. GCC
# keeps the stack only 16-byte aligned on 64-bit Windows (GCC bug 54412),
# so such a move on a spilled AVX value may fault; the Windows build turns
# them all into unaligned moves (-Wa,-muse-unaligned-vector-move). The
# program must still hold AVX code, or there would be nothing to check.
#
# usage: aligned_moves.sh OBJDUMP PROGRAM.exe...
objdump=$1
shift
status=0
for exe in "$@"; do
	code=$("$objdump" -d "$exe") || exit 1
	wide=$(printf '%s\n' "$code" | grep -c '%[yz]mm')
	aligned=$(printf '%s\n' "$code" | grep -E 'vmov(dqa(32|64)?|aps|apd|nt[a-z]*)[[:space:]]' |
		grep -c '%[yz]mm')
	echo "$exe: $wide instructions on 32-byte registers, $aligned aligned moves"
	if [ "$wide" -eq 0 ] || [ "$aligned" -ne 0 ]; then
		status=1
	fi
done
exit $status
