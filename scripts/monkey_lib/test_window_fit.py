"""The judges of the windows through changes of the screen (window_fit.py):
what hides a title strip only counts where the program had to keep it
clear and had room to, a place the user set and a size cut, a fold."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import window_fit  # noqa: E402
from monkey_lib.screen import Screen  # noqa: E402
from monkey_lib.window_fit import Win, folds_lost, has_room, strips_covered, user_place_lost  # noqa: E402

LARGE = (1920, 1080)


def win(key, rect, folded=False, held=False, own=False, cls=None):
    x, y, w, h = rect
    return Win(key, cls or ("BoxSettingsDlg" if own else "DVBoxWindow"), rect, (x, y, w, 30), folded, False, held,
               own=own, win=key)


class TraceTest(unittest.TestCase):
    def test_places_and_stacking_are_read_from_the_trace(self):
        lines = [
            "[1 ms] [tid 1] widgets.begin (win=a1 DVBackgroundWindow 0,0,1280,799 Dovrel)",
            "[1 ms] [tid 1] widgets.place (win=a1 part=p1 cls=DVBoxWindow rect=110,120,640,440 "
            "strip=110,120,640,31 folded=0 user=1 held=0)",
            "[1 ms] [tid 1] widgets.place (win=a1 part=p2 cls=DVWeatherWindow rect=900,100,350,44 "
            "strip=900,100,350,40 folded=1 user=0 held=0)",
            "[1 ms] [tid 1] widgets.place (win=a1 part=p3 cls=DVBoxShadow rect=100,110,660,460 strip=- "
            "folded=0 user=0 held=0)",
            "[1 ms] [tid 1] widgets.end (win=a1)",
            "[2 ms] [tid 1] widgets.begin (win=b2 BoxSettingsDlg 150,260,800,600 Settings)",
            "[2 ms] [tid 1] widgets.place (win=b2 part=window cls=BoxSettingsDlg rect=150,260,800,600 "
            "strip=158,268,784,46 folded=0 user=0 held=0)",
            "[2 ms] [tid 1] widgets.end (win=b2)",
            "[2 ms] [tid 1] widgets.stack (wins=a1,b2)",
        ]
        screen = Screen()
        screen.trace.new_lines = lambda: lines
        screen.update()
        wins = window_fit.windows_of(screen.shown(), screen.stack)
        self.assertEqual([(w.cls, w.rect, w.folded, w.user, w.own) for w in wins], [
            ("DVBoxWindow", (110, 120, 640, 440), False, True, False),
            ("DVWeatherWindow", (900, 100, 350, 44), True, False, False),
            ("BoxSettingsDlg", (150, 260, 800, 600), False, False, True)])
        self.assertEqual(wins[2].strip, (158, 268, 784, 46))


class RoomTest(unittest.TestCase):
    def test_room_is_a_place_clear_of_everything_by_the_margin(self):
        cases = [
            # (size, screen, obstacles, room)
            ((400, 300), (800, 600), [], True),
            ((900, 300), (800, 600), [], False),
            ((400, 300), (800, 600), [(0, 0, 800, 250)], True),
            ((400, 300), (800, 600), [(0, 0, 800, 320)], False),
            ((400, 300), (800, 600), [(0, 0, 350, 600), (450, 0, 350, 600)], False),
            ((300, 300), (800, 600), [(0, 0, 240, 600), (560, 0, 240, 600)], False),
            ((200, 300), (800, 600), [(0, 0, 240, 600), (560, 0, 240, 600)], True),
        ]
        for size, screen, obstacles, room in cases:
            with self.subTest(size=size, obstacles=obstacles):
                self.assertEqual(has_room(size, screen, obstacles), room)


class StripsTest(unittest.TestCase):
    def judge(self, before, after, items=(), known=None, size=LARGE):
        return strips_covered(before, after, size, items, known or {})

    def test_a_window_moved_over_a_strip_with_room_elsewhere_is_a_fault(self):
        found = self.judge([win("a", (100, 100, 400, 300)), win("b", (1200, 600, 300, 200))],
                           [win("a", (100, 100, 400, 300)), win("b", (150, 110, 300, 200))])
        self.assertEqual(len(found), 1)
        self.assertIn("title strip of DVBoxWindow 100,100", found[0])

    def test_what_the_program_may_leave_covered_is_no_fault(self):
        lower = win("a", (100, 100, 400, 300))
        cases = {
            "stood still": ([lower, win("b", (150, 110, 300, 200))], [lower, win("b", (150, 110, 300, 200))], {}),
            "covered before": ([lower, win("b", (160, 90, 300, 200))], [lower, win("b", (150, 110, 300, 200))], {}),
            "a place it had": ([lower, win("b", (900, 600, 300, 200))], [lower, win("b", (150, 110, 300, 200))],
                               {"b": [(150, 110, 300, 200)]}),
            "held": ([lower, win("b", (900, 600, 300, 200))], [lower, win("b", (150, 110, 300, 200), held=True)], {}),
            "under it": ([win("b", (900, 600, 300, 200)), lower], [win("b", (150, 110, 300, 200)), lower], {}),
            "new": ([lower], [lower, win("b", (150, 110, 300, 200))], {}),
        }
        for name, (before, after, known) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.judge(before, after, known=known), [])

    def test_no_room_no_fault(self):
        # A screen full of windows: the one moved had nowhere to go clear.
        before = [win("a", (0, 0, 800, 300)), win("c", (0, 300, 800, 300)), win("b", (900, 900, 600, 250))]
        after = [win("a", (0, 0, 800, 300)), win("c", (0, 300, 800, 300)), win("b", (100, 10, 600, 250))]
        self.assertEqual(self.judge(before, after, size=(800, 600)), [])

    def test_a_window_of_its_own_needs_room_clear_of_the_strips_only(self):
        # The layer's windows fill the screen but for their strips' band.
        lower = [win("a", (0, 0, 800, 300)), win("c", (0, 300, 800, 300))]
        before = lower + [win("b", (100, 355, 600, 240), own=True)]
        after = lower + [win("b", (100, 10, 600, 240), own=True)]
        self.assertEqual(len(self.judge(before, after, size=(800, 600))), 1)
        self.assertEqual(self.judge(before, [w for w in after], size=(800, 560)), [])

    def test_another_window_of_the_program_takes_room_and_is_not_judged(self):
        # Seed 6102 on 1024x768: the cleaning window over the to-do's and the
        # note's strips, where the only room clear of every strip under it was
        # also under the quit dialog's title, which the fitting keeps clear.
        size = (1024, 768)
        layer = [Win("box", "DVBoxWindow", (110, 120, 640, 440), (110, 120, 640, 31), False, False, False),
                 Win("todo", "DVTodoWindow", (75, 284, 368, 360), (75, 284, 368, 30), False, False, False),
                 Win("note", "DVNoteWindow", (75, 492, 368, 152), (75, 492, 368, 26), False, False, False),
                 Win("tools", "DVToolboxWindow", (443, 151, 320, 240), (443, 151, 320, 30), False, False, False)]
        settings = Win("s", "BoxSettingsDlg", (224, 168, 800, 600), (232, 176, 784, 46), False, False, False, own=True)
        quit_dialog = Win("q", "DlgQuit", (362, 264, 460, 220), (362, 264, 460, 40), False, False, False, own=True,
                          judged=False)
        before = layer + [settings, Win("c", "CleanWindow", (521, 367, 780, 700), None, False, False, False, own=True)]
        cleaning = Win("c", "CleanWindow", (244, 222, 546, 490), (244, 222, 546, 46), False, False, False, own=True)
        self.assertEqual(len(self.judge(before, layer + [settings, cleaning], size=size)), 2)
        self.assertEqual(self.judge(before + [quit_dialog], layer + [settings, quit_dialog, cleaning], size=size), [])
        # Over the dialog's own strip: not judged (it is no window of the judged kinds).
        over = Win("c", "CleanWindow", (362, 250, 546, 490), None, False, False, False, own=True)
        self.assertEqual(self.judge(before + [quit_dialog], layer + [settings, quit_dialog, over], size=size), [])

    def test_the_desktop_items_take_room_from_the_layers_windows_only(self):
        items = [(0, 0, 1920, 1080)]
        before = [win("a", (100, 100, 400, 300)), win("b", (1200, 600, 300, 200), own=True)]
        after = [win("a", (100, 100, 400, 300)), win("b", (150, 110, 300, 200), own=True)]
        self.assertEqual(len(self.judge(before, after, items=items)), 1)
        before[1], after[1] = win("b", (1200, 600, 300, 200)), win("b", (150, 110, 300, 200))
        self.assertEqual(self.judge(before, after, items=items), [])


class FoldAndPlaceTest(unittest.TestCase):
    def test_a_fold_lost_or_grown(self):
        before = [win("w", (900, 100, 350, 44), folded=True, cls="DVWeatherWindow"), win("a", (0, 0, 400, 300))]
        cases = [
            ([win("w", (500, 100, 350, 44), folded=True, cls="DVWeatherWindow")], 0),
            ([win("w", (500, 100, 350, 556), cls="DVWeatherWindow")], 1),
            ([win("w", (500, 100, 350, 300), folded=True, cls="DVWeatherWindow")], 1),
            ([], 0),
        ]
        for after, faults in cases:
            with self.subTest(after=after):
                self.assertEqual(len(folds_lost(before, after)), faults)

    def test_a_place_the_user_set_stands_and_a_cut_size_comes_back(self):
        placed = (win("t", (40, 150, 301, 225), cls="DVTodoWindow"), (460, 450))
        cases = [
            # (now, screen, fault)
            (win("t", (40, 150, 460, 450)), (1280, 800), None),
            (win("t", (41, 151, 461, 451)), (1280, 800), None),
            (win("t", (200, 240, 460, 450)), (1280, 800), "is at 200,240"),
            (win("t", (40, 150, 301, 225)), (1280, 800), "is 301x225"),
            # No room at the user's place for the size before: any size.
            (win("t", (40, 150, 301, 225)), (480, 560), None),
            (None, (1280, 800), None),
        ]
        for now, size, fault in cases:
            with self.subTest(now=now, size=size):
                said = user_place_lost(placed, now, size)
                if fault is None:
                    self.assertIsNone(said)
                else:
                    self.assertIn(fault, said or "")


if __name__ == "__main__":
    unittest.main()
