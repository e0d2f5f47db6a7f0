"""The self-test's losses of what the windows want, made after the end in
the stores that keep it: a box's record in the place document of the screen
layout the run ended on (its scale, its fold there), and the document of
what every window wants, kept across screens and restarts
(userv1-window-places.json: a box's size given at another scale, the place
a note, the to-do list or another window of the desktop layer wants moved;
a note's entry written where the document holds none of these, as the
program writes one once the note's place changes). The first two are values the end must keep ([layout]); the
last two change what the next start shows ([arrangement])."""
import json
import os
import re

from monkey_lib import box_values, stores

BOX_SCALE = "a box's scale in its place record"
BOX_FOLD = "a box's fold in its place record"
WANTED_SCALE = "a box's wanted size at another scale"
WANTED_PLACE = "a window's wanted place moved"
PLANTS = {BOX_SCALE: "layout", BOX_FOLD: "layout", WANTED_SCALE: "arrangement", WANTED_PLACE: "arrangement"}
PLANTED_SCALE = 0.8
# The windows whose wanted place the plant moves (one that is no box).
MOVABLE = ("DVNoteWindow@", "DVTodoWindow#", "DVToolboxWindow#", "DVWeatherWindow#", "DVNewsWindow#")


def _newest_place_document(data_root, settled):
    """(path, document, box record) of the newest place document whose record
    of a box the values read before the end hold."""
    for path, doc, boxes in box_values.box_documents(data_root, "userv1-box-pos-*.json", newest_first=True):
        for box in boxes:
            if "geo" in box and os.path.basename(path) in settled["boxes"].get(str(box.get("id")), {}):
                return path, doc, box
    return None


def _write(path, doc):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)


def plant(name, data_root, settled, shown=()):
    """Makes the loss `name`; (what was done, what the report must name), or
    None when it cannot be made here. `shown`: the classes of the windows
    shown before the end (a window the next start shows again)."""
    if name in (BOX_SCALE, BOX_FOLD):
        found = _newest_place_document(data_root, settled)
        if found is None:
            return None
        path, doc, box = found
        name_of = os.path.basename(path)
        if name == BOX_SCALE:
            box["scale"] = PLANTED_SCALE
            said, part = "box %s: its scale %g in %s" % (box["id"], PLANTED_SCALE, name_of), stores.SCALE
        else:
            box["folder"] = not box.get("folder")
            said, part = "box %s: its fold %s in %s" % (box["id"], box["folder"], name_of), stores.FOLD
        _write(path, doc)
        return said, "%s%s:" % (name_of, part)
    path = os.path.join(data_root, "data", stores.WANTED_PLACES)
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        windows = doc["windows"]
    except (OSError, ValueError, KeyError, TypeError):
        return None
    if name == WANTED_PLACE and not any(k.startswith(MOVABLE) for k in windows):
        # None kept yet: the note's, as its row keeps it.
        note = next((k[:-len(stores.PLACE_SUFFIX)] for k, v in sorted(settled["notes"].items())
                     if k.endswith(stores.PLACE_SUFFIX) and settled["notes"].get(
                         k[:-len(stores.PLACE_SUFFIX)] + " closed") == "0"), None)
        if note is None:
            return None
        windows["DVNoteWindow@" + note] = {"geo": settled["notes"][note + stores.PLACE_SUFFIX], "scale": 1,
                                           "user": False}
    for key, entry in sorted(windows.items()):
        if not key.startswith(("DVBoxWindow@",) if name == WANTED_SCALE else MOVABLE) or not isinstance(entry, dict) \
                or re.split(r"[@#]", key)[0] not in shown:
            continue
        try:
            x, y, w, h = (int(v) for v in str(entry["geo"]).split(","))
        except (KeyError, ValueError):
            continue
        if name == WANTED_SCALE:
            entry["scale"] = PLANTED_SCALE
            mark = "%d,%d %dx%d@%g" % (x, y, w, h, PLANTED_SCALE)
            said = "%s: its size %dx%d given at the scale %g" % (key, w, h, PLANTED_SCALE)
        else:
            x, y = x + 37, y + 23
            entry["geo"] = "%d,%d,%d,%d" % (x, y, w, h)
            mark = "%s wanted" % key.split("@")[0].split("#")[0]
            said = "%s: it wants %d,%d" % (key, x, y)
        _write(path, doc)
        return said, mark
    return None
