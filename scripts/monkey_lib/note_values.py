"""A note's values a user set besides its plain text: the font sizes parts
of its text carry (the size bar, a zoom that rewrote them, each in points;
the size of the text body as a whole is the editor's own, its font follows
the screen's scale, and text without a size of its own shows in it:
neither counts), the runs of its text set bold, italic or underlined, and
its pictures (each file of the data folder's note_images its text names,
by its bytes). Read into a snapshot's "notes" under "<id> font sizes",
"<id> formatting" and "<id> pictures", and planted by --self-test."""
import hashlib
import html.parser
import os
import re
import sqlite3

KEY = " font sizes"
FORMATTING = " formatting"
PICTURES = " pictures"
PLANTS = ("a note's font size changed", "a note's formatting changed", "a note's picture changed")
_BODY = re.compile(r"<body\b[^>]*>", re.I)
_SIZE = re.compile(r"font-size:\s*([0-9]*\.?[0-9]+)\s*(pt|px)", re.I)
# A picture's reference in a note's text, as the program finds it: the
# scheme in any case, "/" before the name.
_PICTURE = re.compile(r"noteimg:/*([A-Za-z0-9_.-]+)", re.I)
IMAGES = os.path.join("data", "note_images")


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


# ---------------------------------------------------------------- bold, italic, underline
_BLOCKS = {"p", "br", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "hr"}
_TAG_SETS = {"b": ("bold", True), "strong": ("bold", True), "i": ("italic", True), "em": ("italic", True),
             "u": ("underline", True)}


def _style_flags(style, flags):
    """`flags` (bold, italic, underline) as a style attribute sets them."""
    bold, italic, underline = flags
    for part in (style or "").split(";"):
        name, _, value = part.partition(":")
        name, value = name.strip().lower(), value.strip().lower()
        if name == "font-weight":
            bold = value == "bold" or value == "bolder" or (value.isdigit() and int(value) >= 600)
        elif name == "font-style":
            italic = value in ("italic", "oblique")
        elif name == "text-decoration":
            underline = "underline" in value
    return bold, italic, underline


class _Runs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = [(None, (False, False, False))]
        self.chars = []   # (character, flags)
        self.skip = 0     # inside <head>, <style>, <script>

    def handle_starttag(self, tag, attrs):
        if tag in ("head", "style", "script", "title"):
            self.skip += 1
        if tag in _BLOCKS:
            self.chars.append(("\n", (False, False, False)))
        if tag in ("br", "hr", "img", "meta"):
            return
        flags = self.stack[-1][1]
        if tag in _TAG_SETS:
            which, value = _TAG_SETS[tag]
            flags = tuple(value if name == which else f for name, f in zip(("bold", "italic", "underline"), flags))
        flags = _style_flags(dict(attrs).get("style"), flags)
        self.stack.append((tag, flags))

    def handle_endtag(self, tag):
        if tag in ("head", "style", "script", "title"):
            self.skip = max(0, self.skip - 1)
        for i in range(len(self.stack) - 1, 0, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        if not self.skip:
            flags = self.stack[-1][1]
            self.chars += [(c, flags) for c in data]


def formatting(content):
    """The runs of a note's text set bold, italic or underlined, in order, as
    one text ("" when none is): each as the marks it carries ("b", "i", "u")
    and its text, spaces made single; a plain text note has none."""
    content = content or ""
    if "<" not in content:
        return ""
    parser = _Runs()
    try:
        parser.feed(content)
        parser.close()
    except Exception:  # a text the parser cannot read: as plain
        return ""
    runs = []
    for char, flags in parser.chars:
        if runs and runs[-1][0] == flags:
            runs[-1][1].append(char)
        else:
            runs.append((flags, [char]))
    out = []
    for flags, chars in runs:
        words = " ".join("".join(chars).split())
        if any(flags) and words:
            marks = "".join(m for m, f in zip("biu", flags) if f)
            out.append("%s %r" % (marks, words))
    return "; ".join(out)


def without(text, marker):
    """A formatting text with `marker` (typed into the note at its end, in
    the format of the text it followed) taken out."""
    return text.replace(" " + marker, "").replace(marker, "")


# ---------------------------------------------------------------- pictures
def pictures(content, data_root):
    """The pictures a note's text names, each with its file's bytes as the
    data folder holds them, as one text ("" when it names none)."""
    names = sorted(set(m.group(1) for m in _PICTURE.finditer(content or "")))
    out = []
    for name in names:
        try:
            with open(os.path.join(data_root, IMAGES, name), "rb") as f:
                data = f.read()
            out.append("%s (%d bytes, sha1 %s)" % (name, len(data), hashlib.sha1(data).hexdigest()[:12]))
        except OSError:
            out.append("%s (missing)" % name)
    return "; ".join(out)


def values(row, data_root, notes):
    """Adds this module's values of a note's row to a snapshot's "notes"."""
    note_id = row["note_id"]
    notes[note_id + KEY] = font_sizes(row.get("content"))
    notes[note_id + FORMATTING] = formatting(row.get("content"))
    notes[note_id + PICTURES] = pictures(row.get("content"), data_root)


# ---------------------------------------------------------------- plants

def plant(name, path, settled, data_root):
    """The loss `name` made in a note of the database at `path`; (what was
    done, what the report must name), or None when it cannot be made."""
    if name == "a note's picture changed":
        return _plant_picture(settled, data_root)
    suffix = KEY if name == "a note's font size changed" else FORMATTING
    rows = sorted(k[:-len(suffix)] for k in settled["notes"] if k.endswith(suffix))
    if not rows:
        return None
    note_id = rows[0]
    if suffix == FORMATTING:
        # A note that has a run: its first one, else the first note.
        note_id = next((r for r in rows if settled["notes"][r + FORMATTING]), note_id)
    con = sqlite3.connect(path)
    try:
        (content,) = con.execute("SELECT content FROM note WHERE note_id = ?", (note_id,)).fetchone()
        new = _new_size(content) if suffix == KEY else _new_formatting(content)
        with con:
            con.execute("UPDATE note SET content = ? WHERE note_id = ?", (new, note_id))
    finally:
        con.close()
    said = "its text in another size" if suffix == KEY else "its bold, italic and underlined runs changed"
    return "note %s: %s" % (note_id, said), note_id + suffix + " changed"


def _new_size(content):
    body = _BODY.search(content)
    start = body.end() if body else 0
    m = _SIZE.search(content, start)
    if m:
        return content[:m.start(1)] + "%g" % (float(m.group(1)) * 2) + content[m.end(1):]
    if body:
        end = content.rfind("</body>")
        end = end if end > start else len(content)
        return content[:start] + '<span style=" font-size:31pt;">' + content[start:end] + "</span>" + content[end:]
    return '<span style=" font-size:31pt;">%s</span>' % content


def _new_formatting(content):
    """Every bold, italic and underline mark taken out, or (where none is)
    the whole text set bold."""
    plain = re.sub(r"</?(?:b|strong|i|em|u)\b[^>]*>", "", content, flags=re.I)
    plain = re.sub(r"font-weight:\s*(?:[6-9]00|bold)", "font-weight:400", plain, flags=re.I)
    plain = re.sub(r"font-style:\s*italic", "font-style:normal", plain, flags=re.I)
    plain = re.sub(r"text-decoration:\s*underline", "text-decoration:none", plain, flags=re.I)
    if formatting(plain) != formatting(content):
        return plain
    return "<b>%s</b>" % content


def _plant_picture(settled, data_root):
    """The first picture a note names, its file's bytes changed."""
    for key, value in sorted(settled["notes"].items()):
        if not key.endswith(PICTURES) or not value:
            continue
        name = value.split(" (", 1)[0]
        path = os.path.join(data_root, IMAGES, name)
        if not os.path.isfile(path):
            continue
        with open(path, "ab") as f:
            f.write(b"\0planted")
        return "note %s: the picture %s changed" % (key[:-len(PICTURES)], name), key + " changed"
    return None
