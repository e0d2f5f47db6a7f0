"""What the to-do list shows besides each to-do's own values: its tags (a
built-in one is made once, a deleted one never comes back), each list's
colour and status filter, the list the window shows, and the order of the
to-dos in each list and of the lists. Read into a snapshot's "todos", judged
by value, and planted by --self-test."""
import sqlite3
import uuid

# Parts of a list's row, each under "list <id> <name>".
LIST_PARTS = (("colour", "color"), ("filter", "filter"))
WINDOW_LIST = "window list"
LISTS_ORDER = "order of the lists"
ORDER = "order "  # + a list's id: the order of its to-dos
TAG = "tag "      # + a tag's id: its name and colour


def _rows(con, sql):
    try:
        cursor = con.execute(sql)
    except sqlite3.OperationalError:
        return []
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, row)) for row in cursor.fetchall()]


def order_text(rows, id_column):
    """The ids of rows in the order the program sorts them (ascending
    sort_order, then create_time): " < " between places, " = " between rows
    the program may show either way round (the same sort_order and
    create_time)."""
    places = {}
    for row in rows:
        places.setdefault((row.get("sort_order") or 0, row.get("create_time") or 0), []).append(str(row[id_column]))
    return " < ".join(" = ".join(sorted(ids)) for _, ids in sorted(places.items()))


def parse_order(text):
    """{id: its place} of an order text."""
    out = {}
    for place, group in enumerate((text or "").split(" < ")):
        for one in group.split(" = "):
            if one:
                out[one] = place
    return out


def order_kept(before, after):
    """True when every two rows in both orders that stood one before the
    other still do (rows that came or went are judged as rows)."""
    if after is None:
        return False
    was, now = parse_order(before), parse_order(after)
    common = [i for i in was if i in now]
    return all(not (was[a] < was[b]) or now[a] < now[b] for a in common for b in common)


def read(con, todos):
    """Adds the values of this module to a snapshot's "todos" (a dict)."""
    for row in _rows(con, "SELECT * FROM todo_tag"):
        todos[TAG + str(row["tag_id"])] = "%s | %s" % (row.get("name"), row.get("color"))
    lists = _rows(con, "SELECT * FROM todo_list")
    for row in lists:
        for name, column in LIST_PARTS:
            if column in row:
                todos["list %s %s" % (row["list_id"], name)] = str(row[column])
    if lists:
        todos[LISTS_ORDER] = order_text(lists, "list_id")
    tasks = _rows(con, "SELECT * FROM todo")
    for row in lists:
        todos[ORDER + str(row["list_id"])] = order_text([t for t in tasks if t.get("list_id") == row["list_id"]],
                                                        "todo_id")
    for row in _rows(con, "SELECT * FROM todo_window"):
        todos[WINDOW_LIST] = shown_list(row.get("current_list"), lists)


def shown_list(current, lists):
    """The list the window shows: the one it keeps when that list exists,
    else the first list; "" with no list."""
    ids = [str(r["list_id"]) for r in lists]
    if current in ids:
        return current
    ordered = sorted(lists, key=lambda r: (r.get("sort_order") or 0, r.get("create_time") or 0))
    return str(ordered[0]["list_id"]) if ordered else ""


def pruned_at_start(todos):
    """What a start's pruning of each repeating to-do's history does to the
    to-dos of a snapshot's "todos": (the ids it deletes, the ids whose
    repeat source it clears). A start collects every to-do with a repeat
    rule that is not done, or is done and is no to-do's source; for each, it
    follows the sources back (64 links at most) and deletes them, with
    their subtasks, nearest first; the to-do itself, where it still is,
    forgets its source."""
    ids = [k for k in todos if " " not in k and (k + " repeat") in todos]

    def field(todo, name):
        value = todos.get("%s %s" % (todo, name))
        return "" if value in (None, "None") else value

    def done(todo):
        return todos.get(todo, "").rsplit("| done=", 1)[-1].strip() not in ("0", "", "None")
    sources = {field(t, "repeat source") for t in ids}
    heads = [t for t in ids if field(t, "repeat") not in ("", "0") and (not done(t) or t not in sources)]
    deleted, cleared = set(), set()
    for head in heads:
        chain, current = [], head
        while len(chain) < 64 and current in ids and current not in deleted:
            source = field(current, "repeat source")
            if not source:
                break
            chain.append(source)
            current = source
        for gone in chain:
            deleted |= _with_subtasks(gone, ids, field)
        if head not in deleted and field(head, "repeat source"):
            cleared.add(head)
    return deleted, cleared


def _with_subtasks(todo, ids, field):
    out, stack = {todo}, [todo]
    while stack:
        parent = stack.pop()
        for t in ids:
            if t not in out and field(t, "parent") == parent:
                out.add(t)
                stack.append(t)
    return out


def judge(key, before):
    """The judge of a value of this module after the end (the orders: no two
    rows turned round), or None where the value must stay the same."""
    if key == LISTS_ORDER or key.startswith(ORDER):
        return lambda value: order_kept(before, value)
    return None


# ---------------------------------------------------------------- plants

def _write(path, statements):
    con = sqlite3.connect(path)
    with con:
        for sql, values in statements:
            con.execute(sql, values)
    con.close()


def plant(name, path, settled):
    """Makes the loss `name` in the database at `path`; (what was done, what
    the report must name), or None when it cannot be made here."""
    todos = settled["todos"]
    lists = sorted(k.split(" ")[1] for k in todos if k.startswith("list ") and k.endswith(" filter"))
    if name == "a to-do tag deleted":
        tags = sorted(k[len(TAG):] for k in todos if k.startswith(TAG))
        if not tags:
            return None
        _write(path, [("DELETE FROM todo_tag WHERE tag_id = ?", (tags[0],))])
        return "tag %s deleted" % tags[0], "%s%s is gone" % (TAG, tags[0])
    if name == "the to-do window's current list changed" and lists:
        shown = todos.get(WINDOW_LIST)
        others = [i for i in lists if i != shown]
        statements = []
        if not others:
            # A list of its own, after the one shown: the window then shows it.
            others = [str(uuid.uuid4())]
            statements.append(("INSERT INTO todo_list (list_id, name, sort_order) VALUES (?, 'Planted', 99)",
                               (others[0],)))
        statements.append(("UPDATE todo_window SET current_list = ?", (others[0],)))
        _write(path, statements)
        return "the window shows list %s" % others[0], "%s changed" % WINDOW_LIST
    if name == "the to-do order changed":
        for list_id in lists:
            order = [g for g in todos.get(ORDER + list_id, "").split(" < ") if g]
            if len(order) >= 2:
                first, second = order[0].split(" = ")[0], order[1].split(" = ")[0]
                _write(path, [("UPDATE todo SET sort_order = (SELECT MAX(sort_order) + 1 FROM todo) "
                               "WHERE todo_id = ?", (first,))])
                return "to-do %s put after %s" % (first, second), "%s%s changed" % (ORDER, list_id)
        return None
    if name == "a repeating to-do's end":
        series = sorted(k[:-len(" repeat end type")] for k, v in todos.items()
                        if k.endswith(" repeat end type") and v not in ("0", "None"))
        if not series:
            return None
        _write(path, [("UPDATE todo SET repeat_end_value = repeat_end_value + 4 WHERE todo_id = ?", (series[0],))])
        return "to-do %s: its series ends 4 later" % series[0], "%s repeat end value changed" % series[0]
    if name in ("a list's colour changed", "a list's filter changed") and lists:
        column, part, value = ("color", "colour", "#d9534f") if "colour" in name else ("filter", "filter", None)
        if value is None:
            value = (int(todos.get("list %s filter" % lists[0]) or 0) + 1) % 3
        _write(path, [("UPDATE todo_list SET %s = ? WHERE list_id = ?" % column, (value, lists[0]))])
        return "list %s: %s set to %s" % (lists[0], part, value), "list %s %s changed" % (lists[0], part)
    return None


PLANTS = ("a to-do tag deleted", "the to-do window's current list changed", "the to-do order changed",
          "a list's colour changed", "a list's filter changed", "a repeating to-do's end")
