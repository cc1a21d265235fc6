#!/usr/bin/env bash
# Prints the performance figures of a build: start-up to the main window being mapped and
# peak resident memory of uidemos against a bare Qt Widgets window (bench/bare_window.cpp),
# side by side on an X server of its own without a window manager, medians of RUNS runs
# of each taken in turns; then the medians of the benchmark programs.
#
#   bench/perf_table.sh [BUILD_FOLDER=build] [RUNS=15]
#
# Needs Xvfb (Debian xvfb) and, for bench_window_list, xwininfo (x11-utils).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-15}
for binary in app/uidemos bench/bare_window bench/startup_probe bench/bench_demos bench/bench_window; do
    [ -x "$build/$binary" ] || { echo "perf_table: $build/$binary is missing; build first" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "perf_table: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=''
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
for n in $(seq 97 299); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    : >"$work/displayfd"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 3>"$work/displayfd" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 500); do
        [ -s "$work/displayfd" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break
        sleep 0.02
    done
    [ -s "$work/displayfd" ] && break
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=''
done
[ -n "$xvfb_pid" ] || { echo "perf_table: no X server could be started" >&2; exit 1; }
mkdir -m 700 "$work/runtime"
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
unset WAYLAND_DISPLAY SESSION_MANAGER

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Two runs of each first, so that both find the libraries and fonts in the page cache.
probe() {
    "$build/bench/startup_probe" "$@" 2>"$work/probe.err" || { echo "perf_table: $(cat "$work/probe.err")" >&2; exit 1; }
}
for _ in 1 2; do probe "$build/app/uidemos" >/dev/null; probe "$build/bench/bare_window" >/dev/null; done
for _ in $(seq "$runs"); do
    probe "$build/app/uidemos" >>"$work/uidemos"
    probe "$build/bench/bare_window" >>"$work/bare"
done

row() {  # WHAT COLUMN UNIT DIVISOR HOW
    local a b
    a=$(cut -d' ' -f"$2" "$work/uidemos" | median)
    b=$(cut -d' ' -f"$2" "$work/bare" | median)
    awk -v what="$1" -v a="$a" -v b="$b" -v unit="$3" -v d="$4" -v how="$5" 'BEGIN {
        r = a / b
        printf "| %s | %.1f %s | %.1f %s | %.2f, %s | at most 1.10 | %s |\n", what, a / d, unit, b / d, unit, r,
            r <= 1.10 ? "met" : "missed", how
    }'
}
how="median of $runs runs each, in turns"
echo "Start-up and memory against a bare Qt Widgets window (536 x 341, one Chinese caption), Xvfb without a window manager:"
echo
echo "| what | uidemos | bare window | ratio | goal | how measured |"
echo "|---|---|---|---|---|---|"
row "start-up to the main window mapped" 1 ms 1 "$how; exec to MapNotify on the root"
row "peak resident memory when mapped" 2 MiB 1024 "$how; VmHWM at MapNotify"
row "peak resident memory over the run" 3 MiB 1024 "$how; ru_maxrss, window closed at once"
echo

bench() {  # NAME ARGS...: the medians of a benchmark program
    echo "$1:"
    "$build/bench/$1" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true "${@:2}" 2>/dev/null |
        grep -E '^(Benchmark|-+$)|_median' || echo "  $1 failed"
    echo
}
bench bench_demos
bench bench_window
if [ -x "$build/bench/bench_window_list" ] && command -v xwininfo >/dev/null; then
    echo "bench_window_list:"
    "$build/bench/bench_window_list" 2>/dev/null || echo "  bench_window_list failed"
fi
