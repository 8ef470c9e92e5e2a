#!/bin/sh
# Renders each manual page given as an argument and fails if the formatter
# has anything to say about it: a warning usually means a misspelt macro, a
# table that does not fit or an escape that prints as something else.
# Each page must also be dated with the newest release in NEWS.md, and
# every example (.EX to .EE, then .in) must be followed by a paragraph
# break: text right after it runs into the example's paragraph.
# When man(1) is not installed, the pages are not rendered, and the check
# exits 77 (reported by CTest as skipped) if nothing else failed.

prog=man_check
skip=77

have_man=yes
if ! command -v man >/dev/null 2>&1; then
	echo "$prog: man not found (install man-db and groff-base); not rendering the pages"
	have_man=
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

# The date of the newest release: the first heading "## VERSION (DATE...)".
news=$(dirname "$0")/../NEWS.md
release_date=$(sed -n 's/^## [^ ]* (\([0-9-]*\).*/\1/p' "$news" | head -n 1)
if [ -z "$release_date" ]; then
	echo "$prog: $news: no release heading" >&2
	exit 1
fi

status=0
for page in "$@"; do
	if [ ! -r "$page" ]; then
		echo "$prog: $page: cannot read" >&2
		status=1
		continue
	fi
	# .TH NAME SECTION DATE ...
	date=$(sed -n 's/^\.TH [^ ]* [^ ]* \([^ ]*\) .*/\1/p' "$page")
	if [ "$date" != "$release_date" ]; then
		echo "$prog: $page: dated '$date', not $release_date, the newest release in NEWS.md" >&2
		status=1
	fi
	# A text line (not a request) right after the .in that closes an example.
	run_on=$(awk 'prev_ee && $0 == ".in" { closing = 1; prev_ee = 0; next }
		closing && !/^[.\x27]/ { print FNR ": " $0 }
		{ closing = 0; prev_ee = ($0 == ".EE") }' "$page")
	if [ -n "$run_on" ]; then
		printf '%s: %s: no paragraph break after an example, before line\n%s\n' \
			"$prog" "$page" "$run_on" >&2
		status=1
	fi
	[ -n "$have_man" ] || continue
	if ! err=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null); then
		echo "$prog: $page: man failed" >&2
		status=1
	fi
	if [ -n "$err" ]; then
		printf '%s: %s:\n%s\n' "$prog" "$page" "$err" >&2
		status=1
	fi
done
if [ $status -eq 0 ] && [ -z "$have_man" ]; then
	exit $skip
fi
exit $status
