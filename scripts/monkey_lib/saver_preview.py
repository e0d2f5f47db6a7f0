"""The screen saver's preview: the settings centre's "立即预览" starts the
screen saver (`Glimra /s`) detached, as a program the user opens, and its
page covers the whole screen until its own exit button ("退出屏保", at the
page's top right) is clicked. The run hands it over like any program the
user opens (it is no process the program left running) and, after the
action that started it, leaves it by that button to get the desktop back."""
import os
import time

from monkey_lib.procs import all_pids, open_bytes, proc_cmdline, wait_until

PROGRAM = "Glimra"
ARGUMENT = "/s"
TRIES = 3


def is_preview(cmdline):
    """True for the command line of the screen saver run full screen."""
    words = cmdline.split()
    return bool(words) and os.path.basename(words[0]) == PROGRAM and ARGUMENT in words[1:]


def exit_button_spots(rect):
    """Where the exit button's middle is on a page over `rect` (x, y, w, h):
    the built-in page's (3.4 % of the screen's shorter side from the top
    right, its text 1.6 % of it, 14 to 23 px) and the one the saver adds to
    a page without one (24 px from the top, 28 px from the right, its text
    16 px)."""
    x, y, w, h = rect
    v = min(w, h) / 100.0
    font = min(23.0, max(14.0, 1.6 * v))
    off = 3.4 * v
    width = 18 + 0.5 * font + 4 * font * 1.16 + 2.8 * font + 3
    height = max(18.0, 1.2 * font) + 1.4 * font + 3
    built_in = (int(x + w - off - width / 2), int(y + off + height / 2))
    added = (int(x + w - 28 - (52 + 4 * 16 * 1.16 + 3) / 2), int(y + 24 + (16 + 28 + 3) / 2))
    return [built_in] + ([added] if added != built_in else [])


class SaverPreview:
    """Mixed into the explorer's run: the previews it leaves."""

    def previews(self):
        """The ids of the run's screen saver previews that run now."""
        mark = ("DV_MONKEY_RUN=" + self.root).encode()
        return [pid for pid in all_pids() if pid != os.getpid() and is_preview(proc_cmdline(pid))
                and mark in open_bytes("/proc/%d/environ" % pid)]

    def preview_window(self, pid):
        """(x, y, w, h) of the preview's largest window once it shows, or None."""
        found = []

        def shows():
            rects = []
            for wid in self.xdo("search", "--onlyvisible", "--pid", pid).split():
                values = dict(line.split("=", 1) for line in self.xdo("getwindowgeometry", "--shell", wid).split()
                              if "=" in line)
                try:
                    rects.append(tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")))
                except (KeyError, ValueError):
                    continue
            found[:] = sorted(rects, key=lambda r: r[2] * r[3])[-1:]
            return bool(found) and found[0][2] * found[0][3] >= 0.5 * self.size[0] * self.size[1]
        wait_until(shows, 20 * self.slow, 0.25)
        return found[0] if found else None

    def leave_previews(self):
        """Leaves each preview that runs by its exit button; what was done,
        as text (None when none runs)."""
        said = []
        for pid in self.previews():
            rect = self.preview_window(pid)
            if rect is None:
                said.append("the screen saver's preview (pid %d) showed no window" % pid)
                continue
            # The page loads, then its button fades in.
            time.sleep(2.0 * self.slow)
            gone = False
            for attempt in range(TRIES):
                for x, y in exit_button_spots(rect):
                    self.click(x, y)
                    if wait_until(lambda: not os.path.exists("/proc/%d" % pid) or pid not in self.previews(),
                                  4 * self.slow, 0.2):
                        said.append("the screen saver's preview (pid %d) left by its exit button at %d,%d"
                                    % (pid, x, y))
                        gone = True
                        break
                if gone:
                    break
            if not gone:
                said.append("the screen saver's preview (pid %d) did not end on its exit button" % pid)
                self.notes.append(said[-1])
        self._mapped = None
        return "; ".join(said) or None
