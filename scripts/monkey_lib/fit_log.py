"""The passes of the program's one fitting, as its diagnostics write them
(diag/config.log): each pass a line of the screens' work areas, then a line
for each window from the bottom of the stack up with what it wants (its
place and unfolded size at a scale, whether the user placed it, its fold,
its title strip's height, its least size) and where the pass placed it:

  [fit] areas 0,0 1280x800@1
  [fit] DVBoxWindow want=110,120 640x440@1 user=0 folded=0 strip=32 least=640x0 -> 110,120 640x440

and the judge of a pass against the fitting's rules, worked out here from
the rules themselves, by trying every row of the screen (not the program's
own search): the work area a window's wanted rectangle covers most; its
wanted size at that area's scale, no smaller than its least size, cut to
the area (a folded window its
strip's height; a window of the desktop layer hangs from its strip, its
body cut where the area ends below the strip but never below its least
height and twice its strip's); its wanted place where it fits and the user
placed it there or it covers no title strip of a window under it, else the
nearest place covering none where its own strip lies under none of the
windows above it that stand where the user put them (placed by the user
and fitting at their wanted place), else the nearest place covering none
(a tie to the higher, then the further left).
Where every place covers a strip, the program hides the fewest buttons of
the strips, which the log does not tell: such a place is judged only for
lying in the area at its size."""
import os
import re

# The windows of the desktop layer: they fold, and hang from their strip.
LAYER = ("DVBoxWindow", "DVNoteWindow", "DVTodoWindow", "DVToolboxWindow", "DVWeatherWindow", "DVNewsWindow")
# Their sizes follow the primary screen's scale (the weather and news windows).
FOLLOWS_PRIMARY = ("DVWeatherWindow", "DVNewsWindow")
AFTER_SCREEN_CHANGE = "FitWindowsAfterScreenChange"

_AREA = re.compile(r"(-?\d+),(-?\d+) (\d+)x(\d+)@([0-9.eE+-]+)")
_WINDOW = re.compile(r"\[fit\] (\S+) want=(-?\d+),(-?\d+) (\d+)x(\d+)@([0-9.eE+-]+) user=([01]) folded=([01]) "
                     r"strip=(-?\d+) least=(-?\d+)x(-?\d+)(?: anchored=([01]) primary=([01]) handles=(\S+))? "
                     r"-> (-?\d+),(-?\d+) (-?\d+)x(-?\d+)\s*$")
_HANDLE = re.compile(r"^(-?\d+)/(-?\d+)/([01])$")


class FitWindow:
    """One window of a pass: what it wants and where the pass placed it;
    whether it hangs from its strip and follows the primary screen's scale
    (told by the line, else by its class), and the parts of its strip that
    stay in sight ((offset, width, from the right), None where the line
    does not tell)."""

    def __init__(self, cls, want, scale, user, folded, strip, least, shown, anchored=None, primary=None,
                 handles=None):
        self.cls, self.want, self.scale, self.user, self.folded = cls, want, scale, user, folded
        self.strip, self.least, self.shown = strip, least, shown
        self.anchored = cls in LAYER if anchored is None else anchored
        self.follows_primary = cls in FOLLOWS_PRIMARY if primary is None else primary
        self.handles = handles

    def identity(self):
        """What a window is known by across a restart: its class and what it wants."""
        return (self.cls, self.want, self.scale)

    def __repr__(self):
        return "%s want=%s@%g%s%s -> %s" % (self.cls, text(self.want), self.scale, " user" if self.user else "",
                                            " folded" if self.folded else "", text(self.shown))


class FitPass:
    def __init__(self, areas, line):
        self.areas = areas      # [((x, y, w, h), scale)], the primary first
        self.windows = []       # FitWindow, from the bottom up
        self.line = line        # its first line in the log (the time it was written)


def text(rect):
    return "%d,%d %dx%d" % tuple(rect) if rect is not None else "-"


def parse_areas(rest):
    return [((int(m.group(1)), int(m.group(2)), int(m.group(3)), int(m.group(4))), float(m.group(5)))
            for m in _AREA.finditer(rest)]


def parse_window(line):
    m = _WINDOW.search(line)
    if m is None:
        return None
    g = m.groups()
    handles = None
    if g[13] is not None:
        handles = []
        for part in g[13].split(",") if g[13] != "-" else []:
            h = _HANDLE.match(part)
            if h is None:
                return None
            handles.append((int(h.group(1)), int(h.group(2)), h.group(3) == "1"))
    return FitWindow(g[0], tuple(int(v) for v in g[1:5]), float(g[5]), g[6] == "1", g[7] == "1", int(g[8]),
                     (int(g[9]), int(g[10])), tuple(int(v) for v in g[14:18]),
                     None if g[11] is None else g[11] == "1", None if g[12] is None else g[12] == "1", handles)


def passes_of(lines):
    """The passes among lines of the log, oldest first."""
    out = []
    current = None
    for line in lines:
        if "[fit] areas" in line:
            current = FitPass(parse_areas(line.split("[fit] areas", 1)[1]), line)
            out.append(current)
            continue
        window = parse_window(line) if "[fit] " in line else None
        if window is not None and current is not None:
            current.windows.append(window)
        else:
            current = None
    return out


class FitLog:
    """Reads the passes from the log as the program writes it. The file may
    be cleaned away or set aside as "config.log.old" when it grows large
    (the program then starts a new one): what was written to the old file
    is read to its end first, through the descriptor held on it."""

    def __init__(self, path, from_start=True):
        self.path = path
        self.file, self.inode, self.tail = None, None, ""
        self.passes = []
        self.after_change = 0   # the program's lines that it fitted the windows after a screen change
        self.current = None
        # Where the fitting's lines are copied as they are read (None: not
        # copied): the log may be cleaned away before a failure is looked into.
        self.keep = None
        if not from_start:
            self.update()
            self.passes, self.after_change = [], 0

    def update(self):
        if self.file is not None:
            self._feed(self.file.read())
        try:
            st = os.stat(self.path)
        except OSError:
            return self
        if st.st_ino != self.inode:
            if self.file is not None:
                self.file.close()
            try:
                self.file = open(self.path, "rb")
            except OSError:
                self.file = None
                return self
            self.inode, self.tail, self.current = os.fstat(self.file.fileno()).st_ino, "", None
            self._feed(self.file.read())
        elif self.file is not None and st.st_size < self.file.tell():
            self.file.seek(0)
            self.tail, self.current = "", None
            self._feed(self.file.read())
        return self

    def _feed(self, chunk):
        if not chunk:
            return
        lines = (self.tail + chunk.decode("utf-8", "replace")).split("\n")
        self.tail = lines.pop()
        if self.keep:
            with open(self.keep, "a", encoding="utf-8") as kept:
                kept.writelines(line + "\n" for line in lines if "[fit] " in line or AFTER_SCREEN_CHANGE in line)
        for line in lines:
            if AFTER_SCREEN_CHANGE in line:
                self.after_change += 1
            if "[fit] areas" in line:
                self.current = FitPass(parse_areas(line.split("[fit] areas", 1)[1]), line)
                self.passes.append(self.current)
                del self.passes[:-40]
                continue
            window = parse_window(line) if "[fit] " in line else None
            if window is not None and self.current is not None:
                self.current.windows.append(window)
            else:
                self.current = None

    def last(self):
        self.update()
        return self.passes[-1] if self.passes else None

    def close(self):
        if self.file is not None:
            self.file.close()
            self.file = None


# ------------------------------------------------ the rules
def _overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def _round(value):
    """As the program rounds (half away from zero)."""
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def area_of(areas, want):
    """The index of the area `want` covers most; else the one nearest its
    centre; the earlier on a tie. None without areas."""
    best, cover = None, 0
    for i, (rect, _) in enumerate(areas):
        x0, y0 = max(want[0], rect[0]), max(want[1], rect[1])
        x1, y1 = min(want[0] + want[2], rect[0] + rect[2]), min(want[1] + want[3], rect[1] + rect[3])
        if x1 > x0 and y1 > y0 and (x1 - x0) * (y1 - y0) > cover:
            best, cover = i, (x1 - x0) * (y1 - y0)
    if best is not None:
        return best
    cx, cy = want[0] + (want[2] - 1) // 2, want[1] + (want[3] - 1) // 2
    nearest = None
    for i, (rect, _) in enumerate(areas):
        if rect[2] <= 0 or rect[3] <= 0:
            continue
        dx = rect[0] - cx if cx < rect[0] else max(0, cx - (rect[0] + rect[2] - 1))
        dy = rect[1] - cy if cy < rect[1] else max(0, cy - (rect[1] + rect[3] - 1))
        if nearest is None or dx * dx + dy * dy < nearest:
            nearest, best = dx * dx + dy * dy, i
    return best


class Measures:
    """A window's width and its height at each top on its area."""

    def __init__(self, window, area, factor):
        self.area = area
        ax, ay, aw, ah = area
        strip = min(max(_round(window.strip * factor), 1), ah)
        self.strip = strip
        # Never below its least size, where the area has room for that.
        wanted = (max(_round(window.want[2] * factor), _round(window.least[0] * factor)),
                  max(_round(window.want[3] * factor), _round(window.least[1] * factor)))
        self.width = max(1, min(wanted[0], aw))
        self.anchored = False
        if window.folded:
            self.full = self.least = strip
            return
        self.full = max(1, min(wanted[1], ah))
        self.anchored = window.anchored
        self.least = min(self.full, max(_round(window.least[1] * factor), 2 * strip))

    def height_at(self, top):
        if not self.anchored:
            return self.full
        room = self.area[1] + self.area[3] - top
        return max(self.least, min(self.full, room))

    def lowest_top(self):
        return self.area[1] + self.area[3] - (self.least if self.anchored else self.full)

    def rightmost_left(self):
        return self.area[0] + self.area[2] - self.width

    def fits(self, x, y):
        return self.area[0] <= x <= self.rightmost_left() and self.area[1] <= y <= self.lowest_top()

    def at(self, x, y):
        return (x, y, self.width, self.height_at(y))


def _free_xs(lo, hi, blocked):
    """The stretches [a, b] of lo..hi outside every blocked [a, b]."""
    out, at = [], lo
    for a, b in sorted(blocked):
        if b < at:
            continue
        if a > at:
            out.append((at, min(a - 1, hi)))
        at = max(at, b + 1)
        if at > hi:
            break
    if at <= hi:
        out.append((at, hi))
    return [(a, b) for a, b in out if a <= b]


def nearest_clear(m, wanted, strips, above=()):
    """The place nearest `wanted` (x, y) where the window covers none of
    `strips` and its own strip lies under none of `above`, a tie to the
    higher then the further left; None where every place covers one. Every
    row of the area is tried."""
    best = None
    left, right = m.area[0], max(m.area[0], m.rightmost_left())
    top, bottom = m.area[1], max(m.area[1], m.lowest_top())
    for y in range(top, bottom + 1):
        dy = y - wanted[1]
        if best is not None and dy * dy > best[0]:
            if y > wanted[1]:
                break
            continue
        h = m.height_at(y)
        blocked = [(s[0] - m.width + 1, s[0] + s[2] - 1) for s in strips if y < s[1] + s[3] and s[1] < y + h]
        blocked += [(a[0] - m.width + 1, a[0] + a[2] - 1) for a in above if y < a[1] + a[3] and a[1] < y + m.strip]
        for a, b in _free_xs(left, right, blocked):
            x = min(max(wanted[0], a), b)
            key = ((x - wanted[0]) ** 2 + dy * dy, y, x)
            if best is None or key < best:
                best = key
    return None if best is None else (best[2], best[1])


def _measures(window, areas, primary_scale):
    """(its area's index, its measures there), (None, None) without areas."""
    index = area_of(areas, window.want)
    if index is None:
        return None, None
    area, scale = areas[index]
    shown_scale = primary_scale if window.follows_primary else scale
    factor = shown_scale / window.scale if window.scale > 0 else 1.0
    return index, Measures(window, area, factor)


def standing_place(window, areas, primary_scale):
    """Where a window stands whatever lies under it: its wanted place, where
    the user placed it and it fits there; None for any other window."""
    if not window.user:
        return None
    _, m = _measures(window, areas, primary_scale)
    if m is None or not m.fits(*window.want[:2]):
        return None
    return m.at(*window.want[:2])


def expected_place(window, areas, strips, primary_scale, handles=None, above=()):
    """Where the rules place `window` given the title strips under it and
    the places of the windows above it that stand where the user put them
    (`above`): ((x, y, w, h), the rule that placed it there), or (None, its
    measures) where every place covers a strip and the parts of the strips
    that stay in sight (`handles`) are not told: the place is then judged by
    its size and its lying in the area only. Where every place covers a
    strip and the handles are told, the place that hides the fewest of
    them, then the least of the strips, then the nearest."""
    index, m = _measures(window, areas, primary_scale)
    if index is None:
        rect = window.want
        if window.folded:
            rect = rect[:3] + (max(window.strip, 1),)
        return rect, "its wanted place, on no screen"
    wx, wy = window.want[:2]
    if m.fits(wx, wy):
        there = m.at(wx, wy)
        if window.user or not any(_overlap(there, s) for s in strips):
            return there, "its wanted place"
    place = nearest_clear(m, (wx, wy), strips, above) if above else None
    if place is not None:
        return m.at(*place), "the nearest place that covers no title strip under it, its own strip under none " \
                             "of the windows above it that stand where the user put them"
    place = nearest_clear(m, (wx, wy), strips)
    if place is not None:
        return m.at(*place), "the nearest place that covers no title strip under it"
    if handles is None:
        return None, m
    return m.at(*fewest_hidden(m, (wx, wy), strips, handles)), \
        "where it hides the fewest buttons and grips of the strips under it"


def _cover_area(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return w * h if w > 0 and h > 0 else 0


def fewest_hidden(m, wanted, strips, handles):
    """Where every place covers a strip: the place that hides the fewest of
    `handles`, then covers the least of `strips`, then lies nearest (the
    higher, then the further left), among the places where the window meets
    an edge of the area or of a strip or handle, or lies in line with the
    wanted place (the best is always one of those)."""
    left, right = m.area[0], max(m.area[0], m.rightmost_left())
    top, bottom = m.area[1], max(m.area[1], m.lowest_top())

    def clamp(v, low, high):
        return max(low, min(high, v))
    xs = {left, right, clamp(wanted[0], left, right)}
    ys = {top, bottom, clamp(wanted[1], top, bottom), clamp(m.area[1] + m.area[3] - m.full, top, bottom)}
    for p in list(strips) + list(handles):
        xs |= {clamp(p[0] - m.width, left, right), clamp(p[0] + p[2], left, right)}
        ys |= {clamp(p[1] + p[3], top, bottom), clamp(p[1] - m.full, top, bottom), clamp(p[1] - m.least, top, bottom)}
    best = None
    for x in xs:
        for y in ys:
            r = m.at(x, y)
            key = (sum(1 for h in handles if _overlap(r, h)), sum(_cover_area(r, s) for s in strips),
                   (x - wanted[0]) ** 2 + (y - wanted[1]) ** 2, y, x)
            if best is None or key < best:
                best = key
    return best[4], best[3]


def handles_of(window, shown, areas, primary_scale):
    """The parts of the window's strip at `shown` that stay in sight, as the
    program counts them ([] where the line does not tell)."""
    strip = strip_of(window, shown, areas, primary_scale)
    index = area_of(areas, window.want)
    scale = areas[index][1] if index is not None else (window.scale or 1.0)
    if index is not None and window.follows_primary:
        scale = primary_scale
    factor = scale / window.scale if window.scale > 0 else 1.0
    out = []
    for offset, width, from_right in window.handles or ():
        w, o = _round(width * factor), _round(offset * factor)
        x = strip[0] + strip[2] - o - w if from_right else strip[0] + o
        x0, x1 = max(x, strip[0]), min(x + w, strip[0] + strip[2])
        if x1 > x0 and strip[3] > 0:
            out.append((x0, strip[1], x1 - x0, strip[3]))
    return out


def strip_of(window, shown, areas, primary_scale):
    """The title strip the window keeps clear at `shown`, as the program counts it."""
    index = area_of(areas, window.want)
    scale = areas[index][1] if index is not None else (window.scale or 1.0)
    if index is not None and window.follows_primary:
        scale = primary_scale
    factor = scale / window.scale if window.scale > 0 else 1.0
    height = min(max(_round(window.strip * factor), 1), shown[3])
    return (shown[0], shown[1], shown[2], height)


def judge_pass(fit_pass):
    """[(index of the window, what is wrong)] for every window of the pass
    that does not stand where the rules place it, given the windows under
    it as the pass placed them."""
    faults = []
    strips, owners, handles = [], [], []
    told = all(w.handles is not None for w in fit_pass.windows)
    primary = fit_pass.areas[0][1] if fit_pass.areas else 1.0
    standing = [standing_place(w, fit_pass.areas, primary) for w in fit_pass.windows]
    for i, window in enumerate(fit_pass.windows):
        above = [place for place in standing[i + 1:] if place is not None]
        rect, how = expected_place(window, fit_pass.areas, strips, primary, handles if told else None, above)
        if rect is None:
            m = how
            x, y = window.shown[:2]
            if not m.fits(x, y) or window.shown[2:] != m.at(x, y)[2:]:
                faults.append((i, "%s is at %s, which is not a place of its size (%dx%d at that top) in the work "
                                  "area %s" % (window, text(window.shown), m.width, m.height_at(y), text(m.area))))
        elif tuple(rect) != tuple(window.shown):
            why = how
            covered = ["%s %s" % (c, text(s)) for c, s in zip(owners, strips) if _overlap(window.shown, s)]
            faults.append((i, "%s stands at %s%s; the fitting places it at %s (%s)" % (
                window, text(window.shown), ", over the title strip of " + " and ".join(covered) if covered else "",
                text(rect), why)))
        strips.append(strip_of(window, window.shown, fit_pass.areas, primary))
        owners.append(window.cls)
        handles += handles_of(window, window.shown, fit_pass.areas, primary)
    return faults
