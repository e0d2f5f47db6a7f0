"""A list import of many tasks among the explorer's actions: the to-do
window's tab menu, "导入清单...", a text file of the explorer's own with many
tasks typed into the file chooser, and the summary box answered only once the
widget trace has had time to write what closed before it (its dump then runs
inside the box's loop, where a window deleted meanwhile once ended the
program). The tasks imported are among the values read before the end, and
the judges want them kept like every other to-do.

Drawn from a stream of the seed's own, as an action after an action of the
table (the table's draws stay as they were), in every run but those with
planted losses; DV_MONKEY_LIST_IMPORT=0 leaves it out."""
import os
import random
import time

from monkey_lib import window_fit
from monkey_lib.ui import centre

ENABLED_BY = "DV_MONKEY_LIST_IMPORT"
SHARE = 0.04           # of the actions an import follows
TASKS = (12, 57, 120)  # how many tasks a list holds
BOX_HELD_S = 0.6       # the summary box waits this long: the trace writes 0.15 s after a change


def drawn_in_runs():
    """Whether this process's runs draw the imports: never where the window
    drags are left out (a seed replayed as it ran before either was drawn)."""
    return os.environ.get(ENABLED_BY, "1") != "0" and window_fit.drawn_in_runs()


class Plan:
    """The seed's own stream of imports: after each action, whether one follows."""

    def __init__(self, seed, planted=()):
        self.rng = random.Random("list import %d" % seed)
        self.enabled = not planted and drawn_in_runs()

    def due(self):
        return self.enabled and self.rng.random() < SHARE

    def tasks(self):
        return self.rng.choice(TASKS)


def list_text(count, rng):
    """A list as the program exports it: a heading and one task a line, some
    done, some with their own lines of text."""
    lines = ["# 导入 %d" % count, ""]
    for n in range(1, count + 1):
        lines.append("- [%s] 任务 %d %s" % ("x" if rng.random() < 0.2 else " ", n, rng.choice(("", "买牛奶", "Budget", "交报告"))))
    return "\n".join(lines) + "\n"


class ListImport:
    """Mixed into the explorer's run: the import and its file."""

    def act_list_import(self):
        todos = [w for w in self.program_windows("TodoWindow") if w.of_kind("tab")]
        if not todos:
            return "list import (no to-do list shows)"
        todo = todos[-1]
        _, rect, name = todo.of_kind("tab")[0]
        x, y = centre(rect)
        if not self.spot_is(todo, x, y):
            return "list import: the tab %r is covered" % name
        count = self.import_plan.tasks()
        path = os.path.join(self.out, "import-%d.txt" % len(self.log))
        with open(path, "w", encoding="utf-8") as f:
            f.write(list_text(count, self.import_plan.rng))
        menu = self.menu_at(x, y)
        if menu is None:
            return "list import: no menu on the tab %r" % name
        since = self.screen.seq
        if not self.choose(menu, "导入清单..."):
            self.escape_open()
            return "list import: no import entry on the tab %r" % name
        chooser = self.wait_shown(since, lambda w: "FileDialog" in w.cls and w.of_kind("field"), 4)
        if chooser is None:
            return "list import: no file chooser showed"
        field = chooser.of_kind("field")[-1]
        self.click(*centre(field[1]))
        self.keys("ctrl+a")
        self.xdo("type", "--delay", 10, path)
        since = self.screen.seq
        self.keys("Return")
        summary = self.wait_shown(
            since, lambda w: "MessageBox" in w.cls and w.find(("button",), self.labels("确定", "OK")), 6)
        if summary is None:
            return "list import of %d tasks into %r: no summary showed" % (count, name)
        time.sleep(BOX_HELD_S * self.slow)
        self.click_button(summary, "确定", "OK")
        return "list import of %d tasks into %r, its summary answered" % (count, name)
