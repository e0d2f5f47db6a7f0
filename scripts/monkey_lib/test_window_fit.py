"""The judges of the windows through changes of the screen (window_fit.py):
the places read from the trace with what the fitting's passes say each
window wants, a window standing elsewhere than its pass placed it, a place
the user set, a fold."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import window_fit  # noqa: E402
from monkey_lib.screen import Screen  # noqa: E402
from monkey_lib.fit_log import passes_of  # noqa: E402
from monkey_lib.window_fit import Win, folds_lost, stands_as_passed, user_place_lost, with_pass_wants  # noqa: E402

LARGE = (1920, 1080)


def win(key, rect, folded=False, held=False, own=False, cls=None, want=None, user=False):
    x, y, w, h = rect
    return Win(key, cls or ("BoxSettingsDlg" if own else "DVBoxWindow"), rect, (x, y, w, 30), folded, user, held,
               own=own, win=key, want=want)


class TraceTest(unittest.TestCase):
    def test_places_and_stacking_are_read_from_the_trace(self):
        lines = [
            "[1 ms] [tid 1] widgets.begin (win=a1 DVBackgroundWindow 0,0,1280,799 Dovrel)",
            "[1 ms] [tid 1] widgets.place (win=a1 part=p1 cls=DVBoxWindow rect=110,120,640,440 "
            "strip=110,120,640,31 folded=0 user=1 held=0 want=110,120,640,460)",
            "[1 ms] [tid 1] widgets.place (win=a1 part=p2 cls=DVWeatherWindow rect=900,100,350,44 "
            "strip=900,100,350,40 folded=1 user=0 held=0)",
            "[1 ms] [tid 1] widgets.place (win=a1 part=p3 cls=DVBoxShadow rect=100,110,660,460 strip=- "
            "folded=0 user=0 held=0)",
            "[1 ms] [tid 1] widgets.end (win=a1)",
            "[2 ms] [tid 1] widgets.begin (win=b2 BoxSettingsDlg 150,260,800,600 Settings)",
            "[2 ms] [tid 1] widgets.place (win=b2 part=window cls=BoxSettingsDlg rect=150,260,800,600 "
            "strip=158,268,784,46 folded=0 user=0 held=0)",
            "[2 ms] [tid 1] widgets.end (win=b2)",
            # A window closed and deleted at once, never written as hidden.
            "[3 ms] [tid 1] widgets.begin (win=c3 CleanWindow 150,260,546,490 Clean)",
            "[3 ms] [tid 1] widgets.place (win=c3 part=window cls=CleanWindow rect=150,260,546,490 "
            "strip=150,260,546,46 folded=0 user=0 held=0)",
            "[3 ms] [tid 1] widgets.end (win=c3)",
            "[4 ms] [tid 1] widgets.stack (wins=a1,b2)",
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
        self.assertEqual((wins[0].want, wins[1].want), ((110, 120, 640, 460), None))


class CoverTest(unittest.TestCase):
    def test_a_dialog_over_the_desktop_layer_covers_it_whatever_was_written_last(self):
        # The settings centre over the weather window's title strip; the
        # desktop layer was written again after it (a screen change redraws
        # it), as seed 34567 had them when its press held the settings centre.
        from monkey_lib.ui import Ui
        lines = [
            "[1 ms] [tid 1] widgets.begin (win=b2 BoxSettingsDlg 0,152,800,600 Settings)",
            "[1 ms] [tid 1] widgets.end (win=b2)",
            "[2 ms] [tid 1] widgets.begin (win=a1 DVBackgroundWindow 0,0,1024,767 Dovrel)",
            "[2 ms] [tid 1] widget (win=a1 part 272,276,350,44 DVWeatherWindow p1)",
            "[2 ms] [tid 1] widgets.end (win=a1)",
            "[3 ms] [tid 1] widgets.stack (wins=a1,b2)",
        ]
        run = Ui.__new__(Ui)
        run.screen = Screen()
        unread = [lines]
        run.screen.trace.new_lines = lambda: unread.pop() if unread else []
        run.size = (1024, 768)
        run.mapped_windows = lambda: {0xa1, 0xb2}
        self.assertEqual(run.cover_at(534, 298), "BoxSettingsDlg")
        self.assertEqual(run.cover_at(900, 298), None)
        run.screen.stack = ["b2", "a1"]  # were the layer on top, its part would show
        self.assertEqual(run.cover_at(534, 298), "DVWeatherWindow")


class PassTest(unittest.TestCase):
    def test_what_a_window_wants_is_the_passs_and_where_it_stands_the_traces(self):
        fit_pass = passes_of([
            "07:05:40.796 [fit] areas 0,0 1280x800@1",
            "07:05:40.796 [fit] DVBoxWindow want=110,120 640x440@1 user=0 folded=0 strip=32 least=640x0 "
            "-> 110,120 640x440",
            "07:05:40.796 [fit] BoxSettingsDlg want=240,100 800x600@0 user=1 folded=0 strip=46 least=0x0 "
            "-> 240,100 800x600"])[0]
        # The trace wrote the box last before it was dragged where it stands: what it wants is stale there.
        wins = [Win("p1", "DVBoxWindow", (110, 120, 640, 440), None, False, False, False, want=(0, 0, 640, 440)),
                Win("b2", "BoxSettingsDlg", (240, 100, 800, 600), None, False, False, False, own=True)]
        fresh = with_pass_wants(wins, fit_pass)
        self.assertEqual([(w.want, w.user) for w in fresh], [((110, 120, 640, 440), False), ((240, 100, 800, 600), True)])
        self.assertEqual(stands_as_passed(fresh, fit_pass), [])
        moved = [fresh[0], Win("b2", "BoxSettingsDlg", (240, 300, 800, 600), None, False, False, False, own=True)]
        self.assertEqual(len(stands_as_passed(moved, fit_pass)), 1)
        held = [fresh[0], Win("b2", "BoxSettingsDlg", (240, 300, 800, 600), None, False, False, True, own=True)]
        self.assertEqual(stands_as_passed(held, fit_pass), [])
        # Another window between the pass and the trace: nothing is said.
        self.assertEqual(with_pass_wants(fresh[:1], fit_pass)[0].want, (110, 120, 640, 440))
        self.assertEqual(stands_as_passed(moved[1:], fit_pass), [])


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

    def test_a_place_the_user_set_stands(self):
        placed = Win("t", "DVTodoWindow", (40, 150, 301, 225), None, False, True, False, want=(40, 150, 460, 450))
        cases = [
            # (now, screen, fault)
            (win("t", (40, 150, 460, 450), want=(40, 150, 460, 450), user=True), (1280, 800), None),
            (win("t", (200, 240, 460, 450), want=(40, 150, 460, 450), user=True), (1280, 800), "is at 200,240"),
            (win("t", (200, 240, 460, 450), want=(200, 240, 460, 450), user=True), (1280, 800), "wants 200,240"),
            (win("t", (40, 150, 460, 450), want=(40, 150, 460, 450)), (1280, 800), "no longer marked"),
            (win("t", (40, 150, 301, 225), want=(40, 150, 301, 225), user=True), (1280, 800), "wants 40,150,301"),
            # No room at the user's place: it may stand elsewhere.
            (win("t", (20, 110, 460, 450), want=(40, 150, 460, 450), user=True), (480, 560), None),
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
