"""查阅 on KWin, read through AT-SPI as a screen reader reads it: started with Qt's AT-SPI
bridge on, inside the D-Bus session that the caller runs it in.

    kwin_window_list.py hidden|listed COMPOSITOR-DIR SCREENSHOT-PREFIX [--title T] PROGRAM [ARG...]

hidden: KWin lists its windows to no program (it has not granted the program its window
list): after 查阅 the status bar names the short mark, describes the whole sentence, and the
pointer resting on the mark shows the sentence; the second box holds titles only.
listed: KWin lists its windows: after 查阅 the second box holds T, a window that only KWin
knows of, and the status bar stays empty.

PROGRAM_TEXT names the ProgramText helper and COMPOSITOR_SH compositor.sh; needs
gir1.2-atspi-2.0, python3-gi and, for hidden, xdotool on the X display of DISPLAY.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def program_text(name):
    return subprocess.run([os.environ["PROGRAM_TEXT"], name], check=True, stdout=subprocess.PIPE).stdout.decode()


MAIN_TITLE = program_text("Form1")
MARK = program_text("WindowsHiddenMark")
SENTENCE = program_text("WindowsHidden")
REFER = program_text("BnRefer")
MEMO2_NAME = program_text("Label3").lstrip(" ")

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


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def one(controls, role, name=None):
    return next((c for c in controls if c.get_role_name() == role and (name is None or c.get_name() == name)), None)


def main():
    mode, compositor_dir, shots = sys.argv[1], sys.argv[2], sys.argv[3]
    rest = sys.argv[4:]
    title = None
    if rest[:1] == ["--title"]:
        title, rest = rest[1], rest[2:]

    def screenshot(stage):
        subprocess.run(["bash", os.environ["COMPOSITOR_SH"], "screenshot", compositor_dir, shots + stage + ".png"],
                       check=False)

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen(rest, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        app = wait_for(lambda: application(program.pid), 20)
        if app is None:
            print("FAIL: the program did not show up on the accessibility bus", file=sys.stderr)
            return 1
        frame = wait_for(
            lambda: next((w for w in children(app) if w.get_name() == MAIN_TITLE and shown(w)), None), 20)
        if frame is None:
            print("FAIL: no shown window named %s" % MAIN_TITLE, file=sys.stderr)
            return 1
        controls = children(frame)
        bar, refer, memo2 = one(controls, "status bar"), one(controls, "push button", REFER), one(
            controls, "text", MEMO2_NAME)
        if None in (bar, refer, memo2):
            print("FAIL: the window's controls are %s" % [(c.get_role_name(), c.get_name()) for c in controls],
                  file=sys.stderr)
            return 1
        check(bar.get_name() == "" and bar.get_description() == "", "the status bar says something before 查阅")

        print("-- %s: 查阅" % mode)
        Atspi.Action.do_action(refer, 0)
        listed = wait_for(lambda: text_of(memo2), 20)
        lines = listed.split("\n") if listed else []
        check(MAIN_TITLE in lines, "the list lacks the main window's title: %s" % lines)
        check(not any(MARK in line or SENTENCE in line for line in lines), "the note is in the list: %s" % lines)
        if mode == "listed":
            check(title in lines, "the list lacks %r, which only KWin lists: %s" % (title, lines))
            time.sleep(0.5)
            check(bar.get_name() == "" and bar.get_description() == "",
                  "the status bar says %r / %r" % (bar.get_name(), bar.get_description()))
            screenshot("listed")
            return 1 if failures else 0

        marked = wait_for(lambda: bar.get_name() == MARK, 10)
        screenshot("marked")
        check(marked, "the status bar is named %r, not the mark" % bar.get_name())
        check(bar.get_description() == SENTENCE, "the status bar is described as %r" % bar.get_description())

        print("-- hidden: the pointer resting on the mark shows the sentence")
        box = bar.get_extents(Atspi.CoordType.SCREEN)
        subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + 20), str(box.y + box.height // 2),
                        "mousemove_relative", "2", "0"], check=True)
        hint = wait_for(lambda: next((w for w in children(app)
                                      if w.get_role_name() == "tool tip" and shown(w)), None), 10)
        screenshot("hint")
        check(hint is not None and hint.get_name() == SENTENCE,
              "no tool tip named the sentence; the application holds %s"
              % [(w.get_role_name(), w.get_name()) for w in children(app)])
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
