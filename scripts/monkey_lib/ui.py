"""What the run does on its X server and what it reads there: X input
(xdotool, XTest), screenshots, and what the program shows, by text, from its
widget trace (monkey_lib/screen.py): menus and their entries, windows and
their buttons, the desktop's own menu on a spot that shows the desktop, the
settings centre and its pages."""
import os
import subprocess
import time

from monkey_lib import desktop_spots, outside, shots
from monkey_lib.procs import wait_until
from monkey_lib.screen import norm

# The class of a list's drop-down (a combo box's popup).
POPUP_CLASS = "ComboBoxPrivateContainer"
# The desktop menu's entries that arrange the desktop's items anew (a sort
# order, auto-arrange): the program writes the cells they give only with its
# next save (a later one, or the end).
ARRANGING = ("名称", "大小", "项目类型", "修改日期", "自动排列图标")


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def aim(kind, rect):
    """Where a click acts on a widget: a box to tick takes a click on its
    mark (its left end; a wide one does nothing right of its label), any
    other widget one in its middle."""
    x, y, w, h = rect
    if kind.split("-")[0] == "check":
        return x + min(8, w // 2), y + h // 2
    return centre(rect)



class Ui:
    """Mixed into the explorer's run: its input and its reading of the screen."""

    def xdo(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                              text=True, timeout=30).stdout

    def shot(self, name):
        path = os.path.join(self.out, "shots", name + ".png")
        if self.shooter is None:
            self.shooter = shots.Shooter(self.env["DISPLAY"], self.children.add)
        if self.shooter.take(path):
            return
        subprocess.run(["import", "-window", "root", path], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def windows(self):
        """The program's mapped top-level windows other than the full-screen
        desktop ones, as (x, y, w, h), in a fixed order."""
        found = self.xdo("search", "--onlyvisible", "--pid", self.program.pid).split()
        rects = set()
        for wid in found:
            values = dict(line.split("=", 1) for line in self.xdo("getwindowgeometry", "--shell", wid).split()
                          if "=" in line)
            try:
                x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            except (KeyError, ValueError):
                continue
            if w >= self.size[0] and h >= self.size[1] or w < 8 or h < 8:
                continue
            rects.add((x, y, w, h))
        return sorted(rects)

    def window_at(self, x, y):
        """The X window under the point (the pointer is moved there)."""
        self.xdo("mousemove", x, y)
        values = dict(line.split("=", 1) for line in self.xdo("getmouselocation", "--shell").split() if "=" in line)
        try:
            return int(values.get("WINDOW", "0"))
        except ValueError:
            return 0

    def point(self, weighted_windows=True):
        """A point to act on: inside a window of the program (dialogs, menus,
        the settings centre) or anywhere on the screen (items, boxes, notes,
        the toolbox live on the desktop layer)."""
        wins = self.windows() if weighted_windows else []
        if wins and self.rng.random() < 0.6:
            x, y, w, h = self.rng.choice(wins)
            return (min(self.size[0] - 1, max(0, x + self.rng.randrange(w))),
                    min(self.size[1] - 1, max(0, y + self.rng.randrange(h))))
        return self.rng.randrange(self.size[0]), self.rng.randrange(self.size[1])

    def click(self, x, y, button=1, repeat=1):
        self.note_press(x, y)
        self.xdo("mousemove", x, y)
        time.sleep(0.03)
        self.xdo("click", "--repeat", repeat, "--delay", 80, button)

    def drag(self, x0, y0, x1, y1):
        self.note_press(x0, y0, drag=True)
        self.xdo("mousemove", x0, y0)
        time.sleep(0.05)
        self.xdo("mousedown", 1)
        steps = 8
        for i in range(1, steps + 1):
            time.sleep(0.04)
            self.xdo("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.1)
        self.xdo("mouseup", 1)

    def keys(self, *names):
        for key in names:
            self.xdo("key", key)
            time.sleep(0.06)

    # ------------------------------------------------ what shows, by text
    def wait_shown(self, since, test, seconds=2.5):
        """The newest window written after `since` for which test(window) holds
        (the instrumented build has longer to show it)."""
        found = []
        seconds *= self.slow

        def look():
            found[:] = [w for w in self.screen.shown(since) if test(w)]
            return bool(found)
        wait_until(look, seconds, 0.05)
        return found[-1] if found else None

    def menu_at(self, x, y):
        """Right-clicks the spot; the menu that opens, or None."""
        since = self.screen.seq
        self.click(x, y, 3)
        return self.wait_shown(since, lambda w: w.is_menu())

    def choose(self, menu, *texts):
        """Clicks the entry of `menu` with one of `texts` (either language);
        for a submenu, the submenu that opens. False/None when there is none."""
        forms = self.labels(*texts)
        hit = menu.find(("entry", "submenu"), forms)
        if hit is None or hit[0].endswith("-off"):
            return None
        since = self.screen.seq
        x, y = centre(hit[1])
        self.note_chosen(menu, hit[2])
        self.click(x, y)
        if hit[0].startswith("submenu"):
            return self.wait_shown(since, lambda w: w.is_menu())
        return True

    def note_chosen(self, menu, text):
        """Keeps the entry chosen in a menu: an end right after it may be the
        user's own quit; after one that arranges the desktop's items, the
        desk layouts written before hold cells that no longer show."""
        self.chosen.append((frozenset(norm(t) for _, _, t in menu.of_kind("entry", "submenu")), norm(text)))
        self.menu_choices().append(norm(text))
        if norm(text) in self.labels(*ARRANGING):
            self.arranged_at = time.time()

    def covered(self, x, y):
        """True when a window of the program (other than a menu) or a part of
        the desktop layer (a box, a note, the to-do list, the toolbox) shows
        at the point (a window the trace still lists but X no longer maps,
        one closed and deleted at once, covers nothing)."""
        return self.cover_at(x, y) is not None

    def cover_at(self, x, y):
        """The class of the topmost window or part that covers the point (see
        covered), None where none does."""
        mapped = self.mapped_windows()
        cover = None
        for w in self.screen.stacked():
            wx, wy, ww, wh = w.rect
            if w.is_menu() or not (wx <= x < wx + ww and wy <= y < wy + wh) or int(w.win, 16) not in mapped:
                continue
            if ww * wh < 0.9 * self.size[0] * self.size[1]:
                cover = w.cls  # a window over the desktop (the layer is the screen, less a line at times)
                continue
            part = w.top_part_at(x, y)
            if part is not None:
                cover = next(cls for pid, cls, _ in w.parts if pid == part)
        return cover

    def menu_shows(self):
        mapped = self.mapped_windows()
        return any(w.is_menu() and int(w.win, 16) in mapped for w in self.screen.shown())

    def popup_shows(self):
        """True when a menu or a list's drop-down (a popup that takes every
        key and click until it closes) shows."""
        mapped = self.mapped_windows()
        return any((w.is_menu() or POPUP_CLASS in w.cls) and int(w.win, 16) in mapped for w in self.screen.shown())

    def escape_open(self, most=1):
        """Presses Escape, up to `most` times, while it closes something open:
        a menu or a list's drop-down, or (before the values are read) a window
        on top that holds the keyboard, a dialog or the settings centre. Never
        into the desktop layer: a note's editor there, which has the keyboard
        after a start, closes its note on Escape. Returns how many were pressed."""
        pressed = 0
        for _ in range(most):
            self._mapped = None
            if not (self.popup_shows() or (self.settled is None and self.window_on_top_has_keyboard())):
                break
            self.keys("Escape")
            pressed += 1
            time.sleep(0.15)
        self._mapped = None
        return pressed

    def window_on_top_has_keyboard(self):
        """True when the keyboard goes to a window of the program other than
        the desktop layer and a note kept on top."""
        try:
            focus = int(self.xdo("getwindowfocus").strip() or "0")
        except ValueError:
            return False
        if not focus or focus not in self.mapped_windows():
            return False
        for w in self.screen.shown():
            if int(w.win, 16) == focus:
                whole = w.rect[2] * w.rect[3] >= 0.9 * self.size[0] * self.size[1]
                return w.is_menu() or not (whole or "NoteWindow" in w.cls)
        return True

    def mapped_windows(self):
        """The X windows of the program that are mapped now (asked once a moment)."""
        now = time.monotonic()
        if self._mapped is None or now - self._mapped[0] > 0.5:
            ids = set()
            for wid in self.xdo("search", "--onlyvisible", "--pid", self.program.pid).split():
                try:
                    ids.add(int(wid))
                except ValueError:
                    pass
            self._mapped = (now, ids)
        return self._mapped[1]

    def desktop_layer(self):
        """(x, y, w, h) of the desktop layer: the program's window as large
        as the screen (which may leave the screen's last line out); the
        screen while none shows."""
        for w in self.screen.shown():
            if not w.is_menu() and w.rect[2] * w.rect[3] >= 0.9 * self.size[0] * self.size[1]:
                return w.rect
        return (0, 0) + tuple(self.size)

    def desktop_menu(self, full=False):
        """The desktop's own menu, opened on a spot that shows the desktop
        (the fixed spots first, then free ones; a spot out of the desktop
        layer, on an item's cell or that a window or box covers is left,
        and so is a spot whose right-click opens another menu); None when
        no spot does (self.menu_tries tells what each spot gave). While the
        icons are hidden, the desktop's menu has the one entry that shows
        them: with `full`, it is chosen and the menu opened again."""
        signature = self.labels("新建盒子") | self.labels("刷新")
        hidden = self.labels("显示桌面图标")
        fixed = list(desktop_spots.FIXED)
        self.rng.shuffle(fixed)
        layer = self.desktop_layer()
        cells = [rect for _, _, rect in outside.desktop_cells(self.data_root, self.size)]

        def usable(x, y):
            return desktop_spots.inside(layer, x, y) and not desktop_spots.on_item(cells, x, y) \
                and not self.covered(x, y)

        def right_click(x, y):
            self.escape_open()
            return self.menu_at(x, y)

        def is_wanted(menu, x, y):
            texts = {norm(t) for _, _, t in menu.of_kind("entry", "submenu")}
            if texts & signature:
                return menu
            if texts and texts <= hidden:
                if not full:
                    return menu
                self.choose(menu, "显示桌面图标")
                self.log.append("desktop menu: 显示桌面图标 (the icons were hidden)")
                time.sleep(0.3)
                menu = self.menu_at(x, y)
                if menu is not None and {norm(t) for _, _, t in menu.of_kind("entry", "submenu")} & signature:
                    return menu
            self.escape_open()
            return None

        menu, self.menu_tries = desktop_spots.search(
            desktop_spots.fixed_spots(fixed, layer),
            lambda: desktop_spots.free_spots(layer, cells, self.covered), usable, right_click, is_wanted)
        return menu

    def desktop_entry(self, *path):
        """Walks the desktop menu by texts: ("新建盒子",) or ("Dovrel", "设置中心")."""
        menu = self.desktop_menu(full=True)
        if menu is None:
            return "no desktop menu on any spot (%s)" % desktop_spots.told(self.menu_tries)
        for i, text in enumerate(path):
            got = self.choose(menu, text)
            if not got:
                self.escape_open(2)
                return "no entry %r in the menu" % text
            if i + 1 < len(path):
                if got is True:
                    return "%r opened no submenu" % text
                menu = got
        return None

    def program_windows(self, cls_part):
        """Windows, and parts of the desktop layer, whose class has `cls_part` in it."""
        return self.screen.find_parts(cls_part)

    def spot_is(self, target, x, y):
        """True when the point shows `target` (a window or a part of one): its
        X window is the one under the point and no other part covers it there."""
        if self.window_at(x, y) != int(target.win, 16):
            return False
        if target.part is None:
            return True
        whole = self.screen.windows.get(target.win)
        return whole is not None and whole.top_part_at(x, y) == target.part

    def click_button(self, window, *texts):
        hit = window.find(("button", "check"), self.labels(*texts))
        if hit is None:
            return False
        self.click(*aim(hit[0], hit[1]))
        return True

    def has_focus(self, target):
        """True when the keyboard goes to `target`'s X window (a modal window
        elsewhere keeps it, and what is typed goes there)."""
        try:
            return int(self.xdo("getwindowfocus").strip() or "0") == int(target.win, 16)
        except ValueError:
            return False

    def boxes(self):
        return self.program_windows("BoxWindow")


    def open_settings(self):
        since = self.screen.seq
        why = self.desktop_entry("Dovrel", "设置中心")
        if why:
            return None, why
        win = self.wait_shown(since, lambda w: "Settings" in w.cls and w.of_kind("row"), 4)
        return win, None if win else "no settings centre showed"

    def settings_page(self, win, page=None):
        rows = win.of_kind("row")
        if page is not None:
            rows = [r for r in rows if norm(r[2]) in self.labels(page)]
        if not rows:
            return None, None
        _, rect, text = self.rng.choice(rows)
        since = self.screen.seq
        self.click(*centre(rect))
        time.sleep(0.4)
        later = self.wait_shown(since, lambda w: w.win == win.win, 1.5) or win
        return later, text

