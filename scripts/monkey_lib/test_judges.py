"""Checks of the explorer's judges of kept places (scripts/monkey): a store
keeps what a window wants (its place and unfolded size at a scale, the
user's mark), so a kept place is right when it is the same, or what a window
of its class wanted before the end; any other is not.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import sys
import unittest
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import places, script, stores  # noqa: E402

monkey = script.load()


def run_with(settings, wants):
    run = monkey.Run.__new__(monkey.Run)
    run.settled = {kind: {} for kind in stores.KINDS}
    run.settled["settings"] = settings
    run.wanted_places = wants
    run.shown_places = []
    run.notes = []
    run.last = None
    run.outside_changes = []
    run.stale_cells = set()
    return run


def kept(run, kind, key, before, after):
    """As stores.compare judges a value: the same, or right by its judge."""
    judge = run.allowed(kind, key)
    return after == before or (judge is not None and judge(after))


TOOLBOX = ("DVToolboxWindow", (83, 568, 520, 420), 1.0, False)
NOTE = ("DVNoteWindow", (790, 20, 460, 190), 1.0, True)
BOX = ("DVBoxWindow", (690, 382, 640, 360), 1.0, True)
POS = "userv1-box-pos-(ef32)(1)(48).json"
PLACES = "userv1-window-places.json"


class KeptPlaceTest(unittest.TestCase):
    def test_a_kept_place_is_what_its_window_wanted(self):
        cases = [
            # (kind, key, value before, what the windows wanted, value after, right)
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [TOOLBOX], "@Rect(83 568 520 420)", True),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [TOOLBOX], "@Rect(0 174 520 420)", True),
            # Where it showed, cut or moved by a small screen, is not what it wants.
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [TOOLBOX], "@Rect(83 380 520 420)", False),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [TOOLBOX], "@Rect(84 569 520 420)", False),
            ("settings", "DVToolboxWindow/geometry", "@Rect(0 174 520 420)", [NOTE], "@Rect(790 20 460 190)", False),
            ("notes", "n1 place", "790,20,460,190", [NOTE], "790,20,460,190", True),
            ("notes", "n1 place", "790,20,460,190", [NOTE], "827,43,460,190", False),
            ("widgets", "desk.json: DVNoteWindow@n1", "700,20,460,190", [NOTE], "790,20,460,190 user", True),
            # The user's mark kept wrong.
            ("widgets", PLACES + ": DVNoteWindow@n1", "790,20,460,190@1 user", [NOTE], "790,20,460,190@1", False),
            ("widgets", PLACES + ": DVNoteWindow@n1", "790,20,460,190@1 user", [NOTE], "790,20,460,190@0.8 user",
             False),
        ]
        for kind, key, before, wants, after, right in cases:
            with self.subTest(key=key, after=after):
                run = run_with({key: before} if kind == "settings" else {}, wants)
                run.settled[kind][key] = before
                self.assertEqual(kept(run, kind, key, before, after), right)

    def test_values_that_are_no_place_stay(self):
        run = run_with({"General/language": "zh"}, [TOOLBOX])
        self.assertIsNone(run.kept_place_judge("settings", "General/language"))
        run.settled["notes"]["n1 closed"] = "0"
        self.assertIsNone(run.kept_place_judge("notes", "n1 closed"))

    def test_a_boxs_records_in_the_place_documents(self):
        before = {POS: "640,440,640,360", POS + stores.SCALE: "1", POS + stores.FOLD: "False",
                  POS + stores.USER: "False", "locked": "False"}
        cases = [
            ("the user's move kept", {POS: "690,382,640,360", POS + stores.USER: "True"}, True),
            ("unchanged", {}, True),
            ("its scale changed", {POS + stores.SCALE: "0.8"}, False),
            ("its fold there changed", {POS + stores.FOLD: "True"}, False),
            ("where it showed", {POS: "640,382,640,360", POS + stores.USER: "True"}, False),
        ]
        for name, change, right in cases:
            with self.subTest(name):
                run = run_with({}, [BOX])
                run.settled["boxes"]["B"] = dict(before)
                self.assertEqual(kept(run, "boxes", "B", before, dict(before, **change)), right)

    def test_the_feedback_settings_must_stay(self):
        run = run_with({"feedback/url": "x"}, [])
        judge = run.allowed("settings", "feedback/url")
        self.assertTrue(judge("y"))
        self.assertFalse(judge(None))


class PlaceValueTest(unittest.TestCase):
    def test_what_a_store_keeps_of_a_wanted_place(self):
        for value, read in (("@Rect(0 174 520 420)", ((0, 174, 520, 420), None, None)),
                            ("790,20,460,190", ((790, 20, 460, 190), None, None)),
                            ("790,20,460,190 user", ((790, 20, 460, 190), None, True)),
                            ("-5,20,460,190@1.25", ((-5, 20, 460, 190), 1.25, False)),
                            ("790,20,460,190@1 user", ((790, 20, 460, 190), 1.0, True)),
                            ("true", None)):
            with self.subTest(value=value):
                self.assertEqual(places.wanted_of(value), read)

    def test_stacked_boxes(self):
        cases = [
            ([(110, 120, 640, 440), (758, 808, 640, 360), (758, 838, 640, 360)], True),
            ([(110, 120, 640, 440), (640, 440, 640, 360)], False),
            ([(0, 0, 100, 100), (63, 63, 100, 100)], True),
            ([(0, 0, 100, 100), (64, 0, 100, 100)], False),
        ]
        for rects, stacked in cases:
            with self.subTest(places=rects):
                shown = Counter(("DVBoxWindow", p) for p in rects)
                self.assertEqual(places.stacked_boxes(shown) is not None, stacked)


if __name__ == "__main__":
    unittest.main()
