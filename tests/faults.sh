#!/bin/bash
# Runs the built filters under broken and awkward streams and checks exit
# status, standard error and output: full and closed output, unreadable
# input, early-closing readers with SIGPIPE at default and ignored, writes
# cut short by stop signals, odd bytes, state that straddles the boundary
# between two reads from standard input, FILE operands, -o, usage errors,
# non-blocking streams, failing system calls and memory limits; the output
# among the inputs, -o onto FIFOs, devices, sockets and links, -i, signals
# during -o, and cases run as an ordinary user.
#
# usage: faults.sh [--big | --part K/N] exprnorm-binary dpfixup-binary
#
# Without --big it runs the case table below and the memory sweeps; with
# --part K/N only the K-th of every N of them (K from 1), so that N runs,
# one for each K, share the work and may run at once.  With --big it runs
# only the bounded-memory check: a large input made on the fly (never
# stored) is piped through each program, and the output size and the peak
# resident memory are checked.  FAULTS_BIG_BYTES sets the input size (default 1 GiB),
# FAULTS_MAX_RSS_KIB the memory bound (default 16 MiB; 0 skips the bound).
#
# The build passes the rest in the environment: FAULTS_VERSION (what
# --version prints), FAULTS_SHIM (the preloaded library of fault_shim.cc),
# FAULTS_PIPE_RUN (the pipe_run runner) and FAULTS_NO_ULIMIT=1 where
# the programs cannot run under an address-space limit (sanitizers). A case
# whose helper is missing is skipped and says so. Run as root, the cases of
# an ordinary user run under setpriv as uid and gid 65534, on copies of the
# programs, in a folder that user may enter; FAULTS_NO_OTHER_USER=1 skips
# them (a run under wine, which lets no other user use its prefix).
set -u
export LC_ALL=C

readonly BLOCK=262144    # bytes the programs ask for in each read
readonly PIECE=7         # bytes per write when feeding input in pieces
readonly HEAD_BYTES=10   # what an early-closing reader takes
readonly DRAIN=65536     # bytes read from a stalled pipe between stops
readonly STOPS=3         # stop/continue rounds on a blocked writer
readonly POLLS=3000      # 10 ms polls while waiting for a process state
readonly OPERAND_FILES=9 # files the input is cut into for the operand cases
readonly OPERAND_SEED=11
readonly GNU_TIME=/usr/bin/time # measures the peak resident memory

big=0 part=1 parts=1
if [ "${1-}" = --big ]; then
	big=1
	shift
elif [ "${1-}" = --part ] && [[ ${2-} =~ ^([1-9][0-9]*)/([1-9][0-9]*)$ ]]; then
	part=${BASH_REMATCH[1]} parts=${BASH_REMATCH[2]}
	shift 2
fi
if [ $# -ne 2 ] || [ "$part" -gt "$parts" ]; then
	echo "usage: faults.sh [--big | --part K/N] exprnorm-binary dpfixup-binary" >&2
	exit 2
fi
# Absolute: the cases run in a folder of their own.
declare -A BIN=([exprnorm]=$(realpath "$1") [dpfixup]=$(realpath "$2"))

T=$(mktemp -d) || exit 2
trap 'chmod -R u+w "$T"; rm -rf "$T"' EXIT
# An ordinary user, for the cases that root would pass for the wrong reason
# (root writes into a read-only folder and reads any file).
readonly NOBODY=65534
# shellcheck disable=SC2016 # expanded by the shell that runs it
readonly SOCKET_MAKER='use Socket; socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die $!; bind($s, pack_sockaddr_un($ARGV[0])) or die $!'
declare -A USER_BIN=()
if [ "$(id -u)" = 0 ] && [ "${FAULTS_NO_OTHER_USER-}" != 1 ] && command -v setpriv > /dev/null; then
	# That user may enter the scratch folder and run the copies, wherever
	# the build tree is.
	chmod 711 "$T"
	mkdir -m 755 "$T/bin"
	for p in "${!BIN[@]}"; do
		cp "${BIN[$p]}" "$T/bin/$p" && chmod 755 "$T/bin/$p" && USER_BIN[${BIN[$p]}]=$T/bin/$p
	done
fi

passed=0
failed=0
skipped=0

# ---- inputs and expected outputs -------------------------------------
# in_NAME writes an input to stdout; exp_NAME the output expected for it.

repeat() { # repeat STRING COUNT: COUNT copies, no separator
	yes "$1" | head -n "$2" | tr -d '\n'
}
chars() { # chars CHAR COUNT
	head -c "$2" /dev/zero | tr '\0' "$1"
}

in_allbytes() {
	local s='' i
	for i in {0..255}; do
		s+=$(printf '\\0%03o' "$i")
	done
	printf '%b' "$s"
}
# Every byte is an ordinary character except the brackets, the quote and
# the backslash (its predecessor is '[', so nothing is taken back); the CR
# is not before a newline, and the blank and '.' have no blank or point
# beside them.
exp_expr_allbytes() { in_allbytes | tr '\133\135' '\050\051' | tr -d '\042\134'; }
# Two lines, neither starting with a name character nor holding a constant
# (the digits follow '/' and precede ':'): only the quote goes, and the last
# line, lacking a newline, gets one.
exp_dp_allbytes() { in_allbytes | tr -d '\042'; printf '\n'; }

# A CR as the last byte of the first read, its LF the first of the second.
in_crlf_at_block() { chars x $((BLOCK - 1)); printf '\r\ny\n'; }
exp_expr_crlf_at_block() { chars x $((BLOCK - 1)); printf '\ny\n'; }
exp_dp_crlf_at_block() { printf '\t'; chars x $((BLOCK - 1)); printf '\n\ty\n\n'; }
in_cr_at_block() { chars x $((BLOCK - 1)); printf '\ry\n'; }
exp_expr_cr_at_block() { in_cr_at_block; }
exp_dp_cr_at_block() { printf '\t'; chars x $((BLOCK - 1)); printf '\ry\n\n'; }

# A '*' ending the first read, taken back by the backslash opening the next.
in_star_backslash_at_block() { chars x $((BLOCK - 1)); printf '*\\\nz\n'; }
exp_star_backslash_at_block() { chars x $((BLOCK - 1)); printf '\nz\n'; }

# A split constant whose backslash ends the first read: the split line is
# over-long, so the rest of the look-ahead line is marked.
readonly JOIN_HEAD='      x = '
# shellcheck disable=SC1003 # the backslash ends the text
readonly JOIN_TAIL=' + 1.23\'
in_join_at_block() {
	printf '%s' "$JOIN_HEAD"
	chars a $((BLOCK - ${#JOIN_HEAD} - ${#JOIN_TAIL}))
	printf '%s\n      45*y\n' "$JOIN_TAIL"
}
exp_join_at_block() {
	printf '%s' "$JOIN_HEAD"
	chars a $((BLOCK - ${#JOIN_HEAD} - ${#JOIN_TAIL}))
	printf ' + 1.2345D0\n     -\t      *y\n\n'
}

# One line of about 1 MB, four times the read block.
readonly LONG_REPEATS=80000
in_expr_long_line() { repeat 'a**b [c] . d ' $LONG_REPEATS; printf '\n'; }
exp_expr_long_line() { repeat 'a*b (c).d ' $LONG_REPEATS; printf '\n'; }
in_dp_long_line() { printf 'x = '; repeat '1.5*y + ' $LONG_REPEATS; printf '0\n'; }
exp_dp_long_line() { printf '\tx = '; repeat '1.5D0*y + ' $LONG_REPEATS; printf '0\n\n'; }

# One line of 64 MiB, for the memory limits: more than either program may
# hold under them, as neither holds a line whole.
readonly HUGE_REPEATS=$((64 * 1024 * 1024 / 8))
in_huge_line() { repeat 'a**b+x ' $HUGE_REPEATS; printf '\n'; }
exp_expr_huge_line() { repeat 'a*b+x ' $HUGE_REPEATS; printf '\n'; }
exp_dp_huge_line() { printf '\t'; repeat 'a**b+x ' $HUGE_REPEATS; printf '\n\n'; }

# Runs of 16 MiB that dpfixup holds until what follows them decides, for
# an address-space limit of 32 MiB: each may take its length and a
# constant, never a copy of it. The letters after a number's point, ended
# by the line's end (a decimal point: "D0" goes in front of them); an
# exponent's digits (its letter becomes D, as no kind parameter follows);
# the blanks and tabs after a look-ahead line's margin, which stay in that
# line while its token joins the line before.
readonly RUN_BYTES=$((16 * 1024 * 1024))
in_point_letters() { printf '      x = 1.'; chars q $RUN_BYTES; printf '\n'; }
exp_point_letters() { printf '      x = 1.D0'; chars q $RUN_BYTES; printf '\n\n'; }
in_exponent_digits() { printf '      x = 1.5e-'; chars 7 $RUN_BYTES; printf '*y\n'; }
exp_exponent_digits() { printf '      x = 1.5D-'; chars 7 $RUN_BYTES; printf '*y\n\n'; }
in_margin_blanks() { printf '      x = 1.23\\\n     &'; repeat $' \t' $((RUN_BYTES / 2)); printf '45*y\n'; }
exp_margin_blanks() { printf '      x = 1.2345D0\n     &'; repeat $' \t' $((RUN_BYTES / 2)); printf '*y\n\n'; }
# A split line of that length, written as far as its look-ahead leaves it
# decided, and a look-ahead's token of that length, which goes on the split
# line as it comes: neither is held whole.
in_split_line() { printf '      x = '; repeat '1.5+' $((RUN_BYTES / 4)); printf '1.23\\\n     &45*y\n'; }
exp_split_line() { printf '      x = '; repeat '1.5D0+' $((RUN_BYTES / 4)); printf '1.2345D0\n     &*y\n\n'; }
in_split_token() { printf '      x = 1.23\\\n     &'; chars 7 $RUN_BYTES; printf '*y\n'; }
exp_split_token() { printf '      x = 1.23'; chars 7 $RUN_BYTES; printf 'D0\n     &*y\n\n'; }

# The operand files, made afresh in the folder where each case runs: a line
# split at a constant, its continuation, and a file named like an option.
# shellcheck disable=SC1003 # the backslash ends the text
readonly SPLIT_HEAD='      x = 1.23\'
readonly SPLIT_TAIL='     &45*y "q" a**b'
unmake_files() {
	chmod -R u+w "$T/files" "$T/before" 2> /dev/null
	rm -rf "$T/files" "$T/before"
}
make_files() {
	unmake_files
	mkdir "$T/files" && cd "$T/files" || return 1
	printf '%s\n' "$SPLIT_HEAD" > head
	printf '%s\n' "$SPLIT_TAIL" > tail
	chmod 640 tail
	printf '[a]\n' > ./-x
	mkdir ro
	printf 'old\n' > ro/out
	chmod 555 ro
	ln -s tail link
	ln -s new dangling
	cp -a "$T/files" "$T/before"
}

# Gives the operand files to the ordinary user (as root).
give_files() {
	[ "$(id -u)" = 0 ] && chown -R -h "$NOBODY:$NOBODY" "$T/files" "$T/before"
}
# Runs the program as the ordinary user, with standard input and output as
# for the file setup. Not root: as it is.
as_user() { # as_user BIN ARGS...
	if [ "$(id -u)" != 0 ]; then
		"$@" < "$in" > "$out" 2> "$err"
		return
	fi
	setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups \
		"${USER_BIN[$1]}" "${@:2}" < "$in" > "$out" 2> "$err"
}
user_setup_missing() { # sets st to a skip when the user cases cannot run
	if [ "${FAULTS_NO_OTHER_USER-}" = 1 ]; then
		st=skip:"no other user here"
	elif [ "$(id -u)" = 0 ] && [ -z "${USER_BIN[$1]-}" ]; then
		st=skip:"setpriv is missing, and root may write into a read-only folder"
	else
		return 1
	fi
}

# Waits for the temporary file of -o beside an operand file.
wait_temp() {
	local i
	for ((i = 0; i < POLLS; i++)); do
		compgen -G '.?*.??????' > /dev/null && return 0
		compgen -G '?*.????????.tmp' > /dev/null && return 0 # on Windows
		sleep 0.01
	done
	return 1
}

# About 1 MB of many lines, for the pipe cases: far more output than a
# pipe holds, so the writer blocks.
# shellcheck disable=SC1003 # the backslash ends the text
readonly EXPR_LINE='f[x]**2 == "a" . b\'
readonly EXPR_LINE_OUT='f(x)*2 = a.b'
readonly EXPR_LINES=52429
in_expr_lines() { yes "$EXPR_LINE" | head -n $EXPR_LINES; }
exp_expr_lines() { yes "$EXPR_LINE_OUT" | head -n $EXPR_LINES; }

# Fortran-like text: a split constant, an exponent, an over-long line and
# the line after it, which gets marked. Each block of it that
# dpfixup reads becomes a longer write, which a pipe of 256 KiB cannot hold:
# the system rounds the pipe grown to it up to 512 KiB.
readonly DP_UNIT='      x1 = 1.23\
     &45*y + 2.5e-3
      y = 2.5*z + 2.5*z + 2.5*z + 2.5*z + 2.5*z + 2.5*z + 2.5*z + 2.5*z + 1.0
        + 3.0'
readonly DP_UNIT_OUT=$'      x1 = 1.2345D0
     &*y + 2.5D-3
      y = 2.5D0*z + 2.5D0*z + 2.5D0*z + 2.5D0*z + 2.5D0*z + 2.5D0*z + 2.5D0*z + 2.5D0*z + 1.0D0
     -\t        + 3.0D0'
readonly DP_UNIT_LINES=4
readonly DP_UNITS=5000
in_dp_lines() { yes "$DP_UNIT" | head -n $((DP_UNITS * DP_UNIT_LINES)); }
exp_dp_lines() { yes "$DP_UNIT_OUT" | head -n $((DP_UNITS * DP_UNIT_LINES)); printf '\n'; }

# Random text dense in the characters both programs act on, compared with
# the same program fed in small pieces.
in_mixed() {
	awk 'BEGIN {
		srand(7)
		s = "[]\"\\ .*=#\r\n\tab0123456789eEdD+-xy/()\\\n"
		for (i = 0; i < 600000; i++)
			printf "%s", substr(s, int(rand() * length(s)) + 1, 1)
	}'
}

# ---- running one case --------------------------------------------------

# Expands a text field: PROG becomes the program name, VERSION the version,
# then printf %b escapes (\n, \t, \\, \0 and \0NNN octal).
expand() { # expand PROG TEXT
	local s=${2//PROG/$1}
	printf '%b' "${s//VERSION/${FAULTS_VERSION-}}"
}

# Makes the file for an input or output field: "text:..." or "gen:NAME".
materialize() { # materialize PROG FIELD KIND FILE
	case $2 in
	text:*) expand "$1" "${2#text:}" > "$4" ;;
	gen:*) "$3_${2#gen:}" > "$4" ;;
	*) echo "faults.sh: bad field: $2" >&2; return 1 ;;
	esac
}

proc_state() { # proc_state PID: one-letter state, empty once it is reaped
	local f
	f=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	f=${f##*) }
	printf '%s' "${f%% *}"
}

# Waits until PID sleeps in a write to a full pipe; fails if it ends first.
wait_blocked() {
	local i s w
	for ((i = 0; i < POLLS; i++)); do
		s=$(proc_state "$1")
		case $s in '' | Z | X) return 1 ;; esac
		if [ "$s" = S ]; then
			w=$(cat "/proc/$1/wchan" 2>/dev/null)
			case $w in *pipe_write* | '' | 0) return 0 ;; esac
		fi
		sleep 0.01
	done
	return 1
}

wait_stopped() {
	local i
	for ((i = 0; i < POLLS; i++)); do
		case $(proc_state "$1") in
		T) return 0 ;;
		'' | Z | X) return 1 ;;
		esac
		sleep 0.01
	done
	return 1
}

# The program writes into a pipe nobody reads until it blocks there; then it
# is stopped and continued, which ends the blocked write(2) early with a
# short count, and some output is drained.  It must go on with the rest.
run_stopcont() { # run_stopcont BIN ARGS...
	local fifo=$T/fifo pid rd round
	rm -f "$fifo"
	mkfifo "$fifo" || return 2
	"$@" < "$in" > "$fifo" 2> "$err" &
	pid=$!
	exec {rd}< "$fifo"
	: > "$out"
	for ((round = 0; round < STOPS; round++)); do
		wait_blocked "$pid" || break
		kill -STOP "$pid" 2> /dev/null
		wait_stopped "$pid"
		kill -CONT "$pid" 2> /dev/null
		dd bs=$DRAIN count=1 iflag=fullblock status=none <&$rd >> "$out"
	done
	cat <&$rd >> "$out"
	exec {rd}<&-
	wait "$pid"
}

# Runs the program with stdin and stdout set up as SETUP says; sets st.
# Output goes to $out (not for full and closed), messages to $err.
run_setup() { # run_setup SETUP BIN ARGS...
	local setup=$1
	shift
	case $setup in
	file) "$@" < "$in" > "$out" 2> "$err"; st=$? ;;
	user | sticky | unreadable)
		# The user owns the operand files. unreadable: tail cannot be
		# read by its owner; sticky: the folder is root's, everyone's
		# with the sticky bit, and so is tail, which then only root may
		# replace.
		user_setup_missing "$1" && return
		if [ "$setup" = sticky ] && [ "$(id -u)" != 0 ]; then
			st=skip:"needs root to own a file that the user may not replace"
			return
		fi
		give_files
		if [ "$setup" = unreadable ]; then
			chmod 000 tail "$T/before/tail"
		fi
		if [ "$setup" = sticky ]; then
			chown 0:0 . tail "$T/before/tail"
			chmod 1777 .
		fi
		as_user "$@"
		st=$? ;;
	owned)
		# tail belongs to another user and has the set-user-ID bit.
		[ "$(id -u)" = 0 ] || { st=skip:"needs root to give a file away"; return; }
		chown "$NOBODY:$NOBODY" tail "$T/before/tail"
		chmod 4755 tail "$T/before/tail"
		"$@" < "$in" > "$out" 2> "$err"; st=$? ;;
	into:* | onto:* | self:*)
		# Standard output is the operand file F: emptied first (into),
		# appended to (onto), or appended to while it is also standard
		# input (self).
		local f=${setup#*:}
		: > "$out"
		case $setup in
		into:*) "$@" < "$in" > "$f" 2> "$err" ;;
		onto:*) "$@" < "$in" >> "$f" 2> "$err" ;;
		self:*) "$@" < "$f" >> "$f" 2> "$err" ;;
		esac
		st=$? ;;
	fifo)
		# The operand "pipe" is a FIFO with a reader, whose output is the
		# output; it must still be a FIFO afterwards.
		local rpid w
		mkfifo pipe || return 2
		cat pipe > "$out" &
		rpid=$!
		"$@" < "$in" 2> "$err"
		st=$?
		# A program that never opened the FIFO leaves the reader waiting
		# to open it: a reader and writer end of our own lets it go.
		exec {w}<> pipe
		exec {w}>&-
		wait "$rpid"
		[ -p pipe ] || st="$st, and pipe is no FIFO any more"
		rm -f pipe ;;
	socket)
		perl -e "$SOCKET_MAKER" sock || { st=skip:"cannot make a socket"; return; }
		"$@" < "$in" > "$out" 2> "$err"
		st=$?
		[ -S sock ] || st="$st, and sock is no socket any more"
		rm -f sock ;;
	fsize:* | fsize_ignored:*)
		# A file size limit of N KiB, below the output: its signal, SIGXFSZ,
		# ends the program (no core file), or, ignored, the write fails.
		local how=--default-signal=XFSZ
		[ "${setup%%:*}" = fsize_ignored ] && how=--ignore-signal=XFSZ
		(ulimit -c 0 && ulimit -f "${setup#*:}" && exec env "$how" "$@") < "$in" > "$out" 2> "$err"
		st=$? ;;
	pieces)
		dd if="$in" bs=$PIECE status=none | "$@" > "$out" 2> "$err"
		st=${PIPESTATUS[1]} ;;
	full) "$@" < "$in" > /dev/full 2> "$err"; st=$? ;;
	closed) "$@" < "$in" >&- 2> "$err"; st=$? ;;
	noinput) "$@" <&- > "$out" 2> "$err"; st=$? ;;
	dir) "$@" < / > "$out" 2> "$err"; st=$? ;;
	dirfull) "$@" < / > /dev/full 2> "$err"; st=$? ;;
	sigpipe)
		env --default-signal=PIPE "$@" < "$in" 2> "$err" |
			head -c $HEAD_BYTES > "$out"
		st=${PIPESTATUS[0]} ;;
	nosigpipe)
		env --ignore-signal=PIPE "$@" < "$in" 2> "$err" |
			head -c $HEAD_BYTES > "$out"
		st=${PIPESTATUS[0]} ;;
	smallreads)
		"$@" < "$in" 2> "$err" | dd bs=$PIECE status=none > "$out"
		st=${PIPESTATUS[0]} ;;
	stopcont) run_stopcont "$@"; st=$? ;;
	sig*)
		# Interrupted while it waits for more input, with -o's temporary
		# file open; a signal that dumps core makes none.
		local fifo=$T/fifo pid wr
		rm -f "$fifo"
		mkfifo "$fifo" || return 2
		(ulimit -c 0 && exec "$@") < "$fifo" > "$out" 2> "$err" &
		pid=$!
		exec {wr}> "$fifo"
		cat "$in" >&$wr
		wait_temp
		kill -"${setup#sig}" "$pid"
		# A program that the signal does not end is ended, and fails.
		local i ended=0
		for ((i = 0; i < POLLS; i++)); do
			case $(proc_state "$pid") in '' | Z | X) ended=1; break ;; esac
			sleep 0.01
		done
		[ $ended = 1 ] || kill -KILL "$pid"
		{ wait "$pid"; } 2> /dev/null # not the shell's note of the signal
		st=$?
		[ $ended = 1 ] || st="not ended by SIG${setup#sig}"
		exec {wr}>&- ;;
	operands)
		# The input cut at random places into files named as operands.
		local size cuts=() i from=0 to files=()
		size=$(stat -c %s "$in")
		RANDOM=$OPERAND_SEED
		for ((i = 1; i < OPERAND_FILES; i++)); do cuts+=($(((RANDOM * 32768 + RANDOM) % (size + 1)))); done
		mapfile -t cuts < <(printf '%s\n' "${cuts[@]}" "$size" | sort -n)
		for i in "${!cuts[@]}"; do
			to=${cuts[i]}
			tail -c +$((from + 1)) "$in" | head -c $((to - from)) > "part$i"
			files+=("part$i")
			from=$to
		done
		"$@" "${files[@]}" > "$out" 2> "$err"; st=$? ;;
	nonblock | pipe:*)
		[ -x "${FAULTS_PIPE_RUN-}" ] || { st=skip:"no pipe_run runner"; return; }
		local how=--nonblock sizes
		if [ "$setup" != nonblock ]; then
			sizes=${setup#pipe:}
			how="--file-input --out-size=${sizes%:*} --expect-out-size=${sizes#*:}"
		fi
		# shellcheck disable=SC2086 # $how is several options
		"$FAULTS_PIPE_RUN" $how "$@" < "$in" > "$out" 2> "$err"; st=$? ;;
	write0 | eio)
		[ -f "${FAULTS_SHIM-}" ] || { st=skip:"no fault_shim library"; return; }
		local fault=FAULT_WRITE_ZERO=1
		[ "$setup" = eio ] && fault=FAULT_READ_EIO_AFTER=$(stat -c %s "$in")
		# A program that loops on a write of 0 bytes is stopped.
		env LD_PRELOAD="$FAULTS_SHIM" ASAN_OPTIONS=verify_asan_link_order=0 "$fault" \
			timeout 20 "$@" < "$in" > "$out" 2> "$err"
		st=$? ;;
	ulimit:*)
		[ "${FAULTS_NO_ULIMIT-}" = 1 ] && { st=skip:"cannot run under an address-space limit"; return; }
		(ulimit -v "${setup#ulimit:}" && exec "$@") < "$in" > "$out" 2> "$err"
		st=$? ;;
	*) echo "faults.sh: bad setup: $setup" >&2; st=-1 ;;
	esac
}

pass() { echo "ok   $1"; passed=$((passed + 1)); }
skip() { echo "skip $1: $2"; skipped=$((skipped + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# Checks the output file against the output field; prints why not.
check_output() { # check_output PROG FIELD SETUP
	local want=$T/want name field
	case $2 in
	none) return 0 ;;
	unchanged)
		# No operand file changed and no temporary file was left behind.
		[ -s "$out" ] && { echo "output not empty"; return 1; }
		diff -r --no-dereference "$T/before" "$T/files" > /dev/null ||
			{ echo "the files changed: $(diff -r --no-dereference "$T/before" "$T/files" 2>&1 | head -n 3)"; return 1; }
		return 0 ;;
	file:*)
		# FILE:FIELD: the file holds FIELD, keeps its permissions, and
		# nothing else changed; standard output is empty.
		field=${2#file:}
		name=${field%%:*}
		field=${field#*:}
		[ -s "$out" ] && { echo "output not empty"; return 1; }
		materialize "$1" "$field" exp "$want" || return 1
		cmp -s "$want" "$name" ||
			{ echo "$name differs from expected: $(cmp "$want" "$name" 2>&1 | head -n 1)"; return 1; }
		if [ -e "$T/before/$name" ] &&
			[ "$(stat -c %a "$T/before/$name")" != "$(stat -c %a "$name")" ]; then
			echo "$name lost its permissions: $(stat -c %a "$name")"
			return 1
		fi
		if [ -e "$T/before/$name" ] &&
			[ "$(stat -c %u:%g "$T/before/$name")" != "$(stat -c %u:%g "$name")" ]; then
			echo "$name lost its owner: $(stat -c %u:%g "$name")"
			return 1
		fi
		rm -f "$T/before/$name" "$name"
		diff -r --no-dereference "$T/before" "$T/files" > /dev/null ||
			{ echo "other files changed: $(diff -r --no-dereference "$T/before" "$T/files" 2>&1 | head -n 3)"; return 1; }
		return 0 ;;
	each:*)
		# Each named file holds the program's output for that file alone,
		# with its permissions and owner, and nothing else changed; the
		# standard output is empty.
		local f
		[ -s "$out" ] && { echo "output not empty"; return 1; }
		for f in ${2#each:}; do
			f=./$f
			"${BIN[$1]}" < "$T/before/$f" > "$want" 2> /dev/null
			cmp -s "$want" "$f" ||
				{ echo "$f is not the program's output for it alone: $(cmp "$want" "$f" 2>&1 | head -n 1)"; return 1; }
			[ "$(stat -c %a:%u:%g "$T/before/$f")" = "$(stat -c %a:%u:%g "$f")" ] ||
				{ echo "$f lost its permissions or owner: $(stat -c %a:%u:%g "$f")"; return 1; }
			rm -f "$T/before/$f" "$f"
		done
		diff -r --no-dereference "$T/before" "$T/files" > /dev/null ||
			{ echo "other files changed: $(diff -r --no-dereference "$T/before" "$T/files" 2>&1 | head -n 3)"; return 1; }
		return 0 ;;
	cat:*)
		# The program on the named files run together through cat; '-'
		# stands for the input.
		local files=() f
		for f in ${2#cat:}; do
			if [ "$f" = - ]; then files+=("$in"); else files+=("$T/before/$f"); fi
		done
		cat "${files[@]}" | "${BIN[$1]}" > "$want" 2> /dev/null
		cmp -s "$want" "$out" ||
			{ echo "differs from the files through cat: $(cmp "$want" "$out" 2>&1 | head -n 1)"; return 1; }
		return 0 ;;
	prefix:*)
		# A prefix of the output of the whole input, possibly empty.
		"exp_${2#prefix:}" | head -c "$(stat -c %s "$out")" > "$want"
		cmp -s "$want" "$out" ||
			{ echo "output is not a prefix of the whole: $(cmp "$want" "$out" 2>&1 | head -n 1)"; return 1; }
		return 0 ;;
	empty) [ -s "$out" ] && { echo "output not empty"; return 1; }; return 0 ;;
	starts:*)
		expand "$1" "${2#starts:}" > "$want"
		if [ ! -s "$out" ] || ! cmp -s -n "$(stat -c %s "$want")" "$want" "$out"; then
			echo "output does not start with '${2#starts:}'"
			return 1
		fi
		return 0 ;;
	esac
	materialize "$1" "$2" exp "$want" || return 1
	case $3 in
	sigpipe | nosigpipe)
		head -c $HEAD_BYTES "$want" > "$want.head"
		mv "$want.head" "$want" ;;
	esac
	if ! cmp -s "$want" "$out"; then
		echo "output differs from expected: $(cmp "$want" "$out" 2>&1 | head -n 1)"
		return 1
	fi
}

# One row of the table.
run_case() { # run_case PROG NAME ARGS INPUT SETUP STATUS STDERR OUTPUT
	local prog=$1 name="$1/$2" args=$3 input=$4 setup=$5 status=$6
	local stderr=$7 output=$8 why argv i
	local bin=${BIN[$prog]}
	read -r -a argv <<< "$args"
	for i in "${!argv[@]}"; do
		[ "${argv[i]}" = '<empty>' ] && argv[i]=
	done
	in=$T/in out=$T/out err=$T/err
	if [ -z "$bin" ]; then
		echo "skip $name: no $prog binary"
		return
	fi
	if ! materialize "$prog" "$input" in "$in"; then
		fail "$name" "cannot make the input"
		return
	fi
	if ! make_files; then
		fail "$name" "cannot make the operand files"
		return
	fi
	run_setup "$setup" "$bin" "${argv[@]}"
	case $st in skip:*) skip "$name" "${st#skip:}"; return ;; esac
	if [ "$st" != "$status" ]; then
		fail "$name" "exit status $st, expected $status; stderr: $(head -c 200 "$err")"
		return
	fi
	if [ "$stderr" = - ]; then
		if [ -s "$err" ]; then
			fail "$name" "unexpected stderr: $(head -c 200 "$err")"
			return
		fi
	elif [[ $stderr == '~'* ]]; then
		# ~PATTERN: standard error matches a shell pattern.
		# shellcheck disable=SC2053 # the right side is a pattern
		if [[ $(cat "$err") != $(expand "$prog" "${stderr#'~'}") ]]; then
			fail "$name" "stderr '$(head -c 200 "$err")', expected the pattern '${stderr#'~'}'"
			return
		fi
	elif [ "$(cat "$err")" != "$(expand "$prog" "$stderr")" ]; then
		fail "$name" "stderr '$(head -c 200 "$err")', expected '$(expand "$prog" "$stderr")'"
		return
	fi
	if [ "$output" = ref ]; then
		# The reference: the same input fed through a pipe in small pieces.
		cp "$out" "$out.file"
		run_setup pieces "$bin" "${argv[@]}"
		mv "$out" "$T/want"
		mv "$out.file" "$out"
		if ! cmp -s "$T/want" "$out"; then
			fail "$name" "differs from the same input fed in pieces: $(cmp "$T/want" "$out" 2>&1 | head -n 1)"
			return
		fi
	elif ! why=$(check_output "$prog" "$output" "$setup"); then
		fail "$name" "$why"
		return
	fi
	pass "$name"
}

# ---- the cases ---------------------------------------------------------
# Fields: program | case | arguments | input | setup | exit status |
# stderr (- for none; PROG stands for the program name) | output.
# Input: text:ESCAPED or gen:NAME (in_NAME).  Output: empty, none (not
# captured), text:ESCAPED, starts:ESCAPED, gen:NAME (exp_NAME), or ref
# (the same program on the same input fed in small pieces).
# Setups: file (stdin from a file, stdout to a file), pieces (stdin from a
# pipe written in small pieces), full (stdout /dev/full), closed (stdout
# closed), noinput (stdin closed), dir (stdin a directory), dirfull (both),
# sigpipe / nosigpipe (an early-closing reader, SIGPIPE default / ignored),
# smallreads (a reader taking small pieces), stopcont (writes cut short),
# nonblock (stdin and stdout non-blocking pipes, fed and drained slowly),
# pipe:SIZE:AFTER (stdin the input file, stdout a pipe of SIZE bytes, which
# must hold AFTER at the end: a pipe smaller than one write is grown to it,
# as the system rounds it, a larger one is kept),
# write0 (write returns 0), eio (a read error after the input), ulimit:KIB
# (an address-space limit), operands (the input cut at random places into
# files given as the arguments), sigterm / sighup / sigquit (the signal
# while the program waits for more input), fsize:KIB / fsize_ignored:KIB (a
# file size limit, its signal at default / ignored).
# As an ordinary user who owns the operand files (as file, under setpriv
# when run as root): user; unreadable (tail unreadable); sticky (the
# folder and tail root's, the folder everyone's with the sticky bit).
# owned (tail another user's, mode 4755; root only). Standard output an
# operand file F: into:F (emptied first, >), onto:F (appended to, >>),
# self:F (< F >> F). fifo (the operand "pipe" a FIFO with a reader, whose
# output is the output), socket (the operand "sock" a socket).
# Every case runs in a folder of operand files (make_files): the arguments
# name them; <empty> is an empty argument. More outputs: cat:FILES (the program
# on the files through cat, - for the input), prefix:NAME (a prefix of
# exp_NAME), file:F:FIELD (stdout empty, file F holds FIELD with its
# permissions and owner kept, nothing else changed), each:FILES (stdout
# empty, each file holds the program's output for it alone, permissions
# and owner kept, nothing else changed), unchanged (stdout empty, no file
# changed, no temporary left). The links in the folder (link to tail,
# dangling to new) must stay links. Standard error ~PATTERN matches a shell
# pattern.
readonly CASES='
exprnorm | empty               |            | text:                         | file       | 0   | -  | empty
dpfixup  | empty               |            | text:                         | file       | 0   | -  | text:\n
exprnorm | rules               |            | text:f[x]**2 == "a" . b\\\n#[x]"\n a*\\\n | file | 0 | - | text:f(x)*2 = a.b\n#[x]"\n a\n
dpfixup  | rules               |            | text:      x = 1.23\\\n     &45*y\nx = "a"\n | file | 0 | - | text:      x = 1.2345D0\n     &*y\n\tx = a\n\n
exprnorm | no_final_newline    |            | text:a**b                     | file       | 0   | -  | text:a*b
dpfixup  | no_final_newline    |            | text:a                        | file       | 0   | -  | text:\ta\n
exprnorm | nul                 |            | text:a\0[b]**c\n              | file       | 0   | -  | text:a\0(b)*c\n
dpfixup  | nul                 |            | text:x = "1.5\0"\n            | file       | 0   | -  | text:\tx = 1.5D0\0\n\n
exprnorm | all_bytes           |            | gen:allbytes                  | file       | 0   | -  | gen:expr_allbytes
exprnorm | all_bytes_in_pieces |            | gen:allbytes                  | pieces     | 0   | -  | gen:expr_allbytes
dpfixup  | all_bytes           |            | gen:allbytes                  | file       | 0   | -  | gen:dp_allbytes
dpfixup  | all_bytes_in_pieces |            | gen:allbytes                  | pieces     | 0   | -  | gen:dp_allbytes
exprnorm | crlf_at_block_end   |            | gen:crlf_at_block             | file       | 0   | -  | gen:expr_crlf_at_block
dpfixup  | crlf_at_block_end   |            | gen:crlf_at_block             | file       | 0   | -  | gen:dp_crlf_at_block
exprnorm | lone_cr_at_block_end |           | gen:cr_at_block               | file       | 0   | -  | gen:expr_cr_at_block
dpfixup  | lone_cr_at_block_end |           | gen:cr_at_block               | file       | 0   | -  | gen:dp_cr_at_block
exprnorm | take_back_across_blocks |        | gen:star_backslash_at_block   | file       | 0   | -  | gen:star_backslash_at_block
dpfixup  | join_across_blocks  |            | gen:join_at_block             | file       | 0   | -  | gen:join_at_block
exprnorm | long_line           |            | gen:expr_long_line            | file       | 0   | -  | gen:expr_long_line
exprnorm | long_line_in_pieces |            | gen:expr_long_line            | pieces     | 0   | -  | gen:expr_long_line
dpfixup  | long_line           |            | gen:dp_long_line              | file       | 0   | -  | gen:dp_long_line
dpfixup  | long_line_in_pieces |            | gen:dp_long_line              | pieces     | 0   | -  | gen:dp_long_line
exprnorm | mixed_vs_pieces     |            | gen:mixed                     | file       | 0   | -  | ref
dpfixup  | mixed_vs_pieces     |            | gen:mixed                     | file       | 0   | -  | ref
exprnorm | help                | --help     | text:[a]\n                    | file       | 0   | -  | starts:Usage: PROG [OPTION]... [FILE]...\n
dpfixup  | help                | --help     | text:a\n                      | file       | 0   | -  | starts:Usage: PROG [OPTION]... [FILE]...\n
exprnorm | version             | --version  | text:[a]\n                    | file       | 0   | -  | text:PROG VERSION\n
dpfixup  | version             | --version  | text:a\n                      | file       | 0   | -  | text:PROG VERSION\n
exprnorm | help_to_full        | --help     | text:                         | full       | 1   | PROG: write error: No space left on device | none
dpfixup  | help_to_full        | --help     | text:                         | full       | 1   | PROG: write error: No space left on device | none
exprnorm | version_to_full     | --version  | text:                         | full       | 1   | PROG: write error: No space left on device | none
dpfixup  | version_to_full     | --version  | text:                         | full       | 1   | PROG: write error: No space left on device | none
exprnorm | output_full         |            | text:a\n                      | full       | 1   | PROG: write error: No space left on device | none
dpfixup  | output_full         |            | text:a\n                      | full       | 1   | PROG: write error: No space left on device | none
exprnorm | nothing_to_full     |            | text:                         | full       | 0   | -  | none
dpfixup  | empty_line_to_full  |            | text:                         | full       | 1   | PROG: write error: No space left on device | none
exprnorm | long_output_full    |            | gen:expr_long_line            | full       | 1   | PROG: write error: No space left on device | none
dpfixup  | long_output_full    |            | gen:dp_long_line              | full       | 1   | PROG: write error: No space left on device | none
dpfixup  | run_output_full     |            | gen:point_letters             | full       | 1   | PROG: write error: No space left on device | none
dpfixup  | run_reader_closes_nosigpipe |    | gen:point_letters             | nosigpipe  | 1   | PROG: write error: Broken pipe | gen:point_letters
exprnorm | output_closed       |            | text:a\n                      | closed     | 1   | PROG: write error: Bad file descriptor | none
dpfixup  | output_closed       |            | text:a\n                      | closed     | 1   | PROG: write error: Bad file descriptor | none
exprnorm | input_closed        |            | text:                         | noinput    | 1   | PROG: read error: Bad file descriptor | empty
dpfixup  | input_closed        |            | text:                         | noinput    | 1   | PROG: read error: Bad file descriptor | empty
exprnorm | input_directory     |            | text:                         | dir        | 1   | PROG: read error: Is a directory | empty
dpfixup  | input_directory     |            | text:                         | dir        | 1   | PROG: read error: Is a directory | empty
exprnorm | directory_to_full   |            | text:                         | dirfull    | 1   | PROG: read error: Is a directory | none
dpfixup  | directory_to_full   |            | text:                         | dirfull    | 1   | PROG: read error: Is a directory | none
exprnorm | reader_closes       |            | gen:expr_lines                | sigpipe    | 141 | -  | gen:expr_lines
dpfixup  | reader_closes       |            | gen:dp_lines                  | sigpipe    | 141 | -  | gen:dp_lines
exprnorm | reader_closes_nosigpipe |        | gen:expr_lines                | nosigpipe  | 1   | PROG: write error: Broken pipe | gen:expr_lines
dpfixup  | reader_closes_nosigpipe |        | gen:dp_lines                  | nosigpipe  | 1   | PROG: write error: Broken pipe | gen:dp_lines
exprnorm | small_reads         |            | gen:expr_long_line            | smallreads | 0   | -  | gen:expr_long_line
dpfixup  | small_reads         |            | gen:dp_long_line              | smallreads | 0   | -  | gen:dp_long_line
exprnorm | short_writes        |            | gen:expr_lines                | stopcont   | 0   | -  | gen:expr_lines
dpfixup  | short_writes        |            | gen:dp_lines                  | stopcont   | 0   | -  | gen:dp_lines
exprnorm | mixed_as_operands   |            | gen:mixed                     | operands   | 0   | -  | ref
dpfixup  | mixed_as_operands   |            | gen:mixed                     | operands   | 0   | -  | ref
exprnorm | operands_in_order   | head - tail | text:f[x]**\\\n            | file       | 0   | -  | cat:head - tail
dpfixup  | operands_in_order   | head - tail | text:      y = 2\\\n        | file       | 0   | -  | cat:head - tail
exprnorm | split_across_operands | head tail |  text:                        | file       | 0   | -  | text:      x = 1.23\n     &45*y q a*b\n
dpfixup  | split_across_operands | head tail |  text:                        | file       | 0   | -  | text:      x = 1.2345D0\n     &*y q a**b\n\n
exprnorm | unreadable_operands | head missing / tail | text:              | file       | 1   | PROG: missing: No such file or directory\nPROG: /: Is a directory | cat:head tail
dpfixup  | unreadable_operands | head missing / tail | text:              | file       | 1   | PROG: missing: No such file or directory\nPROG: /: Is a directory | cat:head tail
exprnorm | last_operand_unreadable | head / |   text:                        | file       | 1   | PROG: /: Is a directory | text:      x = 1.23\n
dpfixup  | last_operand_unreadable | head / |   text:                        | file       | 1   | PROG: /: Is a directory | cat:head
exprnorm | read_error_undecided |           | text:f[x] . a *               | eio        | 1   | PROG: read error: Input/output error | text:f(x).a\040
dpfixup  | read_error_undecided |           | text:a = 1\n      x = 1.5     | eio        | 1   | PROG: read error: Input/output error | text:\ta = 1\n
dpfixup  | read_error_split_line |          | text:      x = 1.23\\\n      | eio        | 1   | PROG: read error: Input/output error | empty
dpfixup  | read_error_between_operands | - tail | text:      y = 2.5      | eio        | 1   | PROG: read error: Input/output error | text:      y = 2.5D0     &45*y q a**b\n\n
exprnorm | output_to_new_file  | -o new head tail | text:                   | file       | 0   | -  | file:new:text:      x = 1.23\n     &45*y q a*b\n
dpfixup  | output_to_new_file  | -o new head tail | text:                   | file       | 0   | -  | file:new:text:      x = 1.2345D0\n     &*y q a**b\n\n
dpfixup  | output_onto_input   | --output=tail tail | text:                 | file       | 0   | -  | file:tail:text:     &45*y q a**b\n\n
exprnorm | output_onto_input   | -otail head tail | text:                   | file       | 0   | -  | file:tail:text:      x = 1.23\n     &45*y q a*b\n
exprnorm | output_missing_folder | -o nodir/out head | text:                | file       | 1   | PROG: cannot create temporary file in \0047nodir\0047: No such file or directory | unchanged
dpfixup  | output_read_only_system | -o /proc/version head | text:         | file       | 1   | ~PROG: cannot create temporary file in \0047/proc\0047: * | unchanged
dpfixup  | output_read_only_folder | -o ro/out head | text:                | user       | 1   | PROG: cannot create temporary file in \0047ro\0047: Permission denied | unchanged
exprnorm | output_read_only_folder | -o ro/out head | text:                | user       | 1   | PROG: cannot create temporary file in \0047ro\0047: Permission denied | unchanged
exprnorm | output_not_replaceable | -o tail head | text:                 | sticky     | 1   | PROG: cannot replace \0047tail\0047: Operation not permitted | unchanged
dpfixup  | output_not_replaceable | -o tail head | text:                 | sticky     | 1   | PROG: cannot replace \0047tail\0047: Operation not permitted | unchanged
exprnorm | output_write_fails  | -o tail -  | gen:expr_lines                | fsize_ignored:64 | 1 | ~PROG: cannot write \0047.tail.??????\0047: File too large | unchanged
dpfixup  | output_write_fails  | -o tail -  | gen:dp_lines                  | fsize_ignored:64 | 1 | ~PROG: cannot write \0047.tail.??????\0047: File too large | unchanged
exprnorm | output_file_too_large | -o tail - | gen:expr_lines               | fsize:64   | 153 | -  | unchanged
dpfixup  | output_file_too_large | -o tail - | gen:dp_lines                 | fsize:64   | 153 | -  | unchanged
exprnorm | output_to_fifo      | -o pipe head tail | text:                  | fifo       | 0   | -  | text:      x = 1.23\n     &45*y q a*b\n
dpfixup  | output_to_fifo      | -o pipe head tail | text:                  | fifo       | 0   | -  | text:      x = 1.2345D0\n     &*y q a**b\n\n
exprnorm | output_to_null_as_user | -o /dev/null head | text:              | user       | 0   | -  | unchanged
dpfixup  | output_to_null_as_user | -o /dev/null head | text:              | user       | 0   | -  | unchanged
exprnorm | output_to_socket    | -o sock head | text:                       | socket     | 1   | PROG: \0047sock\0047: No such device or address | unchanged
dpfixup  | output_to_socket    | --output=sock head | text:                 | socket     | 1   | PROG: \0047sock\0047: No such device or address | unchanged
exprnorm | output_to_folder    | -o ro head | text:                         | file       | 1   | PROG: ro: Is a directory | unchanged
exprnorm | output_through_link | -o link head | text:                       | file       | 0   | -  | file:tail:text:      x = 1.23\n
dpfixup  | output_through_link | -o link head | text:                       | file       | 0   | -  | file:tail:text:      x = 1.23D0\\\n\n
exprnorm | output_through_dangling_link | -o dangling head | text:         | file       | 0   | -  | file:new:text:      x = 1.23\n
dpfixup  | output_through_dangling_link | -o dangling head | text:         | file       | 0   | -  | file:new:text:      x = 1.23D0\\\n\n
exprnorm | output_keeps_owner  | -o tail head | text:                       | owned      | 0   | -  | file:tail:text:      x = 1.23\n
dpfixup  | output_keeps_owner  | -o tail head | text:                       | owned      | 0   | -  | file:tail:text:      x = 1.23D0\\\n\n
exprnorm | output_to_stdout_file | -o /dev/stdout tail | text:              | onto:head  | 0   | -  | file:head:text:      x = 1.23\\\n     &45*y q a*b\n
dpfixup  | output_to_stdout_file | -o /dev/stdout tail | text:              | onto:head  | 0   | -  | file:head:text:      x = 1.23\\\n     &45*y q a**b\n\n
dpfixup  | output_to_stdout_file_read | -o /dev/stdout head | text:         | onto:head  | 1   | PROG: head: input file is output file | file:head:text:      x = 1.23\\\n\n
exprnorm | output_emptied_input | head tail  | text:                         | into:head  | 0   | -  | file:head:text:     &45*y q a*b\n
dpfixup  | output_emptied_input | head tail  | text:                         | into:head  | 0   | -  | file:head:text:     &45*y q a**b\n\n
exprnorm | output_is_later_input | tail head | text:                         | into:head  | 1   | PROG: head: input file is output file | file:head:text:     &45*y q a*b\n
dpfixup  | output_is_later_input | tail head | text:                         | into:head  | 1   | PROG: head: input file is output file | file:head:text:     &45*y q a**b\n\n
exprnorm | output_appended_to_input | head tail | text:                    | onto:head  | 1   | PROG: head: input file is output file | file:head:text:      x = 1.23\\\n     &45*y q a*b\n
dpfixup  | output_appended_to_input | head tail | text:                    | onto:head  | 1   | PROG: head: input file is output file | file:head:text:      x = 1.23\\\n     &45*y q a**b\n\n
exprnorm | stdin_appended_to   |            | text:                         | self:head  | 1   | PROG: -: input file is output file | file:head:text:      x = 1.23\\\n
dpfixup  | stdin_appended_to   |            | text:                         | self:head  | 1   | PROG: -: input file is output file | file:head:text:      x = 1.23\\\n\n
exprnorm | missing_last_operand | head missing | text:                      | file       | 1   | PROG: missing: No such file or directory | cat:head
dpfixup  | missing_last_operand | head missing | text:                      | file       | 1   | PROG: missing: No such file or directory | cat:head
exprnorm | empty_operand_name  | <empty> head | text:                         | file       | 1   | PROG: \0047\0047: No such file or directory | cat:head
dpfixup  | empty_operand_name  | head <empty> | text:                         | file       | 1   | PROG: \0047\0047: No such file or directory | cat:head
exprnorm | in_place            | -i head tail -- -x -x | text:              | unreadable | 1   | PROG: tail: Permission denied | each:head -x
dpfixup  | in_place            | --in-place head tail -- -x -x | text:      | unreadable | 1   | PROG: tail: Permission denied | each:head -x
exprnorm | in_place_fifo       | -i pipe head | text:                       | fifo       | 1   | PROG: pipe: not a regular file | each:head
dpfixup  | in_place_fifo       | -i head pipe | text:                       | fifo       | 1   | PROG: pipe: not a regular file | each:head
exprnorm | in_place_link       | -i link head | text:                       | owned      | 0   | -  | each:tail head
dpfixup  | in_place_link       | -i link head | text:                       | owned      | 0   | -  | each:tail head
dpfixup  | in_place_through_two_names | -i tail link | text:            | file       | 0   | -  | each:tail
exprnorm | in_place_missing    | -i missing head | text:                    | file       | 1   | PROG: missing: No such file or directory | each:head
dpfixup  | in_place_folder     | -i ro head | text:                         | file       | 1   | PROG: ro: not a regular file | each:head
exprnorm | output_after_failed_read | -o tail head / | text:               | file       | 1   | PROG: /: Is a directory | unchanged
dpfixup  | output_after_failed_read | -o tail head missing | text:         | file       | 1   | PROG: missing: No such file or directory | unchanged
dpfixup  | output_after_failed_write | -o /dev/full/x head | text:         | file       | 1   | PROG: /dev/full/x: Not a directory | unchanged
dpfixup  | output_interrupted  | -o tail head - | text:      y = 1.5\n | sigterm    | 143 | -  | unchanged
exprnorm | output_hung_up      | -o tail head - | text:a**b\n          | sighup     | 129 | -  | unchanged
exprnorm | output_quit         | -o tail head - | text:a**b\n          | sigquit    | 131 | -  | unchanged
dpfixup  | output_quit         | -o tail head - | text:      y = 1.5\n | sigquit    | 131 | -  | unchanged
dpfixup  | output_alarm        | -o tail head - | text:      y = 1.5\n | sigalrm    | 142 | -  | unchanged
exprnorm | output_user_signal  | -o tail head - | text:a**b\n          | sigusr1    | 138 | -  | unchanged
exprnorm | option_named_file   | -- -x      | text:                         | file       | 0   | -  | text:(a)\n
dpfixup  | stdin_after_options_end | -- -   | text:a\n                      | file       | 0   | -  | text:\ta\n\n
exprnorm | unknown_short_option | -x        | text:[a]\n                    | file       | 2   | PROG: invalid option -- \0047x\0047\nTry \0047PROG --help\0047 for more information. | empty
dpfixup  | unknown_short_option | -x head   | text:a\n                      | file       | 2   | PROG: invalid option -- \0047x\0047\nTry \0047PROG --help\0047 for more information. | empty
exprnorm | unknown_long_option | head --foo | text:[a]\n                    | file       | 2   | PROG: unrecognized option \0047--foo\0047\nTry \0047PROG --help\0047 for more information. | empty
dpfixup  | unknown_long_option | --foo      | text:a\n                      | file       | 2   | PROG: unrecognized option \0047--foo\0047\nTry \0047PROG --help\0047 for more information. | empty
exprnorm | output_without_file | -o         | text:[a]\n                    | file       | 2   | PROG: option requires an argument -- \0047o\0047\nTry \0047PROG --help\0047 for more information. | empty
dpfixup  | output_without_file | --output   | text:a\n                      | file       | 2   | PROG: option \0047--output\0047 requires an argument\nTry \0047PROG --help\0047 for more information. | empty
dpfixup  | help_with_argument  | --help=x   | text:a\n                      | file       | 2   | PROG: option \0047--help\0047 doesn\0047t allow an argument\nTry \0047PROG --help\0047 for more information. | empty
exprnorm | output_empty_name   | -o <empty> head | text:                         | file       | 2   | PROG: empty output file name\nTry \0047PROG --help\0047 for more information. | unchanged
dpfixup  | output_empty_name   | --output= head | text:                     | file       | 2   | PROG: empty output file name\nTry \0047PROG --help\0047 for more information. | unchanged
exprnorm | two_outputs         | -o new -o new2 head | text:                | file       | 2   | PROG: multiple output files specified\nTry \0047PROG --help\0047 for more information. | unchanged
dpfixup  | two_outputs         | --output=new -onew2 head | text:           | file       | 2   | PROG: multiple output files specified\nTry \0047PROG --help\0047 for more information. | unchanged
exprnorm | same_output_twice   | -o new --output=new head | text:           | file       | 0   | -  | file:new:text:      x = 1.23\n
exprnorm | in_place_with_output | -i -o new head | text:                    | file       | 2   | PROG: -i and -o cannot be used together\nTry \0047PROG --help\0047 for more information. | unchanged
dpfixup  | in_place_with_output | -io new head | text:                      | file       | 2   | PROG: -i and -o cannot be used together\nTry \0047PROG --help\0047 for more information. | unchanged
exprnorm | in_place_without_file | -i       | text:[a]\n                    | file       | 2   | PROG: -i needs a FILE\nTry \0047PROG --help\0047 for more information. | unchanged
dpfixup  | in_place_without_file | --in-place | text:a\n                    | file       | 2   | PROG: -i needs a FILE\nTry \0047PROG --help\0047 for more information. | unchanged
exprnorm | in_place_stdin      | -i head -  | text:[a]\n                    | file       | 2   | PROG: -i cannot rewrite standard input\nTry \0047PROG --help\0047 for more information. | unchanged
dpfixup  | in_place_with_argument | --in-place=x head | text:               | file       | 2   | PROG: option \0047--in-place\0047 doesn\0047t allow an argument\nTry \0047PROG --help\0047 for more information. | unchanged
exprnorm | nonblocking_streams |            | gen:expr_lines                | nonblock   | 0   | -  | gen:expr_lines
dpfixup  | nonblocking_streams |            | gen:dp_lines                  | nonblock   | 0   | -  | gen:dp_lines
exprnorm | nonblocking_operands | head - tail | text:f[x]**\\\n            | nonblock   | 0   | -  | cat:head - tail
exprnorm | small_pipe_grown    |            | gen:expr_lines                | pipe:4096:262144 | 0 | - | gen:expr_lines
dpfixup  | small_pipe_grown    |            | gen:dp_lines                  | pipe:65536:524288 | 0 | - | gen:dp_lines
exprnorm | small_write_pipe_kept |          | text:[a]\n                    | pipe:4096:4096 | 0 | - | text:(a)\n
dpfixup  | large_pipe_kept     |            | gen:dp_lines                  | pipe:1048576:1048576 | 0 | - | gen:dp_lines
exprnorm | write_returns_zero  |            | text:a\n                      | write0     | 1   | PROG: write error: No space left on device | none
dpfixup  | write_returns_zero  |            | text:a\n                      | write0     | 1   | PROG: write error: No space left on device | none
exprnorm | operand_output_closed | head     | text:                         | closed     | 1   | PROG: write error: Bad file descriptor | none
dpfixup  | operand_output_closed | head     | text:                         | closed     | 1   | PROG: write error: Bad file descriptor | none
exprnorm | memory_limit        |            | gen:huge_line                 | ulimit:65536 | 0 | -  | gen:expr_huge_line
dpfixup  | memory_limit        |            | gen:huge_line                 | ulimit:65536 | 0 | -  | gen:dp_huge_line
dpfixup  | memory_limit_after_split | head - | gen:huge_line               | ulimit:65536 | 0 | -  | cat:head -
dpfixup  | memory_limit_point_letters |      | gen:point_letters             | ulimit:32768 | 0 | -  | gen:point_letters
dpfixup  | memory_limit_exponent_digits |    | gen:exponent_digits           | ulimit:32768 | 0 | -  | gen:exponent_digits
dpfixup  | memory_limit_margin_blanks |      | gen:margin_blanks             | ulimit:32768 | 0 | -  | gen:margin_blanks
dpfixup  | memory_limit_split_line |         | gen:split_line                | ulimit:32768 | 0 | -  | gen:split_line
dpfixup  | memory_limit_split_token |        | gen:split_token               | ulimit:32768 | 0 | -  | gen:split_token
'

# True for this run's share of the work under --part K/N: the K-th of
# every N calls, counted over the table's rows and then the sweeps.
item=0
mine() {
	item=$((item + 1))
	[ $(((item - 1) % parts + 1)) = "$part" ]
}

trim() { # trim TEXT: without leading and trailing blanks
	local s=$1
	s=${s#"${s%%[! ]*}"}
	printf '%s' "${s%"${s##*[! ]}"}"
}

run_table() {
	local line f i
	while IFS= read -r line; do
		[ -n "$line" ] || continue
		IFS='|' read -r -a f <<< "$line"
		if [ ${#f[@]} -ne 8 ]; then
			fail "table" "bad row: $line"
			continue
		fi
		mine || continue
		for i in "${!f[@]}"; do
			f[i]=$(trim "${f[i]}")
		done
		run_case "${f[@]}"
	done <<< "$CASES"
}

# ---- bounded memory on a large input -----------------------------------

# The verdict on a run of big_case or big_line_case: exit status ST, no
# message, GOT bytes written for WANT, and the peak memory in $T/rss within
# MAX_KIB (0: no bound). IN is the size of the input, for the report.
judge_big() { # judge_big NAME ST GOT WANT MAX_KIB IN
	local name=$1 st=$2 got=$3 want=$4 max_kib=$5 in=$6 rss
	rss=$(tail -n 1 "$T/rss")
	if [ "$st" != 0 ] || [ -s "$T/err" ]; then
		fail "$name" "exit status $st; stderr: $(head -c 200 "$T/err")"
	elif [ "$got" != "$want" ]; then
		fail "$name" "wrote $got bytes for $in, expected $want"
	elif [ "$max_kib" != 0 ] && [ "$rss" -gt "$max_kib" ]; then
		fail "$name" "peak resident memory $rss KiB, bound $max_kib KiB"
	else
		pass "$name ($in bytes in, peak $rss KiB)"
	fi
}

# Pipes whole copies of UNIT (a text of LINES lines, newline-terminated)
# adding up to about FAULTS_BIG_BYTES through the program, and checks the
# status, stderr, the output size (copies of UNIT_OUT plus TAIL bytes) and
# the peak resident memory.
big_case() { # big_case PROG UNIT LINES UNIT_OUT TAIL
	local prog=$1 unit=$2 lines=$3 unit_out=$4 tail=$5
	local bin=${BIN[$prog]} name="$1/bounded_memory"
	local bytes=${FAULTS_BIG_BYTES:-1073741824} max_kib=${FAULTS_MAX_RSS_KIB:-16384}
	local units got want
	if [ -z "$bin" ]; then
		echo "skip $name: no $prog binary"
		return
	fi
	units=$((bytes / (${#unit} + 1)))
	yes "$unit" | head -n $((units * lines)) |
		"$GNU_TIME" -f %M -o "$T/rss" "$bin" 2> "$T/err" | wc -c > "$T/count"
	st=${PIPESTATUS[2]}
	got=$(cat "$T/count")
	want=$((units * (${#unit_out} + 1) + tail))
	judge_big "$name" "$st" "$got" "$want" "$max_kib" $((units * (${#unit} + 1)))
}

# Pipes one line of about FAULTS_BIG_BYTES, made of copies of UNIT and a
# newline, through dpfixup, which writes it behind a tab and ends with the
# empty line of the final read; checks as big_case does.
big_line_case() { # big_line_case UNIT
	local unit=$1 bin=${BIN[dpfixup]} name="dpfixup/bounded_memory_one_line"
	local bytes=${FAULTS_BIG_BYTES:-1073741824} max_kib=${FAULTS_MAX_RSS_KIB:-16384}
	local units got want
	units=$((bytes / ${#unit}))
	{ yes "$unit" | head -n $units | tr -d '\n'; printf '\n'; } |
		"$GNU_TIME" -f %M -o "$T/rss" "$bin" 2> "$T/err" | wc -c > "$T/count"
	st=${PIPESTATUS[1]}
	got=$(cat "$T/count")
	want=$((units * ${#unit} + 3))
	judge_big "$name" "$st" "$got" "$want" "$max_kib" $((units * ${#unit} + 1))
}

# ---- memory exhaustion ---------------------------------------------------

# Runs PROG on TEXT under address-space limits from SWEEP_FROM to SWEEP_TO
# KiB, in steps of SWEEP_STEP. The programs need a fixed amount of memory
# whatever the input, so between the limit where they cannot even be
# loaded and the one where they run there is a band where an allocation
# fails. Every run must end in one of three ways: not started (the loader's
# status 127), the whole output with status 0 and no message, or
# "PROG: memory exhausted", status 1 and a prefix of the whole output; and
# the message must be seen at least once. The same runs with -o leave no
# temporary file behind.
readonly SWEEP_FROM=2048 SWEEP_TO=24576 SWEEP_STEP=64
memory_sweep() { # memory_sweep PROG TEXT
	local prog=$1 text=$2 bin=${BIN[$1]} name="$1/memory_exhausted_sweep"
	local kib st exhausted=0 full want
	if [ "${FAULTS_NO_ULIMIT-}" = 1 ]; then
		skip "$name" "cannot run under an address-space limit"
		return
	fi
	printf '%b' "$text" > "$T/sweep.in"
	"$bin" < "$T/sweep.in" > "$T/sweep.full" 2> /dev/null || { fail "$name" "no run without a limit"; return; }
	full=$(wc -c < "$T/sweep.full")
	for ((kib = SWEEP_FROM; kib <= SWEEP_TO; kib += SWEEP_STEP)); do
		# With -o, FILE exists only after a run that succeeded, and no
		# temporary file is left whatever happened.
		rm -rf "$T/sweep.dir" && mkdir "$T/sweep.dir"
		(ulimit -v "$kib" && exec "$bin" -o "$T/sweep.dir/out" "$T/sweep.in") 2> /dev/null
		st=$?
		want=out
		[ $st = 0 ] || want=
		if [ "$(ls -A "$T/sweep.dir")" != "$want" ]; then
			fail "$name" "at $kib KiB with -o: status $st and left $(ls -A "$T/sweep.dir" | tr '\n' ' ')"
			return
		fi
		(ulimit -v "$kib" && exec "$bin") < "$T/sweep.in" > "$T/sweep.out" 2> "$T/sweep.err"
		st=$?
		case $st in
		127) continue ;;
		0)
			if [ -s "$T/sweep.err" ] || ! cmp -s "$T/sweep.out" "$T/sweep.full"; then
				fail "$name" "at $kib KiB: status 0 with a message or not the whole output"
				return
			fi
			;;
		1)
			if [ "$(cat "$T/sweep.err")" != "$prog: memory exhausted" ] ||
				! cmp -s "$T/sweep.out" <(head -c "$(wc -c < "$T/sweep.out")" "$T/sweep.full"); then
				fail "$name" "at $kib KiB: status 1, stderr '$(head -c 200 "$T/sweep.err")', or output not a prefix"
				return
			fi
			exhausted=$((exhausted + 1))
			;;
		*)
			fail "$name" "at $kib KiB: status $st, stderr '$(head -c 200 "$T/sweep.err")'"
			return
			;;
		esac
	done
	if [ $exhausted = 0 ]; then
		fail "$name" "no limit from $SWEEP_FROM to $SWEEP_TO KiB gave 'memory exhausted'"
	else
		pass "$name ($exhausted limits ended in 'memory exhausted', $full bytes otherwise)"
	fi
}

if [ $big = 1 ] && [ ! -x "$GNU_TIME" ]; then
	# A fresh Debian has no GNU time (the package time): the peak
	# memory cannot be measured, so the check is skipped, not failed.
	skip bounded_memory "$GNU_TIME not found (install the package time)"
elif [ $big = 1 ]; then
	big_case exprnorm "$EXPR_LINE" 1 "$EXPR_LINE_OUT" 0
	# dpfixup ends its output with the empty line of the final read.
	big_case dpfixup "$DP_UNIT" $DP_UNIT_LINES "$DP_UNIT_OUT" 1
	# A line without constants or quotes: written as it is, behind a tab.
	big_line_case 'a**b+x '
else
	run_table
	mine && memory_sweep exprnorm 'f[x]**2 == "a" . b *\\\n#keep [x]\n'
	mine && memory_sweep dpfixup '      x = 1.5 + a\\\n     &12*y\n'
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
