"""Checks of the explorer's judges of places (scripts/monkey): a place the
program writes where its window showed is right, any other is not; boxes the
program may place anew at a start are known by the rules it places them by.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import sys
import unittest
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import places, script, stores  # noqa: E402

monkey = script.load()


def run_with(settings, shown):
    run = monkey.Run.__new__(monkey.Run)
    run.settled = {kind: {} for kind in stores.KINDS}
    run.settled["settings"] = settings
    run.shown_places = shown
    run.notes = []
    run.last = None
    return run


class ShownPlaceTest(unittest.TestCase):
    def test_a_written_place_is_judged_by_where_the_window_showed(self):
        toolbox = ("DVToolboxWindow", (83, 568, 520, 420))
        note = ("DVNoteWindow", (790, 20, 460, 190))
        cases = [
            # (kind, key, value before, what showed, value after, right)
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [toolbox], "@Rect(83 568 520 420)", True),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [toolbox], "@Rect(84 569 520 420)", True),
            # Folded: its full height is kept.
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [("DVToolboxWindow", (83, 568, 520, 30))],
             "@Rect(83 568 520 420)", True),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [toolbox], "@Rect(0 0 520 420)", False),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [note], "@Rect(790 20 460 190)", None),
            ("settings", "General/language", "zh", [toolbox], "en", None),
            ("notes", "n1 place", "790,20,460,190", [note], "790,20,460,190", True),
            ("notes", "n1 place", "790,20,460,190", [note], "827,43,460,190", False),
            ("notes", "n1 closed", "0", [note], "1", None),
            ("todos", "window place", "790,230,460,450", [("DVTodoWindow", (563, 317, 460, 450))],
             "564,318,460,450", True),
        ]
        for kind, key, before, shown, after, right in cases:
            with self.subTest(key=key, after=after):
                run = run_with({key: before} if kind == "settings" else {}, shown)
                judge = run.shown_judge(kind, key)
                if right is None:
                    self.assertIsNone(judge)
                else:
                    self.assertEqual(judge(after), right)

    def test_the_feedback_settings_must_stay(self):
        run = run_with({"feedback/url": "x"}, [])
        judge = run.allowed("settings", "feedback/url")
        self.assertTrue(judge("y"))
        self.assertFalse(judge(None))


class BoxRulesTest(unittest.TestCase):
    def test_stacked_and_overlapping_boxes(self):
        cases = [
            # (box places, stacked, the places that overlap another)
            ([(110, 120, 640, 440), (758, 808, 640, 360), (758, 838, 640, 360)], True, 2),
            ([(110, 120, 640, 440), (640, 440, 640, 360)], False, 2),
            ([(240, 704, 640, 360), (625, 720, 640, 360)], False, 2),
            ([(83, 352, 640, 360), (723, 358, 640, 360)], False, 0),
            ([(0, 0, 100, 100), (63, 63, 100, 100)], True, 2),
            ([(0, 0, 100, 100), (64, 0, 100, 100)], False, 2),
            ([(0, 0, 100, 100), (100, 0, 100, 100)], False, 0),
        ]
        for rects, stacked, overlapping in cases:
            with self.subTest(places=rects):
                shown = Counter(("DVBoxWindow", p) for p in rects)
                self.assertEqual(places.stacked_boxes(shown) is not None, stacked)
                self.assertEqual(sum(1 for p in rects if places.overlaps_another(p, shown)), overlapping)

    def test_a_box_under_a_note_or_the_to_do_list(self):
        # A box a note lies over (seed 5022: the start moved it clear of the note's title strip).
        shown = Counter([("DVBoxWindow", (930, 34, 640, 360)), ("DVNoteWindow", (1410, 33, 460, 190)),
                         ("DVTodoWindow", (1460, 630, 460, 450))])
        self.assertTrue(places.overlaps_another((930, 34, 640, 360), shown))
        self.assertFalse(places.overlaps_another((100, 500, 640, 360), shown))


class PlacedAnewTest(unittest.TestCase):
    def test_the_kept_places_of_windows_over_one_brought_onto_the_screen(self):
        # Seed 6102: a box reaching beyond the screen under the to-do list.
        run = run_with({"DVToolboxWindow/geometry": "@Rect(262 380 520 420)", "General/language": "zh"}, [])
        run.settled["todos"]["window place"] = "790,230,460,450"
        run.settled["notes"] = {"n1 place": "908,768,340,240", "n2 place": "1250,20,340,240", "n1 closed": "0"}
        run.size = (1600, 1200)
        run.before_end = [("DVBoxWindow", (994, 296, 640, 360)), ("DVTodoWindow", (790, 230, 460, 450)),
                          ("DVNoteWindow", (908, 768, 340, 240)), ("DVToolboxWindow", (262, 380, 520, 420)),
                          ("DVNoteWindow", (1250, 20, 340, 240))]
        anew = run.placed_anew()
        cases = [
            # (kind, key, value after, right; None: no judge of its own)
            ("todos", "window place", "440,750,460,450", True),
            ("todos", "window place", "1200,750,460,450", False),
            ("notes", "n1 place", "0,0,340,240", None),           # apart from them
            ("notes", "n2 place", "0,0,340,240", None),
            ("notes", "n1 closed", "1", None),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 0 520 420)", None),
            ("settings", "General/language", "en", None),
        ]
        for kind, key, after, right in cases:
            with self.subTest(key=key, after=after):
                judge = run.placed_anew_judge(kind, key, anew)
                self.assertEqual(None if judge is None else judge(after), right)
        # The toolbox over the to-do list's place: it may move too.
        run.before_end.append(("DVToolboxWindow", (700, 380, 520, 420)))
        run.settled["settings"]["DVToolboxWindow/geometry"] = "@Rect(700 380 520 420)"
        self.assertTrue(run.placed_anew_judge("settings", "DVToolboxWindow/geometry", run.placed_anew())(
            "@Rect(0 0 520 420)"))


class MovedClearTest(unittest.TestCase):
    def test_a_note_or_the_to_do_list_that_lay_over_another_window(self):
        # Seed 6102 on a slow machine: the to-do list kept at 564,230 (shown
        # at 790,230) lay under two boxes; the next start showed it above
        # them and moved it where it hides none of them, smaller.
        run = run_with({}, [])
        run.size = (1280, 800)
        run.settled["todos"]["window place"] = "564,230,460,450"
        run.settled["notes"] = {"n1 place": "20,400,200,150", "n2 place": "1000,600,200,150"}
        run.before_end = [("DVBoxWindow", (500, 0, 640, 360)), ("DVBoxWindow", (640, 440, 640, 360)),
                          ("DVTodoWindow", (790, 230, 460, 450)), ("DVNoteWindow", (20, 400, 200, 150)),
                          ("DVNoteWindow", (1000, 600, 200, 150))]
        cases = [
            # (kind, key, value after, right; None: no judge of its own)
            ("todos", "window place", "976,0,301,270", True),
            ("todos", "window place", "976,0,461,270", False),   # larger
            ("todos", "window place", "1000,400,301,450", False),  # beyond the screen
            ("notes", "n2 place", "0,0,200,150", True),          # under the second box
            ("notes", "n1 place", "0,0,200,150", None),          # over nothing
        ]
        for kind, key, after, right in cases:
            with self.subTest(key=key, after=after):
                judge = run.moved_clear_judge(kind, key)
                self.assertEqual(None if judge is None else judge(after), right)
        # Alone on the desktop, the to-do list keeps its place.
        run.before_end = [("DVTodoWindow", (790, 230, 460, 450))]
        run.settled["todos"]["window place"] = "790,230,460,450"
        self.assertIsNone(run.moved_clear_judge("todos", "window place"))


class LastBoxBeyondTest(unittest.TestCase):
    def test_a_box_the_last_change_left_beyond_the_screen_may_be_brought_onto_it(self):
        # Seed 9117: the last change dragged a box 77 px beyond the left edge;
        # the next start rightly brought it onto the screen.
        for geo, pushed in (("-77,120,640,360", True), ("30,120,640,360", False)):
            with self.subTest(geo=geo):
                run = run_with({}, [])
                run.size = (1280, 800)
                run.settled["boxes"] = {"B": {"pos.json": "100,120,640,360", "locked": "False"}}
                run.before_end = [("DVBoxWindow", tuple(int(v) for v in geo.split(",")))]
                run.last = ("box moved", ("B", "pos.json", geo))
                self.assertEqual("B" in run.pushed_boxes(), pushed)


class OffScreenTest(unittest.TestCase):
    def test_a_place_beyond_the_screen(self):
        run = run_with({}, [])
        run.size = (1280, 800)
        for rect, beyond in (((110, 379, 460, 450), True), ((110, 349, 460, 450), False), ((-5, 0, 10, 10), True),
                             ((820, 0, 460, 800), False), ((821, 0, 460, 800), True)):
            with self.subTest(rect=rect):
                self.assertEqual(run.off_screen(rect), beyond)


if __name__ == "__main__":
    unittest.main()
