#!/usr/bin/env bash
# The built program as a user meets it: on a private X server with openbox, driven only by
# X input, read back only through what the window system, the clipboard and the screen
# show. Leaves a screenshot of each stage in $ARTIFACTS.
#   UIDEMOS=build/app/uidemos X_CLIENT=build/tests/XClient PROGRAM_TEXT=build/tests/ProgramText \
#   ARTIFACTS=build/test-artifacts/e2e tests/desktop/e2e.sh
source "$(dirname "$0")/desktop.sh"
[ -x "${X_CLIENT:-}" ] || fail "X_CLIENT must name the XClient helper"

start_desktop
start_program
read_client_area

step "the main window: its title and its client area"
[ "$(xprop -id "$main_window" _NET_WM_NAME)" = "_NET_WM_NAME(UTF8_STRING) = \"$MAIN_TITLE\"" ] ||
    fail "title: $(xprop -id "$main_window" _NET_WM_NAME)"
[ "$client_width x $client_height" = "536 x 341" ] || fail "client area $client_width x $client_height"
# The frame stands where the layout puts the window.
xwininfo -id "$main_window" | grep -q -- '-geometry 536x341+172+123$' ||
    fail "placed at $(xwininfo -id "$main_window" | grep -- -geometry)"
screenshot 01-started

step "Enter on the button that has the focus at start opens the Information box; Enter closes it"
xdotool key Return
wait_until 20 visible_window '^Information$' || fail "no Information box after Enter"
screenshot 02-information
# Its title as openbox shows it, against the same title on a window wide enough for any.
# On a loaded machine openbox has at times left the box unframed at the screen's corner, or
# its frame partly off the screen; there is no title bar then to read, and nothing to compare.
box=$(xdotool search --onlyvisible --name '^Information$' | head -n 1)
box_title=''
if wait_until 5 title_bar_on_screen "$box"; then
    box_title=$(settled_title_text_pixels "$box")
else
    echo "note: openbox showed no title bar of the active Information box on the screen; it was not compared" >&2
fi
xdotool key Return
wait_until 10 eval '! visible_window "^Information\$"' || fail "the Information box stayed open after Enter"
if [ -n "$box_title" ]; then
    coproc wide { exec "$X_CLIENT" titled Information 2>"$work/wide.err"; }
    wide_pid=$wide_PID
    read -r -t 10 ready <&"${wide[0]}" && [ "$ready" = ready ] || fail "XClient titled did not start"
    wide_window=$(xdotool search --sync --onlyvisible --name '^Information$' | head -n 1)
    wide_title=''
    if wait_until 10 title_bar_on_screen "$wide_window"; then
        wide_title=$(settled_title_text_pixels "$wide_window")
    else
        echo "note: openbox showed no title bar of the active wide window on the screen; it was not compared" >&2
    fi
    screenshot 02-wide-title
    kill "$wide_pid" 2>/dev/null || true
    wait "$wide_pid" 2>/dev/null || true
    if [ -n "$wide_title" ]; then
        [ "$wide_title" -gt 20 ] || fail "no title text found on the wide window ($wide_title pixels)"
        [ "$box_title" -eq "$wide_title" ] || fail "the box's title is cut: $box_title pixels of text against $wide_title"
    fi
fi
xdotool windowactivate --sync "$main_window"
xdotool key Return
wait_until 20 visible_window '^Information$' || fail "no Information box after Enter"
xdotool key Return
wait_until 10 eval '! visible_window "^Information\$"' || fail "the Information box stayed open after Enter"

step "a press on a word of the first box and a small movement show that word as the tooltip"
# The middle of "all" on the first line, "After all he is only a child."
move_to 86 91
xdotool click 1 mousemove_relative 3 0
wait_until 10 visible_window "^${WORD_PREFIX}all\$" || fail "no tooltip window titled ${WORD_PREFIX}all"
screenshot 03-tooltip

step "the title list holds the program's own windows, the tooltip's and the window manager's"
click_at 328 188
titles=$(copy_box_text 340 124)
for title in "$MAIN_TITLE" uidemos "${WORD_PREFIX}all" Openbox; do
    grep -qxF -- "$title" <<<"$titles" || fail "no line '$title' among the titles:"$'\n'"$titles"
done
screenshot 04-titles

step "the count of what was typed and pasted into the third box"
# Memo3 at 48,240 (257 x 65); l_stat at 416,240, growing right and down with its caption.
stat=(410 235 126 70)
replace_box_text() {  # TYPED PASTED: select all in Memo3, type TYPED, paste PASTED
    click_at 150 270
    xdotool key ctrl+a
    [ -z "$1" ] || xdotool type -- "$1"
    set_clipboard "$2"
    xdotool key ctrl+v
}
count_shows_other_than() {  # the label after a click on BnStati, once it has changed and settled
    before=$1
    click_at 360 252
    wait_until 10 eval '[ "$(pixels "${stat[@]}")" != "$before" ]' || return 1
    local a b
    b=$(pixels "${stat[@]}")
    until a=$b && b=$(pixels "${stat[@]}") && [ "$a" = "$b" ]; do sleep 0.05; done
    shown=$b
}
initial=$(pixels "${stat[@]}")
# Three Chinese characters after typed ASCII, which does not count.
replace_box_text 'abc 12 ' '中文字'
count_shows_other_than "$initial" || fail "the label did not change at the first count"
three=$shown
screenshot 05-count-3
replace_box_text '' '汉字'
count_shows_other_than "$three" || fail "the label stayed the same for 2 characters as for 3"
screenshot 06-count-2
# Three characters among full-width punctuation, Greek and kana, which do not count.
replace_box_text '' '中，文αβ字カ'
count_shows_other_than "$shown" || fail "the label stayed the same for 3 characters as for 2"
[ "$shown" = "$three" ] || fail "the label differs for 3 characters among symbols from 3 alone"
screenshot 07-count-3-among-symbols
# What the box holds is what was put in, and the count left it alone.
text=$(copy_box_text 150 270)
[ "$text" = '中，文αβ字カ' ] || fail "the third box holds '$text'"

step "closing the window through the window manager ends the program with status 0"
close_with_alt_f4 10 || fail "still running 10 s after alt+F4"
screenshot 08-closed
[ "$program_status" -eq 0 ] || fail "ended with status $program_status"
[ ! -s "$work/program.err" ] || fail "wrote to stderr"
[ ! -s "$work/program.out" ] || fail "wrote to stdout: $(cat "$work/program.out")"
step "passed"
