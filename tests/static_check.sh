#!/usr/bin/env bash
# Checks the static archives of the static and static-arm64 builds: that
# each holds the expected tree, packed reproducibly; that its programs are
# static position-independent executables; that they run with nothing
# around them (x86-64: in an empty root entered with chroot, with every
# instruction set; arm64: under qemu-aarch64 with no sysroot) and give the
# dynamic build's output, messages and exit statuses; and that a second
# build in a fresh tree packs the same bytes.
#
# usage: tests/static_check.sh DYNAMIC_BUILD STATIC_BUILD ARM64_STATIC_BUILD
#
# DYNAMIC_BUILD is a build tree with exprnorm/exprnorm and dpfixup/dpfixup
# for this machine (the test preset's, say); the other two are the trees of
# `cmake --workflow --preset static` and `--preset static-arm64`, their
# archives made. chroot needs root; run by anyone else, the script enters
# the root through a user namespace (unshare -r) where the system lets it.

set -euo pipefail

prog=static_check
src=$(cd "$(dirname "$0")/.." && pwd)

fail()
{
	echo "$prog: $*" >&2
	exit 1
}

say()
{
	echo "$prog: $*"
}

[ $# -eq 3 ] || { echo "usage: $prog DYNAMIC_BUILD STATIC_BUILD ARM64_STATIC_BUILD" >&2; exit 2; }
dynamic=$(cd "$1" && pwd)
static_build=$(cd "$2" && pwd)
arm64_build=$(cd "$3" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/$prog.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

programs=(exprnorm dpfixup)
for p in "${programs[@]}"; do
	[ -x "$dynamic/$p/$p" ] || fail "$dynamic/$p/$p: no such program"
done

# The version of a build tree, from its cache.
version_of()
{
	sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
version=$(version_of "$static_build")
[ -n "$version" ] || fail "$static_build: no project version in CMakeCache.txt"
[ "$(version_of "$arm64_build")" = "$version" ] || fail "$arm64_build: not version $version"

# The entries' time: the last commit's, as the archives are packed.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')

# The tree of each archive, sorted as it is packed: directories end in /,
# programs are the two names under bin/.
tree=(
	/
	/bin/
	/bin/dpfixup
	/bin/exprnorm
	/share/
	/share/doc/
	/share/doc/textfilters/
	/share/doc/textfilters/README.md
	/share/doc/textfilters/README.static
	/share/doc/textfilters/changelog.gz
	/share/doc/textfilters/copyright
	/share/doc/textfilters/glibc/
	/share/doc/textfilters/glibc/LGPL-2.1
	/share/doc/textfilters/glibc/README
	/share/doc/textfilters/glibc/copyright
	/share/man/
	/share/man/man1/
	/share/man/man1/dpfixup.1.gz
	/share/man/man1/exprnorm.1.gz
)

# check_listing ARCHIVE TOP: the archive holds the tree under TOP and
# nothing else, in that order, every entry owned by 0/0, of the commit's
# time, 0755 (directories and programs) or 0644; gzip stored no name or
# time.
check_listing()
{
	local archive=$1 top=$2 entry want line got_mode got_owner day time name header i=0

	# Bytes 3 to 7 of a gzip header: the flags (8: a file name follows)
	# and the time.
	read -r -a header < <(od -An -tx1 -j3 -N5 "$archive")
	[ "${header[*]}" = "00 00 00 00 00" ] ||
		fail "$archive: gzip stored a name or a time (header bytes 3-7: ${header[*]})"

	while read -r got_mode got_owner _ day time name; do
		((i < ${#tree[@]})) || fail "$archive: more entries than expected, from $name"
		entry=${tree[i]}
		want=$top${entry#/}
		[ "$name" = "$want" ] || fail "$archive: entry $((i + 1)) is '$name', want '$want'"
		case $entry in
		*/) line=drwxr-xr-x ;;
		/bin/*) line=-rwxr-xr-x ;;
		*) line=-rw-r--r-- ;;
		esac
		[ "$got_mode" = "$line" ] || fail "$archive: $name: mode $got_mode, want $line"
		[ "$got_owner" = 0/0 ] || fail "$archive: $name: owner $got_owner, want 0/0"
		[ "$day $time" = "$stamp" ] || fail "$archive: $name: time $day $time, want $stamp"
		i=$((i + 1))
	done < <(tar -tvzf "$archive" --numeric-owner --full-time)
	((i == ${#tree[@]})) || fail "$archive: $i entries, want ${#tree[@]}"
}

# check_elf FILE KERNEL: FILE is position-independent (type DYN), has no
# program interpreter and needs no shared library, and its ABI note names
# KERNEL as the oldest Linux it runs on.
check_elf()
{
	local file=$1 kernel=$2 header segments dynamic notes
	# Each read whole first: grep -q would stop reading early, and
	# pipefail would take readelf's broken pipe for a failure.
	header=$(readelf -hW "$file")
	segments=$(readelf -lW "$file")
	dynamic=$(readelf -dW "$file")
	notes=$(readelf -nW "$file")
	grep -q '^ *Type: *DYN ' <<<"$header" || fail "$file: not position-independent (readelf -h)"
	! grep -q INTERP <<<"$segments" || fail "$file: has a program interpreter (readelf -l)"
	! grep -q NEEDED <<<"$dynamic" || fail "$file: needs a shared library (readelf -d)"
	grep -q "OS: Linux, ABI: $kernel\$" <<<"$notes" ||
		fail "$file: its ABI note does not name Linux $kernel (readelf -n)"
}

# unpack ARCHIVE DIR TOP KERNEL: checks ARCHIVE's listing, unpacks it
# into DIR and checks its programs and licence files.
unpack()
{
	local archive=$1 dir=$2 top=$3 kernel=$4 doc glibc line
	[ -f "$archive" ] || fail "$archive: no such archive"
	check_listing "$archive" "$top/"
	mkdir -p "$dir"
	tar -xzf "$archive" -C "$dir"
	for p in "${programs[@]}"; do
		check_elf "$dir/$top/bin/$p" "$kernel"
	done
	cmp -s "$dir/$top/share/doc/textfilters/glibc/LGPL-2.1" /usr/share/common-licenses/LGPL-2.1 ||
		fail "$archive: glibc/LGPL-2.1 is not the LGPL 2.1"
	doc=$dir/$top/share/doc/textfilters
	# The users' README, not the developers' document (the listing has
	# no DEVELOPERS.md).
	cmp -s "$doc/README.md" "$src/README.md" || fail "$archive: README.md is not the project's README.md"
	glibc=$(sed -n 's/^- The GNU C Library (glibc) \([0-9][0-9.]*\), under the GNU Lesser General.*/\1/p' \
		"$doc/README.static")
	[ -n "$glibc" ] || fail "$archive: README.static does not name the glibc version"
	# glibc/README, first in the folder of glibc's licence files, names the
	# same version, and the Debian package it names is of that version.
	line=$(head -n 2 "$doc/glibc/README" | tr '\n' ' ')
	[[ $line == "The GNU C Library (glibc) $glibc is linked into bin/exprnorm and bin/dpfixup of this archive, from Debian's package "* ]] ||
		fail "$archive: glibc/README does not begin by naming glibc $glibc: '$line'"
	[[ $line =~ "from Debian's package "([^ ]+)" "([^ ]+) ]] ||
		fail "$archive: glibc/README does not name the Debian package: '$line'"
	[[ ${BASH_REMATCH[2]} == "$glibc"[-.+~]* ]] ||
		fail "$archive: glibc/README: glibc $glibc linked from ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
	say "$archive: the expected tree, owners 0/0, time $stamp; static PIE programs for Linux $kernel; glibc $glibc"
}

x86_top=textfilters-$version-linux-x86_64
arm64_top=textfilters-$version-linux-aarch64
x86_archive=$static_build/$x86_top.tar.gz
arm64_archive=$arm64_build/$arm64_top.tar.gz
unpack "$x86_archive" "$tmp/x86_64" "$x86_top" 3.2.0
unpack "$arm64_archive" "$tmp/aarch64" "$arm64_top" 3.7.0

# The inputs: the bundled examples, and each repeated into a text of a few
# hundred KiB that takes many reads and the long paths of the vector code.
input_of() { case $1 in exprnorm) echo expr.txt ;; dpfixup) echo fortran.f ;; esac; }
inputs=$tmp/inputs
mkdir "$inputs"
for p in "${programs[@]}"; do
	name=$(input_of "$p")
	cp "$src/examples/$name" "$inputs/$name"
	for _ in $(seq 1000); do cat "$src/examples/$name"; done >"$inputs/long-$name"
done

# The empty root: nothing but the two programs and one input file.
# make_root DIR BIN INPUT
make_root()
{
	rm -rf "$1"
	mkdir "$1"
	cp "$2/exprnorm" "$2/dpfixup" "$3" "$1/"
	[ "$(ls -A "$1" | wc -l)" -eq 3 ] || fail "$1: not just the programs and the input"
}

if [ "$(id -u)" -eq 0 ]; then
	enter=(chroot)
elif unshare -r true 2>/dev/null; then
	enter=(unshare -r chroot)
else
	fail "chroot needs root, or user namespaces (unshare -r)"
fi

# Each runner takes ROOT PROGRAM ARGS: the program and the files named in
# ARGS are in ROOT, which is the working directory.
run_x86() { local root=$1 p=$2; shift 2; "${enter[@]}" "$root" "/$p" "$@"; }
run_arm64() { local root=$1 p=$2; shift 2; (cd "$root" && env -u QEMU_LD_PREFIX qemu-aarch64 "./$p" "$@"); }
run_dynamic() { local root=$1 p=$2; shift 2; (cd "$root" && "$dynamic/$p/$p" "$@"); }

# same_run WHAT ROOT_A ROOT_B RUNNER ARGS...: runs the static program in
# ROOT_A through RUNNER and the dynamic one in ROOT_B, both with ARGS and
# the same standard input; standard output, standard error and the exit
# status must be equal. The static run's are left in $tmp/out, err, status.
same_run()
{
	local what=$1 root=$2 dynroot=$3 runner=$4 p=$5 status
	shift 5
	status=0
	"$runner" "$root" "$p" "$@" <"$tmp/stdin" >"$tmp/out" 2>"$tmp/err" || status=$?
	echo "$status" >"$tmp/status"
	status=0
	run_dynamic "$dynroot" "$p" "$@" <"$tmp/stdin" >"$tmp/want_out" 2>"$tmp/want_err" || status=$?
	echo "$status" >"$tmp/want_status"
	for f in out err status; do
		cmp -s "$tmp/$f" "$tmp/want_$f" ||
			fail "$what: $p $*: the static program's $f differs from the dynamic build's:
$(diff "$tmp/want_$f" "$tmp/$f" | head -n 20)"
	done
}

# expect WHAT STATUS ERR: the last run's exit status and standard error.
expect()
{
	local what=$1 status err
	status=$(cat "$tmp/status")
	err=$(cat "$tmp/err")
	[ "$status" = "$2" ] || fail "$what: exit status $status, want $2"
	[ "$err" = "$3" ] || fail "$what: standard error '$err', want '$3'"
}

# check_runs LABEL BIN RUNNER SET...: every input, with each instruction
# set forced, as an operand, on standard input and with -o; then
# --version, a usage error and a missing file.
check_runs()
{
	local label=$1 bin=$2 runner=$3 set p name input root dynroot
	shift 3
	root=$tmp/root
	dynroot=$tmp/dynroot
	for p in "${programs[@]}"; do
		name=$(input_of "$p")
		for input in "$inputs/$name" "$inputs/long-$name"; do
			make_root "$root" "$bin" "$input"
			rm -rf "$dynroot"
			mkdir "$dynroot"
			cp "$input" "$dynroot/"
			input=${input##*/}
			for set in "$@"; do
				export FILTERS_SIMD=$set
				: >"$tmp/stdin"
				same_run "$label FILTERS_SIMD=$set" "$root" "$dynroot" "$runner" "$p" "$input"
				expect "$label $p $input" 0 ""
				cp "$root/$input" "$tmp/stdin"
				same_run "$label FILTERS_SIMD=$set < $input" "$root" "$dynroot" "$runner" "$p"
				: >"$tmp/stdin"
				same_run "$label FILTERS_SIMD=$set -o" "$root" "$dynroot" "$runner" "$p" -o out "$input"
				cmp -s "$root/out" "$dynroot/out" ||
					fail "$label FILTERS_SIMD=$set: $p -o out $input: not the dynamic build's output"
				rm -f "$root/out" "$dynroot/out"
			done
			unset FILTERS_SIMD
		done

		: >"$tmp/stdin"
		same_run "$label" "$root" "$dynroot" "$runner" "$p" --version
		expect "$label $p --version" 0 ""
		[ "$(cat "$tmp/out")" = "$p $version" ] || fail "$label $p --version: '$(cat "$tmp/out")'"
		same_run "$label" "$root" "$dynroot" "$runner" "$p" --no-such-option
		expect "$label $p --no-such-option" 2 "$p: unrecognized option '--no-such-option'
Try '$p --help' for more information."
		[ ! -s "$tmp/out" ] || fail "$label $p --no-such-option: wrote to standard output"
		# The missing file is reported, the input after it still read.
		same_run "$label" "$root" "$dynroot" "$runner" "$p" missing "$input"
		expect "$label $p missing $input" 1 "$p: missing: No such file or directory"
		[ -s "$tmp/out" ] || fail "$label $p missing $input: the input after the missing file was not read"
	done
	say "$label: $* and the messages as the dynamic build's"
}

check_runs "x86-64 in an empty root" "$tmp/x86_64/$x86_top/bin" run_x86 scalar sse2 avx2
if ! grep -qw avx2 /proc/cpuinfo; then
	say "this processor lacks AVX2: FILTERS_SIMD=avx2 ran its best set instead"
fi
check_runs "arm64 under qemu-aarch64, no sysroot" "$tmp/aarch64/$arm64_top/bin" run_arm64 scalar neon

# rebuild PRESET TREE: configures and builds PRESET in the fresh TREE and
# packs it.
rebuild()
{
	(cd "$src" && cmake --preset "$1" -B "$2" >/dev/null &&
		cmake --build "$2" --parallel >/dev/null &&
		cd "$2" && cpack >/dev/null) || fail "$1: the second build failed"
}
rebuild static "$tmp/static-again"
rebuild static-arm64 "$tmp/static-arm64-again"
cmp "$x86_archive" "$tmp/static-again/$x86_top.tar.gz" ||
	fail "$x86_archive: a second build packs other bytes"
cmp "$arm64_archive" "$tmp/static-arm64-again/$arm64_top.tar.gz" ||
	fail "$arm64_archive: a second build packs other bytes"
say "a second build of each packs the same bytes"

say "the static archives of $version pass"
