"""Checks of the explorer's changes from outside while a window waits
(outside.py): an item or Desktop file the explorer removed or renamed from
the shell may leave the stores without a loss, any other still counts; the
desktop's items are found where the desk layout document keeps them; the
stream of these actions is the seed's own.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import outside, script, stores  # noqa: E402

monkey = script.load()

D = "/tmp/dv-monkey-1-x/home/Desktop"


def run_with(changes):
    run = monkey.Run.__new__(monkey.Run)
    run.settled = {kind: {} for kind in stores.KINDS}
    run.shown_places = []
    run.notes = []
    run.last = None
    run.desktops = (D, "/tmp/dv-monkey-1-x/public-desktop")
    run.outside_changes = list(changes)
    return run


class OutsideJudgeTest(unittest.TestCase):
    def test_what_the_explorer_changed_may_go_and_nothing_else(self):
        run = run_with([("removed", D + "/report.md", ""), ("renamed", D + "/budget.csv", D + "/budget (moved 3).csv"),
                        ("removed", D + "/Photos", ""), ("replaced", D + "/sunset.png", ""),
                        ("added", D, "50 files")])
        doc = "userv1-desk-(ef32)(1)(48).json: "
        before = {kind: {} for kind in stores.KINDS}
        after = {kind: {} for kind in stores.KINDS}
        cases = [
            # (kind, key, value before, value after (None: gone), a loss)
            ("items", D + "/report.md", "tab 6f1c/tab 1: report.md", None, False),
            ("items", D + "/report.md #2", "tab 6f1c/tab 2: report.md", None, False),
            ("items", doc + D + "/budget.csv", "desktop doc: budget.csv", None, False),
            ("items", doc + D + "/budget (moved 3).csv", "desktop doc: budget (moved 3).csv", None, False),
            ("items", D + "/Photos/beach.jpg", "tab 6f1c/tab 2: beach.jpg", None, False),
            ("items", D + "/sunset.png", "tab 6f1c/tab 2: sunset.png", "desktop doc: sunset.png", False),
            ("desktop", "Desktop/report.md", "file of 5 bytes", None, False),
            ("desktop", "Desktop/Photos", "folder", None, False),
            ("desktop", "Desktop/budget (moved 3).csv mode", "0644", None, False),  # its mode and time too
            ("desktop", "Desktop/report.md time", "1797478254.205854285", None, False),
            # Untouched: still judged.
            ("items", D + "/notes.txt", "tab 6f1c/tab 1: notes.txt", None, True),
            ("items", D + "/report.md.bak", "tab 6f1c/tab 1: report.md.bak", None, True),
            ("items", D + "/added 0-01.txt", "desktop doc: added 0-01.txt", None, True),
            ("desktop", "Desktop/budget.csv.old", "file of 3 bytes", "file of 4 bytes", True),
            ("desktop", "Desktop/budget.csv.old mode", "0644", "0755", True),
            ("desktop", "public-desktop/report.md", "file of 5 bytes", None, True),
            ("notes", "n1", "Printer | text", None, True),
        ]
        for kind, key, was, now, _ in cases:
            before[kind][key] = was
            if now is not None:
                after[kind][key] = now
        _, losses = stores.compare(before, after, run.allowed)
        lost = " ".join(text for _, text in losses)
        for kind, key, _, _, loss in cases:
            with self.subTest(key=key):
                self.assertEqual(("%s is gone" % key in lost) or ("%s changed" % key in lost), loss, lost)

    def test_item_keys_name_their_file(self):
        for key, path in (("/d/a.txt", "/d/a.txt"), ("/d/a.txt #3", "/d/a.txt"),
                          ("userv1-desk-(x)(1)(48).json: /d/a b.txt #2", "/d/a b.txt"),
                          ("userv1-desk-(x)(1)(48).json: /d/x: /y.txt", "/d/x: /y.txt")):
            with self.subTest(key=key):
                self.assertEqual(outside.item_key_path(key), path)


class DesktopCellsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "data"))
        self.addCleanup(shutil.rmtree, self.root)

    def write(self, name, screens):
        path = os.path.join(self.root, "data", name)
        with open(path, "w") as f:
            json.dump({"data": {"screens": screens}}, f)
        return path

    def test_the_newest_document_of_the_screen_size(self):
        def screen(size, items):
            return {"item_size": "75,92", "screen": {"geometry": "0,0,%d,%d" % size},
                    "items": [{"name": n, "path": p, "pos": pos} for n, p, pos in items]}
        old = self.write("userv1-desk-(a)(1)(48).json", [screen((1280, 800), [("a", "/d/a", "0,0")])])
        os.utime(old, (1, 1))
        self.write("userv1-desk-(b)(1)(48).json", [screen((1280, 800), [("a", "/d/a", "0,92"), ("bin", "", "0,0")])])
        self.write("userv1-desk-(c)(1)(48).json", [screen((1024, 768), [("a", "/d/a", "75,0")])])
        self.assertEqual(outside.desktop_cells(self.root, (1280, 800)),
                         [("/d/a", "a", (0, 92, 75, 92)), ("", "bin", (0, 0, 75, 92))])
        self.assertEqual(outside.desktop_cells(self.root, (1024, 768)), [("/d/a", "a", (75, 0, 75, 92))])
        self.assertEqual(outside.desktop_cells(self.root, (1920, 1080)), [])


class PlanTest(unittest.TestCase):
    def test_the_seed_draws_the_same_and_a_planted_run_none(self):
        first = [outside.Plan(7).draw() for _ in range(1)]
        plan, again = outside.Plan(7), outside.Plan(7)
        draws = [plan.draw() for _ in range(400)]
        self.assertEqual(draws, [again.draw() for _ in range(400)])
        self.assertEqual(first[0], draws[0])
        taken = [d for d in draws if d]
        self.assertTrue(10 < len(taken) < 80, len(taken))
        for window, change, _ in taken:
            self.assertFalse(window == "desktop menu" and change in ("removed", "renamed", "replaced"))
            self.assertFalse(change == "language switch" and window != "properties dialog")
        off = outside.Plan(7, enabled=False)
        self.assertEqual([off.draw() for _ in range(100)], [None] * 100)
        self.assertIsNone(off.at_end)


if __name__ == "__main__":
    unittest.main()
