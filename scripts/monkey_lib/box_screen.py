"""Which tab each box shows, as the screen has it: the widget trace marks the
tab shown ("tab-on"). A box writes the tab it shows a moment after it
changes, so once the stores have settled they hold the tab that shows. A box
of the trace is told by the names of its tabs and, where boxes share them,
by its place."""
from monkey_lib import stores

_SHORT = str.maketrans({"\n": " ", "(": "[", ")": "]"})


def trace_name(name):
    """A tab's name as the trace writes it (without "&" and line breaks, its
    brackets squared, at most 60 characters), a default name the same in
    either language."""
    default = stores.tab_name(name)
    if default != name:
        return default
    return name.replace("&", "").translate(_SHORT)[:60].strip()


def tab_names(snapshot):
    """{box id: [the trace names of its tabs, in order]} of a snapshot."""
    out = {}
    for key, value in snapshot["tabs"].items():
        box_id, _, number = key.rpartition("/tab ")
        name = value.split(" name=", 1)[1].rsplit(" view=", 1)[0] if " name=" in value else ""
        out.setdefault(box_id, {})[int(number)] = name if name.startswith("(default ") else trace_name(name)
    return {box_id: [names[n] for n in sorted(names)] for box_id, names in out.items()}


def shown_tabs(boxes, snapshot):
    """{box id: the index of the tab it shows} for the boxes of the trace
    (each (its place (x, y, w, h), [(kind, text) of its tabs])) that match
    one box of the snapshot; a box that matches none or several is left out."""
    names = tab_names(snapshot)
    out = {}
    for rect, tabs in boxes:
        seen = [trace_name(text) for _, text in tabs]
        on = [i for i, (kind, _) in enumerate(tabs) if kind.startswith("tab-on")]
        if len(on) != 1:
            continue
        same = [box_id for box_id, n in names.items() if n == seen]
        if len(same) > 1:
            place = "%d,%d,%d,%d" % tuple(rect)
            same = [box_id for box_id in same
                    if place in snapshot["boxes"].get(box_id, {}).values()]
        if len(same) == 1:
            out[same[0]] = on[0]
    return out
