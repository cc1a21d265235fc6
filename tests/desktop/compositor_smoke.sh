#!/usr/bin/env bash
# The rig of the Wayland tests on one compositor (sway or kwin, the argument): started
# headless by compositor.sh, it shows native toplevels from WlToplevels and an X client
# through XWayland in its own list, follows a retitle and a close, lets a screenshot show the
# toplevels, offers the interfaces that list toplevels (on KWin only to a program its
# desktop file names), and ends with every process of its session; a client that loses it
# exits 1 with one line. Skips where the compositor cannot start here.
#   WL_TOPLEVELS=build/tests/WlToplevels ARTIFACTS=build/test-artifacts/compositor_smoke \
#   tests/desktop/compositor_smoke.sh sway
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/compositor.sh"

kind=${1:-}
unset COMPOSITOR_SIZE COMPOSITOR_SWAY_CONFIG
[ "$kind" = sway ] || [ "$kind" = kwin ] || { echo "usage: compositor_smoke.sh sway|kwin" >&2 && exit 2; }
fail() {
    echo "FAIL ($kind): $*" >&2
    [ -s "${dir:-}/compositor.log" ] && { echo "--- the compositor's log, its end:" >&2 && tail -n 20 "$dir/compositor.log" >&2; }
    exit 1
}
skip() {
    echo "skipped: $*"
    exit 77
}
step() { echo "-- $*"; }

[ -x "${WL_TOPLEVELS:-}" ] || skip "WlToplevels is not built (Debian packages libwayland-dev wayland-protocols)"
for tool in xmessage xdotool convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages x11-utils xdotool imagemagick)"
done
: "${ARTIFACTS:?ARTIFACTS must name a folder for the screenshots}"
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS/$kind".png

work=$(mktemp -d)
dir=$work/compositor
toplevels_pid='' xmessage_pid=''
cleanup() {
    local pid
    for pid in $toplevels_pid $xmessage_pid; do kill "$pid" 2>/dev/null || true; done
    stop_compositor "$dir" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; 1 after SECONDS.
wait_until() {
    local end=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# The compositor's windows of this test, as SHELL<TAB>APP<TAB>TITLE lines, sorted.
ours() { compositor_windows "$dir" | grep -E $'\t(rig |smoke )' | sort || true; }
# ours_are EXPECTED: they are exactly the lines of EXPECTED, sorted.
ours_are() {
    listed=$(ours)
    [ "$listed" = "$(sort <<<"$1")" ]
}

# The desktop file that grants WlToplevels, by the absolute path of its binary, KWin's
# window management; another copy of the binary is granted nothing.
mkdir -p "$work/data/applications"
binary=$(readlink -f "$WL_TOPLEVELS")
cat >"$work/data/applications/rig-wl-toplevels.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=WlToplevels
Exec=$binary
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_plasma_window_management
EOF
cp "$binary" "$work/wl_toplevels_elsewhere"

step "$kind starts headless"
status=0
COMPOSITOR_DATA_DIRS=$work/data start_compositor "$kind" "$dir" >"$work/start.out" 2>"$work/start.err" || status=$?
[ "$status" -ne 77 ] || skip "$(cat "$work/start.err")"
[ "$status" -eq 0 ] || fail "compositor.sh start ended with $status: $(cat "$work/start.err")"
cat "$work/start.out"
[ "$(cat "$work/start.out")" = "$(cat "$dir/env")" ] || fail "the printed environment is not DIR/env"
compositor_env "$dir"
[[ "$WAYLAND_DISPLAY" == /* ]] && [ -S "$WAYLAND_DISPLAY" ] || fail "WAYLAND_DISPLAY is no socket's absolute path"
[ -n "$DISPLAY" ] || fail "no DISPLAY"
[ "$(stat -c '%a %u' "$XDG_RUNTIME_DIR")" = "700 $(id -u)" ] || fail "XDG_RUNTIME_DIR is not private"
[ "$(dirname "$WAYLAND_DISPLAY")" != "$XDG_RUNTIME_DIR" ] || fail "XDG_RUNTIME_DIR is the compositor's"
kill -0 "$COMPOSITOR_PID" || fail "COMPOSITOR_PID $COMPOSITOR_PID runs no process"
[ "$kind" = kwin ] || [ -S "$SWAYSOCK" ] || fail "SWAYSOCK is no socket"
echo "started in $COMPOSITOR_START_MS ms"

step "the interfaces that list toplevels"
if [ "$kind" = kwin ]; then
    "$WL_TOPLEVELS" --globals | grep -q '^org_kde_plasma_window_management ' ||
        fail "KWin does not grant the window management to the program its desktop file names"
    ! "$work/wl_toplevels_elsewhere" --globals | grep -q '^org_kde_plasma_window_management ' ||
        fail "KWin grants its window management to any program"
else
    "$WL_TOPLEVELS" --globals | grep -q '^zwlr_foreign_toplevel_manager_v1 ' ||
        fail "sway offers no foreign toplevel management"
fi

step "three native toplevels and an X client"
coproc toplevels { exec "$WL_TOPLEVELS" --app-id rig.smoke --title 'rig 第一' --count 2 --title-prefix 'rig ' 2>"$work/toplevels.err"; }
toplevels_pid=$toplevels_PID
read -r -t 20 ready <&"${toplevels[0]}" && [ "$ready" = ready ] || fail "WlToplevels did not start: $(cat "$work/toplevels.err")"
xmessage -title 'rig x11' 'on XWayland' 2>"$work/xmessage.err" &
xmessage_pid=$!
x11_shell=xwayland
[ "$kind" = sway ] || x11_shell=x11
x11_line=$x11_shell$'\t'$([ "$kind" = sway ] && echo Xmessage || echo xmessage)$'\trig x11'
expected=$'xdg_shell\trig.smoke\trig 第一\nxdg_shell\trig.smoke\trig 1\nxdg_shell\trig.smoke\trig 2'
[ "$kind" = sway ] || expected=${expected//xdg_shell/wayland}
wait_until 20 ours_are "$expected"$'\n'"$x11_line" || fail "the compositor lists:"$'\n'"$listed"
xdotool search --name '^rig x11$' >/dev/null || fail "xdotool finds no X window 'rig x11' on $DISPLAY"

step "a screenshot shows the toplevels"
compositor_screenshot "$dir" "$ARTIFACTS/$kind.png" || fail "no screenshot"
size=$(identify -format '%wx%h' "$ARTIFACTS/$kind.png")
[ "$size" = 1280x800 ] || fail "the screenshot is $size"
# Each toplevel shows a square of 16 x 16 pixels of one blue, which KWin's OpenGL renderer
# gives back a little off at some pixels.
blue=$(convert "$ARTIFACTS/$kind.png" -alpha off -fuzz 8% -fill black +opaque '#3070C0' -fill white -opaque '#3070C0' \
    -format '%[fx:round(mean * w * h)]' info:)
[ "$blue" -ge $((3 * 16 * 16)) ] || fail "the screenshot shows $blue pixels of the toplevels' colour"

step "a retitle and a close reach the compositor"
ask() {
    printf '%s\n' "$1" >&"${toplevels[1]}"
    read -r -t 20 answer <&"${toplevels[0]}" && [ "$answer" = ok ] || fail "'$1' answered '${answer:-nothing}'"
}
ask 'title 2 rig 改名'
ask 'close 3'
expected=$'xdg_shell\trig.smoke\trig 第一\nxdg_shell\trig.smoke\trig 改名'
[ "$kind" = sway ] || expected=${expected//xdg_shell/wayland}
wait_until 20 ours_are "$expected"$'\n'"$x11_line" || fail "after the retitle and the close the compositor lists:"$'\n'"$listed"
ask quit
status=0
wait "$toplevels_pid" || status=$?
toplevels_pid=''
[ "$status" -eq 0 ] || fail "WlToplevels ended with $status after quit: $(cat "$work/toplevels.err")"
wait_until 20 ours_are "$x11_line" || fail "after quit the compositor lists:"$'\n'"$listed"

step "stop ends the compositor's session; a client left exits 1 with one line"
coproc toplevels { exec "$WL_TOPLEVELS" --title 'smoke left' 2>"$work/left.err"; }
toplevels_pid=$toplevels_PID
read -r -t 20 ready <&"${toplevels[0]}" && [ "$ready" = ready ] || fail "WlToplevels did not start: $(cat "$work/left.err")"
private=$(compositor_private "$dir")
session=$(cat "$dir/.session")
stop_compositor "$dir"
ps -o stat= -s "$session" | grep -qv '^Z' && fail "processes of the compositor's session outlive the stop: $(ps -o pid=,comm= -s "$session")"
[ ! -e "$private" ] || fail "the compositor's folder $private stays"
[ ! -e "$dir/env" ] || fail "DIR/env stays"
[ ! -e "/tmp/.X11-unix/X${DISPLAY#:}" ] || fail "XWayland's socket stays"
status=0
wait "$toplevels_pid" || status=$?
toplevels_pid=''
[ "$status" -eq 1 ] || fail "WlToplevels ended with $status when the compositor went"
[ "$(wc -l <"$work/left.err")" -eq 1 ] && grep -q 'lost the compositor' "$work/left.err" ||
    fail "WlToplevels said, when the compositor went: $(cat "$work/left.err")"
wait "$xmessage_pid" 2>/dev/null || true
xmessage_pid=''
echo "PASS ($kind)"
