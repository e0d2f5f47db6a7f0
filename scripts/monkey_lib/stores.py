"""What a user keeps, read from the data folder as values: every setting's
value, the note and to-do rows by id with their text and state, the boxes,
their tabs (with their items' order) and the items of the layout documents
by id (a desktop item with its cell), the window places each screen layout
keeps, the wallpaper's settings, every file of the Desktop folders and the
toolbox's user tools. A member a document leaves out reads as the program
reads it. A snapshot taken before an end is compared with one taken after
it: a value there before must stay (or change as its judge allows), and one
there only after must be what the program reads while it is absent."""
import glob
import hashlib
import html
import json
import os
import re
import sqlite3

from monkey_lib import box_values, desktop_files, note_values, todo_values, tool_values

KINDS = ("settings", "notes", "todos", "boxes", "tabs", "items", "widgets", "wallpaper", "desktop", "tools")
# A note's place, kept under "<id> place" among the notes: the program may
# move a note itself (onto a smaller screen), and writes where it shows it.
PLACE_SUFFIX = " place"
TITLE = " title"
NOTE_STATES = (("closed", "is_closed"), ("colour", "color_index"), ("locked", "is_locked"),
               ("folded", "is_collapsed"), ("on top", "is_top"))
# What a user sets on a to-do besides its text, each under "<id> <name>".
TODO_PARTS = (("due", "due_time"), ("priority", "priority"), ("reminder", "remind_time"), ("list", "list_id"),
              ("repeat", "repeat_rule"), ("repeat interval", "repeat_interval"), ("tags", "tag_ids"),
              ("parent", "parent_id"), ("file", "file_path"),
              # A repeating to-do's series: where it is counted from, how it
              # ends (never, after a count, by a date) and when, how many of
              # it were made and the to-do it came from.
              ("repeat anchor", "repeat_anchor"), ("repeat end type", "repeat_end_type"),
              ("repeat end value", "repeat_end_value"), ("repeat count", "repeat_count"),
              ("repeat source", "repeat_src"))
# The to-do window's own states, under "window <name>".
TODO_WINDOW = (("open", "is_open"), ("locked", "is_locked"), ("folded", "is_collapsed"), ("on top", "is_top"))
WALLPAPER = "wallpaper.json"


def ini_values(path):
    """section/key -> value of an INI file; raises on a line that is neither."""
    values = {}
    section = ""
    with open(path, "rb") as f:
        raw = f.read()
    if b"\0" in raw:
        raise ValueError("NUL byte in the file")
    text = raw.decode("utf-8")
    for number, line in enumerate(text.lstrip("\ufeff").splitlines(), 1):
        s = line.strip()
        if not s or s[0] in ";#":
            continue
        if s.startswith("[") and s.endswith("]"):
            section = s[1:-1]
            continue
        if "=" not in s:
            raise ValueError("line %d is neither a heading nor a key: %r" % (number, s[:80]))
        key, value = s.split("=", 1)
        values[section + "/" + key.strip()] = value.strip()
    return values


def _dict_rows(con, table):
    """Every row of a table as {column: value} ([] when there is no such table)."""
    try:
        cursor = con.execute("SELECT * FROM %s" % table)
    except sqlite3.OperationalError:
        return []
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, row)) for row in cursor.fetchall()]


def _rows(con, sql):
    try:
        return con.execute(sql).fetchall()
    except sqlite3.OperationalError:
        return []


def plain_text(content):
    """A note's text as a user reads it: the rich text's markup taken out
    (a note is kept as HTML once it is edited, or as written before)."""
    content = re.sub(r"(?is)<head>.*?</head>|<!DOCTYPE[^>]*>", " ", content)
    # A line's or paragraph's end parts words; a mark of a run's format does not.
    content = re.sub(r"(?i)<(?:br|p|div|li|tr|td|h\d|hr|img)\b[^>]*>", " ", content)
    text = html.unescape(re.sub(r"<[^>]*>", "", content))
    return " ".join(text.split())


def db_values(path, snap, data_root=""):
    """Checks a database whole and adds its note and to-do rows to `snap`
    (a note's pictures read from `data_root`)."""
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)
    try:
        check = con.execute("PRAGMA integrity_check").fetchone()[0]
        if check != "ok":
            raise ValueError("integrity_check: %s" % check)
        for row in _dict_rows(con, "note"):
            note_id = row["note_id"]
            # Its text as the user reads it, and its title on its own: the
            # program makes the title from the text's first line (a copy).
            snap["notes"][note_id] = plain_text(row.get("content") or "")
            snap["notes"][note_id + TITLE] = str(row.get("title"))
            # Each state of a note on its own: "<id> closed", "<id> colour", ...
            for name, column in NOTE_STATES:
                if column in row:
                    snap["notes"]["%s %s" % (note_id, name)] = str(row[column])
            snap["notes"][note_id + PLACE_SUFFIX] = "%s,%s,%s,%s" % tuple(
                row.get(c) for c in ("pos_x", "pos_y", "width", "height"))
            note_values.values(row, data_root, snap["notes"])
        for row in _dict_rows(con, "todo_list"):
            snap["todos"]["list " + row["list_id"]] = row.get("name")
        for row in _dict_rows(con, "todo"):
            todo_id = row["todo_id"]
            snap["todos"][todo_id] = "%s | %s | done=%s" % (row.get("title"), row.get("note"), row.get("is_done"))
            for name, column in TODO_PARTS:
                if column in row:
                    snap["todos"]["%s %s" % (todo_id, name)] = str(row[column])
        for row in _dict_rows(con, "todo_window"):
            for name, column in TODO_WINDOW:
                if column in row:
                    snap["todos"]["window " + name] = str(row[column])
            snap["todos"]["window" + PLACE_SUFFIX] = "%s,%s,%s,%s" % tuple(
                row.get(c) for c in ("pos_x", "pos_y", "width", "height"))
        todo_values.read(con, snap["todos"])
    finally:
        con.close()


# An item's cell on a desktop layout ("<document>: <path> cell": "x,y,w,h"), the
# order of the items of a box's tab ("order of tab <box id>/tab <n>": the
# paths, as a JSON list) and the place of a window in the places a screen
# layout keeps for the notes, the to-do list and the toolbox
# ("<document>: <class>@<id>" or "<document>: <class>#<n>").
CELL = " cell"
TAB_ORDER = "order of tab "
# The parts of a box's record in a place document besides its place.
SCALE, FOLD, USER = " scale", " fold", " user"
WANTED_PLACES = "userv1-window-places.json"


def item_of(key):
    """The key of the item a key of the snapshot's "items" is about."""
    return key[:-len(CELL)] if key.endswith(CELL) else key


def layout_values(path, snap):
    """Boxes (by id, with their place in each place document), their tabs
    (by box id and place in the box: a tab has no id, and only a user moves
    one) with the order of their items, the items (by path, with the tab or
    screen that holds them and their name, and on a desktop layout their
    cell), and the window places a screen layout keeps."""
    with open(path, "rb") as f:
        doc = json.loads(f.read().decode("utf-8"))
    name = os.path.basename(path)
    if isinstance(doc, dict) and isinstance(doc.get("widgets"), list):
        _widget_places(doc["widgets"], name, snap)
        return
    if isinstance(doc, dict) and isinstance(doc.get("windows"), dict):
        _wanted_places(doc["windows"], name, snap)
        return
    data = doc.get("data") if isinstance(doc, dict) else None
    if not isinstance(data, dict):
        return
    boxes = data.get("boxes")
    if isinstance(boxes, list):
        for box in boxes:
            if not isinstance(box, dict) or "id" not in box:
                continue
            box_id = str(box["id"])
            entry = snap["boxes"].setdefault(box_id, {})
            if "geo" in box:
                # What the box wants on this screen layout: its place and
                # unfolded size at a scale, its fold, the user's mark.
                entry[name] = str(box["geo"])
                entry[name + SCALE] = str(box.get("scale", ""))
                entry[name + FOLD] = str(bool(box.get("folder")))
                entry[name + USER] = str(bool(box.get("user")))
            # Locked, folded, the tab shown and the height it unfolds to are
            # the box's own, kept with its tabs.
            entry.update(box_values.states(box))
            tabs = box.get("list")
            if not isinstance(tabs, list):
                continue
            for n, tab in enumerate(t for t in tabs if isinstance(t, dict)):
                tab_id = "%s/tab %d" % (box_id, n + 1)
                # A member left out reads as the program reads it (kind and view 0).
                snap["tabs"][tab_id] = "type=%s name=%s %s" % (tab.get("type", 0), tab_name(tab.get("name", "")),
                                                           box_values.tab_view(tab))
                _items(tab.get("items"), "tab " + tab_id, snap)
                snap["items"][TAB_ORDER + tab_id] = json.dumps(
                    [str(i["path"]) for i in tab.get("items") or [] if isinstance(i, dict) and "path" in i],
                    ensure_ascii=False)
    if not isinstance(boxes, list):
        # A desktop layout is kept for each screen layout (its name says
        # which): an item is compared in each of them.
        _walk_screens(data, name, snap)


# A tab's default name, which the program writes in the language in use
# (a language switch renames an untouched one): the same name either way.
DEFAULT_TAB_NAME = re.compile(r"^(?:新建格子|New grid)\s*(\d+)$")


def tab_name(name):
    m = DEFAULT_TAB_NAME.match(str(name))
    return "(default %s)" % m.group(1) if m else str(name)


# The program's own texts in each language, by their source text: an item
# the program names itself (the recycle bin) is named in the language in
# use, and renamed by a switch; such a name is the same in either language.
_SOURCE_OF = {}


def learn_translations(forms):
    """forms: {source text: {source, translation, ...}} (the translation file's)."""
    for source, texts in forms.items():
        for text in texts:
            _SOURCE_OF.setdefault(text, source)


def same_in_every_language(name):
    return _SOURCE_OF.get(name, name)


def _walk_screens(node, where, snap):
    """The desktop's own items: every node with an item size and items."""
    if isinstance(node, list):
        for n in node:
            _walk_screens(n, where, snap)
    elif isinstance(node, dict):
        if "items" in node and "item_size" in node:
            _items(node.get("items"), "desktop " + where, snap, key_prefix=where + ": ",
                   cell_size=str(node.get("item_size")))
            return
        for v in node.values():
            _walk_screens(v, where, snap)


def _items(items, where, snap, key_prefix="", cell_size=""):
    if not isinstance(items, list):
        return
    for item in items:
        if isinstance(item, dict) and "path" in item:
            key, n = key_prefix + str(item["path"]), 1
            while key in snap["items"]:
                n += 1
                key = "%s%s #%d" % (key_prefix, item["path"], n)
            # Where it is, its name and its colour (written only when set).
            colour = str(item.get("color") or "")
            snap["items"][key] = "%s: %s%s" % (where, same_in_every_language(str(item.get("name", ""))),
                                               " (colour %s)" % colour if colour else "")
            if key_prefix:
                # A desktop item's cell ("x,y,w,h"): where the user finds it.
                snap["items"][key + CELL] = "%s,%s" % (item.get("pos", ""), cell_size)


def _wanted_places(windows, where, snap):
    """What each window wants, kept across screens and restarts
    ("<document>: <key>": "x,y,w,h@scale", " user" after it when the user
    placed it; a member left out reads as the program reads it)."""
    for key, entry in sorted(windows.items()):
        if isinstance(entry, dict):
            snap["widgets"]["%s: %s" % (where, key)] = "%s@%s%s" % (
                entry.get("geo", ""), entry.get("scale", 0), " user" if entry.get("user") is True else "")
        else:
            snap["widgets"]["%s: %s" % (where, key)] = json.dumps(entry, ensure_ascii=False)


def _widget_places(widgets, where, snap):
    """The places a screen layout keeps for the notes, the to-do list and the toolbox."""
    for n, entry in enumerate(widgets):
        if not isinstance(entry, dict):
            continue
        cls, ident = str(entry.get("cls", "")), str(entry.get("id") or "")
        key = "%s: %s" % (where, "%s@%s" % (cls, ident) if ident else "%s#%s" % (cls, entry.get("idx", n)))
        snap["widgets"][key] = str(entry.get("geo", "")) + (" user" if entry.get("user") is True else "")


def wallpaper_values(path, snap):
    """Every value of the wallpaper's settings, by its path in the document."""
    with open(path, "rb") as f:
        doc = json.loads(f.read().decode("utf-8"))
    if not isinstance(doc, dict):
        raise ValueError("the document is not an object")

    def walk(node, where):
        if isinstance(node, dict):
            for key, value in node.items():
                walk(value, "%s/%s" % (where, key) if where else str(key))
        elif isinstance(node, list) and node:
            for n, value in enumerate(node):
                walk(value, "%s[%d]" % (where, n))
        else:
            snap["wallpaper"][where] = json.dumps(node, ensure_ascii=False)
    walk(doc, "")


def desktop_values(folder, snap):
    """Every file and folder under a Desktop folder, by its path there: a
    file by its size and content, a link by where it points."""
    top = os.path.basename(folder.rstrip("/")) or folder
    for here, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(here, name)
            key = os.path.join(top, os.path.relpath(path, folder))
            if os.path.islink(path):
                snap["desktop"][key] = "link -> %s" % os.readlink(path)
            elif os.path.isdir(path):
                snap["desktop"][key] = "folder"
            else:
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError as e:
                    snap["desktop"][key] = "does not read (%s)" % e.strerror
                    continue
                snap["desktop"][key] = "file of %d bytes, sha1 %s" % (len(data), hashlib.sha1(data).hexdigest()[:12])
                desktop_files.states(path, key, snap["desktop"])


def stores_of(data_root, desktops=()):
    """(kind, path) of the settings file, the databases, the layout documents,
    the wallpaper's settings and the Desktop folders given."""
    out = []
    settings = os.path.join(data_root, "dvconfig.dat")
    if os.path.exists(settings):
        out.append(("settings", settings))
    for path in sorted(glob.glob(os.path.join(data_root, "**", "*.db"), recursive=True)):
        out.append(("database", path))
    for path in sorted(glob.glob(os.path.join(data_root, "data", "*.json"))):
        out.append(("wallpaper" if os.path.basename(path) == WALLPAPER else "layout", path))
    tools = os.path.join(data_root, tool_values.PATH)
    if os.path.exists(tools):
        out.append(("tools", tools))
    for folder in desktops:
        if os.path.isdir(folder):
            out.append(("desktop", folder))
    return out


def database_with(data_root, table):
    """The path of the database of the data folder that holds `table`."""
    for kind, path in stores_of(data_root):
        if kind != "database":
            continue
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)
        try:
            if con.execute("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", (table,)).fetchone():
                return path
        finally:
            con.close()
    raise ValueError("no database holds the table %s" % table)


def snapshot(data_root, errors=None, desktops=()):
    """The values of every store; a store that does not read is named in
    `errors` (a list) when given, and left out."""
    snap = {kind: {} for kind in KINDS}
    for kind, path in stores_of(data_root, desktops):
        try:
            if kind == "settings":
                snap["settings"] = ini_values(path)
            elif kind == "database":
                db_values(path, snap, data_root)
            elif kind == "wallpaper":
                wallpaper_values(path, snap)
            elif kind == "desktop":
                desktop_values(path, snap)
            elif kind == "tools":
                tool_values.values(path, snap["tools"])
            else:
                layout_values(path, snap)
        except Exception as e:
            if errors is not None:
                errors.append("the %s %s does not read: %s" % (kind, os.path.relpath(path, data_root), e))
    return snap


def fingerprint(data_root, desktops=()):
    """Size and change time of every store file and of everything in the
    Desktop folders: equal twice means nothing was written between."""
    out = []
    for folder in desktops:
        for here, dirs, files in os.walk(folder):
            for name in sorted(dirs + files):
                try:
                    st = os.lstat(os.path.join(here, name))
                    out.append((os.path.join(here, name), st.st_size, st.st_mtime_ns))
                except OSError:
                    pass
    for kind, path in stores_of(data_root):
        for p in (path, path + "-wal"):
            try:
                st = os.stat(p)
                out.append((p, st.st_size, st.st_mtime_ns))
            except OSError:
                pass
    return out


# Rows a user removes and the program must not bring back: one of these
# found after the end that was not there before it is a loss too.
NO_RETURN = ("notes", "todos", "boxes")
BOX_STATES = box_values.STATES
ROW_PARTS = tuple(" " + name for name, _ in NOTE_STATES + TODO_PARTS + todo_values.LIST_PARTS) + (
    PLACE_SUFFIX, TITLE, note_values.KEY, note_values.FORMATTING, note_values.PICTURES)


def compare(before, after, allowed, appeared=None):
    """(kept counts {kind: (kept, total)}, losses [(kind, text)]). `allowed`
    maps (kind, id) to a function of the value after that says whether a
    change there is right (the last change, a value the program sets itself).
    A value there after and not before (a setting, a member of a document, a
    tab, an item, a file: one the program wrote at the end) must be what
    the program reads when it is absent: `appeared` maps (kind, id) to a
    function of the value after that says whether it is (None: no value is
    right there); a box's part (a place document, a state) that appeared is
    asked as ("boxes", "<id> <part>"). Rows the user removes (notes,
    to-dos, boxes) must not come back."""
    counts, losses = {}, []
    for kind in KINDS:
        was, now = before.get(kind, {}), after.get(kind, {})
        kept = 0
        for key, value in was.items():
            judge = allowed(kind, key)
            if key not in now:
                if judge is not None and judge(None):
                    kept += 1
                    continue
                losses.append((kind, "%s is gone (was %s)" % (key, _short(value))))
                continue
            if kind == "boxes":
                # Each place document and each state of the box on its own;
                # a state may have a judge of its own, given the box's entry.
                moved_right = judge is not None and judge(now[key])
                changed = ["%s %s: %s -> %s" % (key, part, _short(old), _short(now[key].get(part)))
                           for part, old in sorted(value.items()) if now[key].get(part) != old
                           and not (moved_right and part not in BOX_STATES)
                           and not _state_right(allowed, key, part, now[key])]
                changed += ["%s %s appeared at the end: %s" % (key, part, _short(now[key][part]))
                            for part in sorted(set(now[key]) - set(value))
                            if not _appeared_right(appeared, kind, "%s %s" % (key, part), now[key][part])]
                if not changed:
                    kept += 1
                else:
                    losses += [(kind, "box " + text) for text in changed]
                continue
            if now[key] == value or (judge is not None and judge(now[key])):
                kept += 1
            else:
                losses.append((kind, "%s changed: %s -> %s" % (key, _short(value), _short(now[key]))))
        for key in sorted(set(now) - set(was)):
            if _part_of_a_new_row(kind, key, before, now):
                continue  # a part of a row: the row itself is named
            judge = allowed(kind, key)
            if judge is not None and judge(now[key]):
                continue
            if kind in NO_RETURN:
                losses.append((kind, "%s is there and was not before (now %s)" % (key, _short(now[key]))))
            elif not _appeared_right(appeared, kind, key, now[key]):
                losses.append((kind, "%s appeared at the end: %s, not what the program reads when it is absent"
                               % (key, _short(now[key]))))
        counts[kind] = (kept, len(was))
    return counts, losses


def _appeared_right(appeared, kind, key, value):
    judge = appeared(kind, key) if appeared is not None else None
    return judge is not None and judge(value)


def _part_of_a_new_row(kind, key, before, now):
    """True for a key that is part of a row named on its own: a column of a
    note, a to-do or a list, a file's mode and time, an item's cell, a tab's
    order, the tabs of a box that was not there before."""
    if kind in NO_RETURN:
        return key.endswith(ROW_PARTS) or key.startswith(("window ", todo_values.ORDER))
    if kind == "desktop":
        return desktop_files.file_key(key) != key and desktop_files.file_key(key) in now
    if kind == "items":
        if key.startswith(TAB_ORDER):
            return key[len(TAB_ORDER):] not in before.get("tabs", {})
        return item_of(key) != key and item_of(key) not in before.get("items", {})
    if kind == "tabs":
        return key.rpartition("/tab ")[0] not in before.get("boxes", {})
    if kind == "tools":
        return tool_values.is_part(key)
    return False


def _state_right(allowed, box_id, part, entry):
    judge = allowed("boxes", "%s %s" % (box_id, part)) if part in BOX_STATES else None
    return judge is not None and judge(entry)


def _short(value):
    text = json.dumps(value, ensure_ascii=False) if not isinstance(value, str) else repr(value)
    return text if len(text) <= 90 else text[:87] + "..."


def kept_line(counts, last_kind, last_result):
    parts = ["%s %d/%d" % (kind, counts[kind][0], counts[kind][1]) for kind in KINDS]
    return "kept: %s, last change (%s) %s" % (", ".join(parts), last_kind, last_result)
