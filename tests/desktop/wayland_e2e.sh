#!/usr/bin/env bash
# The built program as a user meets it on a Wayland desktop (sway, headless, with XWayland),
# once on Qt's wayland platform, which it takes itself where WAYLAND_DISPLAY is set, and once
# on xcb through XWayland: start; the hint at the pointer after a press and a rest, and gone
# again; the progress demonstration, its Information box modal over the window and closed by
# Enter; 查阅's list read back from the second box by select all and copy; the program ended
# by closing its window. Input goes through a virtual pointer (WlPointer) and keyboard
# (wtype); screenshots of each stage go to $ARTIFACTS.
#   UIDEMOS=build/app/uidemos PROGRAM_TEXT=build/tests/ProgramText WL_POINTER=build/tests/WlPointer \
#   ARTIFACTS=build/test-artifacts/wayland_e2e tests/desktop/wayland_e2e.sh
set -euo pipefail
here=$(dirname "$0")

fail() {
    echo "FAIL: $*" >&2
    [ -n "${work:-}" ] && [ -s "$work/program.err" ] && { echo "--- program's stderr:" >&2; cat "$work/program.err" >&2; }
    exit 1
}
step() { echo "-- $*"; }
skip() {
    echo "skipped: $*"
    exit 77
}

for tool in sway grim wtype wl-paste xclip jq convert; do
    command -v "$tool" >/dev/null ||
        skip "$tool is not installed (Debian packages: sway grim wtype wl-clipboard xclip jq imagemagick)"
done
[ -x "${UIDEMOS:-}" ] || fail "UIDEMOS must name the built program"
[ -x "${PROGRAM_TEXT:-}" ] || fail "PROGRAM_TEXT must name the ProgramText helper"
[ -n "${WL_POINTER:-}" ] || skip "WlPointer was not built (it needs wayland-scanner and libwayland-dev)"
[ -x "$WL_POINTER" ] || fail "WL_POINTER must name the WlPointer helper"
[ -f "$here/compositor.sh" ] || fail "no $here/compositor.sh"
: "${ARTIFACTS:?ARTIFACTS must name a folder for the screenshots}"
MAIN_TITLE=$("$PROGRAM_TEXT" Form1) && WORD_PREFIX=$("$PROGRAM_TEXT" WordPrefix) || fail "ProgramText gave no texts"
readonly MAIN_TITLE WORD_PREFIX
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS"/*.png

source "$here/compositor.sh"
work=$(mktemp -d)
program_pid='' pointer_pid=''
stop_all() {
    local pid
    exec 3>&- 2>/dev/null || true
    for pid in $program_pid $pointer_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $program_pid $pointer_pid; do wait "$pid" 2>/dev/null || true; done
    stop_compositor "$work/sway" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop_all EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after SECONDS.
wait_until() {
    local end=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# A fresh user's environment, nothing of the caller's session.
mkdir -p "$work/home"
export HOME=$work/home
unset QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XAUTHORITY \
    SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY
export COMPOSITOR_SIZE=1024x768
# Floating, as on a stacking desktop, the window keeps the layout's size.
COMPOSITOR_SWAY_CONFIG="for_window [title=\"^$MAIN_TITLE\$\"] floating enable"
export COMPOSITOR_SWAY_CONFIG
status=0
start_compositor sway "$work/sway" >/dev/null || status=$?
[ "$status" -eq 77 ] && skip "sway could not start"
[ "$status" -eq 0 ] || fail "compositor.sh start sway failed with status $status"
compositor_env "$work/sway"

screenshot() { grim "$ARTIFACTS/$1.png"; }

# The shell and title of every toplevel sway holds, one a line.
windows() { compositor_windows "$work/sway"; }
has_window() { windows | cut -f 1,3 | grep -qxF "$1"$'\t'"$2"; }
has_title() { windows | cut -f 3 | grep -qxF "$1"; }

# The main window's content area on the screen: origin_x, origin_y.
read_origin() {
    local rect
    rect=$(swaymsg -t get_tree -r | jq -r --arg t "$MAIN_TITLE" \
        '[.. | objects | select(has("shell") and .name == $t)][0] | "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y)"')
    read -r origin_x origin_y <<<"$rect"
    [[ "$origin_x" =~ ^[0-9]+$ && "$origin_y" =~ ^[0-9]+$ ]] || fail "no place of the main window in sway's tree"
}

# The pointer: a WlPointer that lives through the run, fed one command a line.
start_pointer() {
    mkfifo "$work/pointer.in"
    "$WL_POINTER" 1024 768 <"$work/pointer.in" >"$work/pointer.out" 2>"$work/pointer.err" &
    pointer_pid=$!
    exec 3>"$work/pointer.in"
    wait_until 10 grep -qx ready "$work/pointer.out" || fail "WlPointer did not start: $(cat "$work/pointer.err")"
}
pointer_commands=0
pointer() {
    echo "$*" >&3
    pointer_commands=$((pointer_commands + 1))
    wait_until 10 eval '[ "$(grep -cx ok "$work/pointer.out")" -ge "$pointer_commands" ]' ||
        fail "WlPointer did not take \"$*\": $(cat "$work/pointer.err")"
}
# At a point of the main window's content area.
move_to() { pointer move $((origin_x + $1)) $((origin_y + $2)); }
click_at() {
    move_to "$1" "$2"
    pointer press
    pointer release
}
# Keys through a virtual keyboard of wtype's own, which the program must first learn of
# before the keys come.
keys() { wtype -s 300 "$@"; }

# A part of the screen, WxH+X+Y of the content area, as a hash of its pixels.
region_hash() {
    local geometry=$1 x y
    x=$((origin_x + $(cut -d+ -f2 <<<"$geometry")))
    y=$((origin_y + $(cut -d+ -f3 <<<"$geometry")))
    grim -g "$x,$y ${geometry%%+*}" - | convert png:- rgb:- | md5sum | cut -d' ' -f1
}
region_is() { [ "$(region_hash "$1")" = "$2" ]; }
region_is_not() { [ "$(region_hash "$1")" != "$2" ]; }

# What the second box holds, by select all and copy.
read_memo2() {
    click_at 340 150
    keys -M ctrl a -m ctrl -s 100 -M ctrl c -m ctrl
    sleep 0.3
    if [ "$1" = xcb ]; then
        DISPLAY=$DISPLAY timeout 5 xclip -o -selection clipboard
    else
        timeout 5 wl-paste -n
    fi
}

start_pointer
for platform in wayland xcb; do
    case "$platform" in
    # Where WAYLAND_DISPLAY is set the program takes Qt's wayland platform itself.
    # Under the leak check Qt's wayland platform is given full stacks, so that its own objects
    # left at exit (tests/sanitizers/lsan.supp) are told from the program's.
    wayland) shell=xdg_shell run=(env ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS:fast_unwind_on_malloc=0} "$UIDEMOS") ;;
    xcb) shell=xwayland run=("$UIDEMOS" -platform xcb) ;;
    esac

    step "$platform: start; the window is shown as a $shell toplevel"
    "${run[@]}" >"$work/program.out" 2>"$work/program.err" &
    program_pid=$!
    wait_until 20 has_window "$shell" "$MAIN_TITLE" || fail "no $shell window titled $MAIN_TITLE: $(windows)"
    # Away from the middle of the screen, where the Information box will stand.
    swaymsg "[title=\"^$MAIN_TITLE\$\"] move position 0 0" >/dev/null
    sleep 0.5
    read_origin
    screenshot "$platform-01-started"

    step "$platform: a press on \"all\" and a rest bring up the hint at the pointer, which hides again"
    # Where the hint shows below the pointer, in the first box: clear of the pointer's own
    # image, which the screenshots hold, and of the caret above.
    below='40x10+100+120'
    click_at 92 92
    sleep 0.2
    before=$(region_hash "$below")
    move_to 94 93
    wait_until 10 region_is_not "$below" "$before" || fail "no hint appeared below the pointer"
    screenshot "$platform-02-hint"
    wait_until 15 region_is "$below" "$before" || fail "the hint stayed"

    step "$platform: 演示操作 runs the bar over the second panel, the Information box is modal, Enter closes it"
    panel='200x12+60+326'
    empty_panel=$(region_hash "$panel")
    click_at 484 92
    wait_until 20 has_title Information || fail "no Information box: $(windows)"
    sleep 0.5
    screenshot "$platform-03-information"
    region_is_not "$panel" "$empty_panel" || fail "no progress bar over the second panel"
    # A click on 查阅 beside the modal box lists nothing.
    click_at 328 188
    swaymsg '[title="^Information$"] focus' >"$work/swaymsg.out" ||
        fail "the Information box could not be focused: $(cat "$work/swaymsg.out")"
    keys -k Return
    wait_until 10 eval '! has_title Information' || fail "the Information box stayed open after Enter"
    wait_until 5 region_is "$panel" "$empty_panel" || fail "the progress bar stayed after the box closed"

    step "$platform: 查阅 lists the program's windows"
    click_at 328 188
    listed=$(read_memo2 "$platform") || fail "nothing could be read back from the second box"
    printf '%s\n' "$listed" >"$ARTIFACTS/$platform-memo2.txt"
    screenshot "$platform-04-listed"
    grep -qxF "$MAIN_TITLE" <<<"$listed" || fail "the list lacks the main window's title: $listed"
    grep -qxF "${WORD_PREFIX}all" <<<"$listed" || fail "the list lacks the hint window's title: $listed"
    # The hint window is listed once a list.
    [ "$(grep -cxF "${WORD_PREFIX}all" <<<"$listed")" -eq 1 ] ||
        fail "more than one list: the click beside the modal box was taken: $listed"
    [ "$(grep -cxF "$MAIN_TITLE" <<<"$listed")" -eq 1 ] || fail "the main window is listed more than once: $listed"

    step "$platform: closing the window ends the program with status 0 and no output"
    swaymsg "[title=\"^$MAIN_TITLE\$\"] kill" >/dev/null
    wait_until 10 eval '! kill -0 "$program_pid" 2>/dev/null' || fail "the program still runs after its window closed"
    status=0
    wait "$program_pid" || status=$?
    program_pid=''
    [ "$status" -eq 0 ] || fail "ended with status $status"
    [ ! -s "$work/program.err" ] || fail "wrote on stderr: $(cat "$work/program.err")"
done
echo "PASS"
