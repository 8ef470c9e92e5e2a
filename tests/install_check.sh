#!/bin/sh
# Builds a Release tree of its own, installs it into a fresh staging
# directory and runs each installed program once, so that a broken install
# rule, a missing manual page or a program that does not start is caught;
# checks that the documents installed are the users' README and not the
# developers' document.
#
# usage: tests/install_check.sh [--deb] DIR
#
# With --deb it also makes the Debian package in DIR (cpack), replacing
# one made before, and checks that it holds the files of the install, the
# same documents among them.
# DIR is the folder the check builds in: a new one, or one it made before,
# which it then builds again (CI makes the packages there afterwards). A
# build tree of anyone else's is never configured again (it may be the
# tree of the tests): the check then builds in a temporary folder of its
# own, removed at the end, and leaves DIR as it was.

set -eu

prog=install_check
prefix=/usr/local
# The mark of a folder this check made.
mark=.install-check

fail()
{
	echo "$prog: $*" >&2
	exit 1
}

deb=
if [ $# -eq 2 ] && [ "$1" = --deb ]; then
	deb=yes
	shift
fi
[ $# -eq 1 ] || { echo "usage: $prog [--deb] DIR" >&2; exit 2; }
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)

scratch=
stage=
unpacked=
cleanup()
{
	rm -rf "$stage" "$unpacked"
	[ -z "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT
if [ -e "$build" ] && [ ! -e "$build/$mark" ] && [ -n "$(ls -A "$build")" ]; then
	scratch=$(mktemp -d "${TMPDIR:-/tmp}/$prog-build.XXXXXX")
	echo "$prog: $build is not a folder of this check: building in $scratch"
	build=$scratch
fi
mkdir -p "$build"
: >"$build/$mark"

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
	-DFILTERS_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" --parallel >/dev/null

stage=$(mktemp -d "${TMPDIR:-/tmp}/$prog.XXXXXX")
DESTDIR=$stage cmake --install "$build" >/dev/null

bin=$stage$prefix/bin
man1=$stage$prefix/share/man/man1
doc=$stage$prefix/share/doc/textfilters
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# same WHAT GOT WANT: fails unless GOT is WANT
same()
{
	[ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}

for p in exprnorm dpfixup; do
	[ -x "$bin/$p" ] || fail "$bin/$p: not installed"
	[ -f "$man1/$p.1.gz" ] || [ -f "$man1/$p.1" ] ||
		fail "$man1/$p.1: manual page not installed"
	same "$p --version" "$("$bin/$p" --version)" "$p $version"
done

# The package's copyright file and changelog, the newest entry this version.
[ -f "$doc/copyright" ] || fail "$doc/copyright: not installed"
[ -f "$doc/changelog.gz" ] || fail "$doc/changelog.gz: not installed"
same "changelog" "$(gzip -dc "$doc/changelog.gz" | head -n 1)" \
	"textfilters ($version) unstable; urgency=medium"

# The one hardening flag that lintian, run on the package by CI, does not
# look for: the stack protector, whose check calls __stack_chk_fail.
for p in exprnorm dpfixup; do
	readelf -W --dyn-syms "$bin/$p" | grep -q __stack_chk_fail ||
		fail "$p: not built with the stack protector"
done

same "exprnorm" "$(echo 'f[x]**2' | "$bin/exprnorm")" "f(x)*2"
# A split constant is joined and made double precision; the continuation
# line keeps its marking. $(...) drops the empty line that ends the output.
got=$(printf '      x = 1.23\\\n     &45*y\n' | "$bin/dpfixup")
want=$(printf '      x = 1.2345D0\n     &*y')
same "dpfixup" "$got" "$want"

# The documents are the users': README.md as it stands in the sources, and
# nowhere the developers' document. The README keeps none of that
# document's sections, which would make it one again.
# check_docs WHAT ROOT DOCDIR
check_docs()
{
	cmp -s "$3/README.md" "$src/README.md" || fail "$1: $3/README.md is not the project's README.md"
	[ -z "$(find "$2" -name DEVELOPERS.md)" ] || fail "$1: installs DEVELOPERS.md"
}
check_docs "the install" "$stage" "$doc"
sed -n 's/^## //p' "$src/DEVELOPERS.md" | while read -r section; do
	! grep -qxF "## $section" "$src/README.md" ||
		fail "README.md has the developers' section '$section'"
done

echo "$prog: installed exprnorm and dpfixup $version work"

[ -n "$deb" ] || exit 0
# The package: the files of the install (under /usr, not /usr/local), and
# the same documents.
rm -f "$build"/textfilters_*.deb
(cd "$build" && cpack >/dev/null)
set -- "$build"/textfilters_"$version"_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "$build: cpack made no textfilters_${version}_*.deb"
package=$1
dpkg-deb -I "$package" >/dev/null
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/$prog-deb.XXXXXX")
dpkg-deb -x "$package" "$unpacked"
(cd "$stage$prefix" && find . -type f | sort) >"$unpacked/install.list"
(cd "$unpacked/usr" && find . -type f | sort) >"$unpacked/deb.list"
diff "$unpacked/install.list" "$unpacked/deb.list" >&2 ||
	fail "$package: not the files of the install (above: < install, > package)"
check_docs "$package" "$unpacked" "$unpacked/usr/share/doc/textfilters"
echo "$prog: $package holds the install's files"
