"""The judge of the fitting's passes (fit_log.py): each window where its
rules place it from what it wants and the title strips under it, worked
out row by row; and the reading of the passes from the diagnostics as the
program writes, cleans away and sets aside its log."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import fit_log  # noqa: E402
from monkey_lib.fit_log import FitLog, judge_pass, passes_of  # noqa: E402


def line(cls, want, shown, user=0, folded=0, strip=32, least="0x0", scale=1):
    return "07:05:40.796 [fit] %s want=%s@%g user=%d folded=%d strip=%d least=%s -> %s" % (
        cls, want, scale, user, folded, strip, least, shown)


def one_pass(*windows, areas="0,0 1280x800@1"):
    return passes_of(["07:05:40.796 [fit] areas " + areas] + list(windows))[0]


class RulesTest(unittest.TestCase):
    def faults(self, *windows, areas="0,0 1280x800@1"):
        return judge_pass(one_pass(*windows, areas=areas))

    def test_a_real_pass_is_right(self):
        # Seed 6102 before its end: the toolbox 2 px left of what it wants,
        # off the news window's strip.
        self.assertEqual(self.faults(
            line("DVBoxWindow", "110,120 640x440", "110,120 640x440", least="640x0"),
            line("DVTodoWindow", "790,230 460x450", "790,230 460x450", strip=42),
            line("DVNewsWindow", "780,367 500x482", "780,367 500x44", folded=1, strip=44, least="500x0"),
            line("DVToolboxWindow", "262,380 520x420", "260,380 520x420", least="320x240"),
            line("DVNoteWindow", "473,81 460x190", "473,81 460x190", user=1, strip=38, least="340x140"),
            areas="0,0 1600x1200@1"), [])

    def test_each_rule_broken_is_found(self):
        box = line("DVBoxWindow", "110,120 640x440", "110,120 640x440")
        cases = {
            # (the window over the box, what is said)
            "over a strip it need not cover": (
                line("BoxSettingsDlg", "240,100 800x600", "240,100 800x600", scale=0), "over the title strip of"),
            "not the nearest clear place": (
                line("BoxSettingsDlg", "240,100 800x600", "240,190 800x600", scale=0), "240,152"),
            "not at its wanted place though clear": (
                line("DVNoteWindow", "790,20 460x190", "700,20 460x190"), "its wanted place"),
            "not cut to the screen": (line("DVNoteWindow", "100,200 1400x190", "0,200 1400x190"), "1280x190"),
            "unfolded though folded": (line("DVNoteWindow", "790,20 460x190", "790,20 460x190", folded=1), "460x32"),
            "below its least size": (line("DVNoteWindow", "790,20 300x100", "790,20 300x100", least="340x140"),
                                     "790,20 340x140"),
        }
        for name, (upper, said) in cases.items():
            with self.subTest(name):
                found = self.faults(box, upper)
                self.assertEqual(len(found), 1, found)
                self.assertIn(said, found[0][1])

    def test_what_the_rules_allow(self):
        box = line("DVBoxWindow", "110,120 640x440", "110,120 640x440")
        cases = {
            "the user's own place over a strip": line("DVNoteWindow", "300,110 460x190", "300,110 460x190", user=1),
            "the nearest clear place, the higher of a tie": line(
                "BoxSettingsDlg", "240,100 800x600", "240,152 800x600", scale=0),
            # Hangs from its strip: cut where the screen ends below it.
            "a layer window cut below": line("DVTodoWindow", "790,600 460x450", "790,600 460x200", strip=42),
            # Its least height keeps a body: moved up to show it.
            "a layer window kept at its least height": line(
                "DVTodoWindow", "790,760 460x450", "790,716 460x84", strip=42),
            "a window that does not fit, moved in": line("DVNoteWindow", "1100,20 460x190", "820,20 460x190"),
        }
        for name, upper in cases.items():
            with self.subTest(name):
                self.assertEqual(self.faults(box, upper), [])

    def test_where_no_place_is_clear_only_the_area_counts(self):
        # The box's strip spans the screen: every place of the note covers it.
        box = line("DVBoxWindow", "0,0 800x600", "0,0 800x600", strip=600)
        self.assertEqual(self.faults(box, line("DVNoteWindow", "100,100 460x190", "40,10 460x190"),
                                     areas="0,0 800x600@1"), [])
        found = self.faults(box, line("DVNoteWindow", "100,100 460x190", "500,10 460x190"), areas="0,0 800x600@1")
        self.assertEqual(len(found), 1)
        self.assertIn("not a place of its size", found[0][1])

    def test_where_no_place_is_clear_the_fewest_handles_are_hidden(self):
        # As the program writes a pass now: whether a window hangs from its
        # strip, follows the primary screen, and its handles.
        def told(cls, want, shown, strip, handles, anchored=1):
            return ("07:05:40.796 [fit] %s want=%s@1 user=0 folded=0 strip=%d least=0x0 anchored=%d primary=0 "
                    "handles=%s -> %s" % (cls, want, strip, anchored, handles, shown))
        box = told("DVBoxWindow", "0,0 800x600", "0,0 800x600", 600, "0/100/0,0/100/1")
        self.assertEqual(self.faults(box, told("DVNoteWindow", "100,100 460x190", "100,100 460x190", 38, "-", anchored=0),
                                     areas="0,0 800x600@1"), [])
        found = self.faults(box, told("DVNoteWindow", "100,100 460x190", "40,10 460x190", 38, "-", anchored=0),
                            areas="0,0 800x600@1")
        self.assertEqual(len(found), 1)
        self.assertIn("hides the fewest buttons", found[0][1])
        # Wanted where it hides a handle: moved to the nearest place that hides none.
        # One that hangs from its strip is cut the most low down, where it covers the least.
        self.assertEqual(self.faults(box, told("DVNoteWindow", "100,100 460x190", "100,524 460x76", 38, "-"),
                                     areas="0,0 800x600@1"), [])
        self.assertEqual(self.faults(box, told("DVNoteWindow", "20,100 460x190", "100,100 460x190", 38, "-", anchored=0),
                                     areas="0,0 800x600@1"), [])

    def test_a_window_that_must_move_keeps_its_strip_from_under_a_window_the_user_placed_above_it(self):
        # Seed 5018 on 1280x800: the toolbox, off the note's strip, goes
        # below the to-do's strip and right of the settings centre the user
        # placed above it, whose place holds whatever lies under it.
        def toolbox(shown):
            return line("DVToolboxWindow", "758,54 468x378", shown, least="320x240")
        under = (line("DVBoxWindow", "110,120 640x440", "110,120 640x440", least="640x0"),
                 line("DVNoteWindow", "790,20 460x190", "790,20 460x190", strip=38, least="340x140"),
                 line("DVTodoWindow", "790,230 460x450", "790,230 460x450", strip=42))

        def dialog(user):
            return line("BoxSettingsDlg", "0,87 800x600", "0,87 800x600", user=user, strip=54, least="650x482",
                        scale=0)
        self.assertEqual(self.faults(*under, toolbox("800,272 468x378"), dialog(1)), [])
        found = self.faults(*under, toolbox("758,272 468x378"), dialog(1))
        self.assertEqual(len(found), 1, found)
        self.assertIn("800,272 468x378 (the nearest place that covers no title strip under it, its own strip", found[0][1])
        # A window above that the user did not place moves itself: no bar.
        self.assertEqual(self.faults(*under, toolbox("758,272 468x378"), dialog(0)), [])
        # Where no clear place keeps the strip from under it, the nearest clear place.
        self.assertEqual(self.faults(line("DVNoteWindow", "0,0 800x190", "0,0 800x190", strip=38, least="340x140"),
                                     line("DVTodoWindow", "0,10 460x450", "0,38 460x450", strip=42),
                                     line("BoxSettingsDlg", "0,0 800x600", "0,0 800x600", user=1, strip=54,
                                          scale=0), areas="0,0 800x600@1"), [])

    def test_a_size_given_at_another_scale(self):
        self.assertEqual(self.faults(line("DVBoxWindow", "110,120 640x440", "110,120 800x550", scale=0.8)), [])
        self.assertEqual(len(self.faults(line("DVBoxWindow", "110,120 640x440", "110,120 640x440", scale=0.8))), 1)


class LogTest(unittest.TestCase):
    def test_passes_are_read_as_the_log_grows_is_cleaned_away_and_set_aside(self):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "config.log")
        head = "07:05:40.796 [fit] areas 0,0 1280x800@1\n"
        box = line("DVBoxWindow", "110,120 640x440", "110,120 640x440") + "\n"
        with open(path, "w") as f:
            f.write(head + box + "07:05:40.797 FitWindowsAfterScreenChange | \n" + head)
        log = FitLog(path)
        self.assertEqual(len(log.update().passes), 2)
        self.assertEqual(log.after_change, 1)
        with open(path, "a") as f:
            f.write(box[:30])
        self.assertEqual(log.last().windows, [])
        with open(path, "a") as f:
            f.write(box[30:])
        self.assertEqual([w.cls for w in log.last().windows], ["DVBoxWindow"])
        # Set aside as the program does when it grows large: the rest of the
        # old file first, then the new one from its start.
        with open(path, "a") as f:
            f.write("07:05:41.000 FitWindowsAfterScreenChange | \n")
        os.rename(path, path + ".old")
        with open(path, "w") as f:
            f.write(head + box + box)
        self.assertEqual(len(log.last().windows), 2)
        self.assertEqual(log.after_change, 2)
        os.remove(path)
        self.assertEqual(len(log.last().windows), 2)
        with open(path, "w") as f:
            f.write(head)
        self.assertEqual(log.last().windows, [])
        log.close()

    def test_a_window_line_with_its_handles_is_read_whole(self):
        w = fit_log.parse_window("07:05:40.796 [fit] CleanWindow want=10,20 546x490@0 user=1 folded=0 strip=46 "
                                 "least=400x300 anchored=0 primary=1 handles=0/46/1,12/80/0 -> 10,20 546x490")
        self.assertEqual((w.anchored, w.follows_primary, w.handles), (False, True, [(0, 46, True), (12, 80, False)]))
        self.assertIsNone(fit_log.parse_window("07:05:40.796 [fit] CleanWindow want=10,20 546x490@0 user=1 "
                                               "folded=0 strip=46 least=400x300 anchored=0 primary=1 handles=0/x "
                                               "-> 10,20 546x490"))

    def test_a_window_line_is_read_whole(self):
        w = fit_log.parse_window(line("DVNewsWindow", "-5,367 500x482", "0,367 500x44", user=1, folded=1, strip=44,
                                      least="500x0", scale=1.25))
        self.assertEqual((w.cls, w.want, w.scale, w.user, w.folded, w.strip, w.least, w.shown),
                         ("DVNewsWindow", (-5, 367, 500, 482), 1.25, True, True, 44, (500, 0), (0, 367, 500, 44)))


if __name__ == "__main__":
    unittest.main()
