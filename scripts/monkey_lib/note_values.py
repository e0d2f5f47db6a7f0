"""A note's font sizes as a user set them: the sizes its rich text gives
parts of the text (the size bar, a zoom that rewrote them), each in points.
The size of the text body as a whole is the editor's own (its font follows
the screen's scale) and text without a size of its own shows in it: neither
counts. Read into a snapshot's "notes" under "<id> font sizes", and planted
by --self-test."""
import re
import sqlite3

KEY = " font sizes"
PLANTS = ("a note's font size changed",)
_BODY = re.compile(r"<body\b[^>]*>", re.I)
_SIZE = re.compile(r"font-size:\s*([0-9]*\.?[0-9]+)\s*(pt|px)", re.I)


def _points(number, unit):
    value = float(number) * (0.75 if unit.lower() == "px" else 1.0)
    return "%gpt" % round(value, 2)


def font_sizes(content):
    """The sizes of a note's content that parts of its text carry, as one
    text ("" when none does)."""
    content = content or ""
    body = _BODY.search(content)
    default = None
    if body:
        m = _SIZE.search(body.group(0))
        default = _points(*m.groups()) if m else None
        content = content[body.end():]
    sizes = {_points(*m.groups()) for m in _SIZE.finditer(content)} - {default}
    return ", ".join(sorted(sizes, key=lambda s: float(s[:-2])))


def plant(path, settled):
    """A note's size changed in the database at `path`: the first size of
    its own made twice as large, or (none having one) its whole text set
    in a size of its own. (what was done, what the report must name)."""
    rows = sorted(k[:-len(KEY)] for k in settled["notes"] if k.endswith(KEY))
    if not rows:
        return None
    note_id = rows[0]
    con = sqlite3.connect(path)
    try:
        (content,) = con.execute("SELECT content FROM note WHERE note_id = ?", (note_id,)).fetchone()
        body = _BODY.search(content)
        start = body.end() if body else 0
        m = _SIZE.search(content, start)
        if m:
            new = content[:m.start(1)] + "%g" % (float(m.group(1)) * 2) + content[m.end(1):]
        elif body:
            end = content.rfind("</body>")
            end = end if end > start else len(content)
            new = content[:start] + '<span style=" font-size:31pt;">' + content[start:end] + "</span>" + content[end:]
        else:
            new = '<span style=" font-size:31pt;">%s</span>' % content
        with con:
            con.execute("UPDATE note SET content = ? WHERE note_id = ?", (new, note_id))
    finally:
        con.close()
    return "note %s: its text in another size" % note_id, note_id + KEY + " changed"
