"""The settled read: once the actions are done, what is open is closed, the
stores are waited for until nothing writes them for a while, and every
value is read, with the places of the windows and the tabs the boxes show
as the screen has them. What is read then is what the user has, and what
the end must keep."""
import glob
import os
import time

from monkey_lib import box_screen, desktop_files, rules, stores

SETTLE_QUIET_S = 2.5   # the stores count as settled after this long without a write
SETTLE_MAX_S = 20


def stale_desk_layouts(data_root, arranged_at):
    """The desk layouts (by file name) last written before the run arranged
    the desktop's items at `arranged_at` (None: it never did): the cells
    they hold are not those that show, which the end writes."""
    if arranged_at is None:
        return set()
    stale = set()
    for path in glob.glob(os.path.join(data_root, "data", "userv1-desk-*.json")):
        try:
            if os.stat(path).st_mtime <= arranged_at:
                stale.add(os.path.basename(path))
        except OSError:
            continue
    return stale


class Settle:
    """Mixed into the explorer's run: the settled read."""

    def settle(self, keep_open=False):
        """Closes what is open (unless `keep_open`: the quit dialog an action
        opened waits for the end) and waits until no store has been written
        for a while: what is read then is what the user has."""
        if not keep_open:
            pressed = self.escape_open(3)
            said = " ".join(["Escape"] * pressed) or "nothing open"
            if self.close_settings_centre():
                said += ", the settings centre closed (it did not have the keyboard)"
            self.log.append("settle: %s, then wait for the stores" % said)
        last = stores.fingerprint(self.data_root, self.desktops)
        quiet = start = time.monotonic()
        while time.monotonic() - start < SETTLE_MAX_S:
            time.sleep(0.25)
            now = stores.fingerprint(self.data_root, self.desktops)
            if now != last:
                last, quiet = now, time.monotonic()
            elif time.monotonic() - quiet >= SETTLE_QUIET_S:
                break
        errors = []
        self.settled_fingerprint = last
        self.settled = stores.snapshot(self.data_root, errors, self.desktops)
        self.stake.take("at the settled read", self.data_root)
        self.shown_places = self.arrangement()
        self.note_wants()
        self.shown_tabs = box_screen.shown_tabs(
            [(b.rect, [(k, t) for k, _, t in b.of_kind("tab")]) for b in self.boxes()], self.settled)
        self.launchers = desktop_files.launchers_to(self.desktops, "dovrel64")
        self.stale_cells = stale_desk_layouts(self.data_root, self.arranged_at)
        for e in errors:
            self.notes.append("before the end: %s" % e)
        # What the last change's judges found already is not told again.
        told = {(rule, said.split(" (found after ")[0]) for rule, said in self.found}
        self.found += [b for b in rules.judge_all(rules.SETTLED_READ, self) if b not in told]

    def close_settings_centre(self):
        """Closes the settings centre that still shows without the keyboard
        (a note took it): a click on its empty top strip gives it the keyboard,
        and Escape closes it. Left open it may cover the last free spots of a
        desktop full of items, where the desktop's menu opens for the end."""
        seen = False
        for _ in range(2):
            self._mapped = None
            mapped = self.mapped_windows()
            shown = [w for w in self.screen.shown() if "Settings" in w.cls and int(w.win, 16) in mapped
                     and w.of_kind("row")]
            if not shown:
                break
            seen = True
            x, y, w, _ = shown[-1].rect
            self.click(x + w // 2, y + 8)
            time.sleep(0.2)
            self.keys("Escape")
            time.sleep(0.4)
        self._mapped = None
        mapped = self.mapped_windows()
        return seen and not any("Settings" in w.cls and int(w.win, 16) in mapped for w in self.screen.shown())

