"""The explorer's actions that change the world from outside while a window
of the program waits for the user: a menu, an editor or a dialog is opened
as a user opens it, then the file it is about is removed, renamed or
replaced from the shell (as a sync tool or a browser finishing a download
does), 50 files land on the Desktop or the screen changes, and after a
moment (the program's folder watcher has told it by then) the entry is
picked, the name typed and Return pressed, the dialog confirmed, as the user
would. What follows is judged by the run's rules (a crash, a lost value, an
early end).

Their draws come from a stream of their own (the seed's), so that a seed's
other actions are the ones it always drew: an action the stream takes is
one of these instead of the next of the table, which comes one later.

The program's end can come while a window waits too: drawn at the start, a
menu, the rename editor or a dialog is opened right before the end is sent
(the signals and the updater's flag; the quit entry needs the menu itself).

Everything the explorer changed is kept (`outside_changes`): a file removed
or renamed from the shell rightly leaves the desktop and its box, and the
value rules take what the program does with such a file as right."""
import glob
import json
import os
import random
import re
import shutil
import subprocess
import time

from monkey_lib import desktop_files

# The share of actions that change the world while a window waits.
SHARE = 0.1
# Each is (name, weight).
WINDOWS = (("desktop item menu", 5), ("box item menu", 3), ("rename editor", 2), ("properties dialog", 2),
           ("desktop menu", 2))
CHANGES = (("removed", 5), ("renamed", 2), ("replaced", 2), ("50 files added", 1), ("screen change", 1),
           ("language switch", 1))
# What is picked in an item's menu once the world has changed (None: an
# entry drawn among those there).
ENTRIES = (("重命名", 5), ("属性", 2), ("删除", 1), ("加为待办", 1), (None, 1))
# The windows that may wait when the end comes (None: none), drawn at the start.
AT_END = ((None, 13), ("desktop item menu", 2), ("rename editor", 2), ("properties dialog", 1), ("desktop menu", 1),
          ("box item menu", 1))
SIZES = ((1024, 768), (1600, 1200), (1920, 1080), (1280, 800))
HOLD_S = 2.5       # how long a window waits after the change before the user goes on
ANSWERS = 3        # windows answered after a choice (an editor, then its failure box)
CONFIRM = ("确定", "OK", "是", "Yes", "关闭", "Close", "知道了")
ITEM_MENU = "加为待办"  # an entry only an item's menu (desktop or box) has


def weighted(rng, table):
    total = sum(w for _, w in table)
    pick = rng.randrange(total)
    for value, weight in table:
        if pick < weight:
            return value
        pick -= weight
    return table[-1][0]


class Plan:
    """The seed's own stream of these actions: for each action, None (an
    action of the table) or (window, change, entry). A run with planted
    losses has none of them: its few actions leave the fixture in place."""

    def __init__(self, seed, enabled=True):
        self.rng = random.Random("while-waiting %d" % seed)
        self.at_end = weighted(self.rng, AT_END) if enabled else None
        self.enabled = enabled

    def draw(self):
        if not self.enabled or self.rng.random() >= SHARE:
            return None
        window = weighted(self.rng, WINDOWS)
        change = weighted(self.rng, CHANGES)
        if window == "desktop menu" and change in ("removed", "renamed", "replaced"):
            change = "50 files added"  # no file is at stake in the desktop's own menu
        if change == "language switch" and window != "properties dialog":
            change = "screen change"  # only a window that leaves the others their input lets the user switch
        return window, change, weighted(self.rng, ENTRIES)


def desktop_cells(data_root, size):
    """[(path, name, (x, y, w, h))] of the desktop's items on the screen of
    `size`, as the newest desk layout document of that screen keeps them;
    an item that is no file (the Recycle Bin) has the path ""."""
    docs = sorted(glob.glob(os.path.join(data_root, "data", "userv1-desk-*.json")), key=_mtime, reverse=True)
    for path in docs:
        try:
            with open(path, encoding="utf-8") as f:
                screens = json.load(f)["data"]["screens"]
        except (OSError, ValueError, KeyError, TypeError):
            continue
        cells = []
        for screen in screens if isinstance(screens, list) else []:
            try:
                gx, gy, gw, gh = (int(v) for v in screen["screen"]["geometry"].split(","))
                iw, ih = (int(v) for v in screen["item_size"].split(","))
            except (KeyError, ValueError, TypeError, AttributeError):
                continue
            if (gw, gh) != tuple(size):
                continue
            for item in screen.get("items") or []:
                try:
                    x, y = (int(v) for v in str(item["pos"]).split(","))
                except (KeyError, ValueError):
                    continue
                cells.append((str(item.get("path") or ""), item.get("name", ""), (x, y, iw, ih)))
        if cells:
            return cells
    return []


def box_paths(data_root):
    """{name shown: [paths]} of every item of every box's tabs."""
    out = {}
    for path in glob.glob(os.path.join(data_root, "data", "userv1-box-*.json")):
        if "-box-pos-" in os.path.basename(path):
            continue
        try:
            with open(path, encoding="utf-8") as f:
                boxes = json.load(f)["data"]["boxes"]
            for box in boxes:
                for tab in box.get("list") or []:
                    for item in tab.get("items") or []:
                        if item.get("path"):
                            out.setdefault(str(item.get("name", "")), []).append(item["path"])
        except (OSError, ValueError, KeyError, TypeError, AttributeError):
            continue
    return out


def _mtime(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return 0


def item_key_path(key):
    """The file an item's key names ("<document>: <path> #2" or "<path>",
    and its cell's key "<document>: <path> cell")."""
    key = re.sub(r" #\d+$", "", key[:-len(" cell")] if key.endswith(" cell") else key)
    at = key.find(": /")
    return key[at + 2:] if at >= 0 else key


class WhileWindowsWait:
    """Mixed into the explorer's run: the actions, the world changes and
    what the value rules need to know of them."""

    # ------------------------------------------------ what the explorer changed
    def outside_record(self, what, path, detail=""):
        self.outside_changes.append((what, path, detail))

    def touched_by_outside(self, path):
        """True when the explorer removed, renamed or replaced `path` (or a
        folder holding it), or renamed a file to it."""
        for what, old, new in self.outside_changes:
            for p in (old, new) if what == "renamed" else (old,):
                if what != "added" and p and (path == p or path.startswith(p.rstrip("/") + "/")):
                    return True
        return False

    def outside_judge(self, kind, key):
        """A judge that takes any value (or none) for an item or a Desktop
        file the explorer changed from the shell; None for anything else."""
        if not self.outside_changes:
            return None
        if kind == "items":
            path = item_key_path(key)
        elif kind == "desktop":
            top, _, rest = desktop_files.file_key(key).partition("/")
            folder = next((d for d in self.desktops if os.path.basename(d.rstrip("/")) == top), None)
            path = os.path.join(folder, rest) if folder else None
        else:
            return None
        if path and self.touched_by_outside(path):
            return lambda value: True
        return None

    # ------------------------------------------------ the action
    def act_while_waiting(self, window, change, entry):
        # What the explorer's other helpers draw comes from this stream too.
        saved, self.rng = self.rng, self.world.rng
        try:
            return self.while_waiting(window, change, entry, self.rng)
        finally:
            self.rng = saved

    def while_waiting(self, window, change, entry, rng):
        opened = self.open_waiting(window, rng)
        if isinstance(opened, str):
            return "%s: %s" % (window, opened)
        kind, target, shown = opened
        if change in ("removed", "renamed", "replaced") and target is None:
            change = "50 files added"
        done = self.change_world(change, target, rng)
        time.sleep(HOLD_S * self.slow)
        text = "%s%s, then %s" % (window, " of %r" % os.path.basename(target) if target else "", done)
        if self.program.poll() is not None:
            return text + " (the program ended meanwhile)"
        return text + ", " + self.go_on(kind, shown, entry, rng)

    def open_waiting(self, window, rng):
        """Opens the window: (kind, the file it is about or None, what shows),
        or a text saying why it could not be opened."""
        if window == "desktop menu":
            menu = self.desktop_menu()
            return ("menu", None, menu) if menu is not None else "no spot showed the desktop's menu"
        if window == "box item menu":
            return self.box_item_menu(rng)
        found = self.desktop_item(rng)
        if isinstance(found, str):
            return found
        path, (x, y) = found
        if window == "desktop item menu":
            menu = self.menu_at(x, y)
            if menu is None or menu.find(("entry",), self.labels(ITEM_MENU)) is None:
                self.close_menus(menu)
                return "the item's spot %d,%d opened no item menu" % (x, y)
            return "menu", path, menu
        if window == "rename editor":
            self.click(x, y)
            time.sleep(0.3)
            before = {w.win for w in self.screen.shown()}
            self.keys("F2")
            editor = self.new_window(before, lambda w: w.of_kind("text", "field"), 2.5)
            return ("editor", path, editor) if editor is not None else "F2 at %d,%d opened no editor" % (x, y)
        # The properties dialog, from the item's menu.
        menu = self.menu_at(x, y)
        if menu is None or menu.find(("entry",), self.labels(ITEM_MENU)) is None:
            self.close_menus(menu)
            return "the item's spot %d,%d opened no item menu" % (x, y)
        before = {w.win for w in self.screen.shown()}
        if not self.choose(menu, "属性"):
            self.close_menus(menu)
            return "the item's menu has no 属性"
        dialog = self.new_window(before, lambda w: w.of_kind("button"), 4)
        return ("dialog", path, dialog) if dialog is not None else "属性 showed no dialog"

    def new_window(self, before, test, seconds):
        """The newest window (not a menu) that shows now and did not before,
        for which test(window) holds; None when none shows in time."""
        return self.wait_shown(0, lambda w: w.win not in before and not w.is_menu() and test(w), seconds)

    def close_menus(self, menu):
        if menu is not None or self.menu_shows():
            self.keys("Escape")

    def desktop_item(self, rng):
        """A file of the Desktop whose icon shows on the desktop and no
        window covers: (path, the spot to click), or why there is none."""
        cells = desktop_cells(self.data_root, self.size)
        mine = []
        for path, name, (x, y, w, h) in cells:
            spot = (x + w // 2, y + max(8, h * 3 // 10))
            if self.inside_desktop(path) and os.path.lexists(path) and not self.covered(*spot):
                mine.append((path, spot))
        if not mine:
            return "no Desktop file shows on the desktop"
        return rng.choice(sorted(mine))

    def box_item_menu(self, rng):
        names = box_paths(self.data_root)
        rows = []
        for box in self.boxes():
            for _, rect, text in box.of_kind("row"):
                paths = [p for p in names.get(text, []) if self.inside_desktop(p) and os.path.lexists(p)]
                if len(set(paths)) == 1:
                    rows.append((box, text, paths[0], (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)))
        if not rows:
            return "no box shows a row of a Desktop file"
        box, text, path, (x, y) = rng.choice(rows)
        if not self.spot_is(box, x, y):
            return "the row %r is covered" % text
        menu = self.menu_at(x, y)
        if menu is None or menu.find(("entry",), self.labels(ITEM_MENU)) is None:
            self.close_menus(menu)
            return "the row %r opened no item menu" % text
        return "menu", path, menu

    def inside_desktop(self, path):
        """Only the user's own Desktop folder of the run's world is changed."""
        folder = os.path.realpath(self.desktops[0])
        return os.path.realpath(os.path.dirname(path)) == folder and os.path.basename(path) not in ("", ".", "..")

    # ------------------------------------------------ the world changes
    def change_world(self, change, path, rng):
        if change == "removed":
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
            self.outside_record("removed", path)
            return "removed from the shell"
        if change == "renamed":
            stem, ext = os.path.splitext(os.path.basename(path))
            new = os.path.join(os.path.dirname(path), "%s (moved %d)%s" % (stem, rng.randrange(1000), ext))
            os.rename(path, new)
            self.outside_record("renamed", path, new)
            return "renamed from the shell to %r" % os.path.basename(new)
        if change == "replaced":
            if os.path.isdir(path):
                return self.change_world("renamed", path, rng)
            # As a browser finishing a download: written beside it, then moved over it.
            part = os.path.join(os.path.dirname(path), ".%s.part" % os.path.basename(path))
            with open(part, "wb") as f:
                f.write(b"replaced from the shell %d\n" % rng.randrange(10 ** 6))
            os.replace(part, path)
            self.outside_record("replaced", path)
            return "replaced from the shell"
        if change == "50 files added":
            folder = self.desktops[0]
            batch = len(self.outside_changes)
            added = []
            for i in range(50):
                path = os.path.join(folder, "added %d-%02d.txt" % (batch, i))
                with open(path, "w") as f:
                    f.write("file %d of a batch\n" % i)
                added.append(path)
            self.outside_record("added", folder, "%d files" % len(added))
            return "50 files added to the Desktop"
        if change == "language switch":
            # In the settings centre, while the dialog waits beside it.
            return self.act_language()
        if not self.resizable:
            return "no screen change (this X server cannot change its size)"
        w, h = rng.choice([s for s in SIZES if s != tuple(self.size)])
        self.change_screen(w, h)
        said = "the screen changed to %dx%d" % (w, h)
        self.screen_changed(said)
        return said

    # ------------------------------------------------ the user goes on
    def go_on(self, kind, shown, entry, rng):
        """Picks the entry, types into the editor or confirms the dialog,
        then answers what that opens."""
        before = {w.win for w in self.screen.shown()}
        if kind == "menu":
            said = self.pick_in_menu(shown, entry, rng)
        elif kind == "editor":
            said = self.type_name(rng)
        else:
            said = self.confirm(shown)
        return said + self.answer(before, rng)

    def pick_in_menu(self, menu, entry, rng):
        if not self.menu_shows():
            return "the menu no longer shows"
        entries = [e for e in menu.of_kind("entry", "submenu") if not e[0].endswith("-off")]
        hit = menu.find(("entry",), self.labels(entry)) if entry else None
        if hit is None or hit[0].endswith("-off"):
            if not entries:
                self.keys("Escape")
                return "no entry to pick, Escape"
            hit = rng.choice(entries)
        self.click(hit[1][0] + hit[1][2] // 2, hit[1][1] + hit[1][3] // 2)
        return "entry %r" % hit[2]

    def type_name(self, rng):
        name = "renamed %d" % rng.randrange(1000)
        self.keys("ctrl+a")
        self.xdo("type", "--delay", 20, name)
        self.keys("Return")
        return "typed %r, Return" % name

    def confirm(self, window):
        for text in CONFIRM:
            if self.click_button(window, text):
                return "clicked %r" % text
        self.keys("Return")
        return "Return"

    def answer(self, before, rng):
        """The windows a choice opens, each answered: an editor takes a name
        and Return, any other window its confirming button or Return."""
        said = []
        for _ in range(ANSWERS):
            if self.program.poll() is not None:
                break
            shown = self.new_window(before, lambda w: w.of_kind("text", "field", "button"), 2.0)
            if shown is None:
                break
            before.add(shown.win)
            if "RenameDlg" in shown.cls or (not shown.of_kind("button") and shown.of_kind("text", "field")):
                said.append("the editor: " + self.type_name(rng))
            else:
                said.append("%s: %s" % (shown.cls, self.confirm(shown)))
            time.sleep(0.3)
        return "".join("; " + s for s in said)

    # ------------------------------------------------ the end while a window waits
    def open_at_end(self):
        """Opens the window drawn for the end (signals and the updater's flag)."""
        window = self.world.at_end
        if window is None or self.ending not in ("sigterm", "session-end", "update-flag"):
            return
        saved, self.rng = self.rng, self.world.rng
        try:
            opened = self.open_waiting(window, self.rng)
        finally:
            self.rng = saved
        if isinstance(opened, str):
            self.log.append("at the end, %s: %s" % (window, opened))
            return
        self.log.append("at the end, %s%s waits" % (
            window, " of %r" % os.path.basename(opened[1]) if opened[1] else ""))
