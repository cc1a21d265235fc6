#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for the
# given number of seconds (default 20) on a scratch copy of fuzz/corpus/.
# Crash inputs are kept in build-fuzz/artifacts/. Exits non-zero if any target fails.
set -euo pipefail

seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds]   (a positive whole number, default 20)" >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DUIDEMOS_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target WordAtFuzz HanCountFuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

status=0
for name in WordAt HanCount; do
    target=${name}Fuzz
    cp -r "$root/fuzz/corpus/$name" "$work/$target"
    echo "== $target for ${seconds}s"
    if ! "$build/fuzz/$target" "$work/$target" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" 2>"$work/$target.log"; then
        tail -n 40 "$work/$target.log" >&2
        echo "$target FAILED; inputs in $build/artifacts/" >&2
        status=1
    else
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" || true
        grep -E '^#[0-9]+' "$work/$target.log" | tail -n 1 || true
    fi
done
exit $status
