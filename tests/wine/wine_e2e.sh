#!/bin/bash
# Runs exprnorm.exe and dpfixup.exe under wine, end to end, and checks
# output, standard error and exit status. One group of cases per run:
#
#   differential  random inputs (generated text with bytes changed at random,
#                 and random bytes) through each program, by redirection and
#                 through pipes, against the slow references, byte for byte;
#                 the bundled examples against their expected outputs
#   binary        bytes a text-mode stream would change: CR LF, a lone CR,
#                 Ctrl-Z, NUL, LF written as LF
#   operands      FILE operands in order and mixed with '-', a non-ASCII
#                 name, a wildcard, a missing file and a folder
#   output        -o and --output: a new file, in place, a failing run and
#                 an interrupt leave FILE untouched and no temporary file;
#                 -o NUL
#   samefile      an input that is the file written on standard output
#   inplace       -i: each file converted on its own, a folder left alone
#   usage         unknown options (exit 2), '--', --help and --version
#   faults        a full stream, a reader that goes away, a closed output
#
# usage: wine_e2e.sh GROUP WINE-RUN PREFIX EXPRNORM.exe DPFIXUP.exe
#                    REFERENCE.exe SOURCE-DIR
set -u
export LC_ALL=C.UTF-8

readonly SEEDS=4            # random inputs of each kind per program
readonly INPUT_BYTES=300000 # about this long: more than one read block
readonly BLOCK=262144       # bytes the programs ask for in each read
readonly POLLS=1000         # 10 ms polls while waiting for a file

if [ $# -ne 7 ]; then
	echo "usage: wine_e2e.sh GROUP WINE-RUN PREFIX EXPRNORM.exe DPFIXUP.exe REFERENCE.exe SOURCE-DIR" >&2
	exit 2
fi
group=$1 wine_run=$2 prefix=$3 src=$7
declare -A EXE=([exprnorm]=$4 [dpfixup]=$5)
reference=$6

if ! command -v wine >/dev/null; then
	echo "skipped: wine is not installed"
	exit 77
fi

T=$(mktemp -d) || exit 2
trap 'rm -rf "$T"' EXIT
cd "$T" || exit 2

passed=0
failed=0

# Windows programs, with wine's own prefix. The working folder is the
# scratch folder, and names are passed relative to it.
win() { "$wine_run" "$prefix" "$@"; }
run() { # run PROGRAM ARG...: the program's output in out, errors in err
	win "${EXE[$1]}" "${@:2}" >out 2>err
	status=$?
}

pass() { passed=$((passed + 1)); }
fail() { # fail CASE WHAT...
	failed=$((failed + 1))
	echo "FAIL $1: ${*:2}"
}
# check CASE STATUS EXPECTED-OUTPUT-FILE [EXPECTED-ERRORS]: the last run's
# status, output and (when given) standard error.
check() {
	local name=$1 want_status=$2 want_out=$3 ok=1
	if [ "$status" -ne "$want_status" ]; then
		fail "$name" "exit status $status, expected $want_status"
		ok=0
	fi
	if ! cmp -s out "$want_out"; then
		fail "$name" "output differs from the expected: $(cmp out "$want_out" 2>&1 | head -1)"
		ok=0
	fi
	if [ $# -ge 4 ] && [ "$(cat err)" != "$4" ]; then
		fail "$name" "standard error: '$(head -c 300 err)', expected '$4'"
		ok=0
	fi
	[ $ok = 1 ] && pass
}
expect_file() { # expect_file CASE FILE EXPECTED-FILE
	if cmp -s "$2" "$3"; then
		pass
	else
		fail "$1" "$2 is not as expected: $(cmp "$2" "$3" 2>&1 | head -1)"
	fi
}
expect_no_temp() { # expect_no_temp CASE: no temporary file beside target
	local left
	left=$(ls -A | grep '^target.' | tr '\n' ' ')
	if [ -n "$left" ]; then
		fail "$1" "files left behind: $left"
	else
		pass
	fi
}
reference_of() { # reference_of PROGRAM IN OUT
	win "$reference" "$1" "$2" "$3" || fail "reference" "cannot run $reference $1 on $2"
}

# ---- groups ----------------------------------------------------------

group_differential() {
	local p kind seed
	# The instruction set is chosen as on Linux: AVX2 where the processor
	# has it, which wine passes on.
	local sets set
	sets=$(win "$reference" sets | tr -d '\r')
	echo "under wine: $(tr '\n' ';' <<<"$sets")"
	if grep -q -w avx2 /proc/cpuinfo; then
		if grep -q -x 'active: avx2' <<<"$sets"; then
			pass
		else
			fail "vector dispatch" "the processor has AVX2, the programs chose: $sets"
		fi
	fi
	for p in exprnorm dpfixup; do
		for kind in expr fortran bytes; do
			for ((seed = 1; seed <= SEEDS; seed++)); do
				win "$reference" input "$kind" "$seed" "$INPUT_BYTES" in ||
					{ fail "input" "cannot make a $kind input"; continue; }
				reference_of "$p" in want
				run "$p" <in
				check "$p: $kind input $seed by redirection" 0 want ""
			done
			# Pipes on both sides: reads and writes of a pipe's sizes.
			win "${EXE[$p]}" < <(cat in) 2>err | cat >out
			status=${PIPESTATUS[0]}
			check "$p: $kind input through pipes" 0 want ""
			# Each instruction set the processor runs, picked by name.
			for set in $(sed -n 's/^supported: //p' <<<"$sets"); do
				FILTERS_SIMD=$set run "$p" <in
				check "$p: $kind input with FILTERS_SIMD=$set" 0 want ""
			done
		done
	done
	run dpfixup <"$src/examples/fortran.f"
	check "dpfixup: the example" 0 "$src/tests/fixtures/fortran.expected" ""
	cp "$src/examples/expr.txt" in
	reference_of exprnorm in want
	run exprnorm <in
	check "exprnorm: the example" 0 want ""
}

group_binary() {
	# PROGRAM  INPUT (printf)  EXPECTED OUTPUT (printf)
	local rows=(
		"exprnorm|a[1]\r\nb\r\n|a(1)\nb\n"
		"exprnorm|a\rb\n|a\rb\n"
		"exprnorm|x\032y\n**z\n|x\032y\n*z\n"
		"exprnorm|a\000b\n|a\000b\n"
		"exprnorm|\032|\032"
		"dpfixup|      x = 1.5\r\n|      x = 1.5D0\n\n"
		"dpfixup|      y = 2.\032 + 1.5\n|      y = 2.D0\032 + 1.5D0\n\n"
		"dpfixup|      z = 3.\000\n|      z = 3.D0\000\n\n"
	)
	local row p input expected
	for row in "${rows[@]}"; do
		IFS='|' read -r p input expected <<<"$row"
		printf "$input" >in
		printf "$expected" >want
		run "$p" <in
		check "$p: bytes '$input'" 0 want ""
	done
	# A CR LF cut between two reads.
	{ head -c $((BLOCK - 1)) /dev/zero | tr '\0' x; printf '\r\n[y]\n'; } >in
	{ head -c $((BLOCK - 1)) /dev/zero | tr '\0' x; printf '\n(y)\n'; } >want
	run exprnorm <in
	check "exprnorm: CR LF across two reads" 0 want ""
}

group_operands() {
	local p
	# A split line in the first file, its look-ahead in the second: the
	# files are one stream, as through cat.
	printf '      x = 1.23\\\n' >a.f
	printf '     &45*y\n      z = "q"\n' >b.f
	printf '      w = 7.\n' >c.f
	cat a.f b.f c.f >in
	reference_of dpfixup in want
	run dpfixup a.f b.f c.f
	check "dpfixup: three files in order" 0 want ""
	cat a.f - c.f <b.f >in
	reference_of dpfixup in want
	run dpfixup a.f - c.f <b.f
	check "dpfixup: '-' between files" 0 want ""
	# The wildcard is the program's: wine passes it as typed, as cmd does.
	# The names are taken in order of the name, whatever the folder's order.
	cat b.f c.f a.f >in
	cp b.f gen1.f
	cp c.f gen2.f
	cp a.f gen3.f
	reference_of dpfixup in want
	run dpfixup 'gen*.f'
	check "dpfixup: a wildcard" 0 want ""
	run dpfixup 'gen?.f'
	check "dpfixup: a one-character wildcard" 0 want ""
	# From cmd, which passes the command line as typed: a wildcard in
	# quotes is a name, one without is expanded.
	local exe
	exe=$(win winepath -w "${EXE[dpfixup]}" | tr -d '\r')
	printf '@"%s" "gen*.f"\r\n' "$exe" >quoted.bat
	win cmd /c quoted.bat >out 2>err
	status=$?
	# Nothing is read, and the text, empty, ends as an empty text does:
	# with dpfixup's final empty line.
	printf '\n' >empty_end
	check "dpfixup \"gen*.f\" from cmd" 1 empty_end "dpfixup: 'gen*.f': No such file or directory"
	printf '@"%s" gen*.f\r\n' "$exe" >plain.bat
	win cmd /c plain.bat >out 2>err
	status=$?
	check "dpfixup gen*.f from cmd" 0 want ""
	rm quoted.bat plain.bat
	rm gen1.f gen2.f gen3.f
	run dpfixup 'nomatch*.f'
	check "dpfixup: a wildcard that matches nothing" 1 empty_end \
		"dpfixup: 'nomatch*.f': No such file or directory"
	# A name beyond ASCII, with a blank.
	local name
	name=$(printf 'gr\303\274\303\237e \342\202\254.txt')
	printf 'f["\303\251"]**2\n' >"$name"
	printf 'f(\303\251)*2\n' >want
	run exprnorm "$name"
	check "exprnorm: a non-ASCII name" 0 want ""
	rm "$name"
	# Missing files and folders are reported and skipped; the rest is
	# processed and the status is 1.
	printf '[a]\n' >in1
	printf '[b]\n' >in2
	printf '(a)\n(b)\n' >want
	run exprnorm in1 missing.txt in2
	check "exprnorm: a missing file between two" 1 want \
		"exprnorm: missing.txt: No such file or directory"
	mkdir -p dir
	run exprnorm in1 dir in2
	check "exprnorm: a folder between two files" 1 want "exprnorm: dir: Is a directory"
	rmdir dir
	run exprnorm missing.txt
	check "exprnorm: only a missing file" 1 /dev/null "exprnorm: missing.txt: No such file or directory"
	run dpfixup missing.txt
	check "dpfixup: only a missing file" 1 empty_end "dpfixup: missing.txt: No such file or directory"
}

group_output() {
	local p
	printf '      x = 1.5\n' >in
	reference_of dpfixup in want
	run dpfixup -o target in
	check "dpfixup -o: nothing on standard output" 0 /dev/null ""
	expect_file "dpfixup -o: a new file" target want
	rm target
	run dpfixup --output=target in
	expect_file "dpfixup --output=FILE" target want
	# In place: FILE is also the input.
	cp in target
	run dpfixup -o target target
	check "dpfixup -o FILE FILE: status" 0 /dev/null ""
	expect_file "dpfixup -o FILE FILE: converted in place" target want
	# A failing run leaves FILE as it was and no temporary file.
	printf 'keep me\n' >keep
	cp keep target
	run dpfixup -o target in missing.f
	check "dpfixup -o with a missing input: status" 1 /dev/null \
		"dpfixup: missing.f: No such file or directory"
	expect_file "dpfixup -o with a missing input: FILE untouched" target keep
	expect_no_temp "dpfixup -o with a missing input"
	run exprnorm -o sub/target in
	if [ "$status" -ne 1 ] || [ -e sub ]; then
		fail "exprnorm -o into a missing folder" "status $status"
	else
		pass
	fi
	# Ctrl+C while the output is being written: the console event handler
	# removes the temporary file, FILE stays as it was. wine turns SIGINT
	# into that event.
	mkfifo fifo
	cp keep target
	# Not through win(): $! must be wine's own process.
	"$wine_run" "$prefix" "${EXE[exprnorm]}" -o target - <fifo 2>err &
	local pid=$! i
	exec 8>fifo
	head -c $((4 * BLOCK)) /dev/zero | tr '\0' a >&8
	for ((i = 0; i < POLLS; i++)); do
		ls -A | grep -q '^target\..*\.tmp$' && break
		sleep 0.01
	done
	kill -INT "$pid"
	wait "$pid"
	status=$?
	exec 8>&-
	rm fifo
	if [ "$status" -eq 0 ]; then
		fail "exprnorm -o, interrupted" "exit status 0"
	else
		pass
	fi
	expect_file "exprnorm -o, interrupted: FILE untouched" target keep
	expect_no_temp "exprnorm -o, interrupted"
	# The null device is written as it is: no file, no temporary file.
	run dpfixup -o NUL in
	check "dpfixup -o NUL" 0 /dev/null ""
	if ls -A | grep -q -i '^nul'; then
		fail "dpfixup -o NUL" "made a file: $(ls -A | grep -i '^nul')"
	else
		pass
	fi
}

group_samefile() {
	# An input that is the file standard output writes, not read to its
	# end, is skipped; the others are read.
	printf '[a]\n' >a
	printf '[b]\n' >b
	printf '[a]\n(b)\n' >want
	win "${EXE[exprnorm]}" a b >>a 2>err
	status=$?
	: >out
	check "exprnorm a b >> a" 1 /dev/null "exprnorm: a: input file is output file"
	expect_file "exprnorm a b >> a: b appended" a want
	printf '      x = 1.5\n' >a
	printf '      x = 1.5\n\n' >want
	win "${EXE[dpfixup]}" <a >>a 2>err
	status=$?
	check "dpfixup < a >> a" 1 /dev/null "dpfixup: -: input file is output file"
	expect_file "dpfixup < a >> a: only the end of an empty text appended" a want
	# Emptied by the shell first, it is read as empty.
	printf '[a]\n' >a
	printf '(b)\n' >want
	win "${EXE[exprnorm]}" a b >a 2>err
	status=$?
	check "exprnorm a b > a" 0 /dev/null ""
	expect_file "exprnorm a b > a: b written" a want
}

group_inplace() {
	# -i: each file on its own, a split line at the end of one not joined
	# into the next, a file named twice converted once, a folder left alone.
	printf '      x = 1.23\\\n' >a.f
	printf '     &45*y\n' >b.f
	mkdir -p dir
	reference_of dpfixup a.f want_a
	reference_of dpfixup b.f want_b
	run dpfixup -i a.f dir b.f a.f
	check "dpfixup -i" 1 /dev/null "dpfixup: dir: not a regular file"
	expect_file "dpfixup -i: the first file alone" a.f want_a
	expect_file "dpfixup -i: the second file alone" b.f want_b
	if [ -n "$(ls -A | grep '\.tmp$')" ]; then
		fail "dpfixup -i" "temporary files left: $(ls -A | grep '\.tmp$')"
	else
		pass
	fi
	run exprnorm -i
	check "exprnorm -i with no FILE" 2 /dev/null "exprnorm: -i needs a FILE
Try 'exprnorm --help' for more information."
}

group_usage() {
	local p
	for p in exprnorm dpfixup; do
		printf 'x\n' >in
		run "$p" -x in
		check "$p -x" 2 /dev/null "$p: invalid option -- 'x'
Try '$p --help' for more information."
		run "$p" --foo <in
		check "$p --foo" 2 /dev/null "$p: unrecognized option '--foo'
Try '$p --help' for more information."
		run "$p" --help
		if [ "$status" -ne 0 ] || ! grep -q -i "usage: *$p" out || grep -q $'\r' out; then
			fail "$p --help" "status $status, output: $(head -c 200 out)"
		else
			pass
		fi
		run "$p" --version
		printf '%s %s\n' "$p" "$(sed -n 's/^  *VERSION \([0-9.]*\)$/\1/p' "$src/CMakeLists.txt")" >want
		check "$p --version" 0 want ""
		# After '--', a name that looks like an option is a file.
		printf '[a] = 1.5\n' >-x
		reference_of "$p" -x want
		run "$p" -- -x
		check "$p -- -x" 0 want ""
		rm -- -x
	done
}

group_faults() {
	local p
	head -c $((3 * BLOCK)) /dev/zero | tr '\0' a >big
	for p in exprnorm dpfixup; do
		# wine writes the Windows program's output to the Unix descriptor,
		# so /dev/full outside gives the program a full disk.
		win "${EXE[$p]}" <big >/dev/full 2>err
		status=$?
		: >out
		: >want
		check "$p > /dev/full" 1 want "$p: write error: No space left on device"
		# A reader that takes ten bytes and goes: no message, status 1.
		win "${EXE[$p]}" <big 2>err | head -c 10 >out
		status=${PIPESTATUS[0]}
		head -c 10 big >want
		[ $p = dpfixup ] && printf '\taaaaaaaaa' >want
		check "$p | head -c 10" 1 want ""
		# A closed standard output is a write error.
		win "${EXE[$p]}" <big >&- 2>err
		status=$?
		if [ "$status" -ne 1 ] || ! grep -q "^$p: write error: " err; then
			fail "$p >&-" "status $status, errors: $(head -c 200 err)"
		else
			pass
		fi
	done
}

case $group in
differential | binary | operands | output | samefile | inplace | usage | faults) "group_$group" ;;
*)
	echo "wine_e2e.sh: no group '$group'" >&2
	exit 2
	;;
esac
echo "$group: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
