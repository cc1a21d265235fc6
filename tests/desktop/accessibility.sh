#!/usr/bin/env bash
# The window as a screen reader sees it, through Qt's AT-SPI bridge on an accessibility bus
# of the test's own (accessibility.py), on a desktop of its own. Needs at-spi2-core,
# gir1.2-atspi-2.0 and python3-gi, and dbus-run-session (dbus-daemon).
source "$(dirname "$0")/desktop.sh"

# Debian's own interpreter, which the python3-gi package serves.
python=/usr/bin/python3
command -v dbus-run-session >/dev/null || fail "dbus-run-session is not installed (Debian package dbus-daemon)"
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "the accessibility bus is not installed (Debian package at-spi2-core)"
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "AT-SPI's Python bindings are not installed (Debian packages python3-gi gir1.2-atspi-2.0)"

start_desktop
dbus-run-session -- "$python" "$(dirname "$0")/accessibility.py" "$UIDEMOS" "$ARTIFACTS" 2> >(grep -v 'dbus-daemon\[\|SpiRegistry' >&2)
