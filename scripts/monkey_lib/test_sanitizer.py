"""Checks of the sanitizer rule's reader (sanitizer.py): every report a run's
instrumented processes leave is found and named by its first line and the
frames that met the fault; a run without one has none.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import sanitizer  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ASAN = """=================================================================
==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6060001d1c58 at pc 0x55d1 bp 0x7ffc sp 0x7ffc
READ of size 4 at 0x6060001d1c58 thread T0
    #0 0x55d1a in DVDesktopWindow::RenameItem(DeskGridItem*) src/dovrel/desktop/hub/DVDesktopWindowFiles.cpp:105
    #1 0x55d1b in DesktopMenu::RunItemMenuChoice(QAction*, DeskGridItem*) src/dovrel/desktop/menus/DesktopMenu.cpp:113
    #2 0x55d1c in QtPrivate::FunctorCall<QtPrivate::IndexesList<0>, void>::call() /usr/include/qt5/QtCore/x.h:152
    #3 0x7fcf  (/lib/x86_64-linux-gnu/libQt5Core.so.5+0x2e8f8e)
    #4 0x55d1d in DesktopMenu::envEditItem(DeskGridItem*) src/dovrel/desktop/dv_desktop_autogen/X/moc_DesktopMenu.cpp:49
    #5 0x55d1e in DesktopMenu::ShowItemMenu(DeskGridItem*, QPoint const&) ../src/dovrel/desktop/menus/Menu.cpp:143
    #6 0x55d1f in DVDesktopWindow::contextMenuEvent(QContextMenuEvent*) ../src/dovrel/desktop/hub/Input.cpp:418
    #7 0x55d20 in DVDesktopWindow::event(QEvent*) ../src/dovrel/desktop/hub/DVDesktopWindowEvents.cpp:374

0x6060001d1c58 is located 24 bytes inside of 64-byte region
freed by thread T0 here:
    #0 0x7f00 in operator delete(void*, unsigned long)
"""
UBSAN = ("src/dovrel/boxes/list/DeskBoxList.cpp:77:12: runtime error: member call on address 0x60b0 which does not "
         "point to an object of type 'QListWidgetItem'\n    #0 0x55 in DeskBoxList::runItemMenuChoice(...) x.cpp:77\n")


class ReportsTest(unittest.TestCase):
    def setUp(self):
        self.world = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.world)

    def test_each_report_is_named_by_its_fault_and_frames(self):
        folder = os.path.join(self.world, sanitizer.REPORTS)
        os.makedirs(folder)
        for name, text in (("asan.4242", ASAN), ("ubsan.4243", UBSAN), ("asan.4244", "")):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        out = os.path.join(self.world, "program.out")
        with open(out, "w") as f:
            f.write("qt.qpa: something\n" + ASAN)
        found = {where: head for where, head, _ in sanitizer.reports(self.world, [out])}
        self.assertEqual(sorted(found), ["asan.4242", "program.out", "ubsan.4243"])
        self.assertEqual(found["asan.4242"], "ERROR: AddressSanitizer: heap-use-after-free on address 0x6060001d1c58 "
                         "(at DVDesktopWindow::RenameItem < DesktopMenu::RunItemMenuChoice < DesktopMenu::ShowItemMenu "
                         "< DVDesktopWindow::contextMenuEvent)")
        self.assertIn("runtime error: member call", found["ubsan.4243"])
        self.assertIn("DeskBoxList::runItemMenuChoice", found["ubsan.4243"])

    def test_a_clean_run_has_none(self):
        out = os.path.join(self.world, "program.out")
        with open(out, "w") as f:
            f.write("ready\nthe error box: could not rename\n")
        self.assertEqual(sanitizer.reports(self.world, [out]), [])

    @unittest.skipUnless(shutil.which("cc"), "no C compiler")
    def test_the_planted_fault_reports_into_the_world(self):
        mark = sanitizer.plant_report(ROOT, self.world, {"PATH": os.environ.get("PATH", "")})
        found = sanitizer.reports(self.world)
        self.assertEqual(len(found), 1, found)
        self.assertIn("heap-buffer-overflow", found[0][1])
        self.assertIn(mark, found[0][1])


if __name__ == "__main__":
    unittest.main()
