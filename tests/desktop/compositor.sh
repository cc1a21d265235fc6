#!/usr/bin/env bash
# Real Wayland compositors with XWayland, headless, for the tests and benchmarks on Wayland
# desktops: sway (wlroots) and KWin. Run as a command or sourced for its functions.
#
#   compositor.sh start sway|kwin DIR   starts the compositor in the background, waits until
#                                       its Wayland socket and XWayland's X display answer,
#                                       writes DIR/env (KEY=VALUE lines) and prints it
#   compositor.sh stop DIR              ends the compositor and every process of its session
#   compositor.sh windows DIR           the windows the compositor holds, one a line:
#                                       SHELL<TAB>APP<TAB>TITLE, with tab, newline, carriage
#                                       return and backslash written \t \n \r \\
#                                       (sway: tree order; KWin: stacking order, topmost first)
#   compositor.sh activate DIR TITLE    focuses the window titled TITLE (the whole title, which
#                                       holds no double quote), which KWin also raises; exits
#                                       1 when no window has that title
#   compositor.sh screenshot DIR FILE   the whole screen as a PNG
#
# Sourced, it defines start_compositor KIND DIR, stop_compositor DIR, compositor_env DIR
# (exports DIR/env into the shell), compositor_windows DIR, compositor_activate DIR TITLE and
# compositor_screenshot DIR FILE.
#
# DIR/env holds WAYLAND_DISPLAY (the socket's absolute path), DISPLAY, XDG_RUNTIME_DIR (a
# private one for the caller's clients, not the compositor's), SWAYSOCK (sway),
# DBUS_SESSION_BUS_ADDRESS (KWin's own session bus), COMPOSITOR, COMPOSITOR_PID and
# COMPOSITOR_START_MS (how long the start took). Where the compositor cannot start, start
# exits (returns) 77 with one line on stderr saying why, which the tests pass on as a skip.
#
# The caller's environment may set:
#   COMPOSITOR_SIZE        the output's size, 1280x800 unless given
#   COMPOSITOR_DATA_DIRS   folders put before XDG_DATA_DIRS for KWin: KWin grants restricted
#                          interfaces such as org_kde_plasma_window_management only to a
#                          program named, by the absolute path of its binary, in the Exec of a
#                          desktop file under applications/ there that lists them in
#                          X-KDE-Wayland-Interfaces
#   COMPOSITOR_SWAY_CONFIG lines added to sway's configuration
#   COMPOSITOR_START_SECONDS how long a start may take before it gives up, 60 unless given
#
# sway refuses to run as root: under root it runs as nobody, with a runtime folder of that
# user's, and XWayland admits root's clients. Needs sway, swaymsg, Xwayland, xhost, xdpyinfo,
# setpriv, jq and python3 for sway, kwin_wayland, dbus-run-session and dbus-send for KWin, and
# grim for sway's screenshots.

# What the compositor's session runs under: a folder of its own in /tmp, short enough for
# socket paths and open to the unprivileged user whatever DIR's parents allow.
compositor_private() { cat "$1/.private" 2>/dev/null; }

# One line on stderr and the status for a skip.
compositor_cannot() {
    echo "compositor.sh: $*" >&2
    return 77
}

compositor_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# compositor_wayland_answers SOCKET: a wl_display.sync on the socket is answered by its
# callback's done event within 5 s.
compositor_wayland_answers() {
    timeout "$(compositor_left)" python3 - "$1" <<'EOF' 2>/dev/null
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
# Object 1 is the display; request 0, sync, makes object 2, a callback.
s.sendall(struct.pack("=III", 1, (12 << 16) | 0, 2))
data = b""
while True:
    chunk = s.recv(4096)
    if not chunk:
        sys.exit(1)
    data += chunk
    while len(data) >= 8:
        sender, size_opcode = struct.unpack("=II", data[:8])
        size = size_opcode >> 16
        if size < 8 or len(data) < size:
            break
        if sender == 2 and size_opcode & 0xFFFF == 0:
            sys.exit(0)
        data = data[size:]
EOF
}

# compositor_alive SID: some process of the session other than a zombie still runs.
compositor_alive() {
    ps -o stat= -s "$1" 2>/dev/null | grep -qv '^Z'
}

# compositor_spawn DIR LOG COMMAND...: runs COMMAND in the background in a session of its
# own, with none of the caller's descriptors, and leaves the session's id in DIR/.session.
compositor_spawn() {
    local dir=$1 log=$2
    shift 2
    rm -f "$dir/.session"
    (
        # A caller that reads the output of this start through a pipe must see its end.
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            [ "$fd" -gt 2 ] && eval "exec $fd>&-"
        done
        cd /
        exec setsid sh -c 'echo $$ >"$0.tmp" && mv "$0.tmp" "$0" && exec "$@"' "$dir/.session" "$@" </dev/null >"$log" 2>&1
    ) &
    local i
    for ((i = 0; i < 500; i++)); do
        [ -s "$dir/.session" ] && return 0
        sleep 0.01
    done
    return 1
}

# Every wait of a start ends by the start's deadline, compositor_deadline (in ms).
compositor_in_time() { [ "$(compositor_now_ms)" -lt "$compositor_deadline" ]; }
# The whole seconds left, at least 1, for the timeout of a client that may hang.
compositor_left() {
    local left=$(((compositor_deadline - $(compositor_now_ms) + 999) / 1000))
    echo $((left > 0 ? left : 1))
}
# Why a wait of the session SID ended: it ended, or the time ran out.
compositor_why() {
    if compositor_alive "$1"; then
        echo "no answer within $compositor_start_seconds s"
    else
        echo "it ended"
    fi
}

# compositor_wait_file FILE SID: FILE has appeared; 1 when the session ended first or the
# time ran out.
compositor_wait_file() {
    until [ -s "$1" ]; do
        compositor_alive "$2" && compositor_in_time || return 1
        sleep 0.02
    done
}

# The last lines of the compositor's log that say something, joined into one.
compositor_log_tail() {
    grep -avE '^\s*$|DEBUG' "$1" 2>/dev/null | tail -n 3 | tr '\n' ' ' | cut -c1-400
}

# start_compositor sway|kwin DIR
start_compositor() {
    local kind=$1 dir=$2
    case "$kind" in
    sway | kwin) ;;
    *)
        echo "compositor.sh: no compositor '$kind' (sway, kwin)" >&2
        return 2
        ;;
    esac
    [ -n "$dir" ] || { echo "compositor.sh: start needs a folder" >&2 && return 2; }
    mkdir -p "$dir" && dir=$(cd "$dir" && pwd) || return 2
    if [ -s "$dir/.session" ] && compositor_alive "$(cat "$dir/.session")"; then
        echo "compositor.sh: a compositor of $dir still runs; stop it first" >&2
        return 2
    fi
    local size=${COMPOSITOR_SIZE:-1280x800}
    [[ "$size" =~ ^[1-9][0-9]{1,4}x[1-9][0-9]{1,4}$ ]] || {
        echo "compositor.sh: COMPOSITOR_SIZE must be WIDTHxHEIGHT, not '$size'" >&2
        return 2
    }
    local tools tool
    if [ "$kind" = sway ]; then
        tools=(sway swaymsg Xwayland xhost xdpyinfo setpriv jq python3)
    else
        tools=(kwin_wayland Xwayland dbus-run-session dbus-send xdpyinfo python3)
    fi
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || compositor_cannot "$kind cannot start: $tool is not installed" || return
    done
    local started
    started=$(compositor_now_ms)
    compositor_start_seconds=${COMPOSITOR_START_SECONDS:-60}
    [[ "$compositor_start_seconds" =~ ^[1-9][0-9]{0,3}$ ]] || {
        echo "compositor.sh: COMPOSITOR_START_SECONDS must be a number of seconds" >&2
        return 2
    }
    compositor_deadline=$((started + compositor_start_seconds * 1000))

    rm -rf "$dir/runtime" "$dir/env"
    mkdir -m 700 "$dir/runtime"
    local private
    private=$(mktemp -d /tmp/compositor.XXXXXX) || return 2
    chmod 755 "$private"
    echo "$private" >"$dir/.private"
    # XWayland's server makes this folder itself where it is missing, for its user only.
    [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true

    if [ "$kind" = sway ]; then
        start_sway "$dir" "$private" "$size" || return
    else
        start_kwin "$dir" "$private" "$size" || return
    fi

    echo "COMPOSITOR_START_MS=$(($(compositor_now_ms) - started))" >>"$dir/env.tmp"
    mv "$dir/env.tmp" "$dir/env"
    cat "$dir/env"
}

# compositor_failed DIR WHY...: a start that failed ends its session, removes its folder and
# says why, with the status for a skip.
compositor_failed() {
    local dir=$1
    shift
    stop_compositor "$dir" 2>/dev/null
    compositor_cannot "$@"
}

start_sway() {
    local dir=$1 private=$2 size=$3 as=() user
    user=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        id nobody >/dev/null 2>&1 || compositor_cannot "sway cannot run as root, and there is no user nobody" || return
        as=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
        user=nobody
    fi
    mkdir -m 700 "$private/run" "$private/home"
    chown "$user:" "$private/run" "$private/home"
    # Run by sway once it serves clients, with the environment it gives them.
    cat >"$private/ready.sh" <<EOF
#!/bin/sh
printf 'WAYLAND_DISPLAY=%s\nDISPLAY=%s\nSWAYSOCK=%s\n' "\$XDG_RUNTIME_DIR/\$WAYLAND_DISPLAY" "\$DISPLAY" "\$SWAYSOCK" >$private/home/ready.tmp &&
    mv $private/home/ready.tmp $private/home/ready
EOF
    chmod 755 "$private/ready.sh"
    cat >"$private/sway.config" <<EOF
output * resolution $size position 0 0
# Started with sway and kept, not on the first X client and ended with the last.
xwayland force
default_border normal
focus_on_window_activation none
exec $private/ready.sh
${COMPOSITOR_SWAY_CONFIG:-}
EOF
    chmod 644 "$private/sway.config"
    compositor_spawn "$dir" "$dir/compositor.log" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$private/home" \
        XDG_RUNTIME_DIR="$private/run" LANG=C.UTF-8 WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman "${as[@]}" sway -c "$private/sway.config" ||
        compositor_failed "$dir" "sway could not be started" || return
    local sid
    sid=$(cat "$dir/.session")
    compositor_wait_file "$private/home/ready" "$sid" ||
        compositor_failed "$dir" "sway did not start ($(compositor_why "$sid")): $(compositor_log_tail "$dir/compositor.log")" ||
        return
    local wayland display swaysock
    wayland=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$private/home/ready")
    display=$(sed -n 's/^DISPLAY=//p' "$private/home/ready")
    swaysock=$(sed -n 's/^SWAYSOCK=//p' "$private/home/ready")
    [ -n "$display" ] || compositor_failed "$dir" "sway started without XWayland" || return
    # XWayland admits its own user's clients; root's are let in by that user.
    until DISPLAY=$display timeout "$(compositor_left)" "${as[@]}" xhost +si:localuser:"$(id -un)" >/dev/null 2>&1; do
        compositor_alive "$sid" && compositor_in_time ||
            compositor_failed "$dir" "XWayland's display $display took no access list ($(compositor_why "$sid"))" || return
        sleep 0.1
    done
    compositor_clients_answer "$dir" "$sid" "$wayland" "$display" || return
    SWAYSOCK=$swaysock timeout "$(compositor_left)" swaymsg -t get_version >/dev/null 2>&1 ||
        compositor_failed "$dir" "sway does not answer on its IPC socket $swaysock" || return
    {
        echo "WAYLAND_DISPLAY=$wayland"
        echo "DISPLAY=$display"
        echo "XDG_RUNTIME_DIR=$dir/runtime"
        echo "SWAYSOCK=$swaysock"
        echo "COMPOSITOR=sway"
        echo "COMPOSITOR_PID=$sid"
    } >"$dir/env.tmp"
}

# compositor_clients_answer DIR SID WAYLAND DISPLAY: the caller's clients reach both sockets.
compositor_clients_answer() {
    until compositor_wayland_answers "$3"; do
        compositor_alive "$2" && compositor_in_time ||
            compositor_failed "$1" "the Wayland socket $3 does not answer ($(compositor_why "$2")):" \
                "$(compositor_log_tail "$1/compositor.log")" || return
        sleep 0.05
    done
    until DISPLAY=$4 XAUTHORITY=/dev/null timeout "$(compositor_left)" xdpyinfo >/dev/null 2>&1; do
        compositor_alive "$2" && compositor_in_time ||
            compositor_failed "$1" "XWayland's display $4 does not admit $(id -un) ($(compositor_why "$2")):" \
                "$(compositor_log_tail "$1/compositor.log")" || return
        sleep 0.05
    done
}

start_kwin() {
    local dir=$1 private=$2 size=$3
    mkdir -m 700 "$private/run" "$private/home"
    # kwin_wayland carries a file capability, which a container may refuse to grant, failing
    # its start; a copy without it runs the same.
    cp "$(command -v kwin_wayland)" "$private/kwin_wayland"
    # Screenshots are taken by dbus-send, which KWin lets do so only when a desktop file
    # names it.
    mkdir -p "$private/share/applications"
    cat >"$private/share/applications/compositor-sh-dbus-send.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=dbus-send for the test screenshots
Exec=$(readlink -f "$(command -v dbus-send)")
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.kwin.Screenshot
EOF
    # Run by KWin once XWayland is up, with the environment it gives its clients.
    cat >"$private/ready.sh" <<EOF
#!/bin/sh
printf 'WAYLAND_DISPLAY=%s\nDISPLAY=%s\nDBUS_SESSION_BUS_ADDRESS=%s\n' "\$XDG_RUNTIME_DIR/\$WAYLAND_DISPLAY" "\$DISPLAY" "\$DBUS_SESSION_BUS_ADDRESS" >$private/home/ready.tmp &&
    mv $private/home/ready.tmp $private/home/ready
EOF
    chmod 755 "$private/ready.sh"
    # A session bus that starts no services: none of the desktop's own, such as its
    # notifications, comes up for KWin or for the programs under test.
    cat >"$private/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$private</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    local data_dirs=$private/share
    [ -z "${COMPOSITOR_DATA_DIRS:-}" ] || data_dirs=$COMPOSITOR_DATA_DIRS:$data_dirs
    compositor_spawn "$dir" "$dir/compositor.log" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$private/home" \
        XDG_RUNTIME_DIR="$private/run" XDG_DATA_DIRS="$data_dirs:/usr/local/share:/usr/share" LANG=C.UTF-8 \
        QT_LOGGING_RULES='kwin_scripting.debug=true' \
        dbus-run-session --config-file="$private/session.conf" -- "$private/kwin_wayland" --virtual --xwayland --no-lockscreen --no-kactivities --width "${size%x*}" \
        --height "${size#*x}" --socket wayland-0 "$private/ready.sh" ||
        compositor_failed "$dir" "KWin could not be started" || return
    local sid
    sid=$(cat "$dir/.session")
    compositor_wait_file "$private/home/ready" "$sid" ||
        compositor_failed "$dir" "KWin did not start ($(compositor_why "$sid")): $(compositor_log_tail "$dir/compositor.log")" ||
        return
    local wayland display bus pid
    wayland=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$private/home/ready")
    display=$(sed -n 's/^DISPLAY=//p' "$private/home/ready")
    bus=$(sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p' "$private/home/ready")
    [ -n "$display" ] || compositor_failed "$dir" "KWin started without XWayland: $(compositor_log_tail "$dir/compositor.log")" ||
        return
    compositor_clients_answer "$dir" "$sid" "$wayland" "$display" || return
    pid=$(ps -o pid=,comm= -s "$sid" | awk '$2 == "kwin_wayland" {print $1; exit}')
    {
        echo "WAYLAND_DISPLAY=$wayland"
        echo "DISPLAY=$display"
        echo "XDG_RUNTIME_DIR=$dir/runtime"
        echo "DBUS_SESSION_BUS_ADDRESS=$bus"
        echo "COMPOSITOR=kwin"
        echo "COMPOSITOR_PID=$pid"
    } >"$dir/env.tmp"
}

# stop_compositor DIR: ends every process of the compositor's session, TERM first and KILL
# after 5 s, and removes its private folder and the X display's leftovers.
stop_compositor() {
    local dir=$1 sid='' pids i display
    [ -n "$dir" ] || { echo "compositor.sh: stop needs a folder" >&2 && return 2; }
    [ -s "$dir/.session" ] && sid=$(cat "$dir/.session")
    if [[ "$sid" =~ ^[0-9]+$ ]]; then
        display=$(sed -n 's/^DISPLAY=://p' "$dir/env" 2>/dev/null)
        for signal in TERM KILL; do
            pids=$(ps -o pid= -s "$sid" 2>/dev/null) || true
            [ -n "$pids" ] && kill -"$signal" $pids 2>/dev/null
            for ((i = 0; i < 250; i++)); do
                compositor_alive "$sid" || break 2
                sleep 0.02
            done
        done
        # Reaps it where the caller's shell started it.
        wait "$sid" 2>/dev/null || true
        # A server killed leaves its lock and socket behind.
        if [[ "$display" =~ ^[0-9]+$ ]] && [ -f "/tmp/.X$display-lock" ]; then
            local holder
            holder=$(tr -dc '0-9' <"/tmp/.X$display-lock" 2>/dev/null)
            [[ "$holder" =~ ^[0-9]+$ ]] && ! ps -o stat= -p "$holder" 2>/dev/null | grep -qv '^Z' &&
                rm -f "/tmp/.X$display-lock" "/tmp/.X11-unix/X$display"
        fi
    fi
    local private
    private=$(compositor_private "$dir")
    [[ "$private" == /tmp/compositor.* ]] && rm -rf "$private"
    rm -f "$dir/.session" "$dir/.private" "$dir/env"
    return 0
}

# compositor_env DIR: exports the variables of DIR/env into the shell.
compositor_env() {
    local line
    [ -s "$1/env" ] || { echo "compositor.sh: no compositor runs for $1" >&2 && return 1; }
    while IFS= read -r line; do
        export "${line?}"
    done <"$1/env"
}

# compositor_windows DIR: the compositor's windows, as the usage above says.
compositor_windows() {
    local dir=$1
    [ -s "$dir/env" ] || { echo "compositor.sh: no compositor runs for $dir" >&2 && return 1; }
    (
        compositor_env "$dir" || exit 1
        case "$COMPOSITOR" in
        sway)
            swaymsg -t get_tree -r | jq -r '.. | objects | select(has("shell")) |
                [.shell, (.app_id // .window_properties.class // ""), (.name // "")] | @tsv'
            ;;
        kwin) compositor_kwin_windows "$dir" ;;
        esac
    )
}

# compositor_kwin_script DIR BODY: runs the JavaScript BODY in KWin, where out(TEXT) prints a
# line; prints those lines. KWin's scripts print to its log, so each line goes after a mark
# that no earlier script used.
compositor_kwin_script() {
    local dir=$1 body=$2 private mark script id i
    private=$(compositor_private "$dir")
    mark="script-$$-$RANDOM$RANDOM"
    script=$private/$mark.js
    {
        echo "function out(text) { print(\"$mark\t\" + text); }"
        echo "$body"
        echo "print(\"$mark end\");"
    } >"$script"
    id=$(dbus-send --session --print-reply=literal --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.loadScript string:"$script" string:"$mark" | awk '{print $NF}') || return 1
    # KWin runs no script on a start that expects no reply.
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null || return 1
    for ((i = 0; i < 250; i++)); do
        grep -aq "$mark end" "$dir/compositor.log" && break
        sleep 0.02
    done
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript \
        string:"$mark" >/dev/null
    rm -f "$script"
    grep -aq "$mark end" "$dir/compositor.log" || {
        echo "compositor.sh: KWin's script $id did not run to its end" >&2
        return 1
    }
    # A script may print nothing, a desktop without windows.
    { grep -a "$mark	" "$dir/compositor.log" || true; } | sed "s/^.*$mark	//"
}

compositor_kwin_windows() {
    compositor_kwin_script "$1" '
function field(text) {
    return String(text).replace(/\\/g, "\\\\").replace(/\t/g, "\\t").replace(/\n/g, "\\n").replace(/\r/g, "\\r");
}
var windows = workspace.clientList();
windows.sort(function(a, b) { return b.stackingOrder - a.stackingOrder; });
for (var i = 0; i < windows.length; ++i) {
    var w = windows[i];
    out((w.windowId ? "x11" : "wayland") + "\t" + field(w.resourceClass) + "\t" + field(w.caption));
}'
}

# compositor_activate DIR TITLE: as the usage above says.
compositor_activate() {
    local dir=$1 title=$2
    [ -s "$dir/env" ] || { echo "compositor.sh: no compositor runs for $dir" >&2 && return 1; }
    [[ "$title" != *'"'* ]] || { echo "compositor.sh: activate takes no title with a double quote" >&2 && return 2; }
    (
        compositor_env "$dir" || exit 1
        case "$COMPOSITOR" in
        sway)
            # sway's criteria match a regular expression: every other character stands for itself.
            local pattern
            pattern=$(printf '%s' "$title" | sed 's/[][\\.^$*+?(){}|]/\\&/g')
            swaymsg "[title=\"^$pattern\$\"] focus" >/dev/null
            ;;
        kwin)
            local quoted found
            quoted=$(jq -an --arg title "$title" '$title') || exit 1
            found=$(compositor_kwin_script "$dir" "
var windows = workspace.clientList();
for (var i = 0; i < windows.length; ++i) {
    if (String(windows[i].caption) === $quoted) {
        workspace.activeClient = windows[i];
        out(\"activated\");
        break;
    }
}") || exit 1
            [ "$found" = activated ] || { echo "compositor.sh: KWin has no window titled $title" >&2 && exit 1; }
            ;;
        esac
    )
}

# compositor_screenshot DIR FILE: the whole screen as a PNG.
compositor_screenshot() {
    local dir=$1 file=$2
    [ -s "$dir/env" ] || { echo "compositor.sh: no compositor runs for $dir" >&2 && return 1; }
    (
        compositor_env "$dir" || exit 1
        case "$COMPOSITOR" in
        sway) grim "$file" ;;
        kwin)
            local shot
            shot=$(dbus-send --session --print-reply=literal --dest=org.kde.KWin /Screenshot \
                org.kde.kwin.Screenshot.screenshotFullscreen boolean:false) || exit 1
            shot=$(echo $shot)
            [[ "$shot" == /tmp/* ]] && mv "$shot" "$file"
            ;;
        esac
    )
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -uo pipefail
    usage="usage: compositor.sh start sway|kwin DIR | stop DIR | windows DIR | activate DIR TITLE | screenshot DIR FILE"
    case "${1:-} $#" in
    "start 3") start_compositor "$2" "$3" ;;
    "stop 2") stop_compositor "$2" ;;
    "windows 2") compositor_windows "$2" ;;
    "activate 3") compositor_activate "$2" "$3" ;;
    "screenshot 3") compositor_screenshot "$2" "$3" ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
    esac
    exit
fi
