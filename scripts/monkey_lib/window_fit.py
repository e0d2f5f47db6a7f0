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

The program places every window by one fitting, a pure function from what
each window wants (its place and unfolded size, its fold, whether the user
placed it, its place in the stack) to where it stands; each pass writes its
input and its result to the diagnostics (monkey_lib/fit_log.py). After
every change of the screen's size (these and any other) and at the settled
read (where no action came after the last change), once the program says it
fitted the windows for the new screen and the windows (as the widget trace
writes them, DOVREL_DIAG_WIDGETS=1) and the passes stand still:
  [title-strip] a window does not stand where the fitting's rules place it
    from what it wants and the title strips under it (monkey_lib/fit_log.py:
    its wanted place where it fits and the user placed it there or it covers
    no strip; else the nearest place that covers none and keeps its own
    strip from under the windows above it that stand where the user put
    them, else the nearest place that covers none; its wanted size cut
    to the screen), or does not stand where the last pass placed it; a
    window let go after a change in the middle of its drag does not lie
    wholly on the new screen;
  [user-place] a window the user dragged by its title on a small screen does
    not want the place the user gave it once the screen is large again (nor
    stand there, where it fits), or is not marked as placed by the user;
  [fold] a window folded before a change is unfolded after it, or not at
    the height of its title strip.
A change that cannot be judged (the program's diagnostics say no fitting,
or the windows do not come to rest) fails the run as the explorer's own
fault, saying what it waited for.
The self-test plants each loss while the program runs: the settings centre
moved over a box's title strip right after a change, the window the user
placed on a small screen dragged elsewhere once the large screen is back,
and the folded weather window unfolded right after a change."""
import os
import random
import time

from monkey_lib import fit_log, plants, rules
from monkey_lib.procs import wait_until

# The windows of the desktop layer, and the program's windows of their own
# the explorer drags and judges.
LAYER = fit_log.LAYER
OWN = ("BoxSettingsDlg", "CleanWindow")
FOLDING = ("DVWeatherWindow", "DVNewsWindow")
SMALL = ((800, 600), (1024, 768))
LARGE = ((1280, 800), (1600, 1200), (1920, 1080))
SHARE = 0.12           # of the actions, drawn from the stream of their own
ENABLED_BY = "DV_MONKEY_WINDOW_FIT"  # "0": the actions are not drawn (scripts/monkey --no-window-fit)


def drawn_in_runs():
    """Whether this process's runs draw the actions of this module."""
    return os.environ.get(ENABLED_BY, "1") != "0"


FITTED_WAIT_S = 35     # the program fits after a change within half a minute, whatever comes in
SETTLE_S = 20          # how long the places have to come to rest after a change
STILL_S = 1.5          # and how long they must stand still once the program's own fitting is done

PLANT_STRIP = "a title strip covered after a screen change"
PLANT_PLACE = "a place the user set on a small screen"
PLANT_FOLD = "a folded window unfolded by a screen change"
RULE_STRIP, RULE_PLACE, RULE_FOLD = "title-strip", "user-place", "fold"
RULE_OWN = "monkey"    # the explorer's own fault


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


def text(rect):
    return ",".join(map(str, rect)) if rect is not None else "-"


class Win:
    """A window as the fitting sees it: `key` the part's id (a window of its
    own: its X window), `own` for a window of its own; `want` what it wants
    (its place and unfolded size, global), None where the trace does not say;
    `written` when the trace wrote it (ms since the program started)."""

    written = None

    def __init__(self, key, cls, rect, strip, folded, user, held, own=False, win=None, judged=True, want=None):
        self.key, self.cls, self.rect, self.strip = key, cls, rect, strip
        self.folded, self.user, self.held, self.own, self.win = folded, user, held, own, win
        # False for another window of the program's (a dialog): not judged,
        # but its title strip is kept clear by the fitting as any other's.
        self.judged = judged
        self.want = want

    def __repr__(self):
        return "%s %s%s" % (self.cls, text(self.rect), " folded" if self.folded else "")


def windows_of(shown, stack, others=False):
    """The windows of the desktop layer (lowest first), then the program's
    windows of their own of the classes judged (with `others`, every other
    window the program fits too, such as a dialog, unjudged), as they stack
    (lowest first), from the trace's last dumps (`shown`: screen.Window
    objects). A window of its own that the last stacking written does not
    list shows no longer (a window closed and deleted at once may never be
    written as hidden)."""
    layer, own = [], []
    order = {win: n for n, win in enumerate(stack)}
    for w in shown:
        if stack and w.win not in order:
            continue
        for p in w.places:
            rect = rect_of(p.get("rect"))
            if rect is None:
                continue
            flags = [p.get(k) == "1" for k in ("folded", "user", "held")]
            want = rect_of(p.get("want"))
            if p.get("part") == "window":
                if p.get("cls") in OWN or (others and p.get("cls") not in LAYER and w.win in order):
                    own.append((order.get(w.win, len(order)), Win(w.win, p.get("cls"), rect, rect_of(p.get("strip")),
                                                                  *flags, own=True, win=w.win,
                                                                  judged=p.get("cls") in OWN, want=want)))
                    own[-1][1].written = w.written
            elif p.get("cls") in LAYER:
                layer.append(Win(p["part"], p["cls"], rect, rect_of(p.get("strip")), *flags, win=w.win, want=want))
                layer[-1].written = w.written
    return layer + [w for _, w in sorted(own, key=lambda pair: pair[0])]


def with_pass_wants(wins, fit_pass):
    """The windows (lowest first, from the trace) with what each wants, its
    fold and the user's mark as the fitting's last pass had them (the trace
    writes a window again only when it moves: a drag let go where the window
    stands changes what it wants and writes nothing), where the pass lists
    the same windows; as the trace has them where it does not."""
    if fit_pass is None or [w.cls for w in wins] != [f.cls for f in fit_pass.windows]:
        return wins
    out = []
    for w, f in zip(wins, fit_pass.windows):
        fresh = Win(w.key, w.cls, w.rect, w.strip, f.folded, f.user, w.held, own=w.own, win=w.win, judged=w.judged,
                    want=tuple(f.want))
        fresh.scale, fresh.written = f.scale, w.written
        out.append(fresh)
    return out


def stands_as_passed(wins, fit_pass):
    """The windows (lowest first, from the trace) that do not stand where the
    pass placed them, as texts; [] where the trace and the pass do not list
    the same windows (a window opened or closed in between: nothing to say)."""
    if fit_pass is None or [w.cls for w in wins] != [f.cls for f in fit_pass.windows]:
        return []
    when = fit_pass.line.split(" ", 1)[0]
    return ["%s stands at %s, where the last pass of the fitting placed it at %s (the pass written at %s, the "
            "window as the trace wrote it %s ms into the run)" % (
                w.cls, text(w.rect), fit_log.text(f.shown), when, w.written) for w, f in zip(wins, fit_pass.windows)
            if not w.held and tuple(w.rect) != tuple(f.shown)]


def pass_faults(fit_pass, held_classes=()):
    """What the judge of the fitting's rules finds in a pass (texts)."""
    if fit_pass is None:
        return []
    return [said for i, said in fit_log.judge_pass(fit_pass) if fit_pass.windows[i].cls not in held_classes]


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
                w.cls, text(w.rect), text(later.rect)))
        elif abs(later.rect[3] - w.rect[3]) > 2:
            faults.append("%s, folded before the change at %s, is %d px high after it" % (
                w.cls, text(w.rect), later.rect[3]))
    return faults


def user_place_lost(placed, now, size):
    """`placed`: the window as it stood right after the user let it go on a
    small screen (what it wants then is the place the user gave it, at the
    size it wanted before) against the same window `now` on the large screen
    `size`: a text when it no longer wants that place, is not marked as
    placed by the user, or does not stand there though it fits there (at its
    size cut to the screen); None when right."""
    if now is None or placed.want is None:
        return None
    if now.want is None or tuple(now.want) != tuple(placed.want):
        return "%s, placed by the user on the small screen (it wanted %s then), wants %s once the screen is " \
               "%dx%d" % (now.cls, text(placed.want), text(now.want), size[0], size[1])
    if not now.user:
        return "%s, placed by the user on the small screen at %s, is no longer marked as placed by the user " \
               "once the screen is %dx%d" % (now.cls, text(placed.want), size[0], size[1])
    x, y, w, h = placed.want
    fits = inside((x, y, min(w, size[0]), now.rect[3]), size)
    if fits and tuple(now.rect[:2]) != (x, y):
        return "%s, placed by the user on the small screen at %d,%d, is at %d,%d once the screen is %dx%d, " \
               "where it fits at its place" % (now.cls, x, y, now.rect[0], now.rect[1], size[0], size[1])
    return None


def on_widget(widgets, x, y):
    """Whether a thing a user can act on ((kind, rect, text, part) of the
    trace) lies at x,y: a press there is that thing's, not a title's."""
    return any(rx <= x < rx + rw and ry <= y < ry + rh for _, (rx, ry, rw, rh), _, _ in widgets)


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
    def fit_log(self):
        """The fitting's passes as the program's diagnostics write them (the
        data folder's diag/config.log, read as it grows); up to date."""
        path = os.path.join(self.data_root, "diag", "config.log")
        reader = getattr(self, "fit_reader", None)
        if reader is None or reader.path != path:
            reader = self.fit_reader = fit_log.FitLog(path)
            reader.keep = os.path.join(self.out, "fit-log-read.txt")
        return reader.update()

    def fit_windows(self, others=False):
        """The windows the trace lists now, lowest first (with `others`, every
        window of the program the fitting places, a dialog too)."""
        self.screen.update()
        return windows_of(self.screen.shown(), self.screen.stack, others)

    def fit_settled(self, held=(), seconds=SETTLE_S, still_s=STILL_S):
        """Every window the fitting places, lowest first, and its last pass,
        once neither changed for `still_s`; (windows, pass, None) then, or
        (windows, pass, what still changed) when they did not come to rest
        within `seconds`."""
        state = {"seen": None, "since": time.monotonic(), "wins": [], "pass": None, "moving": "nothing was read"}

        def still():
            last = self.fit_log().last()
            wins = with_pass_wants(self.fit_windows(others=True), last)
            # A pass that places every window as the one before changes nothing.
            seen = ([(w.key, w.rect, w.folded, w.want) for w in wins],
                    repr((last.areas, last.windows)) if last is not None else None)
            if seen != state["seen"]:
                if state["seen"] is not None:
                    was = {key: (rect, want) for key, rect, _, want in state["seen"][0]}
                    moved = ["%s %s -> %s" % (w.cls, text(was[w.key][0]), text(w.rect)) for w in wins
                             if w.key in was and was[w.key][0] != w.rect]
                    moved += ["%s wants %s -> %s" % (w.cls, text(was[w.key][1]), text(w.want)) for w in wins
                              if w.key in was and was[w.key][1] != w.want]
                    moved += ["%s came or went" % w.cls for w in wins if w.key not in was]
                    if seen[1] != state["seen"][1]:
                        moved.append("a pass of the fitting that placed the windows otherwise")
                    state["moving"] = "; ".join(moved) or "the windows listed changed"
                state["seen"], state["since"] = seen, time.monotonic()
            state["wins"], state["pass"] = wins, last
            return time.monotonic() - state["since"] >= still_s
        done = wait_until(still, seconds * self.slow, 0.2)
        return state["wins"], state["pass"], None if done else state["moving"]

    # -------------------------------- the judges
    def fit_judge(self, before, held=(), plant=None):
        """The judges after a change (see the module's text), once the
        program says it fitted the windows for the new screen (the grid, the
        layout of the windows and the boxes' places for it come in first) and
        they stand still; `plant` makes a planted loss then."""
        mark = getattr(self, "fit_mark", 0)
        self.fit_after = None
        counts = self.__dict__.setdefault("fit_counts", [0, 0])  # changes of the screen, and those judged
        counts[0] += 1
        if not wait_until(lambda: self.fit_log().after_change > mark, FITTED_WAIT_S * self.slow, 0.25):
            self.found.append((RULE_OWN, "the change to %dx%d could not be judged: waited %d s for the program's "
                                         "diagnostics (diag/config.log) to say it fitted the windows after it "
                                         "(a \"%s\" line)" % (self.size + (FITTED_WAIT_S * self.slow,
                                                                           fit_log.AFTER_SCREEN_CHANGE))))
            return []
        if plant is not None:
            self.fit_settled(held)
            plant(self)
        after, last, moving = self.fit_settled(held)
        if moving:
            self.found.append((RULE_OWN, "the change to %dx%d could not be judged: waited %d s for the windows "
                                         "the trace lists and the fitting's passes to stand still for %.1f s; "
                                         "the last to change: %s" % (self.size + (SETTLE_S * self.slow, STILL_S,
                                                                                moving))))
            return []
        self.fit_last = (self.fit_plan.drawn, before, held)
        self.fit_after = after
        counts[1] += 1
        return self.fit_rules_broken(before, after, last, held)

    def fit_rules_broken(self, before, after, last, held=()):
        """[(rule, text)] of the windows `after` a change (and the fitting's
        last pass) against the rules; `before`: the windows before it."""
        now = [w for w in after if w.key not in held]
        found = [(RULE_STRIP, t) for t in pass_faults(last)]
        found += [(RULE_STRIP, t) for t in stands_as_passed(
            [w if w.key not in held else Win(w.key, w.cls, w.rect, w.strip, w.folded, w.user, True) for w in after],
            last)]
        return found + [(RULE_FOLD, t) for t in folds_lost([w for w in before if w.key not in held], now)]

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
        # Then anywhere along the strip (others lie over parts of it).
        spots += [(x + w * n // 16, y + h // 2) for n in range(1, 16)]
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

    def fit_pick(self, classes=None, leave=()):
        wins = [w for w in self.fit_windows() if (classes is None or w.cls in classes) and not w.held
                and w.key not in leave]
        self.rng_fit().shuffle(wins)
        for w in wins:
            grip = self.fit_grip(w)
            if grip is not None:
                return w, grip
        return None, None

    def fit_drag(self, win, grip, to):
        """Takes `win` by its title at `grip` and lets it go at `to`; the window once it stands still."""
        self.drag(grip[0], grip[1], to[0], to[1])
        after = self.fit_settled(seconds=5)[0]
        return next((w for w in after if w.key == win.key), None)

    def fit_target(self, grip, win, away=False):
        """Where a title taken at `grip` is let go; `away`: at least 60 px from it."""
        rng = self.rng_fit()
        dx, dy = rng.randrange(-300, 301), rng.randrange(-200, 201)
        if away and abs(dx) < 60 and abs(dy) < 60:
            dx = 80 if grip[0] < self.size[0] // 2 else -80
        return (max(5, min(self.size[0] - 5, grip[0] + dx)), max(5, min(self.size[1] - 5, grip[1] + dy)))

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
        small = self.fit_change(SMALL)
        tried = []
        # A plant must be made: another window is tried where a drag moved
        # none, and the other small screen where no title is in the clear.
        for _ in range(4 if plant is not None else 1):
            win, grip = self.fit_pick(LAYER, leave={w.key for w, _, _ in tried})
            if win is None and plant is not None and not tried and tuple(self.size) in SMALL:
                small = "%s then %s" % (small, self.fit_change(SMALL))
                win, grip = self.fit_pick(LAYER)
            if win is None:
                break
            to = self.fit_target(grip, win, away=plant is not None)
            placed = self.fit_drag(win, grip, to)
            tried.append((win, grip, to))
            if placed is not None and inside(placed.rect, self.size) and not near(placed.rect, win.rect, 0):
                break
            placed = None
        if not tried:
            back = self.fit_change([large] if large else LARGE)
            return "window fit: the screen %s, no title strip in the clear, the screen %s" % (small, back)
        win, grip, to = tried[-1]
        if placed is None:
            # The window did not move (the press went to something else, or
            # the drag never took it): the user placed nothing.
            back = self.fit_change([large] if large else LARGE)
            return "window fit: the screen %s, %s not moved by a drag of its title %d,%d -> %d,%d, the screen %s" % (
                small, win.cls, grip[0], grip[1], to[0], to[1], back)
        self.fit_placed = placed
        try:
            back = self.fit_change([large] if large else LARGE, plant=plant)
        finally:
            self.fit_placed = None
        return "window fit: the screen %s, %s dragged by its title %d,%d -> %d,%d (placed at %s, wanting %s), " \
               "the screen %s" % (small, win.cls, grip[0], grip[1], to[0], to[1], text(placed.rect), text(placed.want),
                                  back)

    def act_fit_drag_through_change(self):
        """A title taken, moved, the screen changed under the held button,
        moved on and let go: the window lies on the new screen."""
        if not self.resizable:
            return "window fit: drag through a change (this X server cannot change its size)"
        win, grip = self.fit_pick()
        if win is None:
            return "window fit: drag through a change (no title strip in the clear)"
        mid = self.fit_target(grip, win)
        self.note_press(grip[0], grip[1], drag=True)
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
            run.marks[PLANT_STRIP] = "over the title strip of %s" % lower.cls
            run.log.append("planted: %s (the settings centre moved to %d,%d over %s)" % (PLANT_STRIP, x, y, lower))
        said = self.fit_change([(1920, 1080)], plant=cover)
        return "window fit plant: the settings centre opened, the screen %s" % said

    def plant_place(self):
        def moved(run):
            placed = run.fit_placed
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
    run.fit_mark = run.fit_log().after_change
    run.fit_after = None
    return []


@rules.after_screen_change
def _judge_after(run, how):
    found = run.fit_judge(getattr(run, "fit_before", []), getattr(run, "fit_held", ()),
                          getattr(run, "fit_plant", None))
    placed = getattr(run, "fit_placed", None)
    if placed is not None and tuple(run.size) in LARGE:
        now = next((w for w in run.fit_after or [] if w.key == placed.key), None)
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
    after, fit_pass, moving = run.fit_settled(held)
    if moving:
        return [(RULE_OWN, "the windows after the last change of the screen were not judged again at the settled "
                           "read: they did not stand still (the last to change: %s)" % moving)]
    return run.fit_rules_broken(before, after, fit_pass, held)


for _plant, _rule in ((PLANT_STRIP, RULE_STRIP), (PLANT_PLACE, RULE_PLACE), (PLANT_FOLD, RULE_FOLD)):
    plants.register(_plant, _rule, None, None)
plants.PLANTED_IN_THE_RUN += (PLANT_STRIP, PLANT_PLACE, PLANT_FOLD)
plants.PROGRAM_FAULTS[PLANT_STRIP] = "strips_ignored"
