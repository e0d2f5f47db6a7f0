"""The next start: the program started again over what the end left, let
settle its first places and ended by SIGTERM. It must show the boxes, notes
and to-do list where they showed right before the end (where a start may
move a window itself, the rule of that move holds), and keep after its own
end every value kept after the first one."""
import os
import signal
import subprocess
import time
from collections import Counter

from monkey_lib import box_values, desktop_files, outside, places, rules, stores
from monkey_lib.judges import OPENS_WITH, losses_by_rule, widget_class
from monkey_lib.places import RECT_VALUE, arranged, near, overlaps_another, stacked_boxes
from monkey_lib.procs import Failure, describe_returncode, has_phase, live_trace, wait_until
from monkey_lib.ends import HARD_WAIT_S

# The windows on the desktop layer placed from their own settings at a start.
OWN_STORE_PLACED = ("DVWeatherWindow", "DVNewsWindow")

# A start places its windows once everything on the desktop stands (its first
# places), within a minute (DVDesktopWindow::SettleFirstPlaces).
FIRST_PLACES = "desk.firstPlaces"
FIRST_PLACES_S = 70


class NextStart:
    """Mixed into the explorer's run: its next start, and the judges of it."""

    def next_start(self):
        """Starts the program again, ends it, and judges what it showed and kept."""
        broken = []
        try:
            self.copy_data("data-after-end")
            nxt = self.start_program("next-start")
            self.program_next = nxt
            shown = self.settled_arrangement()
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
        on a slow machine; within a minute) and stops changing: the places
        of its boxes, notes and to-do list."""
        if not wait_until(lambda: has_phase(live_trace(self.program_next.pid), FIRST_PLACES, detail=True),
                          FIRST_PLACES_S * self.slow, 0.25):
            self.notes.append("the next start did not settle its first places within %d s" % FIRST_PLACES_S)
        last, same_since = None, time.monotonic()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.next_places = self.arrangement()
            now = arranged(self.next_places)
            if now != last:
                last, same_since = now, time.monotonic()
            elif time.monotonic() - same_since >= 1.5:
                break
            time.sleep(0.25)
        return last

    def check_next_start(self, shown):
        """The next start shows what showed right before the end (the last
        change made), and what it keeps after its own end is what was kept
        before (losses already said after the first end are not said again)."""
        broken = []
        if self.before_end is not None and shown is not None:
            before = arranged(self.before_end)
            gone = sorted((before - shown).elements())
            new = sorted((shown - before).elements())
            # A window placed by the program itself (kept clear of the
            # others) may stand a pixel off where it stood: the same place.
            for g in list(gone):
                twin = [n for n in new if n[0] == g[0] and near(n[1], g[1])]
                if twin:
                    gone.remove(g)
                    new.remove(twin[0])
            # A start pushes boxes that overlap apart (each moved beside the
            # last one placed, clear of the title strips of the windows): a
            # box that overlapped another box, a note or the to-do list
            # before the end may show anywhere, but shows.
            # And while two boxes stand stacked, the program keeps no box's
            # place at all: each shows where it was last kept.
            # And a window that reached beyond the screen is brought onto it,
            # and the windows over it may then be placed anew.
            stacked = stacked_boxes(before)
            anew = self.placed_anew()
            for cls, rect in [g for g in gone if self.off_screen(g[1]) or g in anew or
                              g[0] == "DVBoxWindow" and (stacked or overlaps_another(g[1], before))]:
                moved = [n for n in new if n[0] == cls]
                if moved:
                    gone.remove((cls, rect))
                    new.remove(moved[0])
            if gone or new:
                broken.append(("arrangement", "the next start does not show what showed before the end: %s%s"
                               % ("; ".join("%s at %s is not there" % (c, ",".join(map(str, r))) for c, r in gone),
                                  "".join("; %s at %s is new" % (c, ",".join(map(str, r))) for c, r in new))))
        if self.settled is None:
            return broken
        errors = []
        later = stores.snapshot(self.data_root, errors, self.desktops)
        broken += [("store", "after the next start: %s" % e) for e in errors]
        pushed = self.pushed_boxes()
        anew = self.placed_anew()
        held = {outside.item_key_path(k) for k, v in self.after_end["items"].items() if v.startswith("tab ")}

        def allowed(kind, key):
            if kind == "boxes" and key in pushed:
                return lambda value: True  # its place only: a box's lock and fold still count
            if kind == "settings" and key.endswith("/geometry_global"):
                # A window of its own (weather, news) that lay over another
                # window before the end is placed anew by the start, clear of
                # the title strips of the others, as a box is.
                was = places.rect_of(self.settled["settings"].get(key))
                cls = key.split("/")[0]
                others = Counter((c, r) for c, r in arranged(self.before_end or []) if c != cls)
                if was is not None and overlaps_another(was, others):
                    return lambda value: places.rect_of(value) is not None
            if kind == "widgets" and widget_class(key) in OWN_STORE_PLACED:
                # The weather and news windows are placed from their own
                # settings (judged there); a screen layout's entry for them
                # follows wherever that place puts them.
                own_key = widget_class(key) + "/geometry_global"
                own = places.rect_of(later["settings"].get(own_key))
                kept = self.settled[kind].get(key)
                # Or, as its own place, back at the size it opens with and
                # brought onto the screen where that size does not fit at the
                # corner it kept (its own settings are written at its end).
                opens = places.place_kept_judge(kept, tuple(self.size), OPENS_WITH[own_key])
                return lambda value: value == kept or (opens is not None and opens(value)) or (
                    own is not None and places.rect_of(value) is not None and places.rect_of(value)[:2] == own[:2])
            if kind == "boxes" and key.endswith(" " + box_values.UNFOLDED) and key.split(" ", 1)[0] in pushed:
                # Placed anew, it shows (and so writes as its unfolded height)
                # the height of the place it was given.
                return lambda value: value is not None
            m = RECT_VALUE.match(self.settled.get(kind, {}).get(key, "")) \
                if kind in ("notes", "todos") and key.endswith(stores.PLACE_SUFFIX) or kind == "widgets" else None
            if m and self.off_screen(tuple(int(v) for v in m.groups())):
                return lambda value: True
            if kind == "items" and ": " in key and outside.item_key_path(key) in held:
                # The desktop's grid leaves out what a box holds: a start
                # takes such an item off the desktop (and only such an item).
                return lambda value: True
            if self.launcher_renamed_back(kind, key):
                return lambda value: True
            if kind == "items" and key.endswith(stores.CELL):
                # Where the end wrote it (what showed before the end), or
                # anywhere when a box covered it (the start moves it off).
                wrote = self.after_end["items"].get(key)
                under = self.cell_under_box_judge(key, (shown or Counter()).elements(), [wrote])
                same = self.allowed(kind, key)
                return lambda value: value == wrote or any(j is not None and j(value) for j in (under, same))
            same = self.allowed(kind, key)
            # Any window place kept in the settings that reached beyond the
            # screen may be brought onto it by the start; a window over one
            # it brings onto the screen may be placed anew.
            onto = places.brought_onto_screen(self.settled["settings"].get(key), self.size) \
                if kind == "settings" else None
            refit = self.placed_anew_judge(kind, key, anew)
            clear = self.moved_clear_judge(kind, key)
            # The weather and news windows come back at the size they open
            # with: where that does not fit at the corner they kept, the start
            # brings them onto the screen.
            opens = places.place_kept_judge(self.settled["settings"].get(key), self.size, OPENS_WITH[key]) \
                if kind == "settings" and key in OPENS_WITH else None
            if onto is not None or refit is not None or clear is not None or opens is not None:
                return lambda value: any(j is not None and j(value) for j in (onto, refit, clear, opens, same))
            return same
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

    def placed_anew(self):
        """The windows the next start may place anew once it brings onto the
        screen one that reached beyond it (places.placed_anew_by_fit)."""
        kept = [self.kept_place(kind, key) for kind in ("settings", "notes", "todos", "widgets")
                for key in (self.settled or {}).get(kind, {})]
        kept = [places.rect_of(value) for cls, value in filter(None, kept) if cls in places.FITTED]
        return places.placed_anew_by_fit(self.before_end or [], kept, self.size)

    def placed_anew_judge(self, kind, key, anew):
        """The judge of a kept window place the next start may place anew, or None."""
        kept = self.kept_place(kind, key)
        return places.placed_anew_judge(kept[1], kept[0], anew, self.size) if kept else None

    def moved_clear_judge(self, kind, key):
        """The judge of a note's or the to-do list's kept place when the
        window lay over, or under, another window before the end
        (places.moved_clear_judge), or None."""
        kept = self.kept_place(kind, key) if kind in ("notes", "todos", "widgets") else None
        if kept is not None and kept[0] not in ("DVNoteWindow", "DVTodoWindow"):
            return None
        was = places.rect_of(kept[1]) if kept else None
        if was is None:
            return None
        shown = list(arranged(self.before_end or []).elements())
        # Where it showed: the to-do list is the one of its class; a note
        # shows at the corner it keeps.
        mine = [r for c, r in shown if c == kept[0] and (c == "DVTodoWindow" or near(r[:2], was[:2]))][:1]
        others = [r for c, r in shown if (c, r) not in [(kept[0], m) for m in mine + [was]]]
        return places.moved_clear_judge(kept[1], mine, others, self.size)

    def pushed_boxes(self):
        """The ids of the boxes a start may place anew: in a place document
        read before the end, those that overlap another box, a note or the
        to-do list as they showed before the end (a start pushes them apart)
        or reach beyond the screen (it brings them onto it), every box of a
        document where two stand stacked (the program then keeps no place,
        and a start places them from it), and the box the last change left
        reaching beyond the screen."""
        docs = {}
        for box_id, entry in self.settled["boxes"].items():
            for doc, geo in entry.items():
                m = RECT_VALUE.match(geo)
                if m and doc not in stores.BOX_STATES:
                    docs.setdefault(doc, []).append((box_id, tuple(int(v) for v in m.groups())))
        pushed = set()
        others = Counter((cls, rect) for cls, rect in arranged(self.before_end or []) if cls != "DVBoxWindow")
        for boxes in docs.values():
            boxes_shown = Counter(("DVBoxWindow", rect) for _, rect in boxes)
            stacked = stacked_boxes(boxes_shown)
            shown = boxes_shown + others
            pushed |= {box_id for box_id, rect in boxes
                       if stacked or overlaps_another(rect, shown) or self.off_screen(rect)}
        if self.last is not None and self.last[0] == "box moved" and self.off_screen(places.rect_of(self.last[1][2])):
            # The last change left the box reaching beyond the screen: the
            # start brings it onto the screen, as any window.
            pushed.add(self.last[1][0])
        return pushed

    def off_screen(self, rect):
        """True when a place reaches beyond the screen: a start brings such a
        window onto it."""
        return places.off_screen(rect, self.size)

