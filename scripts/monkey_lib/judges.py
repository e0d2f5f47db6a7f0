"""The judges of the values after the end: for each value read at the
settled read, a judge of the value after the end where a change there is
right (a setting the program keeps for itself, a file the explorer changed
from the shell, a place the program writes where its window showed, a
value with a rule of its own, the last change), None where it must stay as
it was; and the broken rules of a comparison, one line for each rule."""
import os
import re

from monkey_lib import appeared, box_values, desktop_files, endings, outside, places, stores, todo_values, tool_values
from monkey_lib.places import RECT_VALUE, near

# Settings the program itself writes on its own (not a user's value):
# compared by name only (each must still be there after the end).
OWN_SETTINGS = (
    re.compile(r"^feedback/"),  # the feedback queue's own bookkeeping and the stand-in's addresses
)
# Windows that come back at their place but at the size they open with: the
# size they last had (made smaller for a small screen) is written, never read.
SIZE_NOT_KEPT = ("DVNewsWindow/geometry_global", "DVWeatherWindow/geometry_global")
# The size each opens with (at the scale of the explorer's screens).
OPENS_WITH = {"DVNewsWindow/geometry_global": (500, 482), "DVWeatherWindow/geometry_global": (350, 556)}


def widget_class(key):
    """The window class a place of a screen layout's window places is of
    ("<document>: DVNoteWindow@<id>", "<document>: DVTodoWindow#0")."""
    return re.split(r"[@#]", key.rpartition(": ")[2])[0]


def losses_by_rule(losses, said):
    """The broken rules of a comparison's losses, one line for each rule."""
    rule_of = {"boxes": "layout", "tabs": "layout", "items": "layout", "widgets": "layout", "tools": "toolbox"}
    by_rule = {}
    for kind, text in losses:
        by_rule.setdefault(rule_of.get(kind, kind), []).append(text)
    return [(rule, "%d value(s) %s: %s" % (len(texts), said, "; ".join(texts)))
            for rule, texts in sorted(by_rule.items())]



class Judges:
    """Mixed into the explorer's run: the judges of its values."""

    def allowed(self, kind, key):
        """A judge of the value after the end where a change is right, or None."""
        if kind == "settings" and any(p.search(key) for p in OWN_SETTINGS):
            # Its value is the program's, but the setting stays.
            return lambda value: value is not None
        if kind == "settings" and key == endings.QUIT_CONFIRM and self.dialog_state:
            # Read while the quit dialog waited: its "不再显示" sets it.
            return lambda value: True
        changed_outside = self.outside_judge(kind, key)
        if changed_outside is not None:
            return changed_outside
        shown = self.shown_judge(kind, key)
        if shown is not None:
            return shown
        own = self.value_judge(kind, key)
        if own is not None:
            return own
        if kind == "items" and key.endswith(stores.CELL):
            if key.split(": ", 1)[0] in self.stale_cells:
                # Arranged anew since the layout was written: the end writes
                # the cells that show, which were read nowhere.
                return lambda value: value is not None
            return self.cell_under_box_judge(key)
        if self.last is None:
            return None
        what, detail = self.last
        if what == "note text" and kind == "notes" and key.endswith(stores.TITLE):
            # The program makes a note's title from its text's first line.
            return lambda value: value is not None
        if what == "note text" and kind == "notes":
            return lambda value: value is not None and detail in value
        if what == "setting" and kind == "settings" and key in detail:
            return lambda value: value == detail[key]
        if what == "box moved" and kind == "boxes" and key == detail[0]:
            # Kept in the place document of the screen layout it was moved on.
            return lambda value: value is not None and detail[2] in value.values()
        return None

    def value_judge(self, kind, key):
        """The judge a module of values gives one of its values (an order
        kept, a box's unfolded height, the program's own launcher), or None."""
        if kind == "todos":
            return todo_values.judge(key, self.settled["todos"].get(key))
        if kind == "boxes" and " " in key:
            box_id, part = key.split(" ", 1)
            return box_values.judge(part)
        if kind == "desktop":
            return desktop_files.judge(key, self.settled["settings"])
        if kind == "settings" and key in SIZE_NOT_KEPT:
            return places.place_kept_judge(self.settled["settings"].get(key), tuple(self.size), OPENS_WITH[key])
        if kind == "items" and key.startswith(stores.TAB_ORDER):
            before = self.settled["items"].get(key)
            return lambda value: value is not None and tool_values.order_kept(before, value)
        if kind == "tools":
            return tool_values.judge(key, self.settled["tools"].get(key))
        return None

    def appeared(self, kind, key):
        """The judge of a value that appeared at the end (monkey_lib/appeared.py),
        or None where no value is right; `self.after` holds the values after.
        A window's place that appeared is right where the window showed, or
        where the next start shows it (which places a window it has no place
        for)."""
        after = self.after
        if kind == "settings":
            return appeared.setting_judge(key, self.where_shown(key.split("/")[0], kind, key, self.next_places))
        if kind == "wallpaper":
            return appeared.wallpaper_judge(key, after["wallpaper"])
        if kind == "desktop" and desktop_files.file_key(key) == desktop_files.own_launcher_key(after["settings"]):
            return lambda value: value is not None  # the program's own launcher, written anew at each start
        if kind == "widgets":
            cls = widget_class(key)
            return self.where_shown(cls, kind, key, self.next_places) or (
                lambda value: places.rect_of(value) is not None)
        if kind == "items" and key.endswith(stores.CELL):
            return lambda value: value is not None  # an item there before without a cell: its item is judged
        if kind == "items" and ": " in key and not key.startswith(stores.TAB_ORDER):
            in_boxes = {outside.item_key_path(k) for k, v in after["items"].items() if v.startswith("tab ")}
            path = re.sub(r" #\d+$", "", key).split(": ", 1)[1]  # "" for the Recycle Bin
            return appeared.desktop_item_judge(path, self.on_desktop, in_boxes)
        if kind == "boxes":
            box_id, _, part = key.partition(" ")
            if part in box_values.STATES:
                default = {"locked": "False", "folded": "False", box_values.CURRENT: "0", box_values.UNFOLDED: "0"}
                own = box_values.judge(part)
                return lambda entry: entry == default[part] or own is not None and own(after["boxes"][box_id])
            # A place document of a screen layout it had none in: where a box showed.
            return self.where_shown("DVBoxWindow", kind, key, self.next_places)
        return None

    def cell_under_box_judge(self, key, boxes=(), cells=()):
        """A desktop item whose cell a box covered (its cell at the settled
        read, or one of `cells`; the boxes as they showed at the settled
        read, right before the end, or in `boxes`) is moved off it to a free
        cell by the program (and so only such an item): any cell is right
        for it. None for any other item."""
        mine = [places.rect_of(c) for c in [self.settled["items"].get(key)] + list(cells)]
        shown = [rect for cls, rect in list(self.shown_places) + list(boxes) if cls == "DVBoxWindow"]
        if not any(c is not None and places.overlap(c, rect) for c in mine for rect in shown):
            return None
        return lambda value: value is not None

    def on_desktop(self, path):
        """True when `path` is a file or folder of the run's Desktop folders."""
        folders = {os.path.realpath(d) for d in self.desktops}
        return os.path.lexists(path) and os.path.realpath(os.path.dirname(path)) in folders

    def arrangement(self):
        """The class and place of every window the program shows and of
        every part of them (boxes, notes, the to-do list, the toolbox)."""
        out = []
        for w in self.screen.shown():
            out.append((w.cls, w.rect))
            out += [(cls, rect) for _, cls, rect in w.parts]
        return out

    def shown_judge(self, kind, key):
        """A place the program writes where it shows a window: right when it
        is the place of a window of that class shown before the end (the
        program may move a window itself, onto a smaller screen, and writes
        its place as it ends). The height may be a folded window's full one."""
        cls = None
        if kind == "settings" and self.settled and RECT_VALUE.match(self.settled["settings"].get(key, "")):
            cls = key.split("/")[0]
        elif kind == "notes" and key.endswith(stores.PLACE_SUFFIX):
            cls = "DVNoteWindow"
        elif kind == "todos" and key == "window" + stores.PLACE_SUFFIX:
            cls = "DVTodoWindow"
        elif kind == "widgets":
            cls = widget_class(key)
        return self.where_shown(cls, kind, key) if cls is not None else None

    def where_shown(self, cls, kind, key, also=()):
        """The judge of a place written for a window of class `cls`: right
        when it is where one showed at the settled read or right before the
        end (or among `also`); None when none showed."""
        places = [rect[:3] for c, rect in list(self.shown_places) + list(also) if c == cls]
        if not places:
            return None

        def judge(value):
            m = RECT_VALUE.match(value or "")
            ok = m is not None and any(near(tuple(int(v) for v in m.groups()[:3]), p) for p in places)
            said = "%s %s kept where its window showed: %s" % (kind, key, value)
            if ok and said not in self.notes:
                self.notes.append(said)
            return ok
        return judge

    def kept_place(self, kind, key):
        """The class of the window whose place a kept value is (a setting's
        by its group, a note's, the to-do list's, one a screen layout keeps),
        with the value; None for any other value."""
        value = self.settled.get(kind, {}).get(key)
        if kind == "settings" and RECT_VALUE.match(value or ""):
            return key.split("/")[0], value
        if kind == "notes" and key.endswith(stores.PLACE_SUFFIX):
            return "DVNoteWindow", value
        if kind == "todos" and key == "window" + stores.PLACE_SUFFIX:
            return "DVTodoWindow", value
        if kind == "widgets":
            return widget_class(key), value
        return None

