#!/usr/bin/env bash
# 查阅 on a real compositor as the program shows it, clicked in DesktopListTest:
#   desktop_list.sh sway|kwin  starts the compositor (headless, with XWayland) and runs the
#                              test on Qt's wayland platform, then on xcb through XWayland
#   desktop_list.sh killed     starts sway and an Xvfb, and runs suite CompositorKilled on xcb
#                              on the Xvfb, with WAYLAND_DISPLAY naming the sway, which it kills
#   DESKTOP_LIST_TEST=build/tests/DesktopListTest WL_TOPLEVELS=build/tests/WlToplevels \
#   tests/desktop/desktop_list.sh sway
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "skipped: $*"
    exit 77
}

desktop=${1:-}
case "$desktop" in
sway | kwin) kind=$desktop ;;
killed) kind=sway ;;
*)
    echo "usage: desktop_list.sh sway|kwin|killed" >&2
    exit 2
    ;;
esac
[ -x "${DESKTOP_LIST_TEST:-}" ] || fail "DESKTOP_LIST_TEST must name the built DesktopListTest"
[ -n "${WL_TOPLEVELS:-}" ] || skip "WlToplevels was not built (it needs libwayland-dev and wayland-protocols)"
[ "$desktop" != killed ] || command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"

source "$here/compositor.sh"
source "$here/xvfb.sh"
work=$(mktemp -d)
xvfb_pid=''
stop_all() {
    stop_compositor "$work/compositor" >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_all EXIT

# A fresh user's environment, nothing of the caller's session.
mkdir -p "$work/home"
export HOME=$work/home
unset QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XAUTHORITY \
    SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY SWAYSOCK

# KWin lists its windows only to a program that a desktop entry names, by the absolute path
# of its binary, with the interface.
data=''
if [ "$kind" = kwin ]; then
    data=$work/data
    mkdir -p "$data/applications"
    cat >"$data/applications/uidemos-desktop-list-test.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=DesktopListTest
Exec=$(readlink -f "$DESKTOP_LIST_TEST")
X-KDE-Wayland-Interfaces=org_kde_plasma_window_management
NoDisplay=true
ENTRY
fi
status=0
COMPOSITOR_DATA_DIRS=$data start_compositor "$kind" "$work/compositor" >/dev/null || status=$?
[ "$status" -ne 77 ] || skip "$kind could not start"
[ "$status" -eq 0 ] || fail "compositor.sh start $kind failed with status $status"
compositor_env "$work/compositor"
export COMPOSITOR_DIR=$work/compositor

# run PLATFORM FILTER: the test on Qt's PLATFORM, those of its tests that FILTER names.
run() {
    echo "-- $desktop: $1"
    local status=0 leaks=()
    # Under the leak check Qt's wayland platform is given full stacks, so that its own objects
    # left at exit (tests/sanitizers/lsan.supp) are told from the program's.
    [ "$1" = wayland ] && [ -n "${LSAN_OPTIONS:-}" ] && leaks=("LSAN_OPTIONS=$LSAN_OPTIONS:fast_unwind_on_malloc=0")
    env "${leaks[@]}" QT_QPA_PLATFORM="$1" "$DESKTOP_LIST_TEST" --gtest_filter="$2" 2>&1 | tee "$work/test.out" ||
        status=$?
    [ "$status" -eq 0 ] || fail "$desktop, $1: DesktopListTest failed with status $status"
    ! grep -q '^\[  PASSED  \] 0 tests' "$work/test.out" || fail "$desktop, $1: no test ran"
}

if [ "$desktop" = killed ]; then
    start_xvfb "$work" "$work/xvfb.log" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    run xcb 'CompositorKilled.*'
else
    run wayland 'DesktopList.*'
    run xcb 'DesktopList.*'
fi
echo "PASS"
