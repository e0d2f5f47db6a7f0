"""Window places as the stores keep them. Every store of a window's place
keeps what the window wants (its place and unfolded size, given at a scale,
and whether the user placed it), not where it shows: a setting
("@Rect(0 174 520 420)"), a row ("790,20,460,190"), a screen layout's
entry ("790,20,460,190", " user" after it when the user placed it) and the
document of what every window wants ("790,20,460,190@1 user")."""
import re
from collections import Counter

# A place as a setting holds it ("@Rect(0 174 520 420)") or as a row does
# ("790,20,460,190").
RECT_VALUE = re.compile(r"^(?:@Rect\()?(-?\d+)[ ,](-?\d+)[ ,](\d+)[ ,](\d+)\)?$")
# What a window wants, as a store keeps it: a place, maybe its scale, maybe the user's mark.
WANTED_VALUE = re.compile(r"^(?:@Rect\()?(-?\d+)[ ,](-?\d+)[ ,](\d+)[ ,](\d+)\)?(?:@([0-9.eE+-]+))?( user)?$")


def rect_of(value):
    """(x, y, w, h) of a kept place, or None when the value is no place."""
    m = RECT_VALUE.match(value or "")
    return tuple(int(v) for v in m.groups()) if m else None


def wanted_of(value):
    """((x, y, w, h), scale or None, the user's mark or None) of a kept
    place, None when the value is no place. A store that does not keep the
    scale or the mark says None for it."""
    m = WANTED_VALUE.match(value or "")
    if m is None:
        return None
    rect = tuple(int(v) for v in m.groups()[:4])
    scale = float(m.group(5)) if m.group(5) is not None else None
    user = (m.group(6) is not None) if (m.group(5) is not None or m.group(6)) else None
    return rect, scale, user


def wanted_matches(value, want):
    """True when a kept place `value` is what a window wanted: `want` is
    (class, (x, y, w, h), scale, placed by the user), as a pass of the
    fitting writes it."""
    kept = wanted_of(value)
    if kept is None:
        return False
    rect, scale, user = kept
    return tuple(rect) == tuple(want[1]) and (scale is None or abs(scale - want[2]) < 1e-6) and \
        (user is None or user == want[3])


def overlap(a, b):
    """True when two places share a pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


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
    top-left corners are less than 64 px apart both ways, or None (a last
    change leaves no two boxes so: a user would hardly find one under the
    other)."""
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
