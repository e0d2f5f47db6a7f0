"""The judges of the values after the end: for each value read at the
settled read, a judge of the value after the end where a change there is
right (a setting the program keeps for itself, a file the explorer changed
from the shell, a window's place a store keeps, which is what the window
wants, a value with a rule of its own, the last change), None where it
must stay as it was; and the broken rules of a comparison, one line for
each rule."""
import os
import re

from monkey_lib import appeared, box_values, desktop_files, endings, note_values, outside, places, stores, todo_values, \
    tool_values
from monkey_lib.places import RECT_VALUE

# Settings the program itself writes on its own (not a user's value):
# compared by name only (each must still be there after the end).
OWN_SETTINGS = (
    re.compile(r"^feedback/"),  # the feedback queue's own bookkeeping and the stand-in's addresses
)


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
        wanted = self.kept_place_judge(kind, key)
        if wanted is not None:
            return wanted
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
        if what == "note text" and kind == "notes" and key.endswith(note_values.FORMATTING):
            # Typed at its end, in the format of the text it follows.
            before = self.settled["notes"].get(key)
            return lambda value: value is not None and note_values.without(value, detail) == before
        if what == "note text" and kind == "notes" and " " not in key and key in self.settled["notes"]:
            # The note typed into: its text before, and the mark typed at its end.
            before = " ".join(self.settled["notes"][key].split())
            return lambda value: value is not None and detail in value and \
                " ".join(value.replace(detail, " ").split()) == before
        if what == "setting" and kind == "settings" and key in detail:
            return lambda value: value == detail[key]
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
        if kind == "items" and key.startswith(stores.TAB_ORDER):
            before = self.settled["items"].get(key)
            return lambda value: value is not None and tool_values.order_kept(before, value)
        if kind == "tools":
            return tool_values.judge(key, self.settled["tools"].get(key))
        return None

    def appeared(self, kind, key):
        """The judge of a value that appeared at the end (monkey_lib/appeared.py),
        or None where no value is right; `self.after` holds the values after.
        A window's place that appeared is right when it is what a window of
        its class wanted before the end, or at the next start (which places
        a window it has no place for)."""
        after = self.after
        if kind == "settings":
            return appeared.setting_judge(key, self.where_wanted(key.split("/")[0], kind, key))
        if kind == "wallpaper":
            return appeared.wallpaper_judge(key, after["wallpaper"])
        if kind == "desktop" and desktop_files.file_key(key) == desktop_files.own_launcher_key(after["settings"]):
            return lambda value: value is not None  # the program's own launcher, written anew at each start
        if kind == "widgets":
            return self.where_wanted(widget_class(key), kind, key) or (
                lambda value: places.wanted_of(value) is not None)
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
            if part.endswith((stores.SCALE, stores.FOLD, stores.USER)):
                # Judged with the place beside it.
                return lambda entry: entry is not None
            # A place document of a screen layout it had none in: what a box wanted.
            entry = after["boxes"].get(box_id, {})
            return self.where_wanted("DVBoxWindow", kind, key, lambda value: _box_wanted_text(entry, part))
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

    def kept_place_judge(self, kind, key):
        """The judge of a window's place a store keeps (what the window
        wants): right when it is the same, or what a window of its class
        wanted at the settled read, right before the end or at the next
        start (the stores keep what a window wants, written a moment after it
        changes: a screen layout's record may be brought up to date at the
        end). None for any other value."""
        if kind == "boxes" and " " not in key:
            return self.box_places_judge(key)
        kept = self.kept_place(kind, key)
        if kept is None:
            return None
        return self.where_wanted(kept[0], kind, key)

    def box_places_judge(self, box_id):
        """The judge of a box's records in the place documents of the screen
        layouts (its whole entry): each the same, or what a box wanted (its
        place and size at its scale, the user's mark); its fold there the
        same."""
        before = self.settled["boxes"].get(box_id, {})

        def judge(entry):
            if entry is None:
                return False
            for part in entry:
                if part in box_values.STATES or part.endswith((stores.SCALE, stores.FOLD, stores.USER)):
                    continue
                parts = ("", stores.SCALE, stores.FOLD, stores.USER)
                if all(entry.get(part + p) == before.get(part + p) for p in parts):
                    continue
                if part in before and entry.get(part + stores.FOLD) != before.get(part + stores.FOLD):
                    return False
                text = _box_wanted_text(entry, part)
                if not any(c == "DVBoxWindow" and places.wanted_matches(text, w) for w in self.wanted_places
                           for c in [w[0]]):
                    return False
            return True
        return judge

    def where_wanted(self, cls, kind, key, text_of=lambda value: value):
        """The judge of a place written for a window of class `cls`: right
        when it is what one wanted at the settled read, right before the end
        or at the next start; None when none of the class was fitted."""
        wants = [w for w in self.wanted_places if w[0] == cls]
        if not wants:
            return None

        def judge(value):
            ok = value is not None and any(places.wanted_matches(text_of(value), w) for w in wants)
            said = "%s %s kept as what its window wanted: %s" % (kind, key, text_of(value))
            if ok and said not in self.notes:
                self.notes.append(said)
            return ok
        return judge

    def note_wants(self):
        """Keeps what every window the fitting's last pass placed wanted:
        (class, (x, y, w, h), scale, placed by the user)."""
        last = self.fit_log().last()
        for w in last.windows if last is not None else []:
            want = (w.cls, tuple(w.want), w.scale, w.user)
            if want not in self.wanted_places:
                self.wanted_places.append(want)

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


def _box_wanted_text(entry, doc):
    """A box's record in a place document as what it wants ("x,y,w,h@s user")."""
    scale = entry.get(doc + stores.SCALE)
    user = entry.get(doc + stores.USER)
    return "%s%s%s" % (entry.get(doc, ""), "@" + scale if scale not in (None, "") else "",
                       " user" if user == "True" else "")

