"""Window places as the stores keep them, and where a start may move them: a
window whose kept place reaches beyond the screen is brought onto it when
the program next starts (the toolbox, the weather and news windows through
the settings, a note, the to-do list; a folded window keeps its unfolded
height, and so may reach beyond the screen though what showed did not)."""
import re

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


def place_kept_judge(before):
    """The judge of the place of a window that comes back at its place but at
    the size it opens with: right when the corner is the one kept before (the
    size may be another). None when the value before was no place."""
    was = rect_of(before)
    if was is None:
        return None

    def judge(value):
        now = rect_of(value)
        return now is not None and now[:2] == was[:2]
    return judge
