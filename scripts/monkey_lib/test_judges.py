"""Checks of the explorer's judges of places (scripts/monkey): a place the
program writes where its window showed is right, any other is not; boxes the
program may place anew at a start are known by the rules it places them by.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import sys
import unittest
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import script  # noqa: E402

monkey = script.load()


def run_with(settings, shown):
    run = monkey.Run.__new__(monkey.Run)
    run.settled = {kind: {} for kind in monkey.stores.KINDS}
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
        for places, stacked, overlapping in cases:
            with self.subTest(places=places):
                shown = Counter(("DVBoxWindow", p) for p in places)
                self.assertEqual(monkey.stacked_boxes(shown) is not None, stacked)
                self.assertEqual(sum(1 for p in places if monkey.overlaps_another(p, shown)), overlapping)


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
