"""How many of the world's notes a run keeps at stake: a note closed early
leaves its text, place and states out of what the end can lose, so each run
says how many notes were open at the start, after its first action and at
the settled read."""
import sqlite3

from monkey_lib import stores


def open_notes(data_root):
    """(open, all) notes of the data folder's database; None when it does not read."""
    try:
        path = stores.database_with(data_root, "note")
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)
    except (ValueError, sqlite3.Error):
        return None
    try:
        rows = con.execute("SELECT is_closed FROM note").fetchall()
    except sqlite3.Error:
        return None
    finally:
        con.close()
    return sum(1 for (closed,) in rows if not closed), len(rows)


class NotesAtStake:
    """The counts taken at the moments of a run, said in one line."""

    def __init__(self):
        self.counts = []  # (moment, (open, all) or None)

    def take(self, moment, data_root):
        self.counts.append((moment, open_notes(data_root)))

    def line(self):
        if not self.counts:
            return None
        return "notes open: " + ", ".join(
            "%s %s" % ("%d/%d" % c if c else "unread", moment) for moment, c in self.counts)
