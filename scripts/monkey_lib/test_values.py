"""Checks of the judges of the values a user sees (scripts/monkey): a change
the program may make is right, the same value is right, and any other
change is a loss.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import hashlib  # noqa: E402
import tempfile  # noqa: E402

from monkey_lib import box_screen, box_values, desktop_files, endings, note_values, todo_values  # noqa: E402
from monkey_lib.last_change import note_locked  # noqa: E402
from monkey_lib.screen import Window, norm  # noqa: E402


class OrderTest(unittest.TestCase):
    def test_an_order_is_kept_when_no_two_rows_turn_round(self):
        rows = [{"todo_id": i, "sort_order": o, "create_time": t}
                for i, o, t in (("a", 0, 5), ("b", 1, 5), ("c", 1, 9), ("d", 3, 5), ("e", 3, 5))]
        before = todo_values.order_text(rows, "todo_id")
        self.assertEqual(before, "a < b < c < d = e")
        cases = [
            ("a < b < c < d = e", True),
            ("a < b < c < e < d", True),      # rows the program may show either way round
            ("a < b < c < d < e < f", True),  # a new row
            ("a < c < d = e", True),          # a row gone (judged as a row)
            ("b < a < c < d = e", False),
            ("a < b < d < c < e", False),
            ("a = b < c < d = e", False),     # rows once in order now either way round
            (None, False),
        ]
        for after, kept in cases:
            with self.subTest(after=after):
                self.assertEqual(todo_values.order_kept(before, after), kept)

    def test_the_list_the_window_shows(self):
        lists = [{"list_id": "L2", "sort_order": 1}, {"list_id": "L1", "sort_order": 0}]
        for current, shown in (("L2", "L2"), ("", "L1"), ("gone", "L1")):
            with self.subTest(current=current):
                self.assertEqual(todo_values.shown_list(current, lists), shown)
        self.assertEqual(todo_values.shown_list("L1", []), "")


class FontSizeTest(unittest.TestCase):
    def test_the_sizes_parts_of_a_note_carry(self):
        body = '<html><body style=" font-family:\'Sans\'; font-size:19px;">%s</body></html>'
        cases = [
            ("Pick up the toner.<br>Ask.", ""),
            (body % "<p>Pick up the toner.</p>", ""),
            (body % '<p><span style=" font-size:14.25pt;">typed</span></p>', ""),  # the body's own size
            (body % '<p><span style=" font-size:16pt;">a</span><span style=" font-size:28px;">b</span></p>',
             "16pt, 21pt"),
            (body % '<p><span style=" font-size:9pt;">a</span> <span style=" font-size:9pt;">b</span></p>', "9pt"),
            ('<span style=" font-size:31pt;">plain</span>', "31pt"),
        ]
        for content, sizes in cases:
            with self.subTest(content=content):
                self.assertEqual(note_values.font_sizes(content), sizes)


class NoteFormatTest(unittest.TestCase):
    def test_the_runs_set_bold_italic_or_underlined(self):
        body = '<html><head><style>p { font-weight:600; }</style></head><body style=" font-weight:400;">%s</body></html>'
        cases = [
            ("Pick up the toner.<br>Ask.", ""),
            ("Pick up the <b>toner</b> before <i>Friday</i>.<br>Ask about the <u>duplex unit</u>.",
             "b 'toner'; i 'Friday'; u 'duplex unit'"),
            # As the editor writes them, nested, and a weight set back inside a bold run.
            (body % '<p><span style=" font-weight:600;">bold <span style=" font-style:italic;">both</span></span> '
                    '<span style=" font-weight:700; font-weight:400;">plain</span>'
                    '<span style=" text-decoration: underline;">under</span></p>',
             "b 'bold'; bi 'both'; u 'under'"),
            (body % '<p><span style=" font-weight:600;">one</span><br /><span style=" font-weight:600;">two</span>'
                    '</p>', "b 'one'; b 'two'"),
        ]
        for content, runs in cases:
            with self.subTest(content=content):
                self.assertEqual(note_values.formatting(content), runs)

    def test_the_last_change_typed_into_a_run(self):
        before = note_values.formatting("Ask about the <u>duplex unit</u>")
        after = note_values.formatting("Ask about the <u>duplex unit kept1234567</u>")
        self.assertNotEqual(after, before)
        self.assertEqual(note_values.without(after, "kept1234567"), before)

    def test_a_notes_pictures_by_their_bytes(self):
        root = tempfile.mkdtemp()
        os.makedirs(os.path.join(root, note_values.IMAGES))
        with open(os.path.join(root, note_values.IMAGES, "img_1_0.png"), "wb") as f:
            f.write(b"png")
        content = '<img src="noteimg:img_1_0.png"> <img src="NoteImg:/img_2_0.png"> <img src="noteimg:img_1_0.png">'
        self.assertEqual(note_values.pictures(content, root),
                         "img_1_0.png (3 bytes, sha1 %s); img_2_0.png (missing)" % hashlib.sha1(b"png").hexdigest()[:12])
        self.assertEqual(note_values.pictures("no picture", root), "")

    def test_a_locked_note_is_told_by_its_title_lock(self):
        note = Window("a", "DVNoteWindow", (473, 81, 460, 190), "", 1)
        # The title's lock and on-top buttons, and the format bar's below them.
        note.widgets = [("check-off", (829, 84, 22, 20), "", ""), ("check-on", (855, 84, 22, 20), "", ""),
                        ("check-on", (481, 108, 22, 20), "", "")]
        self.assertFalse(note_locked(note))
        note.widgets[0] = ("check-on", (829, 84, 22, 20), "", "")
        self.assertTrue(note_locked(note))


class RepeatPruneTest(unittest.TestCase):
    def test_what_a_start_prunes_behind_a_repeating_to_do(self):
        def todo(ident, done, rule="3", source="", parent=""):
            return {ident: "Water | | done=%d" % done, ident + " repeat": rule, ident + " repeat source": source,
                    ident + " parent": parent}
        todos = {}
        # Seed 9407: c0a5 done, c0a6 spawned from it; a subtask of c0a5; an older one behind c0a5.
        todos.update(todo("c0a4", 1, source=""))
        todos.update(todo("c0a5", 1, source="c0a4"))
        todos.update(todo("c0a6", 0, source="c0a5"))
        todos.update(todo("sub", 0, rule="0", parent="c0a5"))
        # A done one that is no one's source: its own series' end, kept, forgetting its source.
        todos.update(todo("d1", 1, source="gone"))
        todos.update(todo("plain", 1, rule="0"))
        self.assertEqual(todo_values.pruned_at_start(todos), ({"c0a5", "c0a4", "sub", "gone"}, {"c0a6", "d1"}))
        self.assertEqual(todo_values.pruned_at_start(todo("c0a5", 0)), (set(), set()))


class BoxStateTest(unittest.TestCase):
    def test_an_unfolded_box_unfolds_to_the_height_it_shows(self):
        judge = box_values.judge(box_values.UNFOLDED)
        place = {"userv1-box-pos-(x)(1)(48).json": "110,120,640,440"}
        cases = [
            (dict(place, folded="False", **{box_values.UNFOLDED: "440"}), True),
            (dict(place, folded="False", **{box_values.UNFOLDED: "537"}), False),
            (dict(place, folded="True", **{box_values.UNFOLDED: "440"}), False),
            ({"folded": "False", box_values.UNFOLDED: "450"}, True),  # no place kept: the start placed it
        ]
        for entry, right in cases:
            with self.subTest(entry=entry):
                self.assertEqual(judge(entry), right)
        self.assertIsNone(box_values.judge("locked"))

    def test_the_tab_a_box_shows_is_the_one_written(self):
        self.assertIsNone(box_values.judge(box_values.CURRENT))  # kept as it was
        settled = {"boxes": {"A": {box_values.CURRENT: "2"}, "B": {box_values.CURRENT: "0"}, "C": {}}}
        self.assertEqual(box_values.unwritten_tabs({"A": 2, "B": 1, "C": 0, "D": 1}, settled),
                         ["box B showed tab 2, its store held tab 1"])

    def test_a_box_of_the_screen_is_told_by_its_tabs_and_place(self):
        snapshot = {"tabs": {"A/tab 1": "type=0 name=Documents view=48",
                             "A/tab 2": "type=0 name=Pictures (old) view=48",
                             "B/tab 1": "type=0 name=(default 1) view=48",
                             "C/tab 1": "type=0 name=(default 1) view=48"},
                    "boxes": {"A": {"pos.json": "110,120,640,440"}, "B": {"pos.json": "10,10,640,360"},
                              "C": {"pos.json": "700,10,640,360"}}}
        boxes = [
            ((110, 120, 640, 440), [("tab", "Documents"), ("tab-on", "Pictures [old]")]),
            ((700, 10, 640, 360), [("tab-on", "New grid 1")]),       # told from B by its place
            ((300, 300, 640, 360), [("tab-on", "新建格子 1")]),        # B or C: left out
            ((0, 0, 10, 10), [("tab-on", "Elsewhere")]),
        ]
        self.assertEqual(box_screen.shown_tabs(boxes, snapshot), {"A": 1, "C": 0})
        self.assertEqual(box_values.states({"current": 2, "setting": {"expanded-h": 300, "locker": True}}),
                         {"locked": "True", "folded": "False", box_values.UNFOLDED: "300", box_values.CURRENT: "2"})


def labels(*texts):
    forms = {"退出": {"退出", "Exit"}, "设置中心": {"设置中心", "Settings center"}}
    out = set()
    for text in texts:
        out |= {norm(t) for t in forms.get(text, {text})}
    return out


class EndingTest(unittest.TestCase):
    def test_what_the_run_set_decides_a_right_end(self):
        product = (frozenset({"设置中心", "反馈问题", "Exit"}), "Exit")
        host = (frozenset({"Settings center", "退出"}), "退出")
        desktop = (frozenset({"新建盒子", "Dovrel"}), "Dovrel")
        off, on = {"settings/quit_confirm": "false"}, {"settings/quit_confirm": "true"}
        cases = [
            ([desktop, product], off, True),
            ([desktop, product], on, False),
            ([desktop, product], {}, False),  # on when absent
            ([host], on, True),
            ([desktop], off, False),          # no quit entry chosen
            ([], off, False),
        ]
        for chosen, settings, right in cases:
            with self.subTest(chosen=chosen, settings=settings):
                self.assertEqual(endings.right_quit(chosen, settings, labels) is not None, right)


class DesktopFileTest(unittest.TestCase):
    def test_the_programs_own_launcher_may_be_written_anew(self):
        settings = {"%general/desktop-icon-path": "/tmp/w/home/Desktop/Dovrel.desktop"}
        self.assertTrue(desktop_files.judge("Desktop/Dovrel.desktop time", settings)("1.5"))
        self.assertIsNone(desktop_files.judge("Desktop/Dovrel.desktop mode", settings))
        self.assertIsNone(desktop_files.judge("Desktop/report.md time", settings))
        self.assertIsNone(desktop_files.judge("Desktop/report.md time", {}))


if __name__ == "__main__":
    unittest.main()
