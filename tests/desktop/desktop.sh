# Shared by the desktop tests: a private X server with a real window manager, the program
# on it, and the few things a user does to it and sees of it. Sourced, not run.
#
# Needs Xvfb (xvfb), openbox, xdotool, xclip, xwininfo and xprop (x11-utils), and import
# (imagemagick). The caller sets UIDEMOS to the program, PROGRAM_TEXT to the ProgramText
# helper, which gives the program's own texts, and ARTIFACTS to a folder for screenshots.

set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    [ -n "${work:-}" ] && [ -s "$work/program.err" ] && { echo "--- program's stderr:" >&2; cat "$work/program.err" >&2; }
    exit 1
}
step() { echo "-- $*"; }

# Without them there is no desktop to test on: exit with ctest's status for skipped.
for tool in Xvfb openbox xdotool xclip xwininfo xprop import; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (Debian packages: xvfb openbox xdotool xclip x11-utils imagemagick)"
        exit 77
    fi
done
[ -x "${UIDEMOS:-}" ] || fail "UIDEMOS must name the built program"
[ -x "${PROGRAM_TEXT:-}" ] || fail "PROGRAM_TEXT must name the ProgramText helper"
# The main window's title, and the start of every tooltip and of its window's title.
MAIN_TITLE=$("$PROGRAM_TEXT" Form1) && WORD_PREFIX=$("$PROGRAM_TEXT" WordPrefix) ||
    fail "ProgramText gave no texts"
readonly MAIN_TITLE WORD_PREFIX
: "${ARTIFACTS:?ARTIFACTS must name a folder for the screenshots}"
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS"/*.png

work=$(mktemp -d)
xvfb_pid='' wm_pid='' program_pid=''
# Ends the program, the window manager and the X server, those still running.
stop_desktop() {
    local pid
    for pid in $program_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $program_pid $wm_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
    xvfb_pid='' wm_pid='' program_pid=''
}
trap 'stop_desktop; rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_until SECONDS COMMAND...: runs COMMAND every 20 ms until it succeeds; fails after
# SECONDS; wait_until_ms takes the deadline in milliseconds.
wait_until() { wait_until_ms $(($1 * 1000)) "${@:2}"; }
wait_until_ms() {
    local end=$(( $(now_ms) + $1 ))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$end" ] || return 1
        sleep 0.02
    done
}

# The environment of a fresh user: own home and runtime folder, nothing of the caller's
# session.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XAUTHORITY \
    SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# Starts an X server (with a screen of $1, as Xvfb's -screen takes it, when given) and
# openbox on it, and points DISPLAY at them.
start_desktop() {
    start_xvfb "$work" "$work/xvfb.log" "${1:-}" || fail "no X server could be started"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until 10 wm_ready || fail "openbox did not start: $(cat "$work/openbox.log")"
}
# Kills the X server as a crash would, leaving its lock and socket behind as a crash does: the
# next server on that display clears them itself, and by the time this could, a server of
# another test may have taken the display and those files are its own.
kill_x_server() {
    kill -KILL "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=''
}
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts the program and waits for its main window to be shown; main_window holds its id.
start_program() {
    "$UIDEMOS" >"$work/program.out" 2>"$work/program.err" &
    program_pid=$!
    wait_until 20 find_main_window || fail "no window titled $MAIN_TITLE was shown"
}
find_main_window() {
    main_window=$(xdotool search --onlyvisible --name "^$MAIN_TITLE\$" 2>/dev/null | head -n 1)
    [ -n "$main_window" ]
}

# The main window's client area on the screen: origin_x, origin_y, client_width, client_height.
read_client_area() {
    local info
    info=$(xwininfo -id "$main_window")
    origin_x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    origin_y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    client_width=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    client_height=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
}

# Pointer actions at a point of the main window's client area. xdotool's --sync waits for the
# pointer to move, for 15 s when it is there already.
move_to() {
    local x=$((origin_x + $1)) y=$((origin_y + $2))
    [ "$(xdotool getmouselocation --shell | head -n 2 | tr '\n' ' ')" = "X=$x Y=$y " ] || xdotool mousemove --sync "$x" "$y"
}
click_at() { move_to "$1" "$2" && xdotool click 1; }

# Closes the main window as a user does, by alt+F4 to openbox, and waits up to $1 seconds for
# the program to end. Under load openbox has at times let the key go by, so the key is given
# again every 5 s, and each time said; a program that does not end at all still fails, with
# what the desktop showed.
close_with_alt_f4() {
    local i
    for ((i = 0; i < ($1 + 4) / 5; i++)); do
        xdotool windowactivate --sync "$main_window" key alt+F4 2>/dev/null || true
        wait_until 5 program_ended && return 0
        echo "note: still running 5 s after alt+F4; pressing it again" >&2
    done
    screenshot not-closed
    echo "active window: $(xdotool getactivewindow 2>&1), main window: $main_window" >&2
    xprop -id "$main_window" WM_STATE _NET_WM_STATE >&2 2>&1 || true
    echo "--- openbox's output:" >&2
    cat "$work/openbox.log" >&2
    return 1
}

# The program has ended; its status is in program_status.
program_ended() {
    kill -0 "$program_pid" 2>/dev/null && return 1
    program_status=0
    wait "$program_pid" || program_status=$?
    program_pid=''
}

# A visible top-level window whose title matches the regular expression $1.
visible_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# The whole text of a text box as the clipboard gets it from the box: click, select all, copy.
copy_box_text() {
    set_clipboard ''
    click_at "$1" "$2"
    xdotool key ctrl+a ctrl+c
    wait_until 10 clipboard_filled || fail "nothing reached the clipboard from the box at $1,$2"
    xclip -o -selection clipboard
}
clipboard_filled() { [ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]; }

# Puts $1 on the clipboard, once the clipboard gives it back: xclip stays in the background
# and serves it until another client takes the clipboard.
set_clipboard() {
    printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1
    clipboard_text=$1
    wait_until 10 eval '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$clipboard_text" ]' ||
        fail "xclip could not take the clipboard"
}

# The raw pixels of a rectangle of the client area (x y width height), as a checksum.
pixels() {
    import -window root -crop "$3x$4+$((origin_x + $1))+$((origin_y + $2))" rgb:- | md5sum | cut -d' ' -f1
}

# How many pixels of the frame's title bar above window $1 show the colour of an active
# title's text (white in openbox's theme): the same title cut short shows fewer.
title_text_pixels() {
    local info x y width extents left top
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    width=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //')
    left=$(cut -d, -f1 <<<"$extents")
    top=$(cut -d, -f3 <<<"$extents" | tr -d ' ')
    import -window root -crop "$((width + 2 * left))x${top}+$((x - left))+$((y - top))" -depth 8 txt:- |
        grep -cE ': \(25[0-5],25[0-5],25[0-5](,255)?\)' || true
}

# Whether window $1 is the active window in a frame with a title bar that lies wholly on the
# screen, so that its title can be read off a screenshot.
title_bar_on_screen() {
    local info x y extents left top
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || return 1
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [ -n "$extents" ] || return 1
    left=$(cut -d, -f1 <<<"$extents" | tr -d ' ')
    top=$(cut -d, -f3 <<<"$extents" | tr -d ' ')
    [ "$top" -gt 0 ] && [ "$((x - left))" -ge 0 ] && [ "$((y - top))" -ge 0 ]
}

# The same, once the window manager has drawn the frame: two reads a little apart agree.
settled_title_text_pixels() {
    local before now i
    before=$(title_text_pixels "$1")
    for ((i = 0; i < 50; i++)); do
        sleep 0.1
        now=$(title_text_pixels "$1")
        [ "$now" -gt 0 ] && [ "$now" -eq "$before" ] && break
        before=$now
    done
    echo "$now"
}

# Keeps a screenshot of the whole screen as ARTIFACTS/NAME.png.
screenshot() { import -window root "$ARTIFACTS/$1.png"; }
