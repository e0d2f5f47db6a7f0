"""The windows and the Desktop's items through a round trip of the screen.
The program places its windows by one fitting from what each window wants,
with no history: whatever screen changes led to a screen, the windows stand
as a fresh fit of that screen would place them, and what a window wants is
changed only by the user (a drag of its title, an edge pulled) and by its
own opening and size rules. The Desktop's items keep the cells stored for
each screen layout; a window standing over a cell for a moment during a
change never moves or saves it.

Before each change of the screen's size the explorer records every window
(its place, size and fold, what it wants, whether the user placed it, what
lies under it) and every item's cell in the desk layouts of the screen's
size; once a screen of that size returns:
  [history] a window that wants what it wanted (place, size, fold, the
    user's mark), over the same windows standing as they stood and under
    the same windows the user placed (wanting what they wanted, folded as
    they were), does not stand as it stood; what a window wants changed
    though the user pressed nothing on it meanwhile (a drag, a click; the
    weather and news windows' sizes follow rules of their own); an item's
    cell is not the one it had, though nothing arranged the items meanwhile
    (an arranging or icon size entry, a drag that took an item), no box
    covers it, and the explorer left its file alone.
A window the user moved meanwhile is judged where it stands by the fitting's
rules (monkey_lib/window_fit.py: its wanted place where it fits).

The self-test plants, each in a run of its own: a copy of the program whose
windows forget what they wanted after every fit for a while after each
change of the screens (monkey_lib/program_faults.py), and two items' cells
in the large screen's desk layout swapped right after it returns."""
import glob
import json
import os
import re
import time

from monkey_lib import plants, program_faults, rules, window_fit
from monkey_lib.window_fit import text

RULE = "history"
PLANT_FORGOTTEN = "a place forgotten after a fit"
PLANT_CELL = "a Desktop item's cell moved by a round trip"
# Windows whose wanted size follows a rule of their own (the weather's rows, the news' width).
SIZE_RULED = ("DVWeatherWindow", "DVNewsWindow")
# How far around a window a press counts as one on it (its frame, a grip at its edge).
PRESS_MARGIN = 12
# The desktop menu's entries that change the items' icon size, and with it the screen layout.
ICON_SIZES = ("大图标", "中图标", "中等图标", "小图标")
# The desktop menu's entries that arrange the items anew or change their cells' size.
ARRANGING = ("大图标", "中图标", "中等图标", "小图标", "自动排列图标", "将图标与网格对齐", "排列方式", "排序方式",
             "名称", "大小", "项目类型", "修改日期")
QUIET_S = 2.0          # a desk layout counts as written when untouched this long
QUIET_MAX_S = 10


# ------------------------------------------------ the pure part
def round_trip_faults(before, after, touched, small, size, relaid=False):
    """The windows `after` the screen came back to `size` (lowest first, as
    window_fit.windows_of gives them) against the same windows `before` the
    change to the `small` screen; `touched`: the keys of the windows the
    user pressed on since; `relaid`: the items' icon size changed since,
    and with it the screen layout, whose records give a window the user
    never placed the place it opens at. Texts."""
    faults = []
    old = {w.key: w for w in before}
    old_at = {w.key: i for i, w in enumerate(before)}
    stands = {}
    going = "before the change to %dx%d; back at %dx%d" % (small + size)
    for i, w in enumerate(after):
        o = old.get(w.key)
        if o is None or w.held or o.held:
            stands[w.key] = False
            continue
        same_rect = tuple(w.rect) == tuple(o.rect) and w.folded == o.folded
        if (w.want, w.folded, w.user) != (o.want, o.folded, o.user):
            stands[w.key] = same_rect
            sized = w.cls in SIZE_RULED and w.want and o.want and tuple(w.want[:2]) == tuple(o.want[:2]) \
                and (w.folded, w.user) == (o.folded, o.user)
            opening = relaid and not w.user and not o.user and w.folded == o.folded
            if w.key not in touched and not sized and not opening and w.judged:
                faults.append("%s wanted %s%s%s %s it wants %s%s%s, though the user pressed nothing on it" % (
                    w.cls, text(o.want), " folded" if o.folded else "", " (placed by the user)" if o.user else "",
                    going, text(w.want), " folded" if w.folded else "", " (placed by the user)" if w.user else ""))
            continue
        under_now = {v.key for v in after[:i]}
        under_was = {v.key for v in before[:old_at[w.key]]}
        # The windows above it that the user placed: one that stands where
        # the user put it keeps a window that must move from under it, from
        # under its strip alone once folded.
        above_now = {(v.key, v.want, v.folded) for v in after[i + 1:] if v.user}
        above_was = {(v.key, v.want, v.folded) for v in before[old_at[w.key] + 1:] if v.user}
        if under_now == under_was and all(stands.get(k) for k in under_now) and above_now == above_was \
                and not same_rect and w.judged:
            faults.append("%s stood at %s%s %s it stands at %s%s: it wants what it wanted (%s), over the same "
                          "windows standing as they stood, under the same windows the user placed" % (
                              w.cls, text(o.rect), " folded" if o.folded else "", going, text(w.rect),
                              " folded" if w.folded else "", text(w.want)))
        stands[w.key] = same_rect
    return faults


def desk_cells(data_root, size):
    """{(desk layout, item path, n): "x,y"} of every item of every desk layout
    document's screen of `size` (n counts items of the same path)."""
    out = {}
    for path in sorted(glob.glob(os.path.join(data_root, "data", "userv1-desk-*.json"))):
        try:
            with open(path, encoding="utf-8") as f:
                screens = json.load(f)["data"]["screens"]
        except (OSError, ValueError, KeyError, TypeError):
            continue
        name = os.path.basename(path)
        for screen in screens if isinstance(screens, list) else []:
            try:
                geometry = [int(v) for v in screen["screen"]["geometry"].split(",")]
            except (KeyError, ValueError, TypeError, AttributeError):
                continue
            if len(geometry) != 4 or tuple(geometry[2:]) != tuple(size):
                continue
            for item in screen.get("items") or []:
                if not isinstance(item, dict) or "pos" not in item:
                    continue
                n = 1
                while (name, str(item.get("path") or ""), n) in out:
                    n += 1
                out[(name, str(item.get("path") or ""), n)] = str(item["pos"])
    return out


def cell_faults(before, after, excused, small, size):
    """The items whose cell `after` the round trip is not the one `before`
    it (both from desk_cells), but those `excused` (a function of the key).
    Texts."""
    faults = []
    for key, pos in sorted(before.items()):
        now = after.get(key)
        if now is None or now == pos or excused(key):
            continue
        doc, path, _ = key
        faults.append("%s: the item %s stood in the cell %s before the change to %dx%d; back at %dx%d it is in %s"
                      % (doc, path or "(the Recycle Bin)", pos, small[0], small[1], size[0], size[1], now))
    return faults


def grown(rect, margin):
    x, y, w, h = rect
    return x - margin, y - margin, w + 2 * margin, h + 2 * margin


def contains(rect, x, y):
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def arranging(text_chosen, entries=ARRANGING):
    """True for a menu entry that arranges the Desktop's items or resizes
    their cells (one of `entries`)."""
    stem = re.sub(r"\(&\w\)|&", "", text_chosen).strip()
    return any(stem.startswith(a) for a in entries)


def auto_arranged(data_root):
    """The desk layouts (file names) whose items the program keeps arranged
    itself: it packs them anew after every file that comes or goes."""
    out = set()
    for path in glob.glob(os.path.join(data_root, "data", "userv1-desk-*.json")):
        try:
            with open(path, encoding="utf-8") as f:
                if json.load(f)["data"]["setting"].get("auto_arrange") is True:
                    out.add(os.path.basename(path))
        except (OSError, ValueError, KeyError, TypeError, AttributeError):
            continue
    return out


def desktop_files(folders):
    """Every name in the Desktop folders."""
    out = set()
    for folder in folders:
        try:
            out |= {os.path.join(folder, name) for name in os.listdir(folder)}
        except OSError:
            continue
    return out


# ------------------------------------------------ the run's part
class Record:
    """What stood on a screen of one size right before a change."""

    def __init__(self, size, to, wins, cells, presses, choices, outside, files, action):
        self.size, self.to, self.wins, self.cells = tuple(size), tuple(to), wins, cells
        self.presses, self.choices, self.outside = presses, choices, outside
        self.files, self.action = files, action


class History:
    """Mixed into the explorer's run: its records of what stood before each
    change of the screen, and what the user did since."""

    def note_press(self, x, y, drag=False):
        """A press of the user's at x,y (a click, the start of a drag): the
        windows it may have acted on, and whether a drag took a Desktop item."""
        presses = self.__dict__.setdefault("user_presses", [])
        try:
            wins = self.fit_windows(others=True)
        except Exception:  # nothing read yet (the start)
            wins = []
        keys = {w.key for w in wins if contains(grown(w.rect, PRESS_MARGIN), x, y)}
        on_item = False
        if drag and not keys and hasattr(self, "data_root"):
            from monkey_lib import outside
            on_item = any(contains(rect, x, y) for _, _, rect in outside.desktop_cells(self.data_root, self.size))
        presses.append((keys, drag, on_item))

    def menu_choices(self):
        return self.__dict__.setdefault("chosen_texts", [])

    def desk_quiet(self):
        """Waits until no desk layout was written for a moment (a write the
        program keeps for a little while lands first)."""
        def stamp():
            return sorted((p, os.stat(p).st_mtime_ns) for p in
                          glob.glob(os.path.join(self.data_root, "data", "userv1-desk-*.json")) if os.path.exists(p))
        last, since, start = None, time.monotonic(), time.monotonic()
        while time.monotonic() - start < QUIET_MAX_S * self.slow:
            try:
                now = stamp()
            except OSError:
                now = None
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= QUIET_S:
                return
            time.sleep(0.25)

    def history_record(self):
        self.desk_quiet()
        records = self.__dict__.setdefault("history_records", {})
        records[tuple(self.size)] = Record(
            self.size, getattr(self, "changing_to", (0, 0)), getattr(self, "fit_before", None) or
            self.fit_windows(others=True),
            desk_cells(self.data_root, self.size), len(self.__dict__.get("user_presses", [])),
            len(self.menu_choices()), len(self.outside_changes), desktop_files(self.desktops), len(self.log) + 1)

    def history_judge(self):
        """The judge once the screen is of a recorded size again."""
        record = self.__dict__.get("history_records", {}).get(tuple(self.size))
        after = getattr(self, "fit_after", None)
        if record is None or after is None:
            return []
        small = record.to
        presses = self.__dict__.get("user_presses", [])[record.presses:]
        touched = set().union(*[keys for keys, _, _ in presses]) if presses else set()
        relaid = any(arranging(t, ICON_SIZES) for t in self.menu_choices()[record.choices:])
        found = [(RULE, t) for t in round_trip_faults(record.wins, after, touched, small, self.size, relaid)]
        plant = getattr(self, "history_plant", None)
        if plant is not None:
            plant(self)
        self.desk_quiet()
        cells = desk_cells(self.data_root, self.size)
        found += [(RULE, t) for t in cell_faults(record.cells, cells, self.cell_excused(record, after, presses),
                                                 small, self.size)]
        said = " (recorded before action %d, judged after action %d)" % (record.action, len(self.log) + 1)
        return [(rule, text + said) for rule, text in found]

    def cell_excused(self, record, after, presses):
        """Which items of a record may stand in another cell once its screen
        is back: every item once an entry arranged them or a drag took one
        (which drags every item selected with it); an item whose file the
        explorer changed from the shell; one a box covers, before or after
        (the program moves the items off a box, and a box the user moved
        meanwhile stands where the user put it)."""
        if any(on_item for _, _, on_item in presses) or \
                any(arranging(t) for t in self.menu_choices()[record.choices:]):
            return lambda key: True
        # A layout the program keeps arranged is packed anew once a file came or went.
        repacked = auto_arranged(self.data_root) if desktop_files(self.desktops) != record.files else set()
        changed = {os.path.realpath(p) for _, p, _ in self.outside_changes[record.outside:]}
        changed |= {os.path.realpath(d) for _, _, d in self.outside_changes[record.outside:] if d}
        boxes = [w.rect for w in list(record.wins) + list(after) if w.cls == "DVBoxWindow"]
        from monkey_lib import outside
        item_size = {}
        for path, _, rect in outside.desktop_cells(self.data_root, self.size):
            item_size.setdefault(path, rect[2:])

        def excused(key):
            doc, path, _ = key
            if doc in repacked or (path and os.path.realpath(path) in changed):
                return True
            w, h = item_size.get(path, (96, 96))
            for pos in (record.cells.get(key), None):
                try:
                    x, y = (int(v) for v in (pos or "").split(","))
                except ValueError:
                    continue
                if any(window_fit.overlap((x, y, w, h), b) for b in boxes):
                    return True
            return False
        return excused

    # -------------------------------- the plants
    def plant_round_trip(self, plant=None):
        """The screen made small and back to its size; `plant` makes a loss
        right after it returns (before its judges read)."""
        if not self.resizable:
            return "round trip (this X server cannot change its size)"
        large = tuple(self.size)
        small = self.fit_change([(800, 600)])
        self.history_plant = plant
        try:
            back = self.fit_change([large])
        finally:
            self.history_plant = None
        return "the screen %s and back to %s" % (small, back)

    def plant_forgotten(self):
        self.marks[PLANT_FORGOTTEN] = "before the change to 800x600"
        self.log.append("planted: %s (the program's copy whose windows forget what they wanted after a fit)"
                        % PLANT_FORGOTTEN)
        return "history plant: %s" % self.plant_round_trip()

    def plant_cell(self):
        def swap(run):
            for path in sorted(glob.glob(os.path.join(run.data_root, "data", "userv1-desk-*.json"))):
                try:
                    with open(path, encoding="utf-8") as f:
                        doc = json.load(f)
                except (OSError, ValueError):
                    continue
                for screen in doc.get("data", {}).get("screens") or []:
                    geometry = str((screen.get("screen") or {}).get("geometry", "")).split(",")
                    if geometry[2:] != [str(v) for v in run.size]:
                        continue
                    record = run.history_records.get(tuple(run.size))
                    excused = run.cell_excused(record, run.fit_after or [], []) if record else (lambda key: True)
                    items = [i for i in screen.get("items") or [] if isinstance(i, dict) and i.get("path")
                             and not excused((os.path.basename(path), i["path"], 1))]
                    for a in items:
                        b = next((i for i in items if i.get("pos") != a.get("pos")), None)
                        if b is None:
                            continue
                        a["pos"], b["pos"] = b["pos"], a["pos"]
                        with open(path, "w", encoding="utf-8") as f:
                            json.dump(doc, f, ensure_ascii=False)
                        run.marks[PLANT_CELL] = "the item %s stood in the cell" % a["path"]
                        run.log.append("planted: %s (%s and %s swapped in %s)" % (
                            PLANT_CELL, a["path"], b["path"], os.path.basename(path)))
                        return
        return "history plant: %s" % self.plant_round_trip(plant=swap)


@rules.before_screen_change
def _record(run):
    run.history_record()
    return []


@rules.after_screen_change
def _judge(run, how):
    return run.history_judge()


window_fit.PLANTED[PLANT_FORGOTTEN] = History.plant_forgotten
window_fit.PLANTED[PLANT_CELL] = History.plant_cell
plants.register(PLANT_FORGOTTEN, RULE, None, None)
plants.register(PLANT_CELL, RULE, None, None)
plants.PLANTED_IN_THE_RUN += (PLANT_FORGOTTEN, PLANT_CELL)
plants.PROGRAM_FAULTS[PLANT_FORGOTTEN] = "forgotten_place"
