"""Checks of the judges of what a user arranged and of values that appear at
the end (scripts/monkey): a value absent before the end must hold the
program's default for it; a desktop item keeps its cell (unless a box
covered it); a box's tab keeps its items' order; the widget places, the
toolbox's user tools and a repeating to-do's end are read and compared.
Each judge catches its plant and passes the right case.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import appeared, ini_edit, saver_preview, script, stores, tool_values  # noqa: E402
from monkey_lib.test_stores import BOX, box_doc, edit_json, make_world  # noqa: E402

monkey = script.load()
DESK = "userv1-desk-(aa)(1)(48).json"
WIDGETS = "userv1-widgets-(aa)(1)(48).json"


def add_arrangement(data, desktop):
    """A desk layout, a box tab with two items, the widget places, a user
    tool and a weekly to-do that ends after five times."""
    with open(os.path.join(data, "data", DESK), "w") as f:
        json.dump({"data": {"screens": [{"item_size": "75,92", "screen": {"geometry": "0,0,1280,800"}, "items": [
            {"name": "report.md", "path": os.path.join(desktop, "report.md"), "pos": "0,0"},
            {"name": "budget.csv", "path": os.path.join(desktop, "budget.csv"), "pos": "0,92"},
            {"name": "Projects", "path": os.path.join(desktop, "Projects"), "pos": "150,600"}]}]}}, f)

    def two_items(doc):
        doc["data"]["boxes"][0]["list"][1]["items"] = [{"name": "a.png", "path": "/p/a.png", "pos": "0,0"},
                                                       {"name": "b.png", "path": "/p/b.png", "pos": "0,0"}]
    edit_json(box_doc(data), two_items)
    with open(os.path.join(data, "data", WIDGETS), "w") as f:
        json.dump({"schema": 1, "widgets": [{"cls": "DVNoteWindow", "geo": "790,20,460,190", "id": "n1", "idx": 0},
                                            {"cls": "DVTodoWindow", "geo": "790,230,460,450", "idx": 0}]}, f)
    os.makedirs(os.path.join(data, "Modules"))
    with open(os.path.join(data, tool_values.PATH), "w") as f:
        json.dump({"version": "1", "tabs": [{"name": "Mine", "id": "t1", "tools": [
            {"name": "Tidy", "path": "/home/u/tidy.sh", "id": "x1"}, {"name": "Web", "path": "https://e.x"}]}]}, f)
    con = sqlite3.connect(os.path.join(data, "data", "notes.db"))
    with con:
        for column in ("repeat_rule", "repeat_anchor", "repeat_end_type", "repeat_end_value", "repeat_count"):
            con.execute("ALTER TABLE todo ADD COLUMN %s INTEGER NOT NULL DEFAULT 0" % column)
        con.execute("ALTER TABLE todo ADD COLUMN repeat_src TEXT NOT NULL DEFAULT ''")
        con.execute("UPDATE todo SET repeat_rule = 3, repeat_end_type = 1, repeat_end_value = 5 WHERE todo_id = 'c0a2'")
    con.close()


def run_for(before, after, desktops, shown=()):
    run = monkey.Run.__new__(monkey.Run)
    run.settled, run.after, run.desktops = before, after, desktops
    run.shown_places, run.next_places, run.wanted_places = list(shown), [], []
    run.notes, run.last, run.outside_changes, run.dialog_state = [], None, [], 0
    run.stale_cells = set()
    return run


class AppearedSettingTest(unittest.TestCase):
    def test_a_setting_that_appeared_holds_its_default(self):
        cases = [
            # (key, value after the end, right; None: no value is right)
            ("DVDesktopWindow/dbl_click_hide", "false", True),
            ("DVDesktopWindow/dbl_click_hide", "true", False),   # icons that vanish on a double-click
            ("DVNewsWindow/source", "baidu-hot", True),
            ("DVNewsWindow/source", "ithome", False),            # a news source the user never chose
            ("%general/create-desktop-icon", "true", True),
            ("settings/todo_window_alpha", "180", True),
            ("settings/todo_window_alpha", "90", False),
            ("settings/hootkey\\weather", "", True),
            ("settings/hootkey\\weather", "F7", False),
            ("update/auto-check", "false", False),
            ("update/last-check", "1767229200", True),           # the program's own bookkeeping
            ("feedback/last-attempt", "5", True),
            ("DVWeatherWindow/geometry_global", "@Rect(10 10 300 200)", True),
            ("General/unknown", "1", None),
        ]
        for key, value, right in cases:
            with self.subTest(key=key, value=value):
                judge = appeared.setting_judge(key)
                self.assertEqual(None if judge is None else judge(value), right)

    def test_a_wallpaper_member_that_appeared(self):
        after = {"default/mode": '"static"', "default/images[0]": '"/w.png"', "monitors/M/mode": '"static"'}
        cases = [
            ("fps", "24", True), ("fps", "30", False), ("pause-fullscreen", "true", True),
            ("monitors/M/mode", '"static"', True),
            ("monitors/M/mode", '"video"', False),                # a screen's own picture that replaced the user's
            ("monitors/M/images[0]", '"/w.png"', True),
            ("monitors/M/images[0]", '"/other.png"', False),
            ("monitors/M/images", "[]", False),                   # the default has a picture
            ("monitors/M/interval", "30", True),
            ("labels/M", '"DP-1"', True),
            ("default/images[1]", '"/x.png"', None),
        ]
        for key, value, right in cases:
            with self.subTest(key=key, value=value):
                judge = appeared.wallpaper_judge(key, after)
                self.assertEqual(None if judge is None else judge(value), right)


class ArrangedTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dv-appeared-test-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.data, self.desktops = make_world(self.root)
        add_arrangement(self.data, self.desktops[0])

    def losses_after(self, change, shown=()):
        before = stores.snapshot(self.data, None, self.desktops)
        change(self.data, self.desktops[0])
        errors = []
        after = stores.snapshot(self.data, errors, self.desktops)
        self.assertEqual(errors, [])
        run = run_for(before, after, self.desktops, shown)
        return stores.compare(before, after, run.allowed, run.appeared)[1]

    def test_each_plant_is_caught_and_the_right_case_passes(self):
        def desk(d):
            return os.path.join(d, "data", DESK)

        def settings(d):
            return os.path.join(d, "dvconfig.dat")

        def swap_cells(doc):
            items = doc["data"]["screens"][0]["items"]
            items[0]["pos"], items[1]["pos"] = items[1]["pos"], items[0]["pos"]

        def swap_tab(doc):
            items = doc["data"]["boxes"][0]["list"][1]["items"]
            items[0], items[1] = items[1], items[0]

        def tool_path(doc):
            doc["tabs"][0]["tools"][0]["path"] = "/home/u/other.sh"

        def tool_member_written(doc):
            doc["tabs"][0]["tools"][0].update({"admin": False, "tips": "", "auto_start": False})

        def new_item(desk_doc, path):
            desk_doc["data"]["screens"][0]["items"].append({"name": os.path.basename(path), "path": path,
                                                            "pos": "0,184"})

        def sql(statement):
            con = sqlite3.connect(os.path.join(self.data, "data", "notes.db"))
            with con:
                con.execute(statement)
            con.close()

        def write(path, text):
            with open(path, "w") as f:
                f.write(text)
        cases = [
            # (what is done, the kind of loss, a text it holds; None: no loss)
            ("a setting appeared at its default", lambda d, desk_: ini_edit.put_ini_value(
                settings(d), "DVDesktopWindow/dbl_click_hide", "false"), None, None),
            ("a setting appeared flipped", lambda d, desk_: ini_edit.put_ini_value(
                settings(d), "DVDesktopWindow/dbl_click_hide", "true"), "settings",
             "DVDesktopWindow/dbl_click_hide appeared at the end"),
            ("a per-screen wallpaper entry added", lambda d, desk_: edit_json(
                os.path.join(d, "data", "wallpaper.json"), lambda w: w.update(
                    {"monitors": {"M": {"mode": "static", "images": ["/other.png"]}}})),
             "wallpaper", "monitors/M/images[0] appeared at the end"),
            ("a Desktop file appeared", lambda d, desk_: write(os.path.join(desk_, "new.txt"), "x"), "desktop",
             "Desktop/new.txt appeared at the end"),
            ("two desktop items' cells swapped", lambda d, desk_: edit_json(desk(d), swap_cells), "items",
             "/report.md%s changed" % stores.CELL),
            ("a box tab's items swapped", lambda d, desk_: edit_json(box_doc(d), swap_tab), "items",
             "%s%s/tab 2 changed" % (stores.TAB_ORDER, BOX)),
            ("a tab appeared in a box", lambda d, desk_: edit_json(box_doc(d), lambda doc: doc["data"]["boxes"][0][
                "list"].append({"items": [], "name": "New", "type": 0, "view-type": 48})), "tabs",
             "%s/tab 3 appeared at the end" % BOX),
            ("a setting the program never reads appeared", lambda d, desk_: ini_edit.put_ini_value(
                settings(d), "x/y", "1"), "settings", "x/y appeared at the end"),
            ("an item appeared in a box's tab", lambda d, desk_: edit_json(box_doc(d), lambda doc: doc["data"][
                "boxes"][0]["list"][0]["items"].append({"name": "c", "path": "/p/c.png", "pos": "0,0"})),
             "items", "/p/c.png appeared at the end"),
            ("a user tool's program changed", lambda d, desk_: edit_json(os.path.join(d, tool_values.PATH),
                                                                         tool_path), "tools",
             "tab t1/tool x1 changed"),
            ("a user tool's members written with their defaults", lambda d, desk_: edit_json(
                os.path.join(d, tool_values.PATH), tool_member_written), None, None),
            ("a repeating to-do's end moved", lambda d, desk_: sql(
                "UPDATE todo SET repeat_end_value = 9 WHERE todo_id = 'c0a2'"), "todos",
             "c0a2 repeat end value changed"),
            ("a widget place moved", lambda d, desk_: edit_json(os.path.join(d, "data", WIDGETS), lambda doc: doc[
                "widgets"][0].update({"geo": "0,0,460,190"})), "widgets",
             "%s: DVNoteWindow@n1 changed" % WIDGETS),
        ]
        for what, change, kind, text in cases:
            with self.subTest(what):
                self.setUp()
                losses = self.losses_after(change)
                if kind is None:
                    self.assertEqual(losses, [])
                else:
                    self.assertTrue(any(k == kind and text in t for k, t in losses), losses)

    def test_a_new_desktop_file_may_show_on_the_desktop(self):
        def added(d, desk_):
            path = os.path.join(desk_, "new.txt")
            with open(path, "w") as f:
                f.write("x")
            edit_json(os.path.join(d, "data", DESK), lambda doc: doc["data"]["screens"][0]["items"].append(
                {"name": "new.txt", "path": path, "pos": "0,184"}))
            edit_json(os.path.join(d, "data", DESK), lambda doc: doc["data"]["screens"][0]["items"].append(
                {"name": "::{645FF040-5081-101B-9F08-00AA002F954E}", "path": "", "pos": "75,0"}))
        losses = self.losses_after(added)
        # The file itself is new (a loss of its own); its item on the grid is
        # right, and so is the Recycle Bin's.
        self.assertEqual([k for k, _ in losses], ["desktop"])

    def test_an_item_a_box_covered_may_move(self):
        def moved(d, desk_):
            edit_json(os.path.join(d, "data", DESK), lambda doc: doc["data"]["screens"][0]["items"][2].update(
                {"pos": "75,0"}))
        box = ("DVBoxWindow", (110, 500, 640, 300))  # over Projects' cell at 150,600
        self.assertEqual(self.losses_after(moved, [box]), [])
        self.setUp()
        self.assertEqual([k for k, _ in self.losses_after(moved)], ["items"])

    def test_cells_arranged_anew_and_not_yet_written(self):
        # Seed 9512: a sort order chosen from the desktop menu arranges the
        # items, and the program writes their cells only with its next save.
        def arranged(d, desk_):
            edit_json(os.path.join(d, "data", DESK), lambda doc: doc["data"]["screens"][0]["items"][0].update(
                {"pos": "75,0"}))
        before = stores.snapshot(self.data, None, self.desktops)
        arranged(self.data, self.desktops[0])
        after = stores.snapshot(self.data, None, self.desktops)
        run = run_for(before, after, self.desktops)
        self.assertEqual([k for k, _ in stores.compare(before, after, run.allowed, run.appeared)[1]], ["items"])
        run.stale_cells = {DESK}
        self.assertEqual(stores.compare(before, after, run.allowed, run.appeared)[1], [])

    def test_the_widget_places_and_the_tools_are_read(self):
        snap = stores.snapshot(self.data, None, self.desktops)
        self.assertEqual(snap["widgets"]["%s: DVTodoWindow#0" % WIDGETS], "790,230,460,450")
        tool = json.loads(snap["tools"]["tab t1/tool x1"])
        self.assertEqual((tool["path"], tool["admin"], tool["tips"]), ("/home/u/tidy.sh", False, ""))
        self.assertIn("tab t1/tool #2", snap["tools"])
        self.assertEqual(snap["todos"]["c0a2 repeat end value"], "5")


class LastNoteTextTest(unittest.TestCase):
    def test_the_last_text_is_looked_for_in_the_text_not_in_the_title(self):
        # Seed 9: the last change typed into a new note, whose title the
        # program makes from the text's first line; the plant takes the text
        # out, and the title's copy must not make it found.
        root = tempfile.mkdtemp(prefix="dv-last-test-")
        self.addCleanup(shutil.rmtree, root, True)
        data, desktops = make_world(root)
        con = sqlite3.connect(os.path.join(data, "data", "notes.db"))
        with con:
            con.execute("INSERT INTO note (note_id, title, content) VALUES ('n2', ' kept1234567', "
                        "'<html><body><p> kept1234567</p></body></html>')")
        con.close()
        run = run_for(None, None, desktops)
        run.data_root, run.last = data, ("note text", "kept1234567")
        self.assertEqual(run.last_found(stores.snapshot(data, None, desktops)), "yes")
        run.undo_last()
        after = stores.snapshot(data, None, desktops)
        self.assertEqual(after["notes"]["n2" + stores.TITLE], " kept1234567")
        self.assertEqual(run.last_found(after), "no")


class OrderTest(unittest.TestCase):
    def test_an_order_kept_when_no_two_turn_round(self):
        before = json.dumps(["a", "b", "c"])
        for after, kept in ((["a", "b", "c"], True), (["a", "c"], True), (["a", "x", "b", "c"], True),
                            (["b", "a", "c"], False), (["c", "b", "a"], False)):
            with self.subTest(after=after):
                self.assertEqual(tool_values.order_kept(before, json.dumps(after)), kept)


class PreviewTest(unittest.TestCase):
    def test_the_preview_and_its_exit_button(self):
        self.assertTrue(saver_preview.is_preview("/b/bin/Glimra /s"))
        self.assertFalse(saver_preview.is_preview("/b/bin/Glimra /c"))
        self.assertFalse(saver_preview.is_preview("/b/bin/dovrel64 /s"))
        # On a 1280x800 screen both pages put it 27 px from the top right.
        for x, y in saver_preview.exit_button_spots((0, 0, 1280, 800)):
            self.assertTrue(1140 < x < 1230 and 30 < y < 70, (x, y))


if __name__ == "__main__":
    unittest.main()
