"""Window places as the stores keep them, and where a start may move them: a
window whose kept place reaches beyond the screen is brought onto it when
the program next starts (the toolbox, the weather and news windows through
the settings, a note, the to-do list; a folded window keeps its unfolded
height, and so may reach beyond the screen though what showed did not), and
the windows over such a window may then be placed anew; and the boxes a
start pushes apart (one overlapping another window) or places from no kept
place at all (two stacked)."""
import re
from collections import Counter

# A place as a setting holds it ("@Rect(0 174 520 420)") or as a row does
# ("790,20,460,190").
RECT_VALUE = re.compile(r"^(?:@Rect\()?(-?\d+)[ ,](-?\d+)[ ,](\d+)[ ,](\d+)\)?$")


def rect_of(value):
    """(x, y, w, h) of a kept place, or None when the value is no place."""
    m = RECT_VALUE.match(value or "")
    return tuple(int(v) for v in m.groups()) if m else None


def off_screen(rect, size):
    """True when a place reaches beyond a screen of `size` (w, h)."""
    x, y, w, h = rect
    return x < 0 or y < 0 or x + w > size[0] or y + h > size[1]


def brought_onto_screen(before, size):
    """The judge of a window's place kept across a start when the place kept
    before reached beyond the screen: right when it is the same place, or a
    place of the same size on the screen. None when the place before was on
    the screen (or was no place): it must then stay as it was."""
    was = rect_of(before)
    if was is None or not off_screen(was, size):
        return None

    def judge(value):
        now = rect_of(value)
        return now is not None and (now == was or (now[2:] == was[2:] and not off_screen(now, size)))
    return judge


def place_kept_judge(before, size=None, opens=(0, 0)):
    """The judge of the place of a window that comes back at its place but at
    the size it opens with (at least `opens`): right when the corner is the
    one kept before (the size may be another); and where the window at that
    corner and the size it came back with (or opens with) reaches beyond a
    screen of `size` (a window a small screen made smaller, folded or not,
    keeps a corner the larger window does not fit at), a place wholly on the
    screen is right too: the start brings it onto the screen and may place
    it anew. None when the value before was no place."""
    was = rect_of(before)
    if was is None:
        return None

    def judge(value):
        now = rect_of(value)
        if now is None:
            return False
        if now[:2] == was[:2]:
            return True
        came_back = (was[0], was[1], max(now[2], opens[0]), max(now[3], opens[1]))
        return size is not None and off_screen(came_back, size) and not off_screen(now, size)
    return judge


# The windows on the desktop layer a start fits onto the screens.
FITTED = ("DVBoxWindow", "DVNoteWindow", "DVTodoWindow", "DVToolboxWindow", "DVWeatherWindow", "DVNewsWindow")


def overlap(a, b):
    """True when two places share a pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def fitted_onto(rect, size):
    """`rect` made no larger than a screen of `size` and moved wholly onto it."""
    x, y, w, h = rect
    w, h = min(w, size[0]), min(h, size[1])
    return max(0, min(x, size[0] - w)), max(0, min(y, size[1] - h)), w, h


def placed_anew_by_fit(shown, kept, size):
    """The (class, place)s among `shown` (the windows on the desktop layer
    before the end) that the next start may place anew. Once it has brought
    onto the screen a window that reached beyond it (one of `shown`, or a
    kept place among `kept`), it places every window again from the bottom
    up: one that would hide the title strip of a window it moved under it
    goes where it hides none, elsewhere on the screen and perhaps smaller,
    and so may one over that one in turn. The stacking of the next start is
    not known here: every window that overlaps one of those, where it stood
    or where it is brought, and so on, may be placed anew."""
    moved = [rect for cls, rect in shown if cls in FITTED and off_screen(rect, size)]
    moved += [rect for rect in kept if rect is not None and off_screen(rect, size)]
    if not moved:
        return set()
    reach = moved + [fitted_onto(rect, size) for rect in moved]
    anew = {(cls, rect) for cls, rect in shown if cls in FITTED and rect in moved}
    grew = True
    while grew:
        grew = False
        for cls, rect in shown:
            if cls in FITTED and (cls, rect) not in anew and any(overlap(rect, r) for r in reach):
                anew.add((cls, rect))
                reach.append(rect)
                grew = True
    return anew


def placed_anew_judge(before, cls, anew, size):
    """The judge of the kept place (`before`) of a window of class `cls` that
    the start may place anew (its corner and width among `anew`, as
    placed_anew_by_fit gives them; a folded window shows lower than the place
    it keeps): right when it is a place wholly on the screen no larger than
    before. None for any other window."""
    was = rect_of(before)
    if was is None or not any(c == cls and all(abs(p - q) <= 2 for p, q in zip(r[:3], was[:3])) for c, r in anew):
        return None

    def judge(value):
        now = rect_of(value)
        return now is not None and not off_screen(now, size) and now[2] <= was[2] and now[3] <= was[3]
    return judge


def moved_clear_judge(before, shown_at, others, size):
    """The judge of the kept place (`before`) of a note or the to-do list
    that a start shows again at its place only where it hides nothing of the
    windows it then lies over (the stacking of the next start is not known
    here): when, before the end, the window (at its kept place, or at
    `shown_at` where it showed) shared a pixel with one of `others` (the
    other windows' places), a place wholly on the screen no larger than
    before is right too. None when it overlapped none (or `before` is no
    place)."""
    was = rect_of(before)
    if was is None:
        return None
    mine = [was] + [r for r in shown_at if r is not None]
    if not any(overlap(m, o) for m in mine for o in others):
        return None
    widest = max(r[2] for r in mine)
    tallest = max(r[3] for r in mine)

    def judge(value):
        now = rect_of(value)
        return now is not None and not off_screen(now, size) and now[2] <= widest and now[3] <= tallest
    return judge


# The parts of the desktop whose places a user arranges and finds again.
ARRANGED = ("DVBoxWindow", "DVNoteWindow", "DVTodoWindow")


def arranged(shown):
    """The places of the boxes, notes and to-do list among (class, place)s."""
    return Counter((cls, rect) for cls, rect in shown if cls in ARRANGED)


def near(a, b, slack=2):
    """Two places (or corners) the same but for a pixel or two each way."""
    return len(a) == len(b) and all(abs(p - q) <= slack for p, q in zip(a, b))


def stacked_boxes(places):
    """Two boxes (among (class, place) counts or a list of places) whose
    top-left corners are less than 64 px apart both ways, or None: the
    program then takes them for a passing state (a screen unplugged, a box
    being made) and keeps no box's place until they part."""
    corners = []
    for item, count in (places.items() if isinstance(places, Counter) else ((("DVBoxWindow", p), 1)
                                                                          for p in places)):
        if item[0] == "DVBoxWindow":
            corners += [item[1][:2]] * count
    for i, (ax, ay) in enumerate(corners):
        for bx, by in corners[i + 1:]:
            if abs(ax - bx) < 64 and abs(ay - by) < 64:
                return (ax, ay), (bx, by)
    return None


def overlaps_another(rect, shown):
    """True when another window among the (class, place) counts (a box, a
    note, the to-do list) shares a pixel with the box at `rect`: a start
    places such a box anew, clear of the title strips of the others."""
    x, y, w, h = rect
    for (cls, (ox, oy, ow, oh)), count in shown.items():
        if cls == "DVBoxWindow" and (ox, oy, ow, oh) == rect and count < 2:
            continue
        if x < ox + ow and ox < x + w and y < oy + oh and oy < y + h:
            return True
    return False
