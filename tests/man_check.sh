#!/bin/sh
# Renders each manual page given as an argument and fails if the formatter
# has anything to say about it: a warning usually means a misspelt macro, a
# table that does not fit or an escape that prints as something else.
# Exits 77 (reported by CTest as skipped) when man(1) is not installed.

prog=man_check
skip=77

if ! command -v man >/dev/null 2>&1; then
	echo "$prog: man not found (install man-db and groff-base); skipping"
	exit $skip
fi
if [ $# -eq 0 ]; then
	echo "usage: $prog page.1 ..." >&2
	exit 2
fi

# A fixed locale and width, so the result does not depend on the terminal
# or the environment the test runs in.
LC_ALL=C.UTF-8
MANWIDTH=80
export LC_ALL MANWIDTH

status=0
for page in "$@"; do
	if [ ! -r "$page" ]; then
		echo "$prog: $page: cannot read" >&2
		status=1
		continue
	fi
	if ! err=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null); then
		echo "$prog: $page: man failed" >&2
		status=1
	fi
	if [ -n "$err" ]; then
		printf '%s: %s:\n%s\n' "$prog" "$page" "$err" >&2
		status=1
	fi
done
exit $status
