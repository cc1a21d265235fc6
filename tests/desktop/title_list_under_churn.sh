#!/usr/bin/env bash
# The title list while another client creates and destroys top-level windows as fast as it
# can: every click on 查阅 adds a list, and every list holds each window that lived
# throughout, whatever came and went around it. X_CLIENT names the helper client.
source "$(dirname "$0")/desktop.sh"
[ -x "${X_CLIENT:-}" ] || fail "X_CLIENT must name the XClient helper"
clicks=25

start_desktop
start_program
read_client_area
# Raised and focused before the churn starts, so that no click restacks the steady windows.
click_at 10 10

coproc churn { exec "$X_CLIENT" churn 2>"$work/churn.err"; }
churn_pid=$churn_PID
read -r -t 10 ready <&"${churn[0]}" && [ "$ready" = ready ] || fail "the churn client did not start: $(cat "$work/churn.err")"

step "$clicks clicks on 查阅 while windows come and go"
move_to 328 188
screenshot 01-churning
xdotool click --repeat "$clicks" --delay 150 1
titles=$(copy_box_text 340 124)
screenshot 02-listed
kill -TERM "$churn_pid"
read -r -t 10 made <&"${churn[0]}" || fail "the churn client did not stop"
wait "$churn_pid" || true
step "$made windows made meanwhile"
[ "$made" -gt 1000 ] || fail "only $made windows made: the desktop was not busy"

step "each list holds every window that lived throughout"
steady=$(grep -vxE 'churn [0-9]+' <<<"$titles" || true)
for title in "$MAIN_TITLE" uidemos Openbox 'steady 1' 'steady 2' 'steady 3'; do
    n=$(grep -cxF -- "$title" <<<"$steady" || true)
    [ "$n" -eq "$clicks" ] || fail "'$title' is in $n lists of $clicks"
done
# Nothing restacked the windows that stayed, so each list shows them in the same order.
lines=$(wc -l <<<"$steady")
[ $((lines % clicks)) -eq 0 ] || fail "$lines lines of steady windows in $clicks lists"
block=$(head -n $((lines / clicks)) <<<"$steady")
for ((i = 1; i < clicks; i++)); do
    [ "$(sed -n "$((i * lines / clicks + 1)),$(((i + 1) * lines / clicks))p" <<<"$steady")" = "$block" ] ||
        fail "list $((i + 1)) differs from the first in its steady windows:"$'\n'"$steady"
done
churned=$(grep -cxE 'churn [0-9]+' <<<"$titles" || true)
step "$churned titles of short-lived windows among them"
[ "$churned" -gt 0 ] || fail "no list saw any of the short-lived windows"

step "the program still answers and ends with status 0"
close_with_alt_f4 10 || fail "still running 10 s after alt+F4"
[ "$program_status" -eq 0 ] || fail "ended with status $program_status"
step "passed"
