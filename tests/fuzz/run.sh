#!/bin/bash
# Builds the fuzz targets (fuzz preset: clang, libFuzzer, sanitizers) and
# runs each for SECONDS on its corpus: a copy in the build directory of the
# seeds here, the saved regressions, examples/ and tests/fixtures/. Nothing
# in the source tree is written. Prints the executions run per target and
# exits 1 on a finding, with the path of the input that caused it.
#
# usage: tests/fuzz/run.sh [SECONDS]   (default 60 per target)
# FUZZ_BUILD_DIR sets the build directory (default build/fuzz).
set -u

readonly MAX_LEN=65536 # longest input tried, in bytes
readonly TIMEOUT=10    # seconds one input may take before it counts as a hang
readonly TARGETS=(fuzz_exprnorm_diff fuzz_exprnorm fuzz_dpfixup_diff fuzz_dpfixup)

seconds=${1:-60}
case $seconds in
'' | *[!0-9]*) echo "usage: run.sh [SECONDS]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/../.." && pwd) || exit 2
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
fuzz=$root/tests/fuzz

mkdir -p "$build" || exit 2
if ! cmake --preset fuzz -S "$root" -B "$build" > "$build/configure.log" 2>&1; then
	cat "$build/configure.log"
	echo "run.sh: configure failed" >&2
	exit 1
fi
cmake --build "$build" --parallel || { echo "run.sh: build failed" >&2; exit 1; }

# Copies the seeds for target $1 into its corpus; files already there stay.
seed_corpus() {
	local corpus=$1 t=$2 f
	mkdir -p "$corpus"
	for f in "$fuzz/corpus/$t"/* "$fuzz/regressions/$t"/*; do
		[ -f "$f" ] && cp -n "$f" "$corpus/"
	done
	for f in "$root"/examples/* "$root"/tests/fixtures/*; do
		[ -f "$f" ] && cp -n "$f" "$corpus/seed-${f##*/}"
	done
	return 0
}

findings=0
for t in "${TARGETS[@]}"; do
	bin=$build/tests/fuzz/$t
	if [ ! -x "$bin" ]; then
		echo "$t: not built, skipped"
		continue
	fi
	corpus=$build/corpus/$t
	artifacts=$build/artifacts/$t
	log=$build/$t.log
	seed_corpus "$corpus" "$t"
	mkdir -p "$artifacts"
	"$bin" -max_total_time="$seconds" -max_len=$MAX_LEN -timeout=$TIMEOUT \
		-print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" > "$log" 2>&1
	st=$?
	execs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
	echo "$t: ${execs:-?} executions in ${seconds}s, corpus $(find "$corpus" -type f | wc -l) inputs"
	if [ $st != 0 ]; then
		findings=$((findings + 1))
		echo "$t: FINDING (exit status $st); log: $log"
		grep -E '^==[0-9]+==ERROR|^SUMMARY|ALARM|Test unit written|^artifact_prefix' "$log"
	fi
done
echo "$findings findings"
[ $findings = 0 ]
