#!/usr/bin/env bash
# WM_NAME of each window of the program, the main window's, the tooltip's and the message
# box's, as xprop reads it through Xlib, with the program run in each locale it may meet: the
# C locale, a missing one, GB18030, GBK and UTF-8. A locale that this system lacks is skipped,
# and said so.
source "$(dirname "$0")/desktop.sh"

# A Latin-1 title, in a STRING, and a word for the tooltip: a character of code page 936 that
# GB 2312 lacks, then one of Latin-1, after the prefix of GB 2312.
INFORMATION=Information
WORD=堃é

# locale -a spells zh_CN.GB18030 zh_CN.gb18030 and zh_CN.UTF-8 zh_CN.utf8.
have_locale() {
    local want
    want=$(tr '[:upper:]' '[:lower:]' <<<"$1" | tr -d -)
    locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | tr -d - | grep -xF "$want" >/dev/null
}

# Window $1's WM_NAME is the title $3 in a property of type $2.
has_wm_name() {
    local got
    got=$(LC_ALL=C.UTF-8 xprop -id "$1" WM_NAME)
    [ "$got" = "WM_NAME($2) = \"$3\"" ] || fail "$locale: WM_NAME of the window titled '$3' reads $got"
}

start_desktop
checked=0
for locale in C xx_XX.UTF-8 zh_CN.GB18030 zh_CN.GBK zh_CN.UTF-8; do
    if [ "$locale" != C ] && [ "$locale" != xx_XX.UTF-8 ] && ! have_locale "$locale"; then
        echo "skipped: locale $locale is not available (generate it with localedef, as scripts/dev test does)"
        continue
    fi
    step "$locale"
    rm -f "$work/program.err" "$work/program.out"
    LC_ALL=$locale start_program
    has_wm_name "$main_window" COMPOUND_TEXT "$MAIN_TITLE"

    read_client_area
    set_clipboard "$WORD"
    click_at 140 150
    xdotool key ctrl+a ctrl+v
    click_at 55 90
    xdotool mousemove_relative 3 0
    wait_until 10 visible_window "^$WORD_PREFIX$WORD\$" || fail "$locale: no tooltip of $WORD"
    has_wm_name "$(xdotool search --onlyvisible --name "^$WORD_PREFIX$WORD\$" | head -n 1)" COMPOUND_TEXT \
        "$WORD_PREFIX$WORD"

    click_at 484 92
    wait_until 30 visible_window "^$INFORMATION\$" || fail "$locale: no message box"
    has_wm_name "$(xdotool search --onlyvisible --name "^$INFORMATION\$" | head -n 1)" STRING "$INFORMATION"
    xdotool key Return
    wait_until 10 eval '! visible_window "^$INFORMATION\$"' || fail "$locale: the message box stayed"

    close_with_alt_f4 20 || fail "$locale: still running 20 s after alt+F4"
    [ "$program_status" -eq 0 ] || fail "$locale: ended with status $program_status"
    checked=$((checked + 1))
done
stop_desktop
# The C locale and the missing one are always there to check.
[ "$checked" -ge 2 ] || fail "only $checked locales checked"
