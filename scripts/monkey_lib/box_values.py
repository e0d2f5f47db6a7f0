"""A box's values a user sees besides its place, lock and fold: the tab it
shows, the height it unfolds to, and each tab's view (its icon size). Read
into a snapshot's "boxes" (each box's states) and "tabs", judged by value,
and planted by --self-test."""
import glob
import json
import os

CURRENT = "current tab"
UNFOLDED = "unfolded height"
# The states of a box compared as they are, whatever its place does.
STATES = ("locked", "folded", CURRENT, UNFOLDED)
PLANTS = ("a box's current tab changed", "a box's unfolded height changed", "a tab's view changed")


def states(box):
    """The states of a box record of the content document (one with tabs or
    settings; a place document's record has none). A member left out reads
    as the program reads it: not locked, not folded, the first tab shown,
    an unfolded height of 0."""
    if not isinstance(box.get("setting"), dict) and "list" not in box:
        return {}
    setting = box.get("setting") if isinstance(box.get("setting"), dict) else {}
    return {"locked": str(bool(setting.get("locker"))), "folded": str(bool(setting.get("folder"))),
            UNFOLDED: str(setting.get("expanded-h", 0)), CURRENT: str(box.get("current", 0))}


def tab_view(tab):
    return "view=%s" % tab.get("view-type", 0)


def heights(entry):
    """The heights of a box in its place documents ({document: "x,y,w,h"})."""
    out = set()
    for part, geo in entry.items():
        pieces = str(geo).split(",") if part not in STATES else []
        if len(pieces) == 4:
            out.add(pieces[3].strip())
    return out


def judge(part):
    """The judge of a box's state after the end, given the box's whole entry
    then, or None where it must stay as it was (the tab a box shows, which
    it writes a moment after it changes, as every other state).
    - An unfolded box writes the height it shows as the height it unfolds to
      (each content save does): it may become the height of one of its
      places (any height when no place of it is kept)."""
    if part == UNFOLDED:
        def unfolded(entry):
            kept = heights(entry)
            return entry.get("folded") == "False" and (not kept or entry.get(UNFOLDED) in kept)
        return unfolded
    return None


def unwritten_tabs(shown_tabs, settled):
    """The boxes whose store held, when the values were read, another tab
    than the one the screen showed then ({box id: the tab shown}, from
    box_screen.shown_tabs): a tab shown but not written."""
    out = []
    for box_id, shown in sorted(shown_tabs.items()):
        held = settled["boxes"].get(box_id, {}).get(CURRENT)
        if held is not None and held != str(shown):
            out.append("box %s showed tab %d, its store held tab %d" % (box_id, shown + 1, int(held) + 1))
    return out


# ---------------------------------------------------------------- plants

def box_documents(data_root, pattern="*.json", newest_first=False):
    """(path, document, its box records) of each layout document of the data
    folder named like `pattern` that reads and lists boxes, by name (or the
    newest first)."""
    paths = sorted(glob.glob(os.path.join(data_root, "data", pattern)))
    if newest_first:
        paths.sort(key=os.path.getmtime, reverse=True)
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                doc = json.load(f)
            boxes = doc["data"]["boxes"]
        except (OSError, ValueError, KeyError, TypeError):
            continue
        if isinstance(boxes, list):
            yield path, doc, [box for box in boxes if isinstance(box, dict)]


def plant(name, data_root, settled):
    """Makes the loss `name` in the box content document; (what was done,
    what the report must name), or None when it cannot be made here."""
    for path, doc, boxes in box_documents(data_root):
        for box in boxes:
            if not isinstance(box.get("list"), list) or "setting" not in box:
                continue
            box_id, tabs = str(box.get("id")), box["list"]
            if name == "a box's current tab changed" and len(tabs) >= 2:
                box["current"] = (int(box.get("current") or 0) + 1) % len(tabs)
                said = "box %s shows tab %d" % (box_id, box["current"] + 1), "%s %s" % (box_id, CURRENT)
            elif name == "a box's unfolded height changed" and isinstance(box["setting"], dict):
                height = int(box["setting"].get("expanded-h") or 0) + 97
                box["setting"]["expanded-h"] = height
                said = "box %s unfolds to %d" % (box_id, height), "%s %s" % (box_id, UNFOLDED)
            elif name == "a tab's view changed" and tabs and isinstance(tabs[0], dict):
                tabs[0]["view-type"] = 16 if tabs[0].get("view-type") != 16 else 96
                said = "box %s tab 1 in view %d" % (box_id, tabs[0]["view-type"]), "%s/tab 1 changed" % box_id
            else:
                continue
            with open(path, "w", encoding="utf-8") as f:
                json.dump(doc, f)
            return said
    return None
