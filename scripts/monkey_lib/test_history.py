"""The judges of no history (history.py, next_start.py): a window that wants
what it wanted, over the same windows standing as they stood, stands as it
stood after a round trip of the screen and after a restart; what a window
wants changes only where the user pressed on it; a Desktop item keeps its
cell but where something arranged the items or a box covers it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import history  # noqa: E402
from monkey_lib.fit_log import passes_of  # noqa: E402
from monkey_lib.next_start import restart_faults  # noqa: E402
from monkey_lib.window_fit import Win  # noqa: E402

LARGE, SMALL = (1280, 800), (800, 600)


def win(key, rect, want=None, cls="DVBoxWindow", folded=False, user=False):
    return Win(key, cls, rect, rect[:3] + (30,), folded, user, False, want=want or rect)


BOX = win("box", (110, 120, 640, 440))
NOTE = win("note", (790, 20, 460, 190), cls="DVNoteWindow")
TODO = win("todo", (790, 230, 460, 450), cls="DVTodoWindow")


class RoundTripTest(unittest.TestCase):
    def faults(self, after, touched=(), before=(BOX, NOTE, TODO)):
        return history.round_trip_faults(list(before), list(after), set(touched), SMALL, LARGE)

    def test_windows_that_stand_as_they_stood(self):
        self.assertEqual(self.faults([BOX, NOTE, TODO]), [])

    def test_a_window_left_where_the_small_screen_put_it(self):
        # What it wants is kept, the windows under it stand: it must stand as it stood.
        moved = win("note", (340, 20, 460, 190), want=NOTE.want, cls="DVNoteWindow")
        found = self.faults([BOX, moved, TODO])
        self.assertEqual(len(found), 1)
        self.assertIn("DVNoteWindow stood at 790,20,460,190 before the change to 800x600", found[0])

    def test_a_place_forgotten(self):
        # The small screen's place became what it wants, with no press of the user's.
        forgot = win("note", (340, 20, 460, 190), cls="DVNoteWindow")
        found = self.faults([BOX, forgot, TODO])
        self.assertEqual(len(found), 1)
        self.assertIn("though the user pressed nothing on it", found[0])
        self.assertEqual(self.faults([BOX, forgot, TODO], touched={"note"}), [])

    def test_what_may_differ(self):
        cases = {
            # A window under it the user moved: it may be placed anew.
            "under one the user moved": ([win("box", (300, 300, 640, 440), user=True), NOTE,
                                          win("todo", (790, 300, 460, 450), want=TODO.want, cls="DVTodoWindow")],
                                         {"box"}),
            # A window under it gone, or new.
            "under one gone": ([NOTE, win("todo", (700, 230, 460, 450), want=TODO.want, cls="DVTodoWindow")], ()),
            "under one new": ([BOX, win("new", (0, 0, 100, 100)), NOTE,
                               win("todo", (700, 230, 460, 450), want=TODO.want, cls="DVTodoWindow")], ()),
            # A window above it the user placed meanwhile: its strip is kept from under that one.
            "under a window the user placed": ([BOX, NOTE, win("todo", (790, 500, 460, 300), want=TODO.want,
                                                               cls="DVTodoWindow"),
                                                win("dlg", (0, 87, 800, 600), user=True, cls="BoxSettingsDlg")], ()),
            # The weather's rows give it another height: its size follows its own rule.
            "a size that follows its own rule": ([BOX, NOTE, TODO, win("w", (10, 10, 350, 300), cls="DVWeatherWindow")],
                                                 ()),
        }
        before = {"a size that follows its own rule": (BOX, NOTE, TODO, win("w", (10, 10, 350, 556),
                                                                               cls="DVWeatherWindow"))}
        for name, (after, touched) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.faults(after, touched, before.get(name, (BOX, NOTE, TODO))), [])

    def test_under_a_window_the_user_placed_folded_since(self):
        # A box that must move keeps its strip from under the whole weather
        # window the user placed above it; once the user folded the weather,
        # only its strip, and the box stands nearer what it wants.
        weather = win("weather", (654, 644, 350, 556), cls="DVWeatherWindow", user=True)
        folded = win("weather", (654, 644, 350, 44), want=weather.want, cls="DVWeatherWindow", user=True,
                     folded=True)
        box = win("box", (320, 612, 640, 360), want=(940, 720, 640, 360))
        moved = win("box", (940, 806, 640, 360), want=box.want)
        self.assertEqual(self.faults([moved, folded], touched={"weather"}, before=(box, weather)), [])
        # Folded as it was: the box stands as it stood.
        found = self.faults([moved, weather], before=(box, weather))
        self.assertEqual(len(found), 1, found)
        self.assertIn("DVBoxWindow stood at 320,612,640,360", found[0])

    def test_a_fold_changed_by_itself(self):
        folded = win("todo", (790, 230, 460, 30), want=TODO.want, cls="DVTodoWindow", folded=True)
        self.assertEqual(len(self.faults([BOX, NOTE, folded])), 1)
        self.assertEqual(self.faults([BOX, NOTE, folded], touched={"todo"}), [])


class CellTest(unittest.TestCase):
    def test_a_cell_kept_moved_or_excused(self):
        before = {("desk.json", "/d/a.txt", 1): "0,0", ("desk.json", "/d/b.txt", 1): "0,92",
                  ("desk.json", "", 1): "0,184"}
        after = dict(before)
        self.assertEqual(history.cell_faults(before, after, lambda key: False, SMALL, LARGE), [])
        after[("desk.json", "/d/b.txt", 1)] = "92,0"
        found = history.cell_faults(before, after, lambda key: False, SMALL, LARGE)
        self.assertEqual(len(found), 1)
        self.assertIn("/d/b.txt stood in the cell 0,92", found[0])
        self.assertEqual(history.cell_faults(before, after, lambda key: key[1] == "/d/b.txt", SMALL, LARGE), [])
        # An item gone (removed, taken into a box) is judged elsewhere.
        del after[("desk.json", "/d/b.txt", 1)]
        self.assertEqual(history.cell_faults(before, after, lambda key: False, SMALL, LARGE), [])

    def test_the_entries_that_arrange_the_items(self):
        for text, arranging in (("大图标(&R)", True), ("自动排列图标", True), ("名称", True), ("新建盒子", False),
                                ("刷新", False)):
            with self.subTest(text=text):
                self.assertEqual(history.arranging(text), arranging)


def fit_pass(*windows):
    return passes_of(["07:00:00.000 [fit] areas 0,0 1280x800@1"] + [
        "07:00:00.000 [fit] %s want=%s@%s user=%s folded=%s strip=32 least=0x0 -> %s" % w for w in windows])[0]


class RestartTest(unittest.TestCase):
    box = ("DVBoxWindow", "110,120 640x440", 1, 0, 0, "110,120 640x440")
    note = ("DVNoteWindow", "790,20 460x190", 1, 1, 0, "790,20 460x190")
    todo = ("DVTodoWindow", "700,100 460x450", 1, 0, 0, "750,152 460x450")

    def test_the_same_wants_places_and_stacking(self):
        before = fit_pass(self.box, self.note, self.todo, ("BoxSettingsDlg", "0,0 800x600", 0, 0, 0, "0,0 800x600"))
        self.assertEqual(restart_faults(before, fit_pass(self.box, self.note, self.todo)), [])
        # A settings centre the user placed over the to-do before the end,
        # none at the next start: the to-do's strip was kept from under it.
        placed = fit_pass(self.box, self.note, ("DVTodoWindow", "700,100 460x450", 1, 0, 0, "800,600 460x200"),
                          ("BoxSettingsDlg", "0,0 800x600", 0, 1, 0, "0,0 800x600"))
        self.assertEqual(restart_faults(placed, fit_pass(self.box, self.note, self.todo)), [])
        # The to-do under the note now: the stacking the user left is lost.
        found = restart_faults(before, fit_pass(self.box, ("DVTodoWindow", "700,100 460x450", 1, 0, 0,
                                                           "700,152 460x450"), self.note))
        self.assertEqual(len(found), 1, found)
        self.assertIn("stack otherwise than before the end (lowest first): BoxWindow 110,120 640x440, NoteWindow "
                      "790,20 460x190, TodoWindow 700,100 460x450 before the end", found[0])

    def test_what_a_restart_must_keep(self):
        before = fit_pass(self.box, self.note, self.todo)
        cases = {
            "a box's size at another scale": (fit_pass(("DVBoxWindow", "110,120 640x440", 0.8, 0, 0,
                                                        "110,120 800x550"), self.note, self.todo), "640x440@0.8"),
            "a place the user gave lost": (fit_pass(self.box, ("DVNoteWindow", "790,20 460x190", 1, 0, 0,
                                                               "790,20 460x190"), self.todo), "placed by the user"),
            "a window gone": (fit_pass(self.box, self.todo), "shows none that wants it"),

            "another place over the same windows": (fit_pass(self.box, self.note, ("DVTodoWindow", "700,100 460x450",
                                                                                    1, 0, 0, "760,152 460x450")),
                                                    "DVTodoWindow stood at 750,152 460x450"),
        }
        for name, (after, said) in cases.items():
            with self.subTest(name):
                found = restart_faults(before, after)
                self.assertEqual(len(found), 1, found)
                self.assertIn(said, found[0])
        # A window above that the user placed, folded at the next start: its
        # lost fold is the fault, not the place of the window under it.
        todo = ("DVTodoWindow", "700,100 460x450", 1, 0, 0, "700,152 460x450")
        found = restart_faults(fit_pass(self.box, todo, self.note),
                               fit_pass(self.box, ("DVTodoWindow", "700,100 460x450", 1, 0, 0, "700,100 460x450"),
                                        ("DVNoteWindow", "790,20 460x190", 1, 1, 1, "790,20 460x32")))
        self.assertEqual(len(found), 1, found)
        self.assertIn("DVNoteWindow (wanting 790,20 460x190) was not folded", found[0])
        # Under the same window the user placed, as before the end: it stands as it stood.
        dialog = ("BoxSettingsDlg", "0,0 800x600", 0, 1, 0, "0,0 800x600")
        found = restart_faults(fit_pass(self.box, self.note, self.todo, dialog),
                               fit_pass(self.box, self.note, ("DVTodoWindow", "700,100 460x450", 1, 0, 0,
                                                              "760,152 460x450"), dialog))
        self.assertEqual(len(found), 1, found)
        self.assertIn("DVTodoWindow stood at 750,152 460x450", found[0])


if __name__ == "__main__":
    unittest.main()
