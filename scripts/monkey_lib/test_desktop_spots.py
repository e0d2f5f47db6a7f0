"""Checks of how the explorer finds the desktop's own menu (scripts/monkey):
on a crowded small screen (the layer a line short of the screen, a hundred
items, a wide window) it finds the menu a correct program shows on an empty
spot, and it still comes back empty-handed when the program shows none there.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import desktop_spots, script  # noqa: E402

monkey = script.load()

SIZE = (1024, 768)
LAYER = (0, 0, 1024, 767)      # the program's layer leaves the screen's last line out
CELL = (75, 92)
WINDOW = (120, 95, 790, 580)   # the settings centre, over the middle
DESKTOP_MENU = ("新建盒子", "刷新", "Dovrel")
ITEM_MENU = ("打开", "复制", "删除")


class Menu:
    def __init__(self, texts):
        self.texts = texts

    def of_kind(self, *kinds):
        return [("entry", (0, 0, 10, 10), t) for t in self.texts]


class Window:
    def __init__(self, rect):
        self.rect = rect

    def is_menu(self):
        return False


class Shown:
    seq = 0

    def shown(self):
        return [Window(LAYER), Window(WINDOW)]


def cells():
    """Items on every cell of the grid: 13 columns of 8 rows (104 items)."""
    return [(x, y, CELL[0], CELL[1]) for y in range(0, 8 * CELL[1], CELL[1]) for x in range(0, 13 * CELL[0], CELL[0])]


def on(rect, x, y):
    return desktop_spots.inside(rect, x, y)


def correct(x, y):
    """What a right-click gives: no menu off the layer, an item's menu on an
    item, the window's own on the window, the desktop's anywhere else."""
    if not on(LAYER, x, y):
        return None
    if on(WINDOW, x, y):
        return Menu(("关闭",))
    if any(on(c, x, y) for c in cells()):
        return Menu(ITEM_MENU)
    return Menu(DESKTOP_MENU)


def silent_on_empty(x, y):
    got = correct(x, y)
    return None if got is not None and got.texts == DESKTOP_MENU else got


def item_menu_everywhere(x, y):
    return Menu(ITEM_MENU) if on(LAYER, x, y) else None


class DesktopMenuTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        data = os.path.join(self.tmp.name, "data")
        os.makedirs(data)
        items = [{"path": "/home/u/Desktop/f%d.txt" % i, "name": "f%d" % i, "pos": "%d,%d" % c[:2]}
                 for i, c in enumerate(cells())]
        doc = {"data": {"screens": [{"screen": {"geometry": "0,0,%d,%d" % SIZE}, "item_size": "%d,%d" % CELL,
                                     "items": items}]}}
        with open(os.path.join(data, "userv1-desk-1.json"), "w", encoding="utf-8") as f:
            json.dump(doc, f)

    def tearDown(self):
        self.tmp.cleanup()

    def run_on(self, program, seed, layout=True):
        run = monkey.Run.__new__(monkey.Run)
        run.rng = random.Random(seed)
        run.size = SIZE
        run.data_root = self.tmp.name if layout else os.path.join(self.tmp.name, "none")
        run.screen = Shown()
        run.log = []
        run.labels = lambda *texts: set(texts)
        run.covered = lambda x, y: on(WINDOW, x, y)
        run.escape_open = lambda most=1: 0
        run.clicked = []

        def menu_at(x, y):
            run.clicked.append((x, y))
            return program(x, y)
        run.menu_at = menu_at
        return run

    def test_a_correct_program_is_found_on_a_crowded_screen_whatever_the_seed(self):
        for layout in (True, False):  # with the layout on disk, or none yet (every item's menu is met)
            for seed in range(40):
                run = self.run_on(correct, seed, layout)
                menu = run.desktop_menu()
                self.assertIsNotNone(menu, "seed %d, layout %s: %s" % (seed, layout, run.menu_tries))
                self.assertEqual(menu.texts, DESKTOP_MENU)
                self.assertTrue(all(on(LAYER, x, y) for x, y in run.clicked), run.clicked)

    def test_spots_are_brought_into_the_layer_not_onto_the_screens_last_line(self):
        spots = desktop_spots.fixed_spots(desktop_spots.FIXED, LAYER)
        self.assertIn((1023, 766), spots)
        self.assertTrue(all(on(LAYER, x, y) for x, y in spots))
        self.assertEqual(len(spots), len(set(spots)))

    def test_a_program_that_shows_no_desktop_menu_is_told(self):
        for program, came in ((silent_on_empty, "no menu"), (item_menu_everywhere, "another menu")):
            for seed in range(10):
                run = self.run_on(program, seed)
                self.assertIsNone(run.desktop_menu(), program.__name__)
                self.assertTrue(run.menu_tries, program.__name__)
                self.assertTrue(all(what == came for _, _, what in run.menu_tries), run.menu_tries)
                self.assertIn(came, desktop_spots.told(run.menu_tries))

    def test_the_end_takes_another_road_only_where_no_spot_is_free(self):
        """A desktop whose items and windows cover every spot: the quit entry
        is out of any user's reach, and the run ends by SIGTERM and says what
        covered it. Where spots are free, a program that shows no desktop
        menu on them still breaks the quit entry's rule."""
        strips = (975, 0, 49, 767), (0, 736, 1024, 31)  # what the 104 items leave free
        for program, covers, ends in ((correct, strips, "sigterm"), (silent_on_empty, (), "quit-entry"),
                                      (item_menu_everywhere, strips[:1], "quit-entry")):
            run = self.run_on(program, 3)
            run.cover_at = lambda x, y, covers=covers: (
                "DVCleanWindow" if any(on(r, x, y) for r in covers) else "Settings" if on(WINDOW, x, y) else None)
            run.covered = lambda x, y, run=run: run.cover_at(x, y) is not None
            child = subprocess.Popen(["sleep", "60"])
            run.program = child
            run.notes, run.deadline = [], 10
            run.windows = lambda: []
            run.shot = lambda name: None
            try:
                run.quit_by_menu()
                got = "sigterm"
            except monkey.Failure as failure:
                got = failure.rule
            self.assertEqual(got, ends, program.__name__)
            if ends == "sigterm":
                self.assertEqual(child.wait(10), -signal.SIGTERM)
                self.assertEqual(run.clicked, [])
                said = [n for n in run.notes if "out of reach" in n]
                self.assertTrue(said, run.notes)
                self.assertIn("under DVCleanWindow", said[0])
                self.assertIn("spots on items", said[0])
            else:
                self.assertTrue(run.clicked)
                child.kill()
                child.wait()


if __name__ == "__main__":
    unittest.main()
