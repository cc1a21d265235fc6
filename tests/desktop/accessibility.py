"""The program's window as a screen reader reads it through AT-SPI, its text boxes' text,
caret and characters' places too: started with Qt's
AT-SPI bridge on, inside the D-Bus session that the caller runs it in (dbus-run-session
starts the accessibility bus when the first client asks for it).

    accessibility.py PROGRAM SCREENSHOT-FOLDER

PROGRAM_TEXT names the ProgramText helper, which gives the program's own texts. Needs
gir1.2-atspi-2.0 and python3-gi, at-spi2-core, xdotool and import (imagemagick).
"""
import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def program_text(name):
    """One of the program's texts, as its window shows it."""
    return subprocess.run([os.environ["PROGRAM_TEXT"], name], check=True, stdout=subprocess.PIPE).stdout.decode()


MAIN_TITLE = program_text("Form1")
WORD_PREFIX = program_text("WordPrefix")
# The first text box's text, as the box holds it, with a line feed for each CR LF.
MEMO1 = program_text("Memo1").replace("\r\n", "\n")


def label_name(name):
    """A label's name on the bus: its caption without the leading spaces."""
    return program_text(name).lstrip(" ")


# The window's twelve controls in the order the window holds them: role and name. Each
# text box is named by the label above it.
CONTROLS = [
    ("label", label_name("Label2")),
    ("label", label_name("Label1")),
    ("label", label_name("Label3")),
    ("label", label_name("Label4")),
    ("label", label_name("l_stat")),
    ("push button", program_text("BnDemon")),
    ("status bar", ""),
    ("text", label_name("Label1")),
    ("text", label_name("Label3")),
    ("push button", program_text("BnRefer")),
    ("text", label_name("Label4")),
    ("push button", program_text("BnStati")),
]
# Which label names which text box (indexes into CONTROLS).
LABELS = {7: 1, 8: 2, 10: 3}
# What the text boxes hold when the window opens, by index into CONTROLS.
TEXTS = {7: MEMO1, 8: "", 10: ""}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def wait_for(find, seconds):
    end = time.monotonic() + seconds
    while True:
        found = find()
        if found or time.monotonic() > end:
            return found
        time.sleep(0.05)


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def application(pid):
    for app in children(Atspi.get_desktop(0)):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def shown(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def utf16_length(text):
    """The length that Qt's bridge counts offsets in."""
    return len(text.encode("utf-16-le")) // 2


def text_at(box, offset, boundary):
    """The text around an offset. Qt's bridge answers only the call that AT-SPI deprecates."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return box.get_text_at_offset(offset, boundary)


def check_text_boxes(controls):
    """The three boxes' text, caret and characters' places, and an edit, over the bus."""
    print("-- the text boxes' text, caret and characters' places through the Text interface")
    for index, expected in TEXTS.items():
        box = controls[index]
        states = box.get_state_set()
        for state in (Atspi.StateType.EDITABLE, Atspi.StateType.MULTI_LINE, Atspi.StateType.FOCUSABLE):
            check(states.contains(state), "text box %d is not %s" % (index, state.value_nick))
        check(box.get_character_count() == utf16_length(expected),
              "text box %d has %d characters" % (index, box.get_character_count()))
        check(box.get_text(0, -1) == expected, "text box %d reads %r" % (index, box.get_text(0, -1)))
        print("   text box %d: %d characters, %r, the caret at %d"
              % (index, box.get_character_count(), box.get_text(0, -1), box.get_caret_offset()))

    memo = controls[7]
    frame = memo.get_extents(Atspi.CoordType.SCREEN)
    # "he" in "After all he is only a child.", its "h" at 10.
    word = text_at(memo, 11, Atspi.TextBoundaryType.WORD_START)
    check((word.content, word.start_offset, word.end_offset) == ("he", 10, 12),
          "the word at 11 is %r from %d to %d" % (word.content, word.start_offset, word.end_offset))
    line = text_at(memo, 0, Atspi.TextBoundaryType.LINE_START)
    print("   the first line shown: %r" % line.content)
    check(line.start_offset == 0 and 0 < line.end_offset and MEMO1.startswith(line.content),
          "the first line is %r from %d to %d" % (line.content, line.start_offset, line.end_offset))
    extents = [memo.get_character_extents(i, Atspi.CoordType.SCREEN) for i in (10, 11)]
    h, e = extents
    print("   'h' at %d,%d %dx%d, 'e' at %d,%d %dx%d; the box at %d,%d %dx%d"
          % (h.x, h.y, h.width, h.height, e.x, e.y, e.width, e.height, frame.x, frame.y, frame.width, frame.height))
    check(h.width > 0 and h.height > 0 and e.x == h.x + h.width and e.y == h.y,
          "the boxes of 'h' and 'e' do not stand side by side")
    check(frame.x <= h.x and h.x + h.width <= frame.x + frame.width and frame.y <= h.y
          and h.y + h.height <= frame.y + frame.height, "the box of 'h' is outside the text box")
    middle = (h.x + h.width // 2, h.y + h.height // 2)
    at = memo.get_offset_at_point(middle[0], middle[1], Atspi.CoordType.SCREEN)
    check(at == 10, "the character at the middle of 'h' is %d" % at)

    # A click on the left of "h" puts the caret before it, which the bus tells.
    subprocess.run(["xdotool", "mousemove", "--sync", str(h.x + 1), str(middle[1]), "click", "1"], check=True)
    caret = wait_for(lambda: memo.get_caret_offset() == 10, 10)
    check(caret, "after a click before 'h' the caret is at %d" % memo.get_caret_offset())
    check(memo.set_caret_offset(14), "the caret could not be set")
    check(memo.get_caret_offset() == 14, "the caret set at 14 is at %d" % memo.get_caret_offset())

    # An edit through the EditableText interface goes into the box that counts characters.
    count_box = controls[10]
    text = "汉字 and 文字"
    check(count_box.insert_text(0, text, utf16_length(text)), "no text could be inserted")
    got = wait_for(lambda: count_box.get_text(0, -1) == text, 10)
    check(got, "the box that counts holds %r" % count_box.get_text(0, -1))
    ch = text_at(count_box, 1, Atspi.TextBoundaryType.CHAR)
    check(ch.content == "字", "the character at 1 is %r" % ch.content)


def main():
    program_path, artifacts = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([program_path], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        app = wait_for(lambda: application(program.pid), 20)
        if app is None:
            print("FAIL: the program did not show up on the accessibility bus", file=sys.stderr)
            return 1
        frame = wait_for(
            lambda: next((w for w in children(app) if w.get_name() == MAIN_TITLE and shown(w)), None), 20)
        if frame is None:
            print("FAIL: no shown window named %s; the application holds %s"
                  % (MAIN_TITLE, [(w.get_role_name(), w.get_name()) for w in children(app)]), file=sys.stderr)
            return 1
        print("-- the main window, its twelve controls and the names of the text boxes")
        check(frame.get_role_name() == "frame", "the main window's role is %r, not frame" % frame.get_role_name())
        controls = children(frame)
        seen = [(c.get_role_name(), c.get_name()) for c in controls]
        check(seen == CONTROLS, "the window's controls are %s" % seen)
        if len(controls) == len(CONTROLS):
            for box, label in LABELS.items():
                targets = [
                    relation.get_target(i).get_name()
                    for relation in controls[box].get_relation_set()
                    if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY
                    for i in range(relation.get_n_targets())
                ]
                check(targets == [CONTROLS[label][1]],
                      "text box %d is labelled by %s" % (box, targets))

        print("-- a press on a word of the first box and a small movement show the hint")
        memo = controls[7] if len(controls) == len(CONTROLS) else None
        check(memo is not None, "no first text box")
        if memo is not None:
            box = memo.get_extents(Atspi.CoordType.SCREEN)
            # "all" on the first line, "After all he is only a child."
            subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + 38), str(box.y + 11),
                            "click", "1", "mousemove_relative", "3", "0"], check=True)
            hint = wait_for(lambda: next((w for w in children(app)
                                          if w.get_role_name() == "tool tip" and shown(w)), None), 10)
            subprocess.run(["import", "-window", "root", os.path.join(artifacts, "hint.png")], check=False)
            check(hint is not None, "no tool tip shown; the application holds %s"
                  % [(w.get_role_name(), w.get_name()) for w in children(app)])
            if hint is not None:
                check(hint.get_name() == WORD_PREFIX + "all", "the tool tip is named %r" % hint.get_name())
        if len(controls) == len(CONTROLS):
            try:
                check_text_boxes(controls)
            except GLib.Error as error:
                check(False, "a text box did not answer: %s" % error.message)
        return 1 if failures else 0
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        err = program.stderr.read().decode(errors="replace")
        if err:
            print("--- program's stderr:\n" + err, file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
