"""The program's window as a screen reader reads it through AT-SPI: started with Qt's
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

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def program_text(name):
    """One of the program's texts, as its window shows it."""
    return subprocess.run([os.environ["PROGRAM_TEXT"], name], check=True, stdout=subprocess.PIPE).stdout.decode()


MAIN_TITLE = program_text("Form1")
WORD_PREFIX = program_text("WordPrefix")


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
