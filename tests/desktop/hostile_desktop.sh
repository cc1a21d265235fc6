#!/usr/bin/env bash
# What a hostile desktop hands the built program, case after case from the table at the end,
# each on a fresh X server with openbox. The program never crashes or hangs, and where it
# cannot go on it says why in one line and ends with status 1. X_CLIENT names the helper
# client; CASES may name some of the cases to run only those.
source "$(dirname "$0")/desktop.sh"
[ -x "${X_CLIENT:-}" ] || fail "X_CLIENT must name the XClient helper"

# The text boxes, by a point inside each: Memo1, Memo2 and Memo3.
boxes=("Memo1 140 150" "Memo2 340 124" "Memo3 150 270")

clear_box() { click_at "$1" "$2" && xdotool key ctrl+a BackSpace; }
owner_of() { "$X_CLIENT" owner "$1"; }

# The program ended on its own within $1 seconds, with status 1 and one line on stderr
# that matches the extended regular expression $2.
ends_saying() {
    wait_until "$1" program_ended || fail "still running $1 s on"
    [ "$program_status" -eq 1 ] || fail "ended with status $program_status"
    [ "$(wc -l <"$work/program.err")" -eq 1 ] || fail "not one line on stderr: $(cat -A "$work/program.err")"
    grep -qE "^uidemos: .*($2)" "$work/program.err" || fail "does not say why: $(cat "$work/program.err")"
    [ ! -s "$work/program.out" ] || fail "wrote to stdout: $(cat "$work/program.out")"
}

# The program is still there and ends at alt+F4 with status 0, having written nothing.
closes_cleanly() {
    [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null || fail "the program has gone: $(cat "$work/program.err")"
    close_with_alt_f4 20 || fail "still running 20 s after alt+F4"
    [ "$program_status" -eq 0 ] || fail "ended with status $program_status"
    [ ! -s "$work/program.err" ] || fail "wrote to stderr: $(cat "$work/program.err")"
    [ ! -s "$work/program.out" ] || fail "wrote to stdout: $(cat "$work/program.out")"
}

# Pastes from an owner that answers one request and exits (xclip -loops 1), in each box by
# Ctrl+V, Shift+Insert and a middle click with the owner holding the primary selection:
# each box then holds exactly the text.
one_shot_paste() {
    start_desktop
    start_program
    read_client_area
    local box name x y way selection before text
    for box in "${boxes[@]}"; do
        read -r name x y <<<"$box"
        for way in ctrl+v shift+Insert middle-click; do
            text="一次 $way into $name"
            selection=CLIPBOARD
            [ "$way" = middle-click ] && selection=PRIMARY
            clear_box "$x" "$y"
            before=$(owner_of $selection)
            printf '%s' "$text" >"$work/once.txt"
            xclip -selection "${selection,,}" -i -loops 1 "$work/once.txt" >/dev/null 2>&1
            wait_until 10 eval '[ "$(owner_of $selection)" != "$before" ]' || fail "xclip did not take $selection"
            if [ "$way" = middle-click ]; then
                move_to "$x" "$y"
                xdotool click 2
            else
                xdotool key "$way"
            fi
            # xclip goes once it has answered, and the selection has no owner.
            wait_until 10 eval '[ "$(owner_of $selection)" = 0 ]' || fail "$way into $name: xclip was not asked"
            sleep 0.2
            kill -0 "$program_pid" 2>/dev/null || fail "$way into $name: the program has gone"
            [ "$(copy_box_text "$x" "$y")" = "$text" ] ||
                fail "$way into $name: the box holds '$(xclip -o -selection clipboard)'"
        done
    done
    screenshot one_shot_paste
    closes_cleanly
}

# A clipboard owner whose list of targets holds N atoms that name nothing, with the text's
# among them past the first thousand: Ctrl+V in Memo1 gives the text within a few seconds,
# the window answers pings while it reads, and nothing is said on stderr, for 4096, 100000
# and a million atoms.
junk_targets_paste() {
    start_desktop
    start_program
    read_client_area
    local count text pings owner
    for count in 4096 100000 1000000; do
        text="垃圾 $count"
        clear_box 140 150
        "$X_CLIENT" junk "$count" "$text" >"$work/junk.out" 2>&1 &
        owner=$!
        wait_until 20 grep -qx owner "$work/junk.out" || fail "the junk owner of $count atoms did not start"
        xdotool key ctrl+v
        for pings in 1 2 3; do
            "$X_CLIENT" ping "$main_window" 3 >/dev/null || fail "with $count atoms: no answer to ping $pings"
        done
        [ "$(copy_box_text 140 150)" = "$text" ] || fail "with $count atoms the box holds '$(xclip -o -selection clipboard)'"
        # The copy took the clipboard, and with it the owner went.
        wait_until 10 eval '! kill -0 "$owner" 2>/dev/null' || fail "the junk owner did not go"
        [ ! -s "$work/program.err" ] || fail "with $count atoms: $(head -c 2000 "$work/program.err")"
    done
    screenshot junk_targets_paste
    closes_cleanly
}

# Another client drags 1000 types that name nothing over each box, by Xdnd: nothing is said
# on stderr, and the window answers a ping after each drag.
junk_types_drag() {
    start_desktop
    start_program
    read_client_area
    local box name x y
    for box in "${boxes[@]}"; do
        read -r name x y <<<"$box"
        "$X_CLIENT" drag "$main_window" $((origin_x + x)) $((origin_y + y)) 1000 >/dev/null ||
            fail "the drag over $name did not run"
        "$X_CLIENT" ping "$main_window" 3 >/dev/null || fail "no answer to a ping after the drag over $name"
        [ ! -s "$work/program.err" ] || fail "a drag over $name: $(head -c 2000 "$work/program.err")"
    done
    closes_cleanly
}

# Another client sends the window 1000 messages of the window manager's protocols, each
# naming a protocol that does not exist: Qt's warning of each kind reaches stderr once, and
# the program goes on.
junk_protocols() {
    start_desktop
    start_program
    "$X_CLIENT" protocols "$main_window" 1000 >/dev/null || fail "the window did not answer a ping after the messages"
    [ "$(wc -l <"$work/program.err")" -le 2 ] || fail "$(wc -l <"$work/program.err") lines on stderr: $(head -n 5 "$work/program.err")"
    : >"$work/program.err"
    closes_cleanly
}

# The tooltip window $1 shows a text cut with an ellipsis, which is seen: the window is as
# wide as the cut text, which fills the width of the screen.
shows_its_cut() {
    local screen width
    screen=$(xwininfo -root | awk '/^ *Width:/ {print $NF}')
    width=$(xwininfo -id "$1" | awk '/^ *Width:/ {print $NF}')
    [ "$width" -gt $((screen * 9 / 10)) ] && [ "$width" -le "$screen" ] ||
        fail "the tooltip of a cut word is $width pixels wide on a screen of $screen"
}

# Another client destroys the hidden window by which the program owns the clipboard, twice:
# what the program had copied is still there for others, and later copies reach the
# clipboard and the primary selection as before.
clipboard_window_destroyed() {
    start_desktop
    start_program
    read_client_area
    local round owner text=copied
    clear_box 140 150
    xdotool type "$text"
    [ "$(copy_box_text 140 150)" = "$text" ] || fail "the first copy did not reach the clipboard"
    for round in first second; do
        owner=$(xdotool search --name '^Qt Selection Owner for ' | head -n 1)
        [ -n "$owner" ] || fail "no clipboard window at the $round round"
        xdotool windowclose "$owner"
        wait_until 10 eval '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$text" ]' ||
            fail "the clipboard lost '$text' with its window at the $round round"
        text="$text $round"
        xdotool key ctrl+End type " $round"
        [ "$(copy_box_text 140 150)" = "$text" ] || fail "no copy after the $round destruction"
        [ "$(xclip -o -selection primary 2>/dev/null)" = "$text" ] || fail "the primary selection is not the text selected"
    done
    closes_cleanly
}

# Words too wide for the screen, of narrow and of wide letters, pressed and rested on.
wide_word_hint() {
    start_desktop
    start_program
    read_client_area
    local word start
    for word in "$(printf 'a%.0s' $(seq 600))" "$(printf 'W%.0s' $(seq 150))"; do
        start="^$WORD_PREFIX${word:0:20}"
        set_clipboard "$word"
        click_at 140 150
        xdotool key ctrl+a ctrl+v
        move_to 100 100
        xdotool click 1 mousemove_relative 3 0
        wait_until 10 visible_window "$start" || fail "no tooltip of ${word:0:20}..."
        shows_its_cut "$(xdotool search --onlyvisible --name "$start" | head -n 1)"
    done
    screenshot wide_word_hint
    closes_cleanly
}

# A word of 16 MiB and more in Memo1, pressed and rested on: the tooltip shows its start,
# titled with a start of a few hundred bytes, and the program goes on.
huge_word_hint() {
    start_desktop
    start_program
    read_client_area
    local word=汉字中文 hint title bytes
    # 2^21 + 1 times 4 characters of 2 bytes each in code page 936: 16 MiB and 8 bytes.
    printf '%s' "$word" >"$work/word.txt"
    for _ in $(seq 21); do cat "$work/word.txt" "$work/word.txt" >"$work/words.txt" && mv "$work/words.txt" "$work/word.txt"; done
    printf '%s' "$word" >>"$work/word.txt"
    xclip -selection clipboard -i "$work/word.txt" >/dev/null 2>&1
    click_at 140 150
    xdotool key ctrl+a ctrl+v
    move_to 100 100
    xdotool click 1 mousemove_relative 3 0
    wait_until 60 visible_window "^$WORD_PREFIX$word" || fail "no tooltip of the word"
    screenshot huge_word_hint
    hint=$(xdotool search --onlyvisible --name "^$WORD_PREFIX$word" | head -n 1)
    title=$(LC_ALL=C.UTF-8 xprop -id "$hint" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
    bytes=$(printf '%s' "$title" | wc -c)
    [ "$bytes" -gt 100 ] && [ "$bytes" -le 4096 ] || fail "the tooltip's title holds $bytes bytes"
    [[ "$WORD_PREFIX$(head -c 6000 "$work/word.txt")" == "$title"* ]] || fail "the tooltip's title: '${title:0:100}...'"
    shows_its_cut "$hint"
    wait_until 10 eval '! visible_window "^$WORD_PREFIX"' || fail "the tooltip did not hide"
    closes_cleanly
}

# Another client destroys the tooltip's window while it shows: the next press and rest over
# Memo1 shows the tooltip again.
hint_window_destroyed() {
    start_desktop
    start_program
    read_client_area
    local hint round
    clear_box 140 150
    xdotool type hello
    for round in first second; do
        click_at 60 90
        xdotool mousemove_relative 3 0
        wait_until 10 visible_window "^${WORD_PREFIX}hello\$" || fail "no tooltip at the $round press"
        hint=$(xdotool search --onlyvisible --name "^${WORD_PREFIX}hello\$" | head -n 1)
        [ "$round" = second ] || xdotool windowclose "$hint"
    done
    screenshot hint_window_destroyed
    closes_cleanly
}

# Presses in Memo1 in a quick series, then the small movement a user makes before resting:
# the rest shows the tooltip. The X server may report the last presses at the place the
# pointer moved to, ahead of the movement, which then seems to go nowhere.
rapid_presses_hint() {
    start_desktop
    start_program
    read_client_area
    local count
    clear_box 140 150
    xdotool type hello
    for count in 50 200; do
        move_to 60 90
        xdotool click --repeat "$count" --delay 0 1 mousemove_relative 3 0
        wait_until 10 visible_window "^${WORD_PREFIX}hello\$" || fail "no tooltip after $count presses"
        wait_until 10 eval '! visible_window "^$WORD_PREFIX"' || fail "the tooltip did not hide"
    done
    closes_cleanly
}

# The main window's client area is $1 x $2 once the X server says so.
window_size_is() { xwininfo -id "$main_window" | grep -qzE "Width: $1\s+Height: $2\s"; }
resize_window() {
    xdotool windowsize "$main_window" "$1" "$2"
    wait_until 10 window_size_is "$1" "$2" || fail "the window did not take $1 x $2"
}

# 演示操作 by Enter, the box shown within $1 seconds and closed again by Enter.
run_progress_demo() {
    xdotool windowactivate --sync "$main_window" key Return
    wait_until "$1" visible_window '^Information$' || fail "no Information box within $1 s"
    xdotool key Return
    wait_until 10 eval '! visible_window "^Information\$"' || fail "the box did not close"
}

# 演示操作 in a window as wide as the X server lets it be: the bar over the wide panel is not
# drawn at every step, so the box comes up as soon as at the window's own width.
wide_window_demo() {
    start_desktop
    start_program
    local width
    for width in 7680 32767; do
        resize_window "$width" 341
        # Time for the status bar to be drawn at that width: the bar takes the panel as drawn.
        sleep 0.5
        run_progress_demo 20
    done
    screenshot wide_window_demo
    resize_window 536 341
    run_progress_demo 20
    closes_cleanly
}

# The window made as small as the X server lets it be, and other sizes too small for its
# controls, then its own size again: nothing on stderr, and the demonstration still runs.
tiny_window_quiet() {
    start_desktop
    start_program
    local size
    for size in "1 1" "2 2" "1 341" "536 1" "30 19" "53 19" "54 20" "3 400" "536 341"; do
        resize_window $size
        # Time for the window to be drawn at that size.
        sleep 0.3
        [ ! -s "$work/program.err" ] || fail "at $size: $(cat "$work/program.err")"
    done
    resize_window 1 1
    run_progress_demo 20
    resize_window 536 341
    closes_cleanly
}

# Started under a name of 120000 bytes (exec -a): the class that Qt gives each window, which
# it takes from the name, is cut as a title is.
long_program_name() {
    start_desktop
    local class
    (exec -a "$(head -c 120000 /dev/zero | tr '\0' u)" "$UIDEMOS" >"$work/program.out" 2>"$work/program.err") &
    program_pid=$!
    wait_until 20 find_main_window || fail "no window titled $MAIN_TITLE was shown"
    class=$(xprop -id "$main_window" WM_CLASS)
    [ "${#class}" -le 4096 ] || fail "WM_CLASS holds ${#class} bytes"
    [[ "$class" == 'WM_CLASS(STRING) = "uuu'* ]] || fail "WM_CLASS: ${class:0:100}"
    closes_cleanly
}

# Another client destroys the main window: the program ends and says so.
window_destroyed() {
    start_desktop
    start_program
    xdotool windowclose "$main_window"
    ends_saying 10 'window'
}
window_destroyed_under_message_box() {
    start_desktop
    start_program
    xdotool key Return
    wait_until 20 visible_window '^Information$' || fail "no Information box after Enter"
    screenshot window_destroyed_under_message_box
    xdotool windowclose "$main_window"
    ends_saying 10 'window'
}

# Another client destroys the Information box while it is shown: the click returns as if
# the box were closed, the bar goes with it, and the window takes input again (Enter on
# the demonstration button opens a fresh box).
message_box_destroyed() {
    start_desktop
    start_program
    read_client_area
    local panel box
    panel=$(pixels 0 322 536 19)
    xdotool key Return
    wait_until 20 visible_window '^Information$' || fail "no Information box after Enter"
    box=$(xdotool search --onlyvisible --name '^Information$' | head -n 1)
    [ "$(pixels 0 322 536 19)" != "$panel" ] || fail "no bar over the status bar under the box"
    xdotool windowclose "$box"
    wait_until 10 eval '[ "$(pixels 0 322 536 19)" = "$panel" ]' || fail "the bar stayed after the box was destroyed"
    xdotool windowactivate --sync "$main_window" key Return
    wait_until 20 visible_window '^Information$' || fail "the window takes no input after the box was destroyed"
    screenshot message_box_destroyed
    xdotool key Escape
    wait_until 10 eval '! visible_window "^Information\$"' || fail "Escape did not close the next box"
    closes_cleanly
}

# With the program in the C locale and in GB18030, whose WM_NAME Qt writes as mojibake,
# xdotool search --name, which reads WM_NAME alone, finds the main window by its title.
locale_title_search() {
    local locale
    for locale in C zh_CN.GB18030; do
        if [ "$locale" != C ] && ! locale -a 2>/dev/null | grep -ix zh_CN.gb18030 >/dev/null; then
            echo "skipped: locale $locale is not available (generate it with localedef, as scripts/dev test does)"
            continue
        fi
        start_desktop
        # start_program waits for xdotool search --name to find the window.
        LC_ALL=$locale start_program
        closes_cleanly
        stop_desktop
    done
}

# On a display of 8 bits a pixel the program says it needs 15 and ends, before any window.
eight_bit_display() {
    start_desktop 1280x1024x8
    "$UIDEMOS" >"$work/program.out" 2>"$work/program.err" &
    program_pid=$!
    ends_saying 20 '15'
}

# Qt's complaint about the runtime folder never reaches stderr.
runtime_folder() {
    local case
    for case in unset not_private missing; do
        start_desktop
        case $case in
        unset) unset XDG_RUNTIME_DIR ;;
        not_private) mkdir -p "$work/open" && chmod 755 "$work/open" && export XDG_RUNTIME_DIR=$work/open ;;
        missing) export XDG_RUNTIME_DIR=$work/missing ;;
        esac
        start_program
        export XDG_RUNTIME_DIR=$work/runtime
        closes_cleanly
        stop_desktop
    done
}

cases=(one_shot_paste clipboard_window_destroyed huge_word_hint wide_word_hint hint_window_destroyed long_program_name
    window_destroyed rapid_presses_hint window_destroyed_under_message_box message_box_destroyed wide_window_demo
    tiny_window_quiet eight_bit_display runtime_folder locale_title_search junk_targets_paste junk_protocols
    junk_types_drag)
for case in ${CASES:-${cases[@]}}; do
    step "$case"
    rm -f "$work/program.err" "$work/program.out"
    $case
    stop_desktop
done
step "passed"
