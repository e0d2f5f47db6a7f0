"""The windows through changes of the screen's size: title drags of the
program's windows (the boxes, notes, the to-do list, the weather and news
windows, the toolbox on the desktop layer; the settings centre and the
cleaning window where the run has them open), folds of the weather and news
windows by their fold button, and changes of the screen's size (xrandr -s)
on a small screen between two drags, and in the middle of a title drag
(press, move, change, move on, release). Drawn from a stream of the seed's
own (about one action in eight), so the seed's other actions stay the ones
it always drew. They are drawn in every run (DV_MONKEY_WINDOW_FIT=0 leaves
them out); the judges below look after every change of the screen all the same.

After every change of the screen's size (these and any other) and at the
settled read (where no action came after the last change), with the places
as the program's widget trace writes them (DOVREL_DIAG_WIDGETS=1), waited
for until they lie on the screen and stand still:
  [title-strip] a window that moved with the change lies over the title
    strip of a window under it that it did not cover before, though the
    screen had room for it clear of every other window and every desktop
    item (the program keeps the place a window had, or the user gave it,
    whatever it covers; only a window it moves goes clear of the strips,
    and only where there is room); a window let go after a change in the
    middle of its drag does not lie wholly on the new screen;
  [user-place] a window the user dragged by its title on a small screen is
    not at that place once the screen is large again, or not back at the
    size it had before the small screen cut it where the large one has room;
  [fold] a window folded before a change is unfolded after it, or not at
    the height of its title strip.
The self-test plants each loss while the program runs: the settings centre
moved over a box's title strip right after a change, the window the user
placed on a small screen dragged elsewhere once the large screen is back,
and the folded weather window unfolded right after a change."""
import os
import random
import time

from monkey_lib import outside, plants, rules
from monkey_lib.procs import wait_until

# The windows of the desktop layer, and the program's windows of their own
# the explorer drags and judges.
LAYER = ("DVBoxWindow", "DVNoteWindow", "DVTodoWindow", "DVToolboxWindow", "DVWeatherWindow", "DVNewsWindow")
OWN = ("BoxSettingsDlg", "CleanWindow")
FOLDING = ("DVWeatherWindow", "DVNewsWindow")
SMALL = ((800, 600), (1024, 768))
LARGE = ((1280, 800), (1600, 1200), (1920, 1080))
SHARE = 0.12           # of the actions, drawn from the stream of their own
ENABLED_BY = "DV_MONKEY_WINDOW_FIT"  # "0": the actions are not drawn (scripts/monkey --no-window-fit)


def drawn_in_runs():
    """Whether this process's runs draw the actions of this module."""
    return os.environ.get(ENABLED_BY, "1") != "0"
SETTLE_S = 20          # how long the places have to come to rest after a change
STILL_S = 1.5          # and how long they must stand still once the program's own fitting is done
FITTED_LINE = "FitWindowsAfterScreenChange"  # what the program's diagnostics write once it fitted the windows
ROOM_MARGIN = 24       # the room a moved window is judged to have keeps this far from everything

PLANT_STRIP = "a title strip covered after a screen change"
PLANT_PLACE = "a place the user set on a small screen"
PLANT_FOLD = "a folded window unfolded by a screen change"
RULE_STRIP, RULE_PLACE, RULE_FOLD = "title-strip", "user-place", "fold"


# ------------------------------------------------ the pure part: places and judges
def rect_of(text):
    """(x, y, w, h) of a trace's "x,y,w,h", None for "-"."""
    try:
        values = tuple(int(v) for v in text.split(","))
    except (AttributeError, ValueError):
        return None
    return values if len(values) == 4 else None


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def inside(rect, size):
    x, y, w, h = rect
    return x >= 0 and y >= 0 and x + w <= size[0] and y + h <= size[1]


def near(a, b, slack=2):
    return a is not None and b is not None and all(abs(p - q) <= slack for p, q in zip(a, b))


class Win:
    """A window as the fittings see it: `key` the part's id (a window of its
    own: its X window), `own` for a window of its own."""

    def __init__(self, key, cls, rect, strip, folded, user, held, own=False, win=None, judged=True):
        self.key, self.cls, self.rect, self.strip = key, cls, rect, strip
        self.folded, self.user, self.held, self.own, self.win = folded, user, held, own, win
        # False for another window of the program's (a dialog): not judged,
        # but its title strip is kept clear by the fitting as any other's.
        self.judged = judged

    def __repr__(self):
        return "%s %s%s" % (self.cls, ",".join(map(str, self.rect)), " folded" if self.folded else "")


def windows_of(shown, stack, others=False):
    """The windows of the desktop layer (lowest first), then the program's
    windows of their own of the classes judged (with `others`, every other
    window the program fits too, such as a dialog, unjudged), as they stack
    (lowest first), from the trace's last dumps (`shown`: screen.Window
    objects)."""
    layer, own = [], []
    order = {win: n for n, win in enumerate(stack)}
    for w in shown:
        for p in w.places:
            rect = rect_of(p.get("rect"))
            if rect is None:
                continue
            flags = [p.get(k) == "1" for k in ("folded", "user", "held")]
            if p.get("part") == "window":
                if p.get("cls") in OWN or (others and p.get("cls") not in LAYER and w.win in order):
                    own.append((order.get(w.win, len(order)), Win(w.win, p.get("cls"), rect, rect_of(p.get("strip")),
                                                                  *flags, own=True, win=w.win,
                                                                  judged=p.get("cls") in OWN)))
            elif p.get("cls") in LAYER:
                layer.append(Win(p["part"], p["cls"], rect, rect_of(p.get("strip")), *flags, win=w.win))
    return layer + [w for _, w in sorted(own, key=lambda pair: pair[0])]


def has_room(size, screen, obstacles, margin=ROOM_MARGIN):
    """True when a place of `size` (w, h) lies on the screen (w, h) clear of
    every one of `obstacles` by `margin` pixels; tried against the edges of
    the screen and of the obstacles (any free place can slide to one)."""
    w, h = size
    grown = [(x - margin, y - margin, ow + 2 * margin, oh + 2 * margin) for x, y, ow, oh in obstacles]
    xs = {0, screen[0] - w} | {x + ow for x, _, ow, _ in grown} | {x - w for x, _, _, _ in grown}
    ys = {0, screen[1] - h} | {y + oh for _, y, _, oh in grown} | {y - h for _, y, _, _ in grown}
    for x in xs:
        for y in ys:
            place = (x, y, w, h)
            if inside(place, screen) and not any(overlap(place, o) for o in grown):
                return True
    return False


def strips_covered(before, after, size, items, known):
    """What hides a title strip after a change that the program had to keep
    clear: for each window `upper` of `after` (lowest first) over the strip of
    a window `lower` under it, a fault only when `upper` moved with the change
    (a window the program left where it stood, or that stands where the user
    put it, keeps what it covered), the cover is new (it did not lie over that
    strip before), `upper` stands at no place it had before in the run
    (`known`: key -> places seen; the place the user gave it comes back
    whatever it covers), neither is held by a gesture, and the screen had
    room for `upper` at its size: for a window of the desktop layer, clear of
    every other window and of the desktop's items (`items`); for a window of
    its own, clear of every title strip under it and of what lies above it
    (as the program places it). Texts."""
    was = {w.key: w for w in before}
    faults = []
    for i, lower in enumerate(after):
        if lower.strip is None or lower.held or lower.key not in was or not lower.judged:
            continue
        for j in range(i + 1, len(after)):
            upper = after[j]
            old = was.get(upper.key)
            if old is None or not upper.judged or upper.held or old.held or not overlap(upper.rect, lower.strip):
                continue
            if near(old.rect, upper.rect, 0) or (was[lower.key].strip and overlap(old.rect, was[lower.key].strip)):
                continue
            if any(near(upper.rect, seen) for seen in known.get(upper.key, ())):
                continue
            if upper.own:
                # A window of its own keeps clear of the title strips under it
                # (the desktop layer's all lie under it), and of what lies above.
                taken = [w.strip or w.rect for w in after[:j] if w.strip or not w.judged] + \
                    [w.rect for w in after[j + 1:]]
            else:
                taken = [w.rect for w in after if w.key != upper.key] + list(items)
            if not has_room(upper.rect[2:], size, taken):
                continue
            faults.append("%s (moved from %s) lies over the title strip of %s though the %dx%d screen had room "
                          "for it clear of %s" % (upper, ",".join(map(str, old.rect)), lower, size[0], size[1],
                                                  "every title strip under it" if upper.own
                                                  else "every other window and item"))
    return faults


def folds_lost(before, after):
    """The windows folded before a change that are not folded at the same
    height (their title strip's) after it. Texts."""
    now = {w.key: w for w in after}
    faults = []
    for w in before:
        if not w.folded or w.key not in now:
            continue
        later = now[w.key]
        if not later.folded:
            faults.append("%s, folded before the change at %s, is unfolded after it (%s)" % (
                w.cls, ",".join(map(str, w.rect)), ",".join(map(str, later.rect))))
        elif abs(later.rect[3] - w.rect[3]) > 2:
            faults.append("%s, folded before the change at %s, is %d px high after it" % (
                w.cls, ",".join(map(str, w.rect)), later.rect[3]))
    return faults


def user_place_lost(placed, now, size):
    """`placed` (the window right after the user let it go on a small screen,
    and `size_before`, its size before the small screen cut it) against the
    same window `now` on the large screen `size`: a text when it is not at
    the user's place, or (where the large screen has room for it there, and
    it is not folded) not back at least at that size; None when right."""
    win, size_before = placed
    if now is None:
        return None
    if not near(now.rect[:2], win.rect[:2]):
        return "%s, placed by the user on the small screen at %d,%d, is at %d,%d once the screen is %dx%d" % (
            now.cls, win.rect[0], win.rect[1], now.rect[0], now.rect[1], size[0], size[1])
    if now.folded or win.folded or not inside(win.rect[:2] + tuple(size_before), size):
        return None
    if now.rect[2] + 2 < size_before[0] or now.rect[3] + 2 < size_before[1]:
        return "%s, cut to %dx%d on the small screen, is %dx%d once the %dx%d screen has room for %dx%d" % (
            now.cls, win.rect[2], win.rect[3], now.rect[2], now.rect[3], size[0], size[1], size_before[0],
            size_before[1])
    return None


def on_widget(widgets, x, y):
    """Whether a thing a user can act on ((kind, rect, text, part) of the
    trace) lies at x,y: a press there is that thing's, not a title's."""
    return any(rx <= x < rx + rw and ry <= y < ry + rh for _, (rx, ry, rw, rh), _, _ in widgets)


def item_obstacles(docs_cells, size, count):
    """Where the desktop's items may lie on a screen of `size`, as much as
    it may be: every cell any desk layout keeps (on any screen, brought onto
    this one), and the columns from the left that `count` items fill."""
    out = []
    cell = (96, 96)
    for rect in docs_cells:
        x, y, w, h = rect
        cell = (max(cell[0], w), max(cell[1], h))
        w, h = min(w, size[0]), min(h, size[1])
        out.append((max(0, min(x, size[0] - w)), max(0, min(y, size[1] - h)), w, h))
    rows = max(1, size[1] // cell[1])
    columns = (count + rows - 1) // rows + 1
    out.append((0, 0, min(size[0], columns * cell[0]), size[1]))
    return out


# ------------------------------------------------ the run's part
class Plan:
    """The seed's own stream of these actions: for each action, None (an
    action of the table, or a change of the world while a window waits) or
    the action. A run with planted losses draws none, but for the planted
    ones of this module, whose scenario is its first action."""

    def __init__(self, seed, planted=()):
        self.rng = random.Random("window fit %d" % seed)
        self.planted = [p for p in planted if p in PLANTED]
        # Drawn in every run ("0" in the variable leaves them out, to replay
        # a seed as it ran before they were drawn).
        self.enabled = not planted and drawn_in_runs()
        self.drawn = 0

    def draw(self):
        self.drawn += 1
        if self.planted:
            return PLANTED[self.planted.pop(0)] if self.drawn == 1 else None
        if not self.enabled or self.rng.random() >= SHARE:
            return None
        pick = self.rng.randrange(sum(w for _, w in KINDS))
        for fn, weight in KINDS:
            if pick < weight:
                return fn
            pick -= weight
        return None


class WindowFit:
    """Mixed into the explorer's run: the actions and judges of this module."""

    # -------------------------------- reading
    def fit_windows(self):
        self.screen.update()
        return windows_of(self.screen.shown(), self.screen.stack)

    def fit_known(self, wins):
        known = self.__dict__.setdefault("fit_places", {})
        for w in wins:
            places = known.setdefault(w.key, [])
            if not any(near(w.rect, p, 0) for p in places):
                places.append(w.rect)

    def fit_settled(self, held=(), seconds=SETTLE_S, still_s=STILL_S):
        """The windows once every one (but those held) lies on the screen and
        they stood still for a moment; the last read, and whether it settled."""
        state = {"seen": None, "since": time.monotonic(), "wins": []}

        def still():
            wins = self.fit_windows()
            text = repr([(w.key, w.rect, w.folded) for w in wins])
            ok = all(inside(w.rect, self.size) for w in wins if w.key not in held and not w.held)
            if not ok or text != state["seen"]:
                state["seen"] = text if ok else None
                state["since"] = time.monotonic()
            state["wins"] = wins
            return ok and time.monotonic() - state["since"] >= still_s
        done = wait_until(still, seconds * self.slow, 0.2)
        return state["wins"], done

    def fit_items(self):
        cells = [rect for _, _, rect in outside.desktop_cells(self.data_root, self.size)]
        for size in LARGE + SMALL + ((self.size),):
            cells += [rect for _, _, rect in outside.desktop_cells(self.data_root, size)]
        count = len(cells) + 10
        for folder in self.desktops:
            try:
                count = max(count, len(os.listdir(folder)) + 10)
            except OSError:
                pass
        return item_obstacles(cells, self.size, count)

    def fit_passes(self):
        """How many fittings after a change the program's diagnostics hold (its
        config.log; a cleaning run may empty it: -1 then)."""
        try:
            with open(os.path.join(self.data_root, "diag", "config.log"), encoding="utf-8", errors="replace") as f:
                return sum(1 for line in f if FITTED_LINE in line)
        except OSError:
            return -1

    # -------------------------------- the judges
    def fit_judge(self, before, held=(), plant=None):
        """The judges after a change (see the module's text), once the
        program says it fitted the windows for the new screen (the grid, the
        layout of the windows and the boxes' places for it come in first) and
        they stand still; `plant` makes a planted loss then."""
        mark = getattr(self, "fit_mark", -1)
        def fitted():
            passes = self.fit_passes()
            return passes > 0 and passes != mark
        if not wait_until(fitted, 35 * self.slow, 0.25):
            self.notes.append("window fit: the program's diagnostics said no fitting after the change to %dx%d"
                              % tuple(self.size))
        if plant is not None:
            self.fit_settled(held)
            plant(self)
        after, done = self.fit_settled(held)
        if not done:
            self.notes.append("window fit: the places did not come to rest on the %dx%d screen within %d s; "
                              "not judged" % (self.size + (SETTLE_S * self.slow,)))
            return []
        before = [w for w in before if w.key not in held]
        # With the program's other windows (a dialog that waits): the
        # fitting keeps their strips clear too.
        after_judged = [w for w in windows_of(self.screen.shown(), self.screen.stack, others=True)
                        if w.key not in held]
        found = [(RULE_STRIP, t) for t in strips_covered(before, after_judged, self.size, self.fit_items(),
                                                         getattr(self, "fit_places", {}))]
        found += [(RULE_FOLD, t) for t in folds_lost(before, after)]
        self.fit_last = (self.fit_plan.drawn, before, held)
        self.fit_known(after)
        return found

    # -------------------------------- the actions
    def fit_change(self, sizes, held=(), plant=None):
        """The screen changed to one of `sizes` (not the one it has), then
        judged (every judge after a change, this module's among them)."""
        if not self.resizable:
            return None
        w, h = self.rng_fit().choice([s for s in sizes if s != tuple(self.size)])
        self.fit_held, self.fit_plant = held, plant
        try:
            self.change_screen(w, h)
            time.sleep(0.5)
            self.screen_changed("screen size %dx%d" % (w, h))
        finally:
            self.fit_held, self.fit_plant = (), None
        return "%dx%d" % (w, h)

    def rng_fit(self):
        return self.fit_plan.rng

    def fit_grip(self, win):
        """A spot of the window's title strip to take it by, where nothing covers it; None where none."""
        if win.strip is None:
            return None
        x, y, w, h = win.strip
        spots = [(x + w // 2, y + h // 2)] if win.cls == "DVBoxWindow" else [(x + 30, y + h // 2), (x + w // 3, y + h // 2)]
        spots += [(x + w * n // 8, y + h // 2) for n in (2, 5, 6)]
        for sx, sy in spots:
            if not inside((sx, sy, 1, 1), self.size):
                continue
            if win.own:
                if self.window_at(sx, sy) == int(win.win, 16):
                    return sx, sy
                continue
            whole = self.screen.windows.get(win.win)
            if whole is not None and on_widget(whole.widgets, sx, sy):
                continue  # a button of the strip (a note's new-note button) takes the press, not the title
            if whole is not None and whole.top_part_at(sx, sy) == win.key and self.cover_at(sx, sy) == win.cls:
                return sx, sy
        return None

    def fit_pick(self, classes=None):
        wins = [w for w in self.fit_windows() if (classes is None or w.cls in classes) and not w.held]
        self.rng_fit().shuffle(wins)
        for w in wins:
            grip = self.fit_grip(w)
            if grip is not None:
                return w, grip
        return None, None

    def fit_drag(self, win, grip, to):
        """Takes `win` by its title at `grip` and lets it go at `to`; the window once it stands still."""
        self.drag(grip[0], grip[1], to[0], to[1])
        after, _ = self.fit_settled(seconds=5)
        self.fit_known(after)
        return next((w for w in after if w.key == win.key), None)

    def fit_target(self, grip, win):
        rng = self.rng_fit()
        return (max(5, min(self.size[0] - 5, grip[0] + rng.randrange(-300, 301))),
                max(5, min(self.size[1] - 5, grip[1] + rng.randrange(-200, 201))))

    def act_fit_title_drag(self):
        win, grip = self.fit_pick()
        if win is None:
            return "window fit: a title drag (no title strip in the clear)"
        to = self.fit_target(grip, win)
        self.fit_drag(win, grip, to)
        return "window fit: %s dragged by its title %d,%d -> %d,%d" % (win.cls, grip[0], grip[1], to[0], to[1])

    def fit_fold_button(self, win):
        """Where the weather's and the news' fold buttons are drawn in their title strips."""
        x, y, w, _ = win.rect
        return (x + w - 1 - 50, y + 22) if win.cls == "DVWeatherWindow" else (x + w - 1 - 47, y + 20)

    def fit_open(self, cls):
        """The weather or news window opened from the toolbox's tile; the window, or None."""
        tile = "天气" if cls == "DVWeatherWindow" else "热点资讯"
        why = self.desktop_entry("工具箱")
        if why:
            return None
        time.sleep(0.4)
        boxes = self.program_windows("Tool")
        hit = boxes[-1].find(("row",), self.labels(tile)) if boxes else None
        if hit is None:
            return None
        x, y, w, h = hit[1]
        self.click(x + w // 2, y + h // 2, 1, 2)
        found = []
        wait_until(lambda: found.extend(w for w in self.fit_windows() if w.cls == cls) or bool(found), 6 * self.slow)
        return found[0] if found else None

    def fit_fold(self, want=True):
        """Folds (or unfolds) the weather or news window, opened first where
        neither shows; the window then, or None, and what was done."""
        shown = [w for w in self.fit_windows() if w.cls in FOLDING and w.folded != want]
        if not shown:
            if not want:
                return None, "nothing to unfold"
            win = self.fit_open(self.rng_fit().choice(FOLDING))
            if win is None:
                return None, "the weather or news window did not open"
            time.sleep(1.0)
            shown = [w for w in self.fit_windows() if w.key == win.key and not w.folded]
            if not shown:
                return None, "opened"
        win = self.rng_fit().choice(shown)
        x, y = self.fit_fold_button(win)
        if not inside((x, y, 1, 1), self.size) or self.cover_at(x, y) != win.cls:
            return None, "%s's fold button is covered" % win.cls
        self.click(x, y)
        done = []
        wait_until(lambda: done.extend(w for w in self.fit_windows() if w.key == win.key and w.folded == want)
                   or bool(done), 5 * self.slow)
        return (done[0] if done else None), "%s %s by its fold button" % (win.cls, "folded" if want else "unfolded")

    def act_fit_fold(self):
        win, said = self.fit_fold(self.rng_fit().random() < 0.75)
        return "window fit: %s" % said

    def act_fit_fold_and_change(self):
        win, said = self.fit_fold(True)
        changed = self.fit_change(SMALL + LARGE)
        return "window fit: %s, then the screen %s" % (said, changed or "unchanged (it cannot change)")

    def act_fit_small_screen_drag(self, plant=None):
        """The screen made small, a title dragged there, the screen large again."""
        if not self.resizable:
            return "window fit: small-screen drag (this X server cannot change its size)"
        large = tuple(self.size) if tuple(self.size) in LARGE else None
        sizes = {w.key: w.rect[2:] for w in self.fit_windows()}
        small = self.fit_change(SMALL)
        win, grip = self.fit_pick(LAYER)
        if win is None:
            return "window fit: the screen %s, no title strip in the clear" % small
        to = self.fit_target(grip, win)
        placed = self.fit_drag(win, grip, to)
        if placed is None or not inside(placed.rect, self.size):
            return "window fit: the screen %s, %s dragged, not read" % (small, win.cls)
        if near(placed.rect, win.rect, 0):
            # The window did not move (the press went to something else, or
            # the drag never took it): the user placed nothing, and a place
            # the program gave it on the small screen need not stand.
            back = self.fit_change([large] if large else LARGE)
            return "window fit: the screen %s, %s not moved by a drag of its title %d,%d -> %d,%d, the screen %s" % (
                small, win.cls, grip[0], grip[1], to[0], to[1], back)
        self.fit_placed = (placed, sizes.get(win.key, placed.rect[2:]))
        try:
            back = self.fit_change([large] if large else LARGE, plant=plant)
        finally:
            self.fit_placed = None
        return "window fit: the screen %s, %s dragged by its title %d,%d -> %d,%d (placed at %s), the screen %s" % (
            small, win.cls, grip[0], grip[1], to[0], to[1], ",".join(map(str, placed.rect)), back)

    def act_fit_drag_through_change(self):
        """A title taken, moved, the screen changed under the held button,
        moved on and let go: the window lies on the new screen."""
        if not self.resizable:
            return "window fit: drag through a change (this X server cannot change its size)"
        win, grip = self.fit_pick()
        if win is None:
            return "window fit: drag through a change (no title strip in the clear)"
        mid = self.fit_target(grip, win)
        self.xdo("mousemove", *grip)
        time.sleep(0.05)
        self.xdo("mousedown", 1)
        try:
            for i in range(1, 7):
                time.sleep(0.04)
                self.xdo("mousemove", grip[0] + (mid[0] - grip[0]) * i // 6, grip[1] + (mid[1] - grip[1]) * i // 6)
            size = self.fit_change(SMALL + LARGE, held=(win.key,))
            end = (max(5, min(self.size[0] - 5, mid[0] + 40)), max(5, min(self.size[1] - 5, mid[1] + 40)))
            self.xdo("mousemove", *end)
            time.sleep(0.1)
        finally:
            self.xdo("mouseup", 1)
        let_go = []

        def on_screen():
            let_go[:] = [w for w in self.fit_windows() if w.key == win.key]
            return not let_go or inside(let_go[0].rect, self.size)
        if not wait_until(on_screen, 10 * self.slow, 0.2):
            self.found.append((RULE_STRIP, "%s let go after the screen changed to %s in the middle of its drag does "
                                           "not lie wholly on the screen: %s" % (win.cls, size, let_go[0])))
        self.fit_known(self.fit_windows())
        return "window fit: %s taken by its title at %d,%d, moved to %d,%d, the screen %s, moved on to %d,%d, let go" % (
            win.cls, grip[0], grip[1], mid[0], mid[1], size, end[0], end[1])

    # -------------------------------- the plants
    def plant_strip(self):
        """The settings centre opened, the screen made 1920x1080, and the
        settings centre moved over the box's title strip right after."""
        win, why = self.open_settings()
        if win is None:
            return "window fit plant: no settings centre (%s)" % why

        def cover(run):
            wins = run.fit_windows()
            own = next((w for w in wins if w.cls == "BoxSettingsDlg"), None)
            if own is None:
                return
            was = next((w for w in run.fit_before if w.key == own.key), own)
            # A window of the layer whose strip the settings centre did not cover before.
            lower = next((w for w in wins if w.cls in LAYER and w.strip is not None and not w.held
                          and not overlap(was.rect, w.strip)), None)
            if lower is None:
                return
            x = max(0, min(lower.strip[0] + 40, run.size[0] - own.rect[2]))
            y = max(0, min(lower.strip[1] - 10, run.size[1] - own.rect[3]))
            run.xdo("windowmove", int(own.win, 16), x, y)
            run.marks[PLANT_STRIP] = "title strip of %s" % lower.cls
            run.log.append("planted: %s (the settings centre moved to %d,%d over %s)" % (PLANT_STRIP, x, y, lower))
        said = self.fit_change([(1920, 1080)], plant=cover)
        return "window fit plant: the settings centre opened, the screen %s" % said

    def plant_place(self):
        def moved(run):
            placed = run.fit_placed[0] if run.fit_placed else None
            now = next((w for w in run.fit_windows() if placed is not None and w.key == placed.key), None)
            grip = run.fit_grip(now) if now is not None else None
            if grip is None:
                return
            to = (max(5, min(run.size[0] - 5, grip[0] + 160)), max(5, min(run.size[1] - 5, grip[1] + 90)))
            run.drag(grip[0], grip[1], to[0], to[1])
            run.marks[PLANT_PLACE] = "%s, placed by the user on the small screen" % now.cls
            run.log.append("planted: %s (%s dragged elsewhere once the screen was large again)" % (PLANT_PLACE, now))
        return self.act_fit_small_screen_drag(plant=moved)

    def plant_fold(self):
        win, said = self.fit_fold(True)
        if win is None:
            return "window fit plant: %s" % said

        def unfold(run):
            now = next((w for w in run.fit_windows() if w.key == win.key), None)
            if now is None:
                return
            time.sleep(0.5)
            run.click(*run.fit_fold_button(now))
            run.marks[PLANT_FOLD] = now.cls
            run.log.append("planted: %s (%s unfolded by its fold button right after the change)" % (PLANT_FOLD, now))
        changed = self.fit_change([(1600, 1200)], plant=unfold)
        return "window fit plant: %s, the screen %s" % (said, changed)


# The kinds of action of this module's stream and their weights.
KINDS = ((WindowFit.act_fit_title_drag, 4), (WindowFit.act_fit_fold, 2), (WindowFit.act_fit_small_screen_drag, 3),
         (WindowFit.act_fit_drag_through_change, 3), (WindowFit.act_fit_fold_and_change, 2))
PLANTED = {PLANT_STRIP: WindowFit.plant_strip, PLANT_PLACE: WindowFit.plant_place, PLANT_FOLD: WindowFit.plant_fold}


@rules.before_screen_change
def _look_before(run):
    run.fit_before = run.fit_settled(seconds=2, still_s=0.5)[0]
    run.fit_mark = run.fit_passes()
    run.fit_known(run.fit_before)
    return []


@rules.after_screen_change
def _judge_after(run, how):
    found = run.fit_judge(getattr(run, "fit_before", []), getattr(run, "fit_held", ()),
                          getattr(run, "fit_plant", None))
    placed = getattr(run, "fit_placed", None)
    if placed is not None and tuple(run.size) in LARGE:
        now = next((w for w in run.fit_windows() if w.key == placed[0].key), None)
        lost = user_place_lost(placed, now, run.size)
        if lost:
            found.append((RULE_PLACE, lost))
    return found


@rules.at_settled_read
def _judge_settled(run):
    """Where no action came after the last change, what it left is judged again."""
    last = getattr(run, "fit_last", None)
    if last is None or last[0] != run.fit_plan.drawn:
        return []
    drawn, before, held = last
    after, done = run.fit_settled(held)
    if not done:
        return []
    found = [(RULE_STRIP, t) for t in strips_covered(before, [w for w in after if w.key not in held], run.size,
                                                    run.fit_items(), getattr(run, "fit_places", {}))]
    return found + [(RULE_FOLD, t) for t in folds_lost(before, after)]


for _plant, _rule in ((PLANT_STRIP, RULE_STRIP), (PLANT_PLACE, RULE_PLACE), (PLANT_FOLD, RULE_FOLD)):
    plants.register(_plant, _rule, None, None)
plants.PLANTED_IN_THE_RUN += (PLANT_STRIP, PLANT_PLACE, PLANT_FOLD)
