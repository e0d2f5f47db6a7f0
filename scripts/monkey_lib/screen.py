"""The program's windows as its widget trace writes them (DOVREL_DIAG_WIDGETS=1,
core/diag/WidgetTrace): each window that shows is written with every entry,
button, box to tick, field, list row and tab in it, its text and its place.
The explorer picks what it acts on by that text, in either language."""
import os
import re
import xml.etree.ElementTree as ET

from monkey_lib.growing import GrowingFile

BEGIN = re.compile(r"\] widgets\.begin \(win=(\w+) (\S+) (-?\d+),(-?\d+),(\d+),(\d+) ?(.*)\)$")
WIDGET = re.compile(r"\] widget \(win=(\w+) (\S+) (-?\d+),(-?\d+),(\d+),(\d+) ?(.*)\)$")
END = re.compile(r"\] widgets\.end \(win=(\w+)\)$")
HIDDEN = re.compile(r"\] widgets\.hidden \(win=(\w+)\)$")
# Where the fittings see a window (the window itself, or one on the desktop
# layer): its place, title strip, fold, whether the user placed it, whether a
# gesture holds it; and the program's windows as they stack, lowest first.
PLACE = re.compile(r"\] widgets\.place \(win=(\w+) (.*)\)$")
STACK = re.compile(r"\] widgets\.stack \(wins=([\w,]*)\)$")
# The time a trace line was written, in ms since the program started.
WRITTEN = re.compile(r"^\[\s*(\d+) ms\]")


class Window:
    """A window as last written: its parts (the widgets directly in it, as
    they stack, lowest first) and what a user can act on in it."""

    def __init__(self, win, cls, rect, title, seq):
        self.win, self.cls, self.rect, self.title, self.seq = win, cls, rect, title, seq
        self.part = None
        self.widgets = []  # (kind, (x, y, w, h), text, part)
        self.places = []   # {"part", "cls", "rect", "strip", ...} as the fittings see them, lowest first
        self.parts = []    # (part id, class, (x, y, w, h))
        self.written = None  # when the trace wrote it (ms since the program started)

    def is_menu(self):
        return any(k.startswith(("entry", "submenu")) for k, _, _, _ in self.widgets)

    def find(self, kinds, texts):
        """The first widget of one of `kinds` whose text is one of `texts`."""
        for kind, rect, text, _ in self.widgets:
            if kind.split("-")[0] in kinds and norm(text) in texts:
                return kind, rect, text
        return None

    def of_kind(self, *kinds):
        return [(k, r, t) for k, r, t, _ in self.widgets if k.split("-")[0] in kinds or k in kinds]

    def top_part_at(self, x, y):
        """The id of the highest part under the point, None where none is."""
        top = None
        for part, _, (px, py, pw, ph) in self.parts:
            if px <= x < px + pw and py <= y < py + ph:
                top = part
        return top

    def parts_of(self, name):
        """The parts whose class has `name` in it, each as a Window of its own."""
        out = []
        for part, cls, rect in self.parts:
            if name in cls:
                view = Window(self.win, cls, rect, "", self.seq)
                view.part = part
                view.parts = self.parts
                view.widgets = [w for w in self.widgets if w[3] == part]
                out.append(view)
        return out


def norm(text):
    return text.split("\t")[0].replace("...", "").replace("…", "").strip()


class Screen:
    """Reads the program's start-up trace as it grows."""

    def __init__(self):
        self.trace = GrowingFile(None, "\r\n")
        self.seen = set()  # the class of every window shown so far
        self.seq = 0
        self.windows = {}
        self.building = {}
        self.stack = []    # the X windows (hex ids) as they stack, lowest first
        # Where the lines that place and stack the windows are copied as they
        # are read (None: not copied): the trace itself may be cleaned away
        # before a failure is looked into.
        self.keep = None

    def follow(self, path):
        """Reads the trace at `path` from its start (a new start writes a new one)."""
        self.trace = GrowingFile(path, "\r\n")
        self.windows, self.building = {}, {}

    def update(self):
        lines = self.trace.new_lines()
        if self.keep and lines:
            with open(self.keep, "a", encoding="utf-8") as kept:
                kept.writelines(line + "\n" for line in lines
                                if "widgets.place" in line or "widgets.stack" in line or "widgets.begin" in line)
        for line in lines:
            if "] widget" not in line:
                continue
            m = WIDGET.search(line)
            if m:
                w = self.building.get(m.group(1))
                if w is not None:
                    kind, _, part = m.group(2).partition("@")
                    rect = tuple(int(m.group(i)) for i in range(3, 7))
                    if kind == "part":
                        cls, _, pid = m.group(7).partition(" ")
                        w.parts.append((pid, cls, rect))
                    else:
                        w.widgets.append((kind, rect, m.group(7), part))
                continue
            m = PLACE.search(line)
            if m:
                w = self.building.get(m.group(1))
                if w is not None:
                    w.places.append(dict(v.split("=", 1) for v in m.group(2).split() if "=" in v))
                continue
            m = STACK.search(line)
            if m:
                self.stack = [v for v in m.group(1).split(",") if v]
                continue
            m = BEGIN.search(line)
            if m:
                self.seen.add(m.group(2))
                self.seq += 1
                self.building[m.group(1)] = Window(m.group(1), m.group(2),
                                                   tuple(int(m.group(i)) for i in range(3, 7)), m.group(7), self.seq)
                written = WRITTEN.search(line)
                self.building[m.group(1)].written = int(written.group(1)) if written else None
                continue
            m = END.search(line)
            if m and m.group(1) in self.building:
                self.windows[m.group(1)] = self.building.pop(m.group(1))
                continue
            m = HIDDEN.search(line)
            if m:
                self.seq += 1
                self.windows.pop(m.group(1), None)

    def menus(self, since=0):
        self.update()
        return sorted((w for w in self.windows.values() if w.is_menu() and w.seq > since), key=lambda w: w.seq)

    def shown(self, since=0):
        self.update()
        return sorted((w for w in self.windows.values() if w.seq > since), key=lambda w: w.seq)

    def stacked(self):
        """The windows shown, lowest first as the trace last wrote their
        stacking (the order they were written in says nothing of it: the
        desktop layer is written again after a dialog over it); a window the
        stacking does not list yet (a menu just opened) lies over those it
        lists, in the order written."""
        shown = self.shown()
        order = {win: n for n, win in enumerate(self.stack)}
        return sorted(shown, key=lambda w: (order.get(w.win, len(order)), w.seq))

    def find_parts(self, name):
        """Windows whose class has `name` in it, and parts of windows whose class has it."""
        out = []
        for w in self.shown():
            if name in w.cls:
                out.append(w)
            out += w.parts_of(name)
        return out


class Labels:
    """Each text of the program in its own language and in English (the
    English translation file), so that an entry is found in both."""

    def __init__(self, root):
        self.forms = {}
        path = os.path.join(root, "resources", "translations", "dovrel_en.ts")
        try:
            tree = ET.parse(path)
        except (OSError, ET.ParseError):
            return
        for message in tree.iter("message"):
            source = message.findtext("source") or ""
            translation = message.findtext("translation") or ""
            if source and translation:
                self.forms.setdefault(source, {source}).add(translation)

    def __call__(self, *texts):
        out = set()
        for text in texts:
            out |= {norm(t) for t in self.forms.get(text, {text})}
        return out
