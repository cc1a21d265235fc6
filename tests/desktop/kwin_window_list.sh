#!/usr/bin/env bash
# 查阅 on KWin (headless, with XWayland), read back through AT-SPI (kwin_window_list.py), on
# an accessibility bus of the test's own:
#   - the program built, on XWayland, where KWin has granted it nothing: the window list is
#     hidden from it, so 查阅 marks the status bar, and the pointer on the mark shows why;
#   - the program installed by `cmake --install` into a scratch prefix whose desktop entry
#     KWin reads, on Qt's wayland platform: KWin grants it its window list, and 查阅 lists a
#     native window of another client.
# Screenshots of each stage go to $ARTIFACTS.
#   UIDEMOS=build/app/uidemos PROGRAM_TEXT=build/tests/ProgramText WL_TOPLEVELS=build/tests/WlToplevels \
#   UIDEMOS_BUILD_DIR=build ARTIFACTS=build/test-artifacts/kwin_window_list tests/desktop/kwin_window_list.sh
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

python=/usr/bin/python3
for tool in kwin_wayland xdotool dbus-run-session; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages: kwin-wayland xdotool dbus-daemon)"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the accessibility bus is not installed (Debian package at-spi2-core)"
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    skip "AT-SPI's Python bindings are not installed (Debian packages python3-gi gir1.2-atspi-2.0)"
[ -x "${UIDEMOS:-}" ] || fail "UIDEMOS must name the built program"
[ -x "${PROGRAM_TEXT:-}" ] || fail "PROGRAM_TEXT must name the ProgramText helper"
[ -d "${UIDEMOS_BUILD_DIR:-}" ] || fail "UIDEMOS_BUILD_DIR must name the build tree"
[ -n "${WL_TOPLEVELS:-}" ] || skip "WlToplevels was not built (it needs libwayland-dev and wayland-protocols)"
: "${ARTIFACTS:?ARTIFACTS must name a folder for the screenshots}"
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS"/*.png
export PROGRAM_TEXT COMPOSITOR_SH=$here/compositor.sh

source "$here/compositor.sh"
work=$(mktemp -d)
toplevels_pid=''
trap 'exec 4>&- 2>/dev/null || true; [ -z "$toplevels_pid" ] || kill "$toplevels_pid" 2>/dev/null || true;
      stop_compositor "$work/kwin" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

mkdir -p "$work/home"
export HOME=$work/home
unset QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XAUTHORITY \
    SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY
export COMPOSITOR_SIZE=1024x768

# kwin DATA-DIRS: KWin started afresh, reading desktop entries from DATA-DIRS too.
kwin() {
    stop_compositor "$work/kwin" >/dev/null 2>&1 || true
    local status=0
    COMPOSITOR_DATA_DIRS=$1 start_compositor kwin "$work/kwin" >/dev/null || status=$?
    [ "$status" -ne 77 ] || skip "KWin could not start"
    [ "$status" -eq 0 ] || fail "compositor.sh start kwin failed with status $status"
    compositor_env "$work/kwin"
}
# The check of kwin_window_list.py, on a session bus with an accessibility bus of its own.
read_through_atspi() {
    dbus-run-session -- "$python" "$here/kwin_window_list.py" "$@" 2> >(grep -v 'dbus-daemon\[\|SpiRegistry' >&2)
}

echo "-- not granted: the program on XWayland"
kwin ""
read_through_atspi hidden "$work/kwin" "$ARTIFACTS/hidden-" "$UIDEMOS" -platform xcb ||
    fail "the desktop that hides its windows"

echo "-- granted through the installed desktop entry: the installed program on Qt's wayland platform"
cmake --install "$UIDEMOS_BUILD_DIR" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$work/install.log")"
entry=$work/usr/share/applications/io.github.uidemos.UiDemos.desktop
grep -qxF "Exec=$work/usr/bin/uidemos" "$entry" || fail "the installed entry's Exec: $(grep Exec= "$entry")"
kwin "$work/usr/share"
mkfifo "$work/toplevels.in"
"$WL_TOPLEVELS" --title "kwin-native" <"$work/toplevels.in" >"$work/toplevels.out" 2>&1 &
toplevels_pid=$!
exec 4>"$work/toplevels.in"
for ((i = 0; i < 200; i++)); do
    grep -qx ready "$work/toplevels.out" && break
    sleep 0.05
done
grep -qx ready "$work/toplevels.out" || fail "WlToplevels did not start: $(cat "$work/toplevels.out")"
# A window mapped is not yet one KWin lists to its clients, on a busy machine.
for ((i = 0; i < 100; i++)); do
    compositor_windows "$work/kwin" 2>/dev/null | grep -qP '^wayland\t[^\t]*\tkwin-native$' && break
    sleep 0.1
done
read_through_atspi listed "$work/kwin" "$ARTIFACTS/granted-" --title "kwin-native" "$work/usr/bin/uidemos" ||
    fail "the desktop that grants its window list; KWin holds:
$(compositor_windows "$work/kwin" 2>&1)
WlToplevels said: $(cat "$work/toplevels.out")"
echo "PASS"
