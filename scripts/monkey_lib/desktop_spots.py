"""Where the explorer right-clicks for the desktop's own menu, and how it
tells that the program shows none.

A spot shows the desktop when it lies in the desktop layer (the program's
window as large as the screen, which at times leaves the screen's last line
out: a click there reaches no window of the program), no window or part of
the layer covers it, and no item's cell holds it (a right-click there opens
the item's menu). Right-clicks on such spots that open no menu at all, twice,
mean the program shows none (or a modal window holds the input): the search
ends there."""

# Spots of the fixture desktop that nothing covers at the start (the box
# sits at 110,120 640x440, the note at 790,20 460x190, the to-do list at
# 790,230 460x450, the items in the left columns); on a smaller screen each
# is brought into the layer. A spot is used only when the menu its
# right-click opens is the desktop's.
FIXED = ((520, 720), (980, 740), (1220, 760), (640, 620), (1270, 790), (60, 785), (780, 5), (10, 500))


def inside(rect, x, y):
    rx, ry, rw, rh = rect
    return rx <= x < rx + rw and ry <= y < ry + rh


def into(rect, x, y):
    """The point moved onto the nearest point of `rect`."""
    rx, ry, rw, rh = rect
    return min(max(x, rx), rx + rw - 1), min(max(y, ry), ry + rh - 1)


def on_item(cells, x, y):
    return any(inside(cell, x, y) for cell in cells)


def fixed_spots(spots, layer):
    """The fixed spots, each brought into the layer, in their order, once each."""
    out = []
    for x, y in spots:
        spot = into(layer, x, y)
        if spot not in out:
            out.append(spot)
    return out


def free_spots(layer, cells, covered, step=20, most=12):
    """Spots of the layer that no item's cell holds and nothing covers now,
    spread over it (a dozen at most), in a fixed order."""
    lx, ly, lw, lh = layer
    free = [(x, y) for y in range(ly + step // 2, ly + lh, step) for x in range(lx + step // 2, lx + lw, step)
            if not on_item(cells, x, y) and not covered(x, y)]
    return free[::max(1, len(free) // most)][:most]


def what_covers(layer, cells, cover_at, step=20):
    """What fills the layer, in a few words: how many of its spots (a grid
    of `step`) items' cells hold, and which windows or parts cover how many
    of the others (cover_at gives a spot's cover, or None)."""
    lx, ly, lw, lh = layer
    spots = [(x, y) for y in range(ly + step // 2, ly + lh, step) for x in range(lx + step // 2, lx + lw, step)]
    counts = {}
    items = free = 0
    for x, y in spots:
        if on_item(cells, x, y):
            items += 1
            continue
        cover = cover_at(x, y)
        if cover is None:
            free += 1
        else:
            counts[cover] = counts.get(cover, 0) + 1
    words = ["%d of %d spots on items" % (items, len(spots))]
    words += ["%d under %s" % (n, cls) for cls, n in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))]
    if free:
        words.append("%d free" % free)
    return ", ".join(words)


def search(spots, more, usable, right_click, is_wanted):
    """Right-clicks the usable spots in turn (the spots, then those `more()`
    gives once they are used up) and returns (the first menu is_wanted takes,
    the tries: (x, y, what came)); the menu is None when no spot gave one, or
    when two spots gave no menu at all."""
    spots = list(spots)
    tries = []
    extra = None
    silent = 0
    while spots:
        x, y = spots.pop(0)
        if not spots and extra is None:
            extra = [s for s in more() if s not in spots and (s[0], s[1]) != (x, y)]
            spots += extra
        if not usable(x, y):
            continue
        menu = right_click(x, y)
        if menu is None:
            tries.append((x, y, "no menu"))
            silent += 1
            if silent == 2:
                return None, tries
            continue
        got = is_wanted(menu, x, y)
        tries.append((x, y, "the desktop's menu" if got is not None else "another menu"))
        if got is not None:
            return got, tries
    return None, tries


def told(tries, most=6):
    """The tries in a few words, for a failure's text."""
    if not tries:
        return "no spot of the desktop was free"
    words = ", ".join("%d,%d: %s" % t for t in tries[:most])
    return words + (" …" if len(tries) > most else "")
