"""The user's actions the seed draws: clicks, right-clicks and menu entries
picked by text, drags, typing into a note and a to-do, a cleaning run from
the toolbox, a tab dragged between boxes, the wallpaper, a value and a hot
key in the settings centre, a dialog worked by keys alone, a right-click on
each part of a box, the screen's size and the language. Each is a function
of the run that returns what it did, as text; the table gives each its
weight."""
import subprocess
import time

from monkey_lib import rules
from monkey_lib.screen import norm
from monkey_lib.ui import aim, centre

SIZES = ((1024, 768), (1600, 1200), (1920, 1080), (1280, 800))
WORDS = ("hello", "Budget 2026", "笔记", "a", "x" * 40, "Mira's list", "1234", "../up", "new name", " ")
# The action table: (function of the run, weight), in the order the seed's
# draw walks it, which is the order the kinds were registered in.
TABLE = []


def kind(weight):
    """Registers a function of the run (fn(run) -> what it did) as a kind of
    action drawn with `weight` (see monkey_lib/rules.py)."""
    def register(fn):
        TABLE.append((fn, weight))
        return fn
    return register


def draw(rng):
    """The kind of action the seed draws next."""
    pick = rng.randrange(sum(w for _, w in TABLE))
    for fn, weight in TABLE:
        if pick < weight:
            break
        pick -= weight
    return fn


class Actions:
    """Mixed into the explorer's run: the kinds of action of the table."""

    @kind(14)
    def act_click(self):
        x, y = self.point()
        self.click(x, y)
        return "click %d,%d" % (x, y)

    @kind(6)
    def act_double_click(self):
        x, y = self.point()
        self.click(x, y, 1, 2)
        return "double-click %d,%d" % (x, y)

    @kind(4)
    def act_right_click(self):
        x, y = self.point()
        self.click(x, y, 3)
        return "right-click %d,%d" % (x, y)

    def pick_entry(self, menu, depth=0):
        """Clicks an entry of the menu drawn by the seed (into a submenu at times)."""
        entries = [e for e in menu.of_kind("entry", "submenu") if not e[0].endswith("-off")]
        if not entries:
            self.escape_open()
            return "no entry"
        kind, rect, text = self.rng.choice(entries)
        since = self.screen.seq
        self.note_chosen(menu, text)
        self.click(*centre(rect))
        if kind.startswith("submenu") and depth < 2:
            sub = self.wait_shown(since, lambda w: w.is_menu())
            if sub is not None:
                return "%r > %s" % (text, self.pick_entry(sub, depth + 1))
        return repr(text)

    @kind(8)
    def act_menu_entry(self):
        x, y = self.point()
        menu = self.menu_at(x, y)
        if menu is None:
            return "right-click %d,%d (no menu)" % (x, y)
        return "right-click %d,%d, entry %s" % (x, y, self.pick_entry(menu))

    @kind(6)
    def act_desktop_menu(self):
        menu = self.desktop_menu()
        if menu is None:
            return "desktop menu (no spot showed it)"
        return "desktop menu, entry %s" % self.pick_entry(menu)

    @kind(6)
    def act_drag(self):
        x0, y0 = self.point()
        x1, y1 = self.rng.randrange(self.size[0]), self.rng.randrange(self.size[1])
        self.drag(x0, y0, x1, y1)
        return "drag %d,%d -> %d,%d" % (x0, y0, x1, y1)

    @kind(4)
    def act_drag_window(self):
        wins = self.windows()
        if not wins:
            return "drag a window's title (none shows)"
        x, y, w, h = self.rng.choice(wins)
        x0, y0 = x + self.rng.randrange(max(1, w)), y + self.rng.randrange(1, 18)
        x1, y1 = x0 + self.rng.randrange(-300, 300), y0 + self.rng.randrange(-200, 200)
        self.drag(x0, y0, x1, y1)
        return "drag title %d,%d -> %d,%d" % (x0, y0, x1, y1)

    @kind(4)
    def act_type(self):
        word = self.rng.choice(WORDS)
        self.xdo("type", "--delay", 20, word)
        return "type %r" % word

    @kind(10)
    def act_key(self):
        key = self.rng.choice(("Return", "Escape", "Tab", "Delete", "F2", "ctrl+a", "BackSpace", "Up", "Down",
                               "shift+Tab", "space", "ctrl+z", "ctrl+c", "ctrl+v", "F5"))
        self.xdo("key", key)
        return "key %s" % key

    @kind(3)
    def act_toolbox(self):
        why = self.desktop_entry("工具箱")
        if why:
            return "toolbox: %s" % why
        time.sleep(0.4)
        boxes = self.program_windows("Tool")
        rows = boxes[-1].of_kind("row") if boxes else []
        if not rows:
            return "toolbox (no tiles)"
        _, rect, text = self.rng.choice(rows)
        self.click(*centre(rect), 1, self.rng.choice((1, 2)))
        return "toolbox, tile %r" % text

    @kind(2)
    def act_settings(self):
        win, why = self.open_settings()
        if win is None:
            return "settings centre: %s" % why
        win, page = self.settings_page(win)
        return "settings centre, page %r" % page

    @kind(6)
    def act_close(self):
        wins = self.windows()
        if wins and self.rng.random() < 0.7:
            x, y, w, h = self.rng.choice(wins)
            px, py = x + w - self.rng.randrange(6, 30), y + self.rng.randrange(6, 30)
            self.click(px, py)
            return "click near the top-right corner %d,%d" % (px, py)
        self.xdo("key", "Escape")
        return "key Escape"

    @kind(2)
    def act_new_box(self):
        why = self.desktop_entry("新建盒子")
        return "desktop menu, new box%s" % (": " + why if why else "")

    @kind(3)
    def act_box_tab_plus(self):
        boxes = self.boxes()
        if not boxes:
            return "box tab bar (no box)"
        box = self.rng.choice(boxes)
        plus = [b for b in box.of_kind("button") if b[2].strip() in ("+", "") or "add" in b[2].lower()]
        tabs = box.of_kind("tab")
        if plus and self.rng.random() < 0.5:
            self.click(*centre(plus[0][1]))
            return "box %s, its tab bar's + button" % box.win
        if tabs:
            _, rect, text = self.rng.choice(tabs)
            self.click(*centre(rect), 1, self.rng.choice((1, 2)))
            return "box %s, tab %r" % (box.win, text)
        return "box %s (no tab bar)" % box.win

    @kind(4)
    def act_settings_value(self):
        """A value in the settings centre: a box ticked, a list chosen, a number stepped."""
        win, why = self.open_settings()
        if win is None:
            return "settings value: %s" % why
        win, page = self.settings_page(win)
        choices = [w for w in win.of_kind("check", "combo", "spin") if w[1][2] > 4]
        if not choices:
            return "settings centre, page %r (nothing to change)" % page
        kind, rect, text = self.rng.choice(choices)
        x, y = aim(kind, rect)
        if kind.startswith("check"):
            self.click(x, y)
            return "settings centre, page %r, tick %r" % (page, text)
        if kind == "spin":
            self.click(x, y)
            self.keys(self.rng.choice(("Up", "Down", "Page_Up")), "Tab")
            return "settings centre, page %r, step a number" % page
        since = self.screen.seq
        self.click(x, y)
        popup = self.wait_shown(since, lambda w: w.of_kind("row") and w.win != win.win, 1.5)
        if popup is None:
            self.keys("Down", "Return")
            return "settings centre, page %r, list %r: Down Return" % (page, text)
        _, r, choice = self.rng.choice(popup.of_kind("row"))
        self.click(*centre(r))
        return "settings centre, page %r, list %r -> %r" % (page, text, choice)

    @kind(3)
    def act_hotkey(self):
        """The hot-key page: a field taken, then a bare key or a combination."""
        win, why = self.open_settings()
        if win is None:
            return "hot key: %s" % why
        win, page = self.settings_page(win, "快捷键")
        if win is None:
            return "hot key: no hot-key page"
        fields = win.of_kind("keys", "field", "button")
        fields = [f for f in fields if f[0] != "button" or "hotkey" in f[2].lower()] or win.of_kind("keys", "field")
        if not fields:
            return "hot-key page (no field)"
        _, rect, text = self.rng.choice(fields)
        self.click(*centre(rect))
        key = self.rng.choice(("F7", "a", "Home", "ctrl+alt+k", "ctrl+shift+F3", "super+d", "alt+1", "Delete"))
        self.keys(key)
        time.sleep(0.2)
        if self.rng.random() < 0.5:
            self.keys("Tab")
        return "hot-key page, field %r, key %s" % (text, key)

    @kind(1)
    def act_language(self):
        win, why = self.open_settings()
        if win is None:
            return "language: %s" % why
        forms = self.labels("跟随系统") | self.labels("中文") | self.labels("English")
        combos = [c for c in win.of_kind("combo") if norm(c[2]) in forms]
        if not combos:
            return "language: no language list on the first page"
        since = self.screen.seq
        self.click(*centre(combos[0][1]))
        popup = self.wait_shown(since, lambda w: w.of_kind("row") and w.win != win.win, 1.5)
        if popup is None:
            return "language: the list did not open"
        _, r, choice = self.rng.choice(popup.of_kind("row"))
        self.click(*centre(r))
        return "language -> %r" % choice

    @kind(2)
    def act_wallpaper(self):
        """The wallpaper page: one of its choices, or its picture list."""
        win, why = self.open_settings()
        if win is None:
            return "wallpaper: %s" % why
        win, page = self.settings_page(win, "壁纸")
        if win is None:
            return "wallpaper: no wallpaper page"
        choices = [w for w in win.of_kind("check", "combo", "button", "row") if w[1][2] > 4]
        if not choices:
            return "wallpaper page (nothing to choose)"
        kind, rect, text = self.rng.choice(choices)
        self.click(*aim(kind, rect))
        return "wallpaper page, %s %r" % (kind, text)

    @kind(4)
    def act_box_part(self):
        """A right-click on one part of a box (title, tab, tab bar, list,
        button), its menu's entry drawn by the seed."""
        boxes = self.boxes()
        if not boxes:
            return "box part (no box)"
        box = self.rng.choice(boxes)
        x, y, w, h = box.rect
        titles = [("title %r" % t, centre(r)) for _, r, t in box.of_kind("label")[:1]] or [("top", (x + w // 2, y + 8))]
        parts = [("top edge", (x + w // 2, y + 3))]
        parts += [("tab %r" % t, centre(r)) for _, r, t in box.of_kind("tab")]
        parts += [("item %r" % t, centre(r)) for _, r, t in box.of_kind("row")]
        parts += [("button %r" % t, centre(r)) for _, r, t in box.of_kind("button")]
        parts += [("field %r" % t, centre(r)) for _, r, t in box.of_kind("field")]
        parts += [("list", (x + w // 2, y + h - 20))]
        # The title most often: its menu is the box's own.
        name, (px, py) = self.rng.choice(titles if self.rng.random() < 0.4 else parts)
        if not self.spot_is(box, px, py):
            return "box part %s at %d,%d: covered, left" % (name, px, py)
        menu = self.menu_at(px, py)
        if menu is None:
            return "right-click box part %s at %d,%d (no menu)" % (name, px, py)
        if self.rng.random() < 0.3:
            self.keys("Escape")
            return "right-click box part %s at %d,%d, Escape" % (name, px, py)
        return "right-click box part %s at %d,%d, entry %s" % (name, px, py, self.pick_entry(menu))

    @kind(2)
    def act_tab_drag(self):
        """A tab dragged from one box's tab bar onto another box."""
        boxes = [b for b in self.boxes() if b.of_kind("tab")]
        if len(boxes) < 2:
            return "tab drag (%s)" % self.act_new_box()
        a, b = self.rng.sample(boxes, 2)
        _, rect, text = self.rng.choice(a.of_kind("tab"))
        x0, y0 = centre(rect)
        tabs_b = b.of_kind("tab")
        x1, y1 = centre(tabs_b[-1][1])
        x1 += tabs_b[-1][1][2] // 2 + 10
        if not self.spot_is(a, x0, y0):
            return "tab drag: tab %r is covered" % text
        self.drag(x0, y0, x1, y1)
        return "drag tab %r of box %s onto box %s (%d,%d -> %d,%d)" % (text, a.win, b.win, x0, y0, x1, y1)

    @kind(3)
    def act_type_note(self):
        notes = [w for w in self.program_windows("NoteWindow") if w.of_kind("text")]
        if not notes:
            return "type into a note (none shows)"
        note = self.rng.choice(notes)
        _, rect, _ = note.of_kind("text")[0]
        x, y = centre(rect)
        if not self.spot_is(note, x, y):
            return "type into note %s: covered" % note.win
        self.click(x, y)
        word = self.rng.choice(WORDS)
        self.keys("ctrl+End")
        self.xdo("type", "--delay", 20, word)
        return "type %r into note %s" % (word, note.win)

    @kind(3)
    def act_type_todo(self):
        todos = [w for w in self.program_windows("TodoWindow") if w.of_kind("field")]
        if not todos:
            return "type into the to-do list (no field shows)"
        todo = todos[-1]
        _, rect, name = self.rng.choice(todo.of_kind("field"))
        x, y = centre(rect)
        if not self.spot_is(todo, x, y):
            return "type into the to-do field %r: covered" % name
        self.click(x, y)
        word = self.rng.choice(WORDS)
        self.xdo("type", "--delay", 20, word)
        self.keys("Return")
        return "type %r into the to-do field %r, Return" % (word, name)

    @kind(2)
    def act_cleaning(self):
        """The toolbox's cleaning tile (a double-click), then its start button and the "是"."""
        why = self.desktop_entry("工具箱")
        if why:
            return "cleaning: %s" % why
        time.sleep(0.4)
        boxes = self.program_windows("Tool")
        tile = boxes[-1].find(("row",), self.labels("系统清理")) if boxes else None
        if tile is None:
            return "cleaning: no cleaning tile"
        since = self.screen.seq
        self.click(*centre(tile[1]), 1, 2)
        win = self.wait_shown(since, lambda w: w.find(("button",), self.labels("立即清理")), 6)
        if win is None:
            return "cleaning: the cleaning window did not show"
        time.sleep(1.0)
        since = self.screen.seq
        self.click_button(win, "立即清理")
        ask = self.wait_shown(since, lambda w: w.find(("button",), self.labels("是") | {"Yes"}), 3)
        if ask is None:
            return "cleaning: started (no question)"
        self.click_button(ask, "是", "Yes")
        return "cleaning: started, 是"

    @kind(2)
    def act_keyboard_dialog(self):
        """A dialog worked by keys alone: Tab and Space/Return, then Escape."""
        if self.rng.random() < 0.5:
            win, why = self.open_settings()
            opened = "settings centre" if win else why
        else:
            why = self.desktop_entry("Dovrel", "反馈问题")
            opened = why or "feedback"
        presses = ["Tab"] * self.rng.randrange(1, 9) + [self.rng.choice(("space", "Return", "Up", "Down"))]
        presses += ["shift+Tab"] * self.rng.randrange(0, 3) + [self.rng.choice(("Escape", "space", "Return"))]
        self.keys(*presses)
        return "%s by keys: %s" % (opened, " ".join(presses))

    @kind(2)
    def act_resolution(self):
        if not self.resizable:
            return "screen size (this X server cannot change it)"
        w, h = self.rng.choice([s for s in SIZES if s != self.size])
        self.change_screen(w, h)
        time.sleep(1.0)
        said = "screen size %dx%d" % (w, h)
        self.screen_changed(said)
        return said

    def change_screen(self, w, h):
        """Changes the screen's size (xrandr -s on the run's own server), with
        what looks before each change told first (monkey_lib/rules.py)."""
        self.changing_to = (w, h)
        rules.judge_all(rules.BEFORE_SCREEN_CHANGE, self)
        subprocess.run(["xrandr", "-s", "%dx%d" % (w, h)], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        # The screen keeps its 96 dots per inch, as a desktop's does (this
        # server keeps its size in millimetres instead, and a start after a
        # change would scale every window the one before it did not).
        subprocess.run(["xrandr", "--dpi", "96"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        self.size = (w, h)

    def screen_changed(self, how):
        """Runs the judges that look after each change of the screen's size
        (monkey_lib/rules.py); what they find fails the run."""
        # Each finding says which change it was found after: the action under
        # way is the one after those logged.
        self.found += [(rule, "%s (found after %s, action %d)" % (said, how, len(self.log) + 1))
                       for rule, said in rules.judge_all(rules.SCREEN_CHANGED, self, how)]
