#!/usr/bin/env bash
# The X server killed under the running program, in the states where it waits on the
# server in different ways: the program ends within a second with one line on stderr and
# status 1, never by a signal (so no core dump). X_CLIENT names the helper client.
source "$(dirname "$0")/desktop.sh"
[ -x "${X_CLIENT:-}" ] || fail "X_CLIENT must name the XClient helper"

# Each case brings the program into its state on a fresh desktop.
idle() { :; }
message_box_open() {
    xdotool key Return
    wait_until 20 visible_window '^Information$' || fail "no Information box after Enter"
}
# A paste from a clipboard owner that never answers: the program waits for the answer.
paste_waiting() {
    coproc owner { exec "$X_CLIENT" stall 2>"$work/owner.err"; }
    local line
    read -r -t 10 line <&"${owner[0]}" && [ "$line" = owner ] || fail "the helper did not take the clipboard"
    click_at 150 270
    xdotool key ctrl+v
    read -r -t 10 line <&"${owner[0]}" && [ "$line" = asked ] || fail "the program did not ask for the clipboard"
}

for case in idle message_box_open paste_waiting; do
    step "$case"
    start_desktop
    start_program
    read_client_area
    $case
    screenshot "$case"
    killed_at=$(now_ms)
    kill_x_server
    wait_until_ms 1000 program_ended || {
        wait_until 20 program_ended || fail "$case: still running 20 s after the X server was killed"
        fail "$case: ended only $(($(now_ms) - killed_at)) ms after the X server was killed," \
            "with status $program_status and stderr: $(cat "$work/program.err")"
    }
    step "ended $(($(now_ms) - killed_at)) ms after the X server, status $program_status: $(cat "$work/program.err")"
    [ "$program_status" -eq 1 ] || fail "$case: status $program_status"
    [ "$(wc -l <"$work/program.err")" -eq 1 ] && [ -n "$(tr -d '\n' <"$work/program.err")" ] ||
        fail "$case: not one line on stderr: $(cat -A "$work/program.err")"
    grep -qiE 'X11|X server|display' "$work/program.err" || fail "$case: does not say the X server went: $(cat "$work/program.err")"
    stop_desktop
done
step "passed"
