#!/bin/bash
# Runs the fault table of tests/faults.sh against the .exe files under wine.
# The cases whose fault Windows does not have, or that wine cannot set up,
# are reported as skipped, each with its reason; every other case must pass.
#
# usage: faults_wine.sh WINE-RUN PREFIX EXPRNORM.exe DPFIXUP.exe FAULTS.sh VERSION
set -u
if [ $# -ne 6 ]; then
	echo "usage: faults_wine.sh WINE-RUN PREFIX EXPRNORM.exe DPFIXUP.exe FAULTS.sh VERSION" >&2
	exit 2
fi
wine_run=$1 prefix=$2 faults=$5
declare -A EXE=([exprnorm]=$3 [dpfixup]=$4)

W=$(mktemp -d) || exit 2
trap 'rm -rf "$W"' EXIT

# faults.sh runs a program by its path: these run the .exe under wine.
for p in exprnorm dpfixup; do
	printf '#!/bin/sh\nexec "%s" "%s" "%s" "$@"\n' "$wine_run" "$prefix" "${EXE[$p]}" >"$W/$p"
	chmod +x "$W/$p"
done

# Cases that cannot hold under wine, and why.
readonly NO_SIGPIPE="Windows has no SIGPIPE: a reader that goes away ends the run with status 1 and no message (wine_faults checks that)"
readonly UNIX_FOLDER_STDIN="wine lets a Unix folder be standard input and its read fails with EINVAL; cmd cannot redirect a folder at all"
readonly NO_SIGNALS="Windows has no SIGTERM or SIGHUP, and wine ends the program on them without a console event (wine_output checks Ctrl+C)"
readonly NO_OTHER_SIGNALS="Windows has no SIGQUIT, SIGALRM or SIGUSR1: wine passes them on as no console event (wine_output checks Ctrl+C)"
readonly NO_FILE_SIZE_LIMIT="Windows has no file size limit: under ulimit -f it is wine's own writes that fail or get SIGXFSZ"
readonly NO_UNIX_LINKS="wine shows a Unix symbolic link as the file it points to, so it is replaced as a file; a Windows link is followed through the final path of its file"
readonly NO_UNIX_PERMISSIONS="wine keeps no Unix permissions when a file is replaced (Windows keeps the access rules)"
readonly UNIX_PATH="a Unix path: Windows has no /dev/stdout (wine_samefile checks the output among the inputs)"
declare -A NOT_UNDER_WINE=(
	[reader_closes]=$NO_SIGPIPE
	[reader_closes_nosigpipe]=$NO_SIGPIPE
	[run_reader_closes_nosigpipe]=$NO_SIGPIPE
	[input_closed]="wine gives a closed descriptor a handle of its own before the program starts, and its read fails with EINVAL"
	[input_directory]=$UNIX_FOLDER_STDIN
	[directory_to_full]=$UNIX_FOLDER_STDIN
	[output_onto_input]=$NO_UNIX_PERMISSIONS
	[output_keeps_owner]=$NO_UNIX_PERMISSIONS
	[in_place_through_two_names]=$NO_UNIX_PERMISSIONS
	[output_write_fails]=$NO_FILE_SIZE_LIMIT
	[output_file_too_large]=$NO_FILE_SIZE_LIMIT
	[output_to_socket]="Windows has no Unix sockets: wine opens one as a file and fails to write it"
	[output_through_link]=$NO_UNIX_LINKS
	[output_through_dangling_link]=$NO_UNIX_LINKS
	[in_place_link]=$NO_UNIX_LINKS
	[output_to_stdout_file]=$UNIX_PATH
	[output_to_stdout_file_read]=$UNIX_PATH
	[output_quit]=$NO_OTHER_SIGNALS
	[output_alarm]=$NO_OTHER_SIGNALS
	[output_user_signal]=$NO_OTHER_SIGNALS
	[output_after_failed_write]="a Unix path: to Windows /dev/full/x is a missing folder, not a file used as one"
	[output_interrupted]=$NO_SIGNALS
	[output_hung_up]=$NO_SIGNALS
)
# How each of them fails under wine: any other failure is a real one.
declare -A FAILS_AS=(
	[reader_closes]="exit status 1, expected 141*"
	[reader_closes_nosigpipe]="stderr '', expected *Broken pipe*"
	[run_reader_closes_nosigpipe]="stderr '', expected *Broken pipe*"
	[input_closed]="stderr '* read error: Invalid argument'*"
	[input_directory]="stderr '* read error: Invalid argument'*"
	[directory_to_full]="stderr '* read error: Invalid argument'*"
	[output_onto_input]="*lost its permissions*"
	[output_keeps_owner]="*lost its permissions*"
	[in_place_through_two_names]="*lost its permissions*"
	[output_write_fails]="stderr '* cannot write *'*"
	[output_file_too_large]="the files changed: *.tmp"
	[output_to_socket]="stderr '* sock: Input/output error'*"
	[output_through_link]="*: No such file or directory"
	[output_through_dangling_link]="*: No such file or directory"
	[in_place_link]="*: No such file or directory"
	[output_to_stdout_file]="head differs from expected: *"
	[output_to_stdout_file_read]="exit status 0, expected 1*"
	[output_quit]="*" # what wine makes of a signal Windows lacks varies
	[output_alarm]="*" # what wine makes of a signal Windows lacks varies
	[output_user_signal]="*" # what wine makes of a signal Windows lacks varies
	[output_after_failed_write]="stderr '*: No such file or directory'*"
	[output_interrupted]="the files changed: *.tmp"
	[output_hung_up]="the files changed: *.tmp"
)
# Setups that faults.sh skips itself, for want of its Linux helpers.
readonly NO_SHIM="needs an LD_PRELOAD library, which a Windows program does not load"
readonly NO_PIPE_RUN="needs O_NONBLOCK and pipe sizes (pipe_run), which Windows pipes do not have"

readonly NO_OTHER_USER="wine runs only for the owner of its prefix: no other user can run the program"

# ulimit -v stops wine itself from starting.
FAULTS_VERSION=$6 FAULTS_NO_ULIMIT=1 FAULTS_NO_OTHER_USER=1 bash "$faults" "$W/exprnorm" "$W/dpfixup" >"$W/log" 2>&1
if ! grep -q -E '^[0-9]+ passed, [0-9]+ failed' "$W/log"; then
	cat "$W/log"
	echo "faults_wine.sh: faults.sh did not finish"
	exit 1
fi

failed=0
while IFS= read -r line; do
	case $line in
	'FAIL '*)
		name=${line#FAIL }
		name=${name%%:*}
		message=${line#FAIL "$name": }
		why=${NOT_UNDER_WINE[${name#*/}]-}
		# shellcheck disable=SC2053 # the right side is a pattern
		if [ -n "$why" ] && [[ $message == ${FAILS_AS[${name#*/}]} ]]; then
			echo "skip $name: $why"
		else
			echo "$line"
			failed=$((failed + 1))
		fi
		;;
	'skip '*'no fault_shim library') echo "${line%%:*}: $NO_SHIM" ;;
	'skip '*'no pipe_run runner') echo "${line%%:*}: $NO_PIPE_RUN" ;;
	'skip '*'address-space limit') echo "${line%%:*}: ulimit -v stops wine itself from starting" ;;
	'skip '*'no other user here') echo "${line%%:*}: $NO_OTHER_USER" ;;
	*) echo "$line" ;;
	esac
done <"$W/log"
echo "under wine: $failed failed beyond the cases wine cannot run"
[ "$failed" -eq 0 ]
