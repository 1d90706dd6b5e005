#!/usr/bin/python3
"""The window as a screen reader meets it.

Starts the program itself on an X display of its own (Xvfb) and a private D-Bus session bus,
on which the accessibility bus (at-spi-bus-launcher) is started the way a desktop starts it,
and reads the window through the AT-SPI client library (pyatspi), as a screen reader does:
names, descriptions, roles and states, focus and typing, the tab order, results and their
announcement, the error box, a new colour scheme.

    accessibility_test.py PROGRAM

Every wait has a deadline that only catches a hang; nothing waits on the clock for a result.
The display, the buses and the program are ended on the way out, whatever happened.
"""

import os
import signal
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing of the test's left in the source tree
import session  # noqa: E402
from session import DEADLINE, SCREEN_FILE  # noqa: E402

CAPTION = "Wortwise                     rev 2.0"
ERROR_CAPTION = "Wortwise"

# Every box of the window as a fresh store shows it: what a reader says (the name), the
# description (the unit for an input; meaning, figure and unit for a result) and the text.
INPUTS = [
    ("Boil time of hop addition 1", "minutes", "90"),
    ("Weight of hop addition 1", "ounces", "2"),
    ("Alpha acid of hop addition 1", "percent", "6.6"),
    ("Boil time of hop addition 2", "minutes", "60"),
    ("Weight of hop addition 2", "ounces", "2"),
    ("Alpha acid of hop addition 2", "percent", "6.6"),
    ("Boil time of hop addition 3", "minutes", "30"),
    ("Weight of hop addition 3", "ounces", "2"),
    ("Alpha acid of hop addition 3", "percent", "6.6"),
    ("Boil time of hop addition 4", "minutes", "10"),
    ("Weight of hop addition 4", "ounces", "2"),
    ("Alpha acid of hop addition 4", "percent", "6.6"),
    ("Weight of grain 1", "pounds", "20"),
    ("Weight of grain 2", "pounds", "1.5"),
    ("Weight of grain 3", "pounds", "0"),
    ("Weight of grain 4", "pounds", "0"),
    ("Original gravity of the sweet wort", "specific gravity", "1.050"),
    ("Wort volume", "gallons", "11.5"),
    ("Terminal gravity", "specific gravity", "1.010"),
]
RESULTS = [
    ("Bitterness of hop addition 1", "IBU", "21.2103204316518"),
    ("Bitterness of hop addition 2", "IBU", "19.8279366101197"),
    ("Bitterness of hop addition 3", "IBU", "15.2382606905303"),
    ("Bitterness of hop addition 4", "IBU", "7.18904904422379"),
    ("Total bitterness", "IBU", "63.4655667765256"),
    ("Total grain weight", "pounds", "21.5"),
    ("Extract weight", "pounds", "12.4650699193444"),
    ("Extract efficiency", "percent", "57.9770693922995"),
    ("Alcohol by weight", "percent", "5.24271445314662"),
    ("Alcohol by volume", "percent", "6.60582021096474"),
]
UNITS = {name: unit for name, unit, _ in INPUTS + RESULTS}
FIRST_RUN = {name: text for name, _, text in INPUTS + RESULTS}

# Each group box, named by its own caption, with the group it sits in (None: the window).
GROUPS = [
    ("IBU Calculator", None),
    ("Extract Efficiency", None),
    ("Grain lbs.", "Extract Efficiency"),
    ("Sweet Wort", "Extract Efficiency"),
    ("Extract", "Extract Efficiency"),
    ("Alchohol", None),
]

# Tab walks the layout: group by group, each box in its group's order, results included (they
# take the focus to be read and copied).
TAB_ORDER = [
    "Boil time of hop addition 1", "Weight of hop addition 1", "Alpha acid of hop addition 1",
    "Bitterness of hop addition 1",
    "Boil time of hop addition 2", "Weight of hop addition 2", "Alpha acid of hop addition 2",
    "Bitterness of hop addition 2",
    "Boil time of hop addition 3", "Weight of hop addition 3", "Alpha acid of hop addition 3",
    "Bitterness of hop addition 3",
    "Boil time of hop addition 4", "Weight of hop addition 4", "Alpha acid of hop addition 4",
    "Bitterness of hop addition 4",
    "Total bitterness",
    "Weight of grain 1", "Weight of grain 2", "Weight of grain 3", "Weight of grain 4",
    "Total grain weight",
    "Original gravity of the sweet wort", "Wort volume",
    "Extract weight", "Extract efficiency",
    "Terminal gravity", "Alcohol by weight", "Alcohol by volume",
]

OG = "Original gravity of the sweet wort"
# A gravity of plain water (1): the extract comes out a hair below nothing.
WATER_EXTRACT = {
    "Extract weight": "-0.00287499999999952",
    "Extract efficiency": "-0.0133720930232536",
}

# A desktop whose colour scheme Qt follows while the program runs: Plasma's, read from kdeglobals
# in the test's configuration folder and read again when the desktop says it changed.
COLOUR_SCHEME_DESKTOP = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5"}
# The window's background in the first colour scheme and in the next; neither is Qt's default.
WINDOW_COLOURS = [(224, 216, 200), (200, 224, 240)]


def write_colour_scheme(window):
    folder = os.environ["XDG_CONFIG_HOME"]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "kdeglobals"), "w", encoding="ascii") as kdeglobals:
        # Without a button colour Qt takes none of the scheme's colours.
        kdeglobals.write("[Colors:Button]\nBackgroundNormal=223,220,217\n"
                         "[Colors:Window]\nBackgroundNormal=%d,%d,%d\n" % window)


# ---- The reader: the program read and driven through the accessibility bus.

class Reader:
    def __init__(self, program):
        import pyatspi
        from gi.repository import GLib

        self.at = pyatspi
        self.context = GLib.MainContext.default()
        self.failures = []
        self.events = []
        self.program = None
        # Listening before the program starts: Qt asks the registry at start which events a
        # client listens for, and sends only those.
        for kind in ("object:text-changed", "object:state-changed:focused", "window:create",
                     "window:destroy", "object:property-change:accessible-description",
                     "object:property-change:accessible-name"):
            pyatspi.Registry.registerEventListener(self.record, kind)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **COLOUR_SCHEME_DESKTOP)
        write_colour_scheme(WINDOW_COLOURS[0])
        self.program = subprocess.Popen([program], env=env)

    def record(self, event):
        try:
            name = event.source.name
        except Exception:  # the object is gone by now
            name = None
        self.events.append((event.type, name, event.detail1, event.any_data, event.source))

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def wait(self, predicate, what):
        """Runs the loop until predicate() holds; a wait that runs out is a failure."""
        end = time.monotonic() + DEADLINE
        while True:
            while self.context.iteration(False):
                pass
            try:
                value = predicate()
            except Exception:  # an object read while it is being rebuilt
                value = None
            if value:
                return value
            if self.program.poll() is not None:
                self.failures.append(f"the program ended ({self.program.returncode}) while "
                                     f"waiting for {what}")
                raise Failed()
            if time.monotonic() > end:
                self.failures.append(f"no {what} within {DEADLINE:.0f} s")
                raise Failed()
            time.sleep(0.02)  # a poll between two looks, not a wait for the result

    # -- Finding things.

    def application(self):
        desktop = self.at.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.program.pid:
                return app
        return None

    def windows(self, role):
        return [w for w in self.app if w is not None and w.getRole() == role]

    def descendants(self, root):
        found = []
        stack = [root]
        while stack:
            node = stack.pop()
            for child in node:
                if child is not None:
                    found.append(child)
                    stack.append(child)
        return found

    def boxes(self):
        return {o.name: o for o in self.descendants(self.frame) if o.getRole() ==
                self.at.ROLE_TEXT}

    def text(self, obj):
        return obj.queryText().getText(0, -1)

    def has(self, obj, state):
        return obj.getState().contains(state)

    # -- Keys, as the keyboard gives them (XTest through the registry).

    def key(self, keysym):
        self.at.Registry.generateKeyboardEvent(keysym, None, self.at.KEY_SYM)

    def with_modifier(self, mask, keysym):
        self.at.Registry.generateKeyboardEvent(mask, None, self.at.KEY_LOCKMODIFIERS)
        self.key(keysym)
        self.at.Registry.generateKeyboardEvent(mask, None, self.at.KEY_UNLOCKMODIFIERS)

    def type_over(self, text):
        """Selects the focused box's text (Ctrl+A) and types text over it."""
        control_mask = 4
        self.with_modifier(control_mask, ord("a"))
        for character in text:
            self.key(ord(character))

    def focus_events(self):
        return [e for e in self.events
                if e[0] == "object:state-changed:focused" and e[2] == 1]

    # -- The checks.

    def run(self):
        try:
            self.app = self.wait(self.application, "application on the accessibility bus")
            self.frame = self.wait(lambda: self.app.childCount == 1 and self.app[0],
                                   "window")
            self.wait(lambda: len(self.boxes()) == len(INPUTS) + len(RESULTS),
                      "complete set of boxes")
            self.wait(lambda: self.has(self.frame, self.at.STATE_ACTIVE), "active window")
            self.check_window()
            self.check_boxes()
            self.check_text_queries()
            self.check_focus_and_typing()
            self.check_tab_order()
            self.check_error_box()
            self.check_new_colour_scheme()
        except Failed:
            pass
        finally:
            self.close()
        return 0 if not self.failures else 1

    def check_window(self):
        self.check(self.frame.getRole() == self.at.ROLE_FRAME,
                   f"the window has the role {self.frame.getRoleName()}, not frame")
        self.check(self.frame.name == CAPTION,
                   f"the window is named {self.frame.name!r}, not by its caption {CAPTION!r}")
        groups = [(o.name, o.parent.name if o.parent.getRole() == self.at.ROLE_PANEL else None)
                  for o in self.descendants(self.frame) if o.getRole() == self.at.ROLE_PANEL]
        self.check(sorted(groups, key=str) == sorted(GROUPS, key=str),
                   f"the group boxes are read as {groups}, not {GROUPS}")
        names = [o.name for o in self.descendants(self.frame) if o.name]
        repeated = sorted({n for n in names if names.count(n) > 1})
        self.check(not repeated, f"names a reader cannot tell apart: {repeated}")

    def check_boxes(self):
        boxes = self.boxes()
        self.check(sorted(boxes) == sorted(FIRST_RUN),
                   f"the boxes are named {sorted(boxes)}, not {sorted(FIRST_RUN)}")
        s = self.at
        for name, unit, text in INPUTS:
            box = boxes.get(name)
            if box is None:
                continue
            self.check(box.getRole() == s.ROLE_TEXT, f"{name}: role {box.getRoleName()}")
            self.check(box.description == unit, f"{name}: described as {box.description!r}")
            self.check(self.text(box) == text, f"{name}: reads {self.text(box)!r}, not {text!r}")
            states = box.getState()
            for state in (s.STATE_EDITABLE, s.STATE_FOCUSABLE, s.STATE_ENABLED, s.STATE_SHOWING):
                self.check(states.contains(state), f"{name}: not {s.stateToString(state)}")
            self.check(not states.contains(s.STATE_READ_ONLY), f"{name}: read only")
        for name, _, _ in RESULTS:
            box = boxes.get(name)
            if box is None:
                continue
            self.check(box.getRole() == s.ROLE_TEXT, f"{name}: role {box.getRoleName()}")
            self.check_result(box, name, FIRST_RUN[name])
            states = box.getState()
            for state in (s.STATE_READ_ONLY, s.STATE_FOCUSABLE, s.STATE_SHOWING):
                self.check(states.contains(state), f"{name}: not {s.stateToString(state)}")

    def check_result(self, box, name, figure):
        """A result reads its whole figure, and its description gives it with meaning and unit."""
        self.check(self.text(box) == figure, f"{name}: reads {self.text(box)!r}, not {figure!r}")
        described = f"{name}: {figure} {UNITS[name]}"
        self.check(box.description == described,
                   f"{name}: described as {box.description!r}, not {described!r}")

    def focus(self, name):
        """Sets the focus through the box's own interface, as a reader moving to it does."""
        box = self.boxes()[name]
        moves = not self.has(box, self.at.STATE_FOCUSED)
        seen = len(self.focus_events())
        self.check(box.queryComponent().grabFocus(), f"{name}: the focus cannot be set")
        self.wait(lambda: self.has(box, self.at.STATE_FOCUSED), f"focus in {name}")
        if moves:  # its event, too, before any key moves the focus on
            self.wait(lambda: any(e[1] == name for e in self.focus_events()[seen:]),
                      f"focus event of {name}")
        return box

    def announced(self, changed):
        """Waits until each result's new text is announced, as a text insertion."""
        for name, figure in changed.items():
            self.wait(lambda: any(e[0] == "object:text-changed:insert" and e[1] == name and
                                  e[3] == figure for e in self.events),
                      f"announcement of {name}'s new figure {figure}")

    def check_focus_and_typing(self):
        og = self.focus(OG)
        self.events.clear()
        self.type_over("1")
        self.wait(lambda: self.text(og) == "1", "typed gravity in its box")
        self.announced(WATER_EXTRACT)
        boxes = self.boxes()
        for name, figure in WATER_EXTRACT.items():
            self.wait(lambda: self.text(boxes[name]) == figure, f"new figure of {name}")
            self.check_result(boxes[name], name, figure)
            # A reader says each new description: a result's changes once, to its new figure
            # (above), with no other description before it.
            told = sum(1 for e in self.events
                       if e[0] == "object:property-change:accessible-description" and e[1] == name)
            self.check(told == 1, f"{name}: its description changed {told} times")
        # A name does not change with a figure: a reader says every name it is told of.
        renamed = sorted({e[1] for e in self.events
                          if e[0] == "object:property-change:accessible-name"})
        self.check(not renamed, f"names told again after a new figure: {renamed}")

    def check_text_queries(self):
        """Each box's text as a reader walks it: the attribute runs joined from the start, as
        Orca joins them to say a box, give the whole text; the text at, before and after every
        offset, the end included, by every boundary, answers and lies within the text."""
        t = self.at
        boundaries = [t.TEXT_BOUNDARY_CHAR, t.TEXT_BOUNDARY_WORD_START, t.TEXT_BOUNDARY_WORD_END,
                      t.TEXT_BOUNDARY_SENTENCE_START, t.TEXT_BOUNDARY_SENTENCE_END,
                      t.TEXT_BOUNDARY_LINE_START, t.TEXT_BOUNDARY_LINE_END]
        for name, box in sorted(self.boxes().items()):
            text = box.queryText()
            whole = text.getText(0, -1)
            joined, offset = "", 0
            while offset < len(whole):
                _, start, end = text.getAttributeRun(offset, False)
                if not self.check(start <= offset < end,
                                  f"{name}: the attribute run at {offset} is [{start}, {end})"):
                    break
                joined += text.getText(offset, end)
                offset = end
            self.check(joined == whole, f"{name}: its attribute runs join to {joined!r}, "
                                        f"not {whole!r}")
            for offset in range(len(whole) + 1):
                for boundary in boundaries:
                    for query in (text.getTextAtOffset, text.getTextBeforeOffset,
                                  text.getTextAfterOffset):
                        try:
                            got, start, end = query(offset, boundary)
                        except Exception as error:  # no answer in the bus's time
                            self.failures.append(f"{name}: {query.__name__}({offset}, "
                                                 f"{boundary}) did not answer: {error}")
                            raise Failed()
                        self.check(got == whole[start:end] if start >= 0 else got == "",
                                   f"{name}: {query.__name__}({offset}, {boundary}) gives "
                                   f"{got!r} at [{start}, {end})")
                # The character there, and the one line of a box wherever the caret stands.
                got = text.getTextAtOffset(offset, t.TEXT_BOUNDARY_CHAR)[0]
                self.check(got == whole[offset:offset + 1],
                           f"{name}: the character at {offset} is {got!r}")
                got = text.getTextAtOffset(offset, t.TEXT_BOUNDARY_LINE_START)[0]
                self.check(got == whole, f"{name}: the line at {offset} is {got!r}")
            # The program still answers: the box's text asked for again.
            self.check(text.getText(0, -1) == whole, f"{name}: no longer reads {whole!r}")

    def walk(self, start, keys, steps):
        """Presses keys() steps times from the box start; returns the boxes the focus visits."""
        self.focus(start)
        walked = [start]
        for _ in range(steps):
            seen = len(self.focus_events())
            keys()
            event = self.wait(lambda: self.focus_events()[seen:], "focus moving on")[0]
            self.check(self.has(event[4], self.at.STATE_FOCUSED),
                       f"{event[1]}: the focus moved there, but it is not focused")
            walked.append(event[1])
        return walked

    def check_tab_order(self):
        tab, shift_mask = 0xFF09, 1
        forward = self.walk(TAB_ORDER[0], lambda: self.key(tab), len(TAB_ORDER))
        expected = TAB_ORDER + TAB_ORDER[:1]
        self.check(forward == expected, f"Tab walks {forward},\n not {expected}")
        backward = self.walk(TAB_ORDER[0], lambda: self.with_modifier(shift_mask, tab),
                             len(TAB_ORDER))
        expected = TAB_ORDER[:1] + TAB_ORDER[::-1]
        self.check(backward == expected, f"Shift+Tab walks {backward},\n not {expected}")

    def check_error_box(self):
        og = self.focus(OG)
        before = {name: self.text(box) for name, box in self.boxes().items()}
        self.type_over("x")
        alert = self.wait(lambda: (self.windows(self.at.ROLE_ALERT) or [None])[0], "error box")
        self.check(alert.name == ERROR_CAPTION,
                   f"the error box is captioned {alert.name!r}, not {ERROR_CAPTION!r}")
        inside = self.descendants(alert)
        said = [o.name for o in inside if o.getRole() == self.at.ROLE_LABEL and o.name]
        message = "'x' is not a valid floating point value."
        self.check(said == [message], f"the error box says {said}, not {[message]}")
        buttons = [o for o in inside if o.getRole() == self.at.ROLE_PUSH_BUTTON]
        self.check([b.name for b in buttons] == ["OK"],
                   f"the error box's buttons are {[b.name for b in buttons]}, not one OK")
        after = {name: self.text(box) for name, box in self.boxes().items()}
        before[OG] = "x"
        self.check(after == before, "the figures changed with a figure that is no number")
        if not buttons:
            raise Failed()
        action = buttons[0].queryAction()
        self.check(action.doAction(0), "the OK button cannot be pressed")
        self.wait(lambda: not self.windows(self.at.ROLE_ALERT), "error box closing")
        # The window answers again: active, the focus back in the box, typing reaches the model.
        self.wait(lambda: self.has(self.frame, self.at.STATE_ACTIVE), "window active again")
        self.wait(lambda: self.has(og, self.at.STATE_FOCUSED), "focus back in the box")
        self.events.clear()
        self.type_over("1.050")
        self.wait(lambda: self.text(og) == "1.050", "typed gravity after the error box")
        back = {name: FIRST_RUN[name] for name in WATER_EXTRACT}
        self.announced(back)
        boxes = self.boxes()
        for name, _, figure in RESULTS:
            self.check_result(boxes[name], name, figure)
        self.check(not self.windows(self.at.ROLE_ALERT), "an error box after a valid figure")

    # -- A box applied again with nothing of its description changed.

    def screen_pixel(self, x, y):
        """The colour (r, g, b) at a point of the screen, read from Xvfb's screen file (XWD)."""
        with open(os.environ[SCREEN_FILE], "rb") as screen:
            header = struct.unpack(">25I", screen.read(100))
            (header_size, _, _, _, _, _, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line,
             _, red_mask, green_mask, blue_mask, _, _, colours) = header[:20]
            if bits_per_pixel != 32:
                raise SystemExit(f"a screen of {bits_per_pixel} bits per pixel")
            screen.seek(header_size + 12 * colours + y * bytes_per_line + 4 * x)
            pixel = int.from_bytes(screen.read(4), "little" if byte_order == 0 else "big")

        def channel(mask):
            return (pixel & mask) >> ((mask & -mask).bit_length() - 1)

        return channel(red_mask), channel(green_mask), channel(blue_mask)

    def check_new_colour_scheme(self):
        """A new colour scheme applies every box again, and no name or description changes with
        it: a reader must hear none. Qt tells it of every one set, changed or not."""
        from gi.repository import Gio, GLib

        x, y, _, _ = self.frame.queryComponent().getExtents(self.at.DESKTOP_COORDS)
        corner = (x + 2, y + 2)  # the window's own background
        self.wait(lambda: self.screen_pixel(*corner) == WINDOW_COLOURS[0],
                  f"the window in the colour scheme's {WINDOW_COLOURS[0]}")
        self.events.clear()
        write_colour_scheme(WINDOW_COLOURS[1])
        # As the desktop says that its colour scheme changed.
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                        "SettingChanged",
                        GLib.Variant("(ssv)", ("org.kde.kdeglobals.General", "ColorScheme",
                                               GLib.Variant("s", "Wortwise test"))))
        bus.flush_sync(None)
        # Painted after the boxes were applied again; whatever that told a reader, it was sent
        # before the answer to a question asked now, and is heard once the loop has run.
        self.wait(lambda: self.screen_pixel(*corner) == WINDOW_COLOURS[1],
                  f"the window in the new colour scheme's {WINDOW_COLOURS[1]}")
        self.text(self.boxes()[OG])
        while self.context.iteration(False):
            pass
        for what in ("description", "name"):
            told = sorted({e[1] for e in self.events
                           if e[0] == f"object:property-change:accessible-{what}"})
            self.check(not told, f"a new colour scheme told these {what}s again: {told}")

    def close(self):
        if self.program is None or self.program.poll() is not None:
            return
        # A termination signal closes the window as its close button does, saving the figures.
        self.program.send_signal(signal.SIGTERM)
        try:
            code = self.program.wait(timeout=DEADLINE)
            self.check(code == 0, f"the program ended with {code}")
        except subprocess.TimeoutExpired:
            self.check(False, "the program did not end on SIGTERM")
            self.program.kill()
            self.program.wait()


class Failed(Exception):
    """A wait that ran out: what follows it cannot be checked."""


def reader(program):
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        print("the AT-SPI client library is missing (make deps installs python3-pyatspi)")
        return None
    return Reader(program)


if __name__ == "__main__":
    sys.exit(session.main(__file__, __doc__, "--reader", reader))
