"""The next start: the program started again over what the end left, let
settle its first places and ended by SIGTERM. Each window of the desktop
layer wants after it exactly what it wanted before the end (its place and
unfolded size at its scale, its fold, the user's mark: what the stores
keep); the boxes, notes and the to-do list stack as they stacked before the
end (a window the user moved or raised stays above the ones it was above);
and each stands where the one fitting places it from that on the screen
now: where the windows under it are the ones that lay under it before the
end, standing as they stood, it stands as it stood. And every value kept
after the first end is kept after the next start's end too (the to-dos a
start prunes behind a repeating one excepted)."""
import os
import signal
import subprocess
import time
from collections import Counter

from monkey_lib import desktop_files, fit_log, history, outside, plants, program_faults, rules, stores, todo_values
from monkey_lib.judges import losses_by_rule
from monkey_lib.places import ARRANGED, arranged
from monkey_lib.procs import Failure, describe_returncode, has_phase, live_trace, wait_until
from monkey_lib.ends import HARD_WAIT_S

# A start places its windows once everything on the desktop stands (its first
# places), within a minute (DVDesktopWindow::SettleFirstPlaces).
FIRST_PLACES = "desk.firstPlaces"
FIRST_PLACES_S = 70
# Windows whose wanted size follows a rule of their own (the weather's rows,
# the news' width): known across a start by their place.
SIZE_RULED = ("DVWeatherWindow", "DVNewsWindow")
RULE = "arrangement"


def identity(window):
    """What a window of a pass is known by across a start: its class, what
    it wants (the place only, for one whose size follows its own rule) and
    the scale that was given at."""
    want = tuple(window.want[:2]) if window.cls in SIZE_RULED else tuple(window.want)
    return window.cls, want, window.scale


def restart_faults(before, after):
    """The windows of the desktop layer in the pass `after` the next start
    against those of the pass `before` the end (fit_log.FitPass). Texts."""
    was = [w for w in before.windows if w.cls in fit_log.LAYER]
    now = [w for w in after.windows if w.cls in fit_log.LAYER]
    free = list(was)
    pairs = {}
    for i, w in enumerate(now):
        j = next((k for k, v in enumerate(free) if v is not None and identity(v) == identity(w)), None)
        if j is not None:
            pairs[i] = free[j]
            free[j] = None
    faults = []
    unpaired = [w for i, w in enumerate(now) if i not in pairs]
    for w in [v for v in free if v is not None]:
        other = [u for u in unpaired if u.cls == w.cls]
        faults.append("%s wanted %s@%g before the end; the next start shows none that wants it%s" % (
            w.cls, fit_log.text(w.want), w.scale,
            " (%s)" % "; ".join("one wants %s@%g" % (fit_log.text(u.want), u.scale) for u in other) if other else ""))
    for w in unpaired:
        if not any(v is not None and v.cls == w.cls for v in free):
            faults.append("%s, which wants %s@%g, shows at the next start; none wanted that before the end" % (
                w.cls, fit_log.text(w.want), w.scale))
    paired = {id(v) for v in pairs.values()}
    stacked_was = [v for v in was if id(v) in paired and v.cls in ARRANGED]
    stacked_now = [w for i, w in enumerate(now) if i in pairs and w.cls in ARRANGED]
    if [identity(v) for v in stacked_was] != [identity(w) for w in stacked_now]:
        faults.append("the boxes, notes and the to-do list %s (lowest first): %s before the end; %s at the next "
                      "start" % (STACKED_OTHERWISE, _stack_text(stacked_was), _stack_text(stacked_now)))
    stands = {}
    for i, w in enumerate(now):
        o = pairs.get(i)
        if o is None:
            continue
        if (w.folded, w.user) != (o.folded, o.user):
            faults.append("%s (wanting %s) was%s folded%s before the end; at the next start it is%s folded%s" % (
                w.cls, fit_log.text(w.want), "" if o.folded else " not", ", placed by the user" if o.user else "",
                "" if w.folded else " not", ", placed by the user" if w.user else ""))
            continue
        under_now = Counter(identity(v) for v in now[:i])
        under_was = Counter(identity(v) for v in was[:was.index(o)])
        same_under = under_now == under_was and all(stands.get(j) for j in range(i) if j in pairs)
        # The windows above it that the user placed (a dialog among them):
        # one that stands where the user put it keeps a window that must
        # move from under it.
        same_above = _placed_above(after, w) == _placed_above(before, o)
        if same_under and same_above and tuple(w.shown) != tuple(o.shown):
            faults.append("%s stood at %s before the end; the next start shows it at %s: it wants what it wanted "
                          "(%s@%g), over the same windows standing as they stood, under the same windows the user "
                          "placed" % (w.cls, fit_log.text(o.shown), fit_log.text(w.shown), fit_log.text(w.want),
                                      w.scale))
        stands[i] = tuple(w.shown) == tuple(o.shown)
    return faults


STACKED_OTHERWISE = "stack otherwise than before the end"


def _stack_text(windows):
    return ", ".join("%s %s" % (w.cls[2:], fit_log.text(w.want)) for w in windows)


def _placed_above(fit_pass, window):
    """What the windows above `window` in a pass that the user placed want,
    and their folds (a folded one keeps a window from under its strip alone)."""
    at = next(i for i, v in enumerate(fit_pass.windows) if v is window)
    return Counter((identity(v), v.folded) for v in fit_pass.windows[at + 1:] if v.user)


class NextStart:
    """Mixed into the explorer's run: its next start, and the judges of it."""

    def next_start(self):
        """Starts the program again, ends it, and judges what it showed and kept."""
        broken = []
        try:
            self.copy_data("data-after-end")
            # The next start writes its diagnostics anew (the first run's are set aside).
            self.fit_reader = None
            nxt = self.start_program("next-start")
            self.program_next = nxt
            shown = self.settled_arrangement()
            self.next_pass = self.fit_log().last()
            self.note_wants()
            self.shot("next-start-ready")
            nxt.send_signal(signal.SIGTERM)
            try:
                nxt.wait(HARD_WAIT_S)
                if nxt.returncode != 0:
                    broken.append(("next-start", "the next start did not end with 0 on SIGTERM (%s)"
                                   % describe_returncode(nxt.returncode)))
            except subprocess.TimeoutExpired:
                nxt.kill()
                nxt.wait(30)
                broken.append(("next-start", "the next start did not end within %d s of SIGTERM"
                               % HARD_WAIT_S))
            self.copy_data("data-after-next-start")
            broken += self.check_next_start(shown)
            broken += rules.judge_all(rules.NEXT_START, self, shown)
        except Failure as e:
            broken.append((e.rule, str(e)))
        return broken

    def settled_arrangement(self, seconds=8):
        """What the next start shows once it has settled its first places
        (once everything on the desktop stands, a few seconds after "ready"
        on a slow machine; within a minute) and the windows and the
        fitting's passes stop changing: the places of its boxes, notes and
        to-do list."""
        if not wait_until(lambda: has_phase(live_trace(self.program_next.pid), FIRST_PLACES, detail=True),
                          FIRST_PLACES_S * self.slow, 0.25):
            self.notes.append("the next start did not settle its first places within %d s" % FIRST_PLACES_S)
        last, same_since = None, time.monotonic()
        deadline = time.monotonic() + seconds * self.slow
        while time.monotonic() < deadline:
            self.next_places = self.arrangement()
            fit_pass = self.fit_log().last()
            now = (arranged(self.next_places), repr((fit_pass.areas, fit_pass.windows)) if fit_pass else None)
            if now != last:
                last, same_since = now, time.monotonic()
            elif time.monotonic() - same_since >= 1.5:
                break
            time.sleep(0.25)
        return last[0] if last else None

    def check_next_start(self, shown):
        """The next start shows what the one fitting places from what each
        window wanted before the end, and what it keeps after its own end is
        what was kept before (losses already said after the first end are
        not said again)."""
        broken = []
        before, after = getattr(self, "before_end_pass", None), getattr(self, "next_pass", None)
        if self.before_end is None:
            before = None  # nothing was read right before the end (the user's own quit)
        if before is not None and after is not None:
            faults = restart_faults(before, after)
            faults += ["the fitting's rules: %s" % said for _, said in fit_log.judge_pass(after)]
            if faults:
                broken.append((RULE, "the next start does not show what showed before the end: %s"
                               % "; ".join(faults)))
        elif before is not None:
            broken.append(("monkey", "the next start was not judged: its diagnostics (diag/config.log) wrote no "
                                     "pass of the fitting"))
        if self.settled is None:
            return broken
        errors = []
        later = stores.snapshot(self.data_root, errors, self.desktops)
        broken += [("store", "after the next start: %s" % e) for e in errors]
        held = {outside.item_key_path(k) for k, v in self.after_end["items"].items() if v.startswith("tab ")}
        pruned, cleared = todo_values.pruned_at_start(self.after_end["todos"])
        # A start writes the program's launcher anew: a layout the program
        # keeps arranged is packed anew then (every item still has a cell).
        repacked = history.auto_arranged(self.data_root)

        def allowed(kind, key):
            if kind == "items" and ": " in key and outside.item_key_path(key) in held:
                # The desktop's grid leaves out what a box holds: a start
                # takes such an item off the desktop (and only such an item).
                return lambda value: True
            if self.launcher_renamed_back(kind, key):
                return lambda value: True
            if kind == "todos" and key.split(" ", 1)[0] in pruned:
                # A completed occurrence behind a repeating to-do: each start prunes it.
                return lambda value: value is None
            if kind == "todos" and key.endswith(" repeat source") and key.split(" ", 1)[0] in cleared:
                # The live one of such a series forgets its source.
                return lambda value: value == ""
            if kind == "items" and key.endswith(stores.CELL) and key.split(": ", 1)[0] in repacked:
                return lambda value: value is not None
            if kind == "items" and key.endswith(stores.CELL):
                # Where the end wrote it (what showed before the end), or
                # anywhere when a box covered it (the start moves it off).
                wrote = self.after_end["items"].get(key)
                under = self.cell_under_box_judge(key, (shown or Counter()).elements(), [wrote])
                same = self.allowed(kind, key)
                return lambda value: value == wrote or any(j is not None and j(value) for j in (under, same))
            return self.allowed(kind, key)
        self.after = later
        _, losses = stores.compare(self.settled, later, allowed, self.appeared)
        fresh = [loss for loss in losses if loss not in getattr(self, "losses_after_end", set())]
        broken += losses_by_rule(fresh, "read before the end are not kept after the next start")
        return broken

    def launcher_renamed_back(self, kind, key):
        """True for a launcher of the program under another name than its own
        (a user renamed it, or copied it), and its items: a start renames one
        such launcher to the program's own name and deletes the others."""
        own = desktop_files.own_launcher_key(self.settled["settings"])
        if kind == "items":
            path = outside.item_key_path(key)
        elif kind == "desktop":
            top, _, rest = desktop_files.file_key(key).partition("/")
            if "%s/%s" % (top, rest) == own:
                return False
            path = next((os.path.join(d, rest) for d in self.desktops if os.path.basename(d.rstrip("/")) == top), None)
        else:
            return False
        return path in self.launchers and os.path.basename(path) != os.path.basename(own or "")


# The self-test's loss of the stacking: a copy of the program that, once the
# next start's windows stand, puts the topmost of the boxes, notes and the
# to-do list under the lowest of them (monkey_lib/program_faults.py).
PLANT_STACK = "the stacking lost by a restart"


def _plant_stack(run):
    run.env[program_faults.STACK_TURNED_AT] = "1"
    return "the program's copy puts the topmost of its boxes, notes and to-do list under the others at the next " \
           "start", STACKED_OTHERWISE


plants.register(PLANT_STACK, RULE, _plant_stack, None)
plants.PROGRAM_FAULTS[PLANT_STACK] = "stack_turned"
