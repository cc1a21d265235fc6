#!/usr/bin/env bash
# Prints the performance figures of a build: start-up to the main window being mapped and
# peak resident memory of uidemos against a bare Qt Widgets window (bench/BareWindow.cpp),
# side by side on an X server of its own without a window manager, medians of RUNS runs
# of each taken in turns; then the medians of the benchmark programs against their goals,
# as one Markdown table.
#
#   bench/perf_table.sh [BUILD_FOLDER=build] [RUNS=31]
#
# Needs Xvfb (Debian xvfb) and, for WindowListBench, xwininfo (x11-utils), and for its runs
# under a window manager openbox and wmctrl (Debian openbox, wmctrl); for the window list on
# Wayland sway (Debian sway, xwayland) and the build's tests/WlToplevels.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-31}
for binary in app/uidemos bench/BareWindow bench/StartupProbe bench/DemosBench bench/WindowBench bench/MemoBench bench/ParagraphBench bench/TextBoxBench; do
    [ -x "$build/$binary" ] || { echo "perf_table: $build/$binary is missing; build first" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "perf_table: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=''
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$root/tests/desktop/xvfb.sh"
start_xvfb "$work" /dev/null || { echo "perf_table: no X server could be started" >&2; exit 1; }
mkdir -m 700 "$work/runtime"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
unset WAYLAND_DISPLAY SESSION_MANAGER

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Two runs of each first, so that both find the libraries and fonts in the page cache.
probe() {
    "$build/bench/StartupProbe" "$@" 2>"$work/probe.err" || { echo "perf_table: $(cat "$work/probe.err")" >&2; exit 1; }
}
for _ in 1 2; do probe "$build/app/uidemos" >/dev/null; probe "$build/bench/BareWindow" >/dev/null; done
for _ in $(seq "$runs"); do
    probe "$build/app/uidemos" >>"$work/uidemos"
    probe "$build/bench/BareWindow" >>"$work/bare"
done

# One line of the table: WHAT MEASURED AGAINST RATIO GOAL MET HOW, MET being 1 or 0.
line() {
    printf '| %s | %s | %s | %s | %s (%s) | %s |\n' "$1" "$2" "$3" "$4" "$5" "$([ "$6" = 1 ] && echo met || echo "not met")" "$7"
}

# Start-up and memory: the medians of column COLUMN of the probe's lines.
startup() {  # WHAT COLUMN UNIT DIVISOR HOW
    local a b
    a=$(cut -d' ' -f"$2" "$work/uidemos" | median)
    b=$(cut -d' ' -f"$2" "$work/bare" | median)
    line "$1" "$(awk -v v="$a" -v d="$4" 'BEGIN { printf "%.1f", v / d }') $3" \
        "bare window, $(awk -v v="$b" -v d="$4" 'BEGIN { printf "%.1f", v / d }') $3" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')" "at most 1.10" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { print (a / b <= 1.10) }')" "$5"
}

# "NAME MILLISECONDS BYTES_PER_SECOND CPU_MILLISECONDS" for the median of each benchmark of a program.
medians() {  # PROGRAM ARGS...
    "$build/bench/$1" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=csv \
        "${@:2}" 2>/dev/null | awk -F, '$1 ~ /_median"$/ {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
            f = 1; if ($5 == "ns") f = 1e-6; else if ($5 == "us") f = 1e-3; else if ($5 == "s") f = 1e3
            print name, $3 * f, ($6 == "" ? 0 : $6), $4 * f
        }'
}
field() { awk -v n="$2" -v f="$3" '$1 == n { print $f }' <<<"$1"; }
calc() { awk "BEGIN { $1 }"; }

how="median of $runs runs each, in turns"
echo "Xvfb without a window manager; the bare window is 536 x 341 with one Chinese caption."
echo
echo "| what | measured | against | ratio | goal | how measured |"
echo "|---|---|---|---|---|---|"
startup "start-up to the main window mapped" 1 ms 1 "$how; exec to MapNotify"
startup "peak resident memory when mapped" 2 MiB 1024 "$how; VmHWM at MapNotify"
startup "peak resident memory over the run" 3 MiB 1024 "$how; ru_maxrss, window closed at once"

demos=$(medians DemosBench)
window=$(medians WindowBench)
[ -n "$demos" ] && [ -n "$window" ] || { echo "perf_table: a benchmark program failed" >&2; exit 1; }
rate=$(field "$demos" BM_CountMixed64MiB 3)
line "count alone, 64 MiB of mixed Chinese text" "$(calc "printf \"%.1f\", $rate / 1e9") GB/s" "the goal, 2 GB/s" \
    "$(calc "printf \"%.2f\", $rate / 2e9")" "at least 2 GB/s" "$(calc "print ($rate >= 2e9)")" \
    "DemosBench, median of 9"
count=$(field "$window" CountClick10MiB 2)
line "count button with 10 MiB in the text box, conversion included" "$(calc "printf \"%.1f\", $count") ms" \
    "the goal, 150 ms" "$(calc "printf \"%.2f\", $count / 150")" "under 150 ms" "$(calc "print ($count < 150)")" \
    "WindowBench, median of 9"
press=$(field "$window" PressToHint 2)
convert=$(field "$window" ConvertOnce 2)
line "press in a text box of 1 MiB to the hint being set" "$(calc "printf \"%.2f\", $press") ms" \
    "converting that text once, $(calc "printf \"%.2f\", $convert") ms" "$(calc "printf \"%.2f\", $press / $convert")" \
    "under 10 ms and at most 1.5" "$(calc "print ($press < 10 && $press / $convert <= 1.5)")" \
    "WindowBench, medians of 9, side by side"
bar=$(field "$window" DemoBarSteps/0 2)
bare=$(field "$window" BareQtBarSteps 2)
line "the progress demonstration's 10000 steps" "$(calc "printf \"%.1f\", $bar") ms" \
    "a bare QProgressBar of the same size, $(calc "printf \"%.1f\", $bare") ms" "$(calc "printf \"%.2f\", $bar / $bare")" \
    "at most 1.2" "$(calc "print ($bar / $bare <= 1.2)")" "WindowBench, medians of 9, side by side"
wide=$(field "$window" DemoBarSteps/7680 2)
line "… the same steps with the window 7680 px wide" "$(calc "printf \"%.1f\", $wide") ms" \
    "at the form's own width, $(calc "printf \"%.1f\", $bar") ms" "$(calc "printf \"%.2f\", $wide / $bar")" \
    "at most 2" "$(calc "print ($wide / $bar <= 2)")" "WindowBench, medians of 9, side by side"

memo=$(medians MemoBench)
[ -n "$memo" ] || { echo "perf_table: MemoBench failed" >&2; exit 1; }
paste1=$(field "$memo" PasteRun/1048576 2)
paste4=$(field "$memo" PasteRun/4194304 2)
line "paste of a 1 MiB run of one letter into a text box, laid out and painted" "$(calc "printf \"%.0f\", $paste1") ms" \
    "the goal, 1000 ms" "$(calc "printf \"%.2f\", $paste1 / 1000")" "under 1 s" "$(calc "print ($paste1 < 1000)")" \
    "MemoBench, median of 9"
line "… the same paste of 4 MiB, time per byte" "$(calc "printf \"%.0f\", $paste4") ms" \
    "that of 1 MiB" "$(calc "printf \"%.2f\", $paste4 / 4 / $paste1")" "at most 1.2" \
    "$(calc "print ($paste4 / 4 / $paste1 <= 1.2)")" "MemoBench, medians of 9, side by side"
for text in "Run1MiB a 1 MiB run of one letter" "Line10MiB a line of 10 MiB with spaces"; do
    key=$(field "$memo" "KeyAtEnd/${text%% *}" 2)
    line "key press at the end of a text box holding ${text#* }" "$(calc "printf \"%.0f\", $key") ms" "the goal, 50 ms" \
        "$(calc "printf \"%.2f\", $key / 50")" "under 50 ms" "$(calc "print ($key < 50)")" "MemoBench, median of 9"
done
for text in "Lines10MiB/iterations:3 10 MiB of short lines" "Lines100MiB/iterations:1 100 MiB of short lines"; do
    for action in "SelectAll Ctrl+A" "CopyAll Ctrl+C, all selected,"; do
        took=$(field "$memo" "${action%% *}/${text%% *}" 2)
        line "${action#* } in a text box holding ${text#* }" "$(calc "printf \"%.0f\", $took") ms" "the goal, 100 ms" \
            "$(calc "printf \"%.2f\", $took / 100")" "under 100 ms" "$(calc "print ($took < 100)")" "MemoBench, median of 9"
    done
done
short=$(field "$memo" IdleWithFocus/ThreeLines/iterations:1 4)
for text in "Run1MiB a 1 MiB run of one letter" "Line10MiB a line of 10 MiB with spaces"; do
    idle=$(field "$memo" "IdleWithFocus/${text%% *}/iterations:1" 4)
    line "processor time of a second idle, the caret in a text box holding ${text#* }" \
        "$(calc "printf \"%.1f\", $idle") ms" "the box holding three short lines, $(calc "printf \"%.1f\", $short") ms" \
        "$(calc "printf \"%.1f\", $idle / $short")" "under 50 ms, 5 % of a core" "$(calc "print ($idle < 50)")" \
        "MemoBench, medians of 9, side by side"
done

# One character typed into a long paragraph and the 30 lines on screen around it found:
# ParagraphLayout's slices against one QTextLayout over the whole paragraph, as the text
# boxes lay it out today.
paragraph=$(medians ParagraphBench)
[ -n "$paragraph" ] || { echo "perf_table: ParagraphBench failed" >&2; exit 1; }
for text in "Run1MiB a 1 MiB run of one letter" "Line10MiB a line of 10 MiB with spaces"; do
    for place in "End at the end" "Middle in the middle"; do
        slices=$(field "$paragraph" "Slices/${text%% *}_${place%% *}" 2)
        whole=$(field "$paragraph" "Whole/${text%% *}_${place%% *}" 2)
        line "key press ${place#* } of a paragraph of ${text#* }, and the 30 lines on screen found" \
            "$(calc "printf \"%.3f\", $slices") ms" "one QTextLayout over the paragraph, $(calc "printf \"%.0f\", $whole") ms" \
            "$(calc "printf \"%.5f\", $slices / $whole")" "under 2 ms" "$(calc "print ($slices < 2)")" \
            "ParagraphBench, medians of 9, side by side"
    done
done

# Text boxes at any size: TMemo as it is, beside today's box (a plain QPlainTextEdit set up as
# TMemo was before its view of its own, bench/TodaysBox.h) and QScintilla where the build has
# it, each row in one run of TextBoxBench; the resident memory in a program run of its own for
# each box and text. TEXTBOX_RUNS repetitions (5 unless set), as the slowest rows take seconds.
textbox_runs=${TEXTBOX_RUNS:-5}
boxes=(TMemo Today)
"$build/bench/TextBoxBench" --benchmark_list_tests 2>/dev/null | grep -q '^KeyPress/QScintilla/' && boxes+=(QScintilla)
declare -A box_name=([TMemo]="TMemo" [Today]="today's box" [QScintilla]="QScintilla")
# The first column of a box's row: WHAT and the box for TMemo's, the box alone after it.
box_label() {  # WHAT BOX
    [ "$2" = TMemo ] && echo "$1, TMemo" || echo "… ${box_name[$2]}"
}
textbox=$(medians TextBoxBench --benchmark_repetitions="$textbox_runs" \
    --benchmark_filter='^(KeyPress|PressToHint|PasteReady|PasteKeys|IdleAfterPaste)/')
[ -n "$textbox" ] || { echo "perf_table: TextBoxBench failed" >&2; exit 1; }
how="TextBoxBench, median of $textbox_runs"
# A figure with three digits or more: 0.123, 12.3, 1234.
figure() { calc "v = $1; printf (v < 10 ? \"%.3f\" : v < 100 ? \"%.1f\" : \"%.0f\"), v"; }
# One row a box for the figure NAME (BOX standing for the box) against a goal: WHAT, UNIT,
# GOAL_FIGURE and GOAL_TEXT, with the row met where the figure is under the goal's.
box_rows() {  # WHAT NAME COLUMN UNIT GOAL_FIGURE GOAL_TEXT
    local box value what
    for box in "${boxes[@]}"; do
        what=$(box_label "$1" "$box")
        value=$(field "$textbox" "${2//BOX/$box}" "$3")
        if [ -z "$value" ]; then
            echo "| $what | failed | | | $6 | $how |"
        else
            line "$what" "$(figure "$value") $4" "the goal, $5 $4" \
                "$(calc "printf \"%.2f\", $value / $5")" "$6" "$(calc "print ($value < $5)")" "$how"
        fi
    done
}
for text in "Run1MiB a 1 MiB run of one letter" "Line10MiB a line of 10 MiB with spaces"; do
    for place in "End at the end" "Middle in the middle"; do
        box_rows "key press ${place#* } of a text box holding ${text#* }, until painted" \
            "KeyPress/BOX/${text%% *}_${place%% *}" 2 ms 2 "under 2 ms"
    done
done
for box in "${boxes[@]}"; do
    small=$(field "$textbox" "PressToHint/$box/Prose1MiB" 2)
    large=$(field "$textbox" "PressToHint/$box/Prose100MiB" 2)
    what=$(box_label "press in the first box to its hint being set, 100 MiB of lines in it" "$box")
    if [ -z "$small" ] || [ -z "$large" ]; then
        echo "| $what | failed | | | at most 1.2 | $how |"
        continue
    fi
    line "$what" "$(figure "$large") ms" "the same with 1 MiB, $(figure "$small") ms" "$(calc "printf \"%.2f\", $large / $small")" \
        "at most 1.2" "$(calc "print ($large / $small <= 1.2)")" "$how, side by side"
done
for text in "Lines10MiB 10 MiB of short lines" "Line10MiB a line of 10 MiB with spaces"; do
    box_rows "paste of ${text#* } into an empty text box until it is ready (all in, painted, a key typed after it answered)" \
        "PasteReady/BOX/${text%% *}/iterations:1" 2 ms 500 "under 0.5 s"
    box_rows "… the longest key press, painted, in the 2 s after that paste is ready" \
        "PasteKeys/BOX/${text%% *}/iterations:1/manual_time" 2 ms 16 "under 16 ms"
    box_rows "… processor time of a second idle with the focus once that paste has settled" \
        "IdleAfterPaste/BOX/${text%% *}/iterations:1/process_time" 4 ms 5 "no processor time: under 5 ms, 0.5 % of a core"
done
# The growth of resident memory with the text in the box, less the text's UTF-16, a byte of text.
for text in "Lines10MiB 10 MiB of short lines" "Line10MiB a line of 10 MiB with spaces" \
    "Lines100MiB 100 MiB of short lines" "Line100MiB a line of 100 MiB with spaces"; do
    for box in "${boxes[@]}"; do
        what=$(box_label "resident memory of a text box holding ${text#* }, less the text's UTF-16, a byte of text" "$box")
        csv=$("$build/bench/TextBoxBench" --benchmark_filter="^Resident/$box/${text%% *}/" --benchmark_format=csv \
            2>/dev/null) || true
        read -r growth bytes busy < <(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); column[$i] = i } }
            NR > 1 && $1 ~ /Resident/ && $(column["error_occurred"]) != "true" {
                print $(column["growth_MiB"]), $(column["bytes_a_byte"]), ($(column["label"]) ~ /busy/) }' <<<"$csv") ||
            true
        if [ -z "${bytes:-}" ]; then
            echo "| $what | failed | | | at most 3 bytes | TextBoxBench, a program run of its own |"
        else
            line "$what" "$(calc "printf \"%.2f\", $bytes") bytes" "the goal, 3 bytes" \
                "$(calc "printf \"%.2f\", $bytes / 3")" "at most 3 bytes" "$(calc "print ($bytes <= 3)")" \
                "TextBoxBench, a program run of its own; resident set grew by $(calc "printf \"%.0f\", $growth") MiB$(
                    [ "$busy" = 1 ] && echo ", the box still busy after 10 minutes")"
        fi
        unset growth bytes busy
    done
done

if [ -x "$build/bench/WindowListBench" ] && command -v xwininfo >/dev/null; then
    list=$("$build/bench/WindowListBench" 2>/dev/null) || { echo "perf_table: WindowListBench failed" >&2; exit 1; }
    click=$(awk '/^click on BnRefer/ { print $5 }' <<<"$list")
    walk=$(awk '/^the walk alone/ { print $8 }' <<<"$list")
    xwininfo=$(awk '/^xwininfo/ { print $5 }' <<<"$list")
    line "查阅 with 1000 extra top-level windows" "$(calc "printf \"%.2f\", $click") ms" \
        "xwininfo -root -children, $(calc "printf \"%.2f\", $xwininfo") ms" "$(calc "printf \"%.2f\", $click / $xwininfo")" \
        "at most 0.5" "$(calc "print ($click / $xwininfo <= 0.5)")" "WindowListBench, medians of 31, in turns"
    echo "| … the walk and its title reads alone | $(calc "printf \"%.2f\", $walk") ms | the same | $(calc "printf \"%.2f\", $walk / $xwininfo") | | the same run |"
    long=$("$build/bench/WindowListBench" 30000 9 --title-bytes=4096 --alone 2>/dev/null) ||
        { echo "perf_table: WindowListBench 30000 --alone failed" >&2; exit 1; }
    first=$(awk '/^first click/ { print $5 }' <<<"$long")
    later=$(awk '/^later clicks/ { print $4 }' <<<"$long")
    line "查阅 with 30000 top-level windows of 4 KiB titles, later clicks" "$(calc "printf \"%.0f\", $later") ms" \
        "the first click, $(calc "printf \"%.0f\", $first") ms" "$(calc "printf \"%.2f\", $later / $first")" \
        "at most 1.2" "$(calc "print ($later / $first <= 1.2)")" "WindowListBench --alone, median of 9 after the first"
else
    echo "(WindowListBench left out: it needs xwininfo, Debian x11-utils)"
fi

# The window list under openbox, on a server of its own: FRAMED windows framed (iconic) and as
# many unmapped, one run a size.
if [ -x "$build/bench/WindowListBench" ] && command -v xwininfo >/dev/null && command -v openbox >/dev/null &&
    command -v wmctrl >/dev/null; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    start_xvfb "$work" /dev/null || { echo "perf_table: no X server could be started" >&2; exit 1; }
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; kill "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
    declare -A per_window
    for size in 100 1000 5000; do
        rounds=$([ "$size" -ge 5000 ] && echo 3 || echo 11)
        list=$("$build/bench/WindowListBench" "$size" "$rounds" --framed 2>/dev/null) ||
            { echo "perf_table: WindowListBench $size --framed failed" >&2; exit 1; }
        click=$(awk '/^click on BnRefer/ { print $5 }' <<<"$list")
        xwininfo=$(awk '/^xwininfo/ { print $5 }' <<<"$list")
        wmctrl=$(awk '/^wmctrl/ { print $4 }' <<<"$list")
        per_window[$size]=$(calc "print $click / $size")
        line "查阅 under openbox, $size framed and $size unmapped windows" "$(calc "printf \"%.2f\", $click") ms" \
            "xwininfo -root -children, $(calc "printf \"%.2f\", $xwininfo") ms" \
            "$(calc "printf \"%.3f\", $click / $xwininfo")" "at most 1" "$(calc "print ($click / $xwininfo <= 1)")" \
            "WindowListBench --framed, medians of $rounds, in turns"
        line "… against wmctrl -l" "the same" "wmctrl -l, $(calc "printf \"%.1f\", $wmctrl") ms" \
            "$(calc "printf \"%.3f\", $click / $wmctrl")" "at most 0.1" "$(calc "print ($click / $wmctrl <= 0.1)")" \
            "the same run"
    done
    lowest=$(printf '%s\n' "${per_window[@]}" | sort -g | head -n 1)
    highest=$(printf '%s\n' "${per_window[@]}" | sort -g | tail -n 1)
    line "查阅 under openbox, the cost a framed window: highest of 100, 1000 and 5000" \
        "$(calc "printf \"%.1f\", $highest * 1000") µs" "the lowest, $(calc "printf \"%.1f\", $lowest * 1000") µs" \
        "$(calc "printf \"%.2f\", $highest / $lowest")" "at most 1.5" "$(calc "print ($highest / $lowest <= 1.5)")" \
        "the runs above (100: ${per_window[100]} ms, 1000: ${per_window[1000]} ms, 5000: ${per_window[5000]} ms a window)"
else
    echo "(WindowListBench under openbox left out: it needs xwininfo, openbox and wmctrl)"
fi

# The window list under sway, headless, on a session of its own (tests/desktop/compositor.sh):
# SIZE native toplevels of WlToplevels, and the program on Qt's wayland platform, one run a
# size, against swaymsg -t get_tree on the same session. A steady desktop, and one whose focus
# moves before each click, which the program follows from sway's events.
compositor=$root/tests/desktop/compositor.sh
if [ -x "$build/bench/DesktopListBench" ] && [ -x "$build/tests/WlToplevels" ] && command -v sway >/dev/null &&
    command -v swaymsg >/dev/null; then
    mkdir -p "$work/sway"
    if sway_env=$(bash "$compositor" start sway "$work/sway" 2>"$work/sway.err"); then
        trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; [ -z "${wm_pid:-}" ] || kill "$wm_pid" 2>/dev/null;
              bash "$compositor" stop "$work/sway" >/dev/null 2>&1; rm -rf "$work"' EXIT
        declare -A sway_per_window
        for size in 100 1000; do
            mkfifo "$work/toplevels.in"
            (
                set -a
                source "$work/sway/env"
                exec "$build/tests/WlToplevels" --count "$size" --title-prefix "窗口 " <"$work/toplevels.in" \
                    >"$work/toplevels.out" 2>&1
            ) &
            toplevels_pid=$!
            exec {toplevels_in}>"$work/toplevels.in"
            for _ in $(seq 600); do
                grep -q '^ready' "$work/toplevels.out" && break
                sleep 0.1
            done
            grep -q '^ready' "$work/toplevels.out" ||
                { echo "perf_table: WlToplevels did not map $size toplevels: $(cat "$work/toplevels.out")" >&2; exit 1; }
            for mode in steady refocus; do
                refocus=()
                [ "$mode" = refocus ] && refocus=("--refocus=swaymsg focus next >/dev/null")
                rounds=$([ "$mode" = refocus ] && echo 11 || echo 31)
                list=$(set -a && source "$work/sway/env" && QT_QPA_PLATFORM=wayland \
                    "$build/bench/DesktopListBench" "$rounds" --windows="$size" "${refocus[@]}" -- swaymsg -t get_tree \
                    2>/dev/null) || { echo "perf_table: DesktopListBench under sway failed" >&2; exit 1; }
                click=$(awk '/^click on BnRefer/ { print $5 }' <<<"$list")
                swaymsg=$(awk '/^swaymsg/ { print $3 }' <<<"$list")
                [ "$mode" = steady ] && sway_per_window[$size]=$(calc "print $click / $size")
                what="查阅 under sway, $size native toplevels"
                [ "$mode" = refocus ] && what="… the focus moved before each click"
                line "$what" "$(calc "printf \"%.2f\", $click") ms" \
                    "swaymsg -t get_tree, $(calc "printf \"%.1f\", $swaymsg") ms" \
                    "$(calc "printf \"%.3f\", $click / $swaymsg")" "at most 0.5" "$(calc "print ($click / $swaymsg <= 0.5)")" \
                    "DesktopListBench on Qt's wayland platform, medians of $rounds, in turns"
            done
            echo quit >&"$toplevels_in"
            exec {toplevels_in}>&-
            wait "$toplevels_pid" 2>/dev/null || true
            rm -f "$work/toplevels.in"
        done
        lowest=$(printf '%s\n' "${sway_per_window[@]}" | sort -g | head -n 1)
        highest=$(printf '%s\n' "${sway_per_window[@]}" | sort -g | tail -n 1)
        line "查阅 under sway, the cost a toplevel: highest of 100 and 1000" \
            "$(calc "printf \"%.1f\", $highest * 1000") µs" "the lowest, $(calc "printf \"%.1f\", $lowest * 1000") µs" \
            "$(calc "printf \"%.2f\", $highest / $lowest")" "at most 1.5" "$(calc "print ($highest / $lowest <= 1.5)")" \
            "the steady runs above (100: ${sway_per_window[100]} ms, 1000: ${sway_per_window[1000]} ms a toplevel)"
        bash "$compositor" stop "$work/sway" >/dev/null 2>&1 || true
    else
        echo "(查阅 under sway left out: $(cat "$work/sway.err"))"
    fi
else
    echo "(查阅 under sway left out: it needs sway and the build's DesktopListBench and tests/WlToplevels)"
fi
