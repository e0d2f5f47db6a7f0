"""The judges of the values after the end: for each value read at the
settled read, a judge of the value after the end where a change there is
right (a setting the program keeps for itself, a file the explorer changed
from the shell, a place the program writes where its window showed, a
value with a rule of its own, the last change), None where it must stay as
it was; and the broken rules of a comparison, one line for each rule."""
import re

from monkey_lib import desktop_files, places, stores, todo_values, box_values
from monkey_lib.places import RECT_VALUE, near

# Settings the program itself writes on its own (not a user's value):
# compared by name only (each must still be there after the end).
OWN_SETTINGS = (
    re.compile(r"^feedback/"),  # the feedback queue's own bookkeeping and the stand-in's addresses
)
# Windows that come back at their place but at the size they open with: the
# size they last had (made smaller for a small screen) is written, never read.
SIZE_NOT_KEPT = ("DVNewsWindow/geometry_global", "DVWeatherWindow/geometry_global")


def losses_by_rule(losses, said):
    """The broken rules of a comparison's losses, one line for each rule."""
    rule_of = {"boxes": "layout", "tabs": "layout", "items": "layout"}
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
        changed_outside = self.outside_judge(kind, key)
        if changed_outside is not None:
            return changed_outside
        shown = self.shown_judge(kind, key)
        if shown is not None:
            return shown
        own = self.value_judge(kind, key)
        if own is not None:
            return own
        if self.last is None:
            return None
        what, detail = self.last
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
            return places.place_kept_judge(self.settled["settings"].get(key))
        return None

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
        if cls is None:
            return None
        places = [rect[:3] for c, rect in self.shown_places if c == cls]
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
        by its group, a note's, the to-do list's), with the value; None for
        any other value."""
        value = self.settled.get(kind, {}).get(key)
        if kind == "settings" and RECT_VALUE.match(value or ""):
            return key.split("/")[0], value
        if kind == "notes" and key.endswith(stores.PLACE_SUFFIX):
            return "DVNoteWindow", value
        if kind == "todos" and key == "window" + stores.PLACE_SUFFIX:
            return "DVTodoWindow", value
        return None

