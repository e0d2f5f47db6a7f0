"""Checks of the store reader (stores.py): every loss a user would see in
what the program keeps is a loss of the comparison, named by its value, and
a value that stays is kept.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import stores  # noqa: E402

NOTE = "7d2f0c3e-5a1b-4e8c-b0a4-3c9e61f2d805"
BOX = "6f1c2a9e-3b7d-4c1e-9a55-2d8e0f4b7c11"
NOTE_TEXT = ('<html><body style=" font-size:19px;"><p>Pick up the <span style=" font-size:16pt;">toner</span>'
             '</p></body></html>')


def make_world(root):
    data = os.path.join(root, "data", "Dovrel")
    os.makedirs(os.path.join(data, "data"))
    desktop = os.path.join(root, "home", "Desktop")
    os.makedirs(os.path.join(desktop, "Projects"))
    for name, text in (("report.md", "# Q3\n"), ("budget.csv", "a,b\n1,2\n")):
        with open(os.path.join(desktop, name), "w") as f:
            f.write(text)
    with open(os.path.join(data, "dvconfig.dat"), "w") as f:
        f.write("[General]\nlanguage=zh\n[feedback]\nurl=http://127.0.0.1:1/feedback\n")
    con = sqlite3.connect(os.path.join(data, "data", "notes.db"))
    con.executescript(
        "CREATE TABLE note (note_id TEXT PRIMARY KEY, title TEXT, content TEXT, color_index INTEGER,"
        " pos_x INTEGER, pos_y INTEGER, width INTEGER, height INTEGER, is_top INTEGER, is_locked INTEGER,"
        " is_closed INTEGER, is_collapsed INTEGER, create_time INTEGER, update_time INTEGER);"
        "INSERT INTO note VALUES ('%s', 'Printer', '%s', 0, 790, 20, 460, 190, 0, 0, 0, 0, 1, 1);"
        "CREATE TABLE todo_list (list_id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER, filter INTEGER,"
        " color TEXT, create_time INTEGER);"
        "INSERT INTO todo_list VALUES ('L1', 'This week', 0, 0, '', 1), ('L2', 'Shop', 1, 1, '#5cb85c', 1);"
        "CREATE TABLE todo (todo_id TEXT PRIMARY KEY, list_id TEXT, title TEXT, note TEXT, is_done INTEGER,"
        " due_time INTEGER, priority INTEGER, remind_time INTEGER, sort_order INTEGER, create_time INTEGER);"
        "INSERT INTO todo VALUES ('c0a1', 'L1', 'Send the budget', '', 0, 1767315600, 2, 1767312000, 0, 5),"
        " ('c0a2', 'L1', 'Sort the photos', '', 0, 0, 0, 0, 1, 5);"
        "CREATE TABLE todo_tag (tag_id TEXT PRIMARY KEY, name TEXT, color TEXT, sort_order INTEGER);"
        "INSERT INTO todo_tag VALUES ('T1', '工作', '#4a90d9', 0);"
        "CREATE TABLE todo_window (id INTEGER PRIMARY KEY, pos_x INTEGER, pos_y INTEGER, width INTEGER,"
        " height INTEGER, is_open INTEGER, current_list TEXT);"
        "INSERT INTO todo_window VALUES (1, 790, 230, 460, 450, 1, 'L1');" % (NOTE, NOTE_TEXT))
    con.close()
    with open(os.path.join(data, "data", "userv1-box-public.json"), "w") as f:
        json.dump({"data": {"boxes": [{"id": BOX, "current": 0,
                                        "list": [{"items": [], "name": "Documents", "type": 0, "view-type": 48},
                                                 {"items": [], "name": "Pictures", "type": 0, "view-type": 48}],
                                        "setting": {"locker": False, "folder": False, "expanded-h": 300}}]}}, f)
    with open(os.path.join(data, "data", "wallpaper.json"), "w") as f:
        json.dump({"schema": 1, "default": {"mode": "static", "images": ["/w.png"]}}, f)
    return data, (desktop,)


def sql(data, statement):
    con = sqlite3.connect(os.path.join(data, "data", "notes.db"))
    with con:
        con.execute(statement)
    con.close()


def edit_json(path, change):
    with open(path) as f:
        doc = json.load(f)
    change(doc)
    with open(path, "w") as f:
        json.dump(doc, f)


def set_box(key, value=True):
    def change(doc):
        doc["data"]["boxes"][0]["setting"][key] = value
    return change


def box_doc(data):
    return os.path.join(data, "data", "userv1-box-public.json")


class CompareTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dv-stores-test-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.data, self.desktops = make_world(self.root)

    def losses_after(self, plant):
        before = stores.snapshot(self.data, None, self.desktops)
        plant()
        errors = []
        after = stores.snapshot(self.data, errors, self.desktops)
        _, losses = stores.compare(before, after, lambda kind, key: None)
        return losses, errors

    def test_each_loss_is_named_by_its_value(self):
        cases = [
            # (what is done to the stores, the kind of the loss, a text it holds)
            ("a Desktop file renamed", lambda d, desk: os.rename(os.path.join(desk, "report.md"), os.path.join(desk, "r.md")),
             "desktop", "Desktop/report.md is gone"),
            ("a Desktop file emptied", lambda d, desk: open(os.path.join(desk, "budget.csv"), "w").close(),
             "desktop", "Desktop/budget.csv changed"),
            ("a Desktop folder removed", lambda d, desk: os.rmdir(os.path.join(desk, "Projects")),
             "desktop", "Desktop/Projects is gone"),
            ("a due date cleared", lambda d, desk: sql(d, "UPDATE todo SET due_time = 0"), "todos", "c0a1 due changed"),
            ("a priority cleared", lambda d, desk: sql(d, "UPDATE todo SET priority = 0"), "todos", "c0a1 priority changed"),
            ("a reminder cleared", lambda d, desk: sql(d, "UPDATE todo SET remind_time = 0"), "todos",
             "c0a1 reminder changed"),
            ("the to-do list closed", lambda d, desk: sql(d, "UPDATE todo_window SET is_open = 0"), "todos",
             "window open changed"),
            ("a to-do back", lambda d, desk: sql(d, "INSERT INTO todo (todo_id, title) VALUES ('c0a9', 'x')"),
             "todos", "c0a9 is there and was not before"),
            ("a note closed", lambda d, desk: sql(d, "UPDATE note SET is_closed = 1"), "notes", NOTE + " closed changed"),
            ("a note moved", lambda d, desk: sql(d, "UPDATE note SET pos_x = 800"), "notes", NOTE + " place changed"),
            ("a note recoloured", lambda d, desk: sql(d, "UPDATE note SET color_index = 3"), "notes",
             NOTE + " colour changed"),
            ("a note back", lambda d, desk: sql(d, "INSERT INTO note (note_id, title, content) VALUES ('dead', 'x', 'y')"),
             "notes", "dead is there and was not before"),
            ("wallpaper.json emptied", lambda d, desk: open(os.path.join(d, "data", "wallpaper.json"), "w").close(),
             "wallpaper", "default/mode is gone"),
            ("a wallpaper value changed", lambda d, desk: edit_json(os.path.join(d, "data", "wallpaper.json"),
                                                           lambda doc: doc["default"].update(mode="slides")),
             "wallpaper", "default/mode changed"),
            ("a box locked", lambda d, desk: edit_json(os.path.join(d, "data", "userv1-box-public.json"), set_box("locker")),
             "boxes", BOX + " locked"),
            ("a box folded", lambda d, desk: edit_json(os.path.join(d, "data", "userv1-box-public.json"), set_box("folder")),
             "boxes", BOX + " folded"),
            ("a to-do tag deleted", lambda d, desk: sql(d, "DELETE FROM todo_tag"), "todos", "tag T1 is gone"),
            ("a tag back", lambda d, desk: sql(d, "INSERT INTO todo_tag VALUES ('T9', 'x', '', 1)"), "todos",
             "tag T9 is there and was not before"),
            ("a list recoloured", lambda d, desk: sql(d, "UPDATE todo_list SET color = '#d9534f' WHERE list_id = 'L2'"),
             "todos", "list L2 colour changed"),
            ("a list's filter", lambda d, desk: sql(d, "UPDATE todo_list SET filter = 2 WHERE list_id = 'L2'"),
             "todos", "list L2 filter changed"),
            ("the window's list", lambda d, desk: sql(d, "UPDATE todo_window SET current_list = 'L2'"), "todos",
             "window list changed"),
            ("the to-do order", lambda d, desk: sql(d, "UPDATE todo SET sort_order = 7 WHERE todo_id = 'c0a1'"),
             "todos", "order L1 changed"),
            ("the lists' order", lambda d, desk: sql(d, "UPDATE todo_list SET sort_order = 7 WHERE list_id = 'L1'"),
             "todos", "order of the lists changed"),
            ("a note's font size", lambda d, desk: sql(d, "UPDATE note SET content = replace(content, '16pt', '28pt')"),
             "notes", NOTE + " font sizes changed"),
            ("a box's current tab", lambda d, desk: edit_json(box_doc(d), lambda doc: doc["data"]["boxes"][0].update(
                current=1)), "boxes", BOX + " current tab"),
            ("a box's unfolded height", lambda d, desk: edit_json(box_doc(d), set_box("expanded-h", 420)), "boxes",
             BOX + " unfolded height"),
            ("a tab's view", lambda d, desk: edit_json(
                box_doc(d), lambda doc: doc["data"]["boxes"][0]["list"][1].update({"view-type": 32})),
             "tabs", BOX + "/tab 2 changed"),
            ("a Desktop file's mode", lambda d, desk: os.chmod(os.path.join(desk, "report.md"), 0o755), "desktop",
             "Desktop/report.md mode changed"),
            ("a Desktop file's time", lambda d, desk: os.utime(os.path.join(desk, "budget.csv"), (1, 1)), "desktop",
             "Desktop/budget.csv time changed"),
        ]
        for name, plant, kind, text in cases:
            with self.subTest(name):
                self.setUp()
                losses, _ = self.losses_after(lambda: plant(self.data, self.desktops[0]))
                self.assertTrue(any(k == kind and text in t for k, t in losses), losses)
                self.assertEqual({k for k, _ in losses}, {kind}, losses)

    def test_nothing_done_is_all_kept(self):
        losses, errors = self.losses_after(lambda: None)
        self.assertEqual((losses, errors), ([], []))

    def test_a_value_the_program_owns_must_stay(self):
        before = stores.snapshot(self.data, None, self.desktops)
        after = json.loads(json.dumps(before))
        after["settings"]["feedback/url"] = "http://127.0.0.1:2/feedback"
        own = lambda kind, key: (lambda v: v is not None) if key.startswith("feedback/") else None  # noqa: E731
        self.assertEqual(stores.compare(before, after, own)[1], [])
        del after["settings"]["feedback/url"]
        self.assertEqual([k for k, _ in stores.compare(before, after, own)[1]], ["settings"])


if __name__ == "__main__":
    unittest.main()
