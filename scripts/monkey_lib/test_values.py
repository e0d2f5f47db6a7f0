"""Checks of the judges of the values a user sees (scripts/monkey): a change
the program may make is right, the same value is right, and any other
change is a loss.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import box_screen, box_values, desktop_files, endings, note_values, places, todo_values  # noqa: E402
from monkey_lib.screen import norm  # noqa: E402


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


class PlaceTest(unittest.TestCase):
    def test_a_start_may_bring_a_window_onto_the_screen(self):
        size = (1280, 800)
        beyond = "@Rect(830 367 500 482)"  # a folded news window, kept with its unfolded height
        cases = [
            (beyond, "@Rect(780 318 500 482)", True),
            (beyond, beyond, True),
            (beyond, "@Rect(780 318 500 400)", False),  # another size
            (beyond, "@Rect(800 367 500 482)", False),  # still beyond the screen
            (beyond, None, False),
        ]
        for before, after, right in cases:
            with self.subTest(after=after):
                self.assertEqual(places.brought_onto_screen(before, size)(after), right)
        self.assertIsNone(places.brought_onto_screen("@Rect(0 174 520 420)", size))
        self.assertIsNone(places.brought_onto_screen("true", size))

    def test_a_window_that_opens_at_its_own_size_keeps_only_its_corner(self):
        # Seed 6102: the news window kept 500x389 (made lower for a smaller
        # screen) and came back at the size it opens with.
        judge = places.place_kept_judge("@Rect(780 411 500 389)")
        for after, right in [
            ("@Rect(780 411 500 482)", True),
            ("@Rect(780 411 500 389)", True),
            ("@Rect(781 411 500 482)", False),
            ("@Rect(780 0 500 482)", False),
            (None, False),
            ("", False),
        ]:
            with self.subTest(after=after):
                self.assertEqual(judge(after), right)
        self.assertIsNone(places.place_kept_judge("false"))

    def test_a_window_whose_own_size_does_not_fit_at_its_corner_may_be_brought_onto_the_screen(self):
        # Seed 31003: the weather window, cut to 245x389 and folded, kept its
        # corner 885,388; at the size it opens with it reaches beyond the
        # 1280x800 screen there, and the start placed it anew.
        size = (1280, 800)
        judge = places.place_kept_judge("@Rect(885 388 245 389)", size, (350, 556))
        for after, right in [
            ("@Rect(885 388 350 556)", True),   # the corner kept
            ("@Rect(450 44 350 556)", True),    # brought onto the screen elsewhere
            ("@Rect(885 244 350 556)", True),
            ("@Rect(1000 300 350 556)", False),  # still beyond the screen
            (None, False),
        ]:
            with self.subTest(after=after):
                self.assertEqual(judge(after), right)
        # Seed 5018: a screen layout's entry for the news window, cut to 389
        # high at the foot of a 1920x1080 screen; the start gave it the height
        # it opens with, moved up onto the screen.
        foot = places.place_kept_judge("1165,691,500,389", (1920, 1080), (500, 482))
        self.assertTrue(foot("1165,598,500,482"))
        self.assertFalse(foot("1165,700,500,482"))
        # Where the size it opens with fits at the corner, the corner must stay.
        fits = places.place_kept_judge("@Rect(100 100 245 389)", size, (350, 556))
        self.assertFalse(fits("@Rect(450 44 350 556)"))
        self.assertTrue(fits("@Rect(100 100 350 556)"))

    def test_a_window_over_one_brought_onto_the_screen_may_be_placed_anew(self):
        # Seed 6102: the last change left a box reaching 34 px beyond a
        # 1600x1200 screen, under the to-do list; the next start brought the
        # box onto the screen and placed the to-do list clear of its title.
        size = (1600, 1200)
        todo = ("DVTodoWindow", (790, 230, 460, 450))
        beyond = ("DVBoxWindow", (994, 296, 640, 360))
        apart = ("DVNoteWindow", (20, 900, 340, 240))
        shown = [("DVBoxWindow", (761, 120, 640, 360)), todo, beyond, apart, ("DVNewsWindow", (780, 411, 500, 44))]
        anew = places.placed_anew_by_fit(shown, [], size)
        self.assertIn(todo, anew)
        self.assertIn(beyond, anew)
        self.assertIn(("DVBoxWindow", (761, 120, 640, 360)), anew)  # overlaps the to-do list, which may move
        self.assertNotIn(apart, anew)
        judge = places.placed_anew_judge("790,230,460,450", "DVTodoWindow", anew, size)
        for after, right in [
            ("440,750,460,450", True),
            ("790,230,460,450", True),
            ("440,800,414,400", True),   # made smaller where it must
            ("440,751,460,450", False),  # beyond the screen
            ("440,700,460,500", False),  # larger
            (None, False),
        ]:
            with self.subTest(after=after):
                self.assertEqual(judge(after), right)
        # A window apart from all of it, and every window while nothing
        # reached beyond the screen, keeps its place.
        self.assertIsNone(places.placed_anew_judge("20,900,340,240", "DVNoteWindow", anew, size))
        self.assertIsNone(places.placed_anew_judge("790,230,460,450", "DVNoteWindow", anew, size))
        on_screen = [s for s in shown if s != beyond] + [("DVBoxWindow", (960, 296, 640, 360))]
        self.assertEqual(places.placed_anew_by_fit(on_screen, [], size), set())
        # A kept place beyond the screen (a folded window's full height) is brought onto it too.
        self.assertIn(todo, places.placed_anew_by_fit(on_screen, [(1000, 600, 460, 700)], size))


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
