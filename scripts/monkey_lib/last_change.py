"""The last change: one change right before the end, of the kind the seed
drew (a note's text typed, a setting changed, a box moved), made once the
stores have settled and looked for after the end. A setting is changed in
one of two ways, drawn from a stream of the seed's own: from the desktop
menu (查看 > 双击隐藏桌面图标), its value waited for in the settings file,
or through the settings centre, a switch ticked and the end sent at once:
the settings store writes what was set in one turn of its loop in a batch
when the loop next runs, and the end must not lose that batch. The
self-test's plant "last change undone" takes it out of the stores again."""
import json
import os
import sqlite3
import time

from monkey_lib import stores, window_fit
from monkey_lib.ini_edit import set_ini_value
from monkey_lib.places import stacked_boxes
from monkey_lib.procs import wait_until
from monkey_lib.ui import aim, centre

LAST_KINDS = ("note text", "setting", "box moved")
SETTING_WAYS = ("desktop menu", "settings centre")
# The switches of the settings centre's first page a last change ticks,
# each with the setting it writes; none of them changes how the run ends.
CENTRE_SWITCHES = (
    ("双击隐藏桌面图标", "DVDesktopWindow/dbl_click_hide"),
    ("显示桌面图标选中角标", "settings/icon_select_badge"),
    ("创建快捷方式时不加“ - 快捷方式”后缀", "settings/shortcut_no_suffix"),
    ("待办清单到期提醒", "settings/todo_reminder_enable"),
    ("自动检查更新", "update/auto-check"),
)


def note_locked(note):
    """True when the note's lock button is down: the first of the buttons
    that stay down in its title (the topmost row of them; the format bar's
    lie below it)."""
    buttons = [(r, k) for k, r, _ in note.of_kind("check", "check-on", "check-off")]
    if not buttons:
        return False
    top = min(r[1] for r, _ in buttons)
    title = sorted((r, k) for r, k in buttons if r[1] <= top + 2)
    return title[0][1] == "check-on"


class LastChange:
    """Mixed into the explorer's run: its last change, found or undone."""

    def make_last_change(self):
        """One change right before the end, of the seed's kind (another kind
        when that one cannot be made now)."""
        makers = {"note text": self.last_note, "setting": self.last_setting, "box moved": self.last_box}
        order = [self.last_kind] + [k for k in LAST_KINDS if k != self.last_kind]
        for kind in order:
            why = makers[kind]()
            if why is None:
                self.last_kind = kind
                return
            self.notes.append("last change (%s) not made: %s" % (kind, why))
        self.last = None

    def last_note(self):
        notes = [w for w in self.program_windows("NoteWindow") if w.of_kind("text")]
        if not notes or not self.settled["notes"]:
            return "no note shows"
        # A locked note takes no typing, as it should: one that is not.
        notes = [w for w in notes if not note_locked(w)]
        if not notes:
            return "every note that shows is locked"
        note = notes[-1]
        x, y = centre(note.of_kind("text")[0][1])
        if not self.spot_is(note, x, y):
            return "the note's text is covered"
        self.click(x, y)
        time.sleep(0.2)
        if not self.has_focus(note):
            return "the note did not take the keyboard (another window holds the input)"
        marker = " kept%d" % self.rng.randrange(10 ** 6, 10 ** 7)
        self.keys("ctrl+End")
        self.xdo("type", "--delay", 15, marker)
        self.last = ("note text", marker.strip())
        self.log.append("last change: type %r at the end of note %s" % (marker, note.win))
        return None

    def last_setting(self):
        """A setting, changed the way the seed drew (see the module's text)."""
        if self.setting_way == "settings centre":
            why = self.last_setting_in_centre()
            if why is None:
                return None
            self.notes.append("last change (setting) through the settings centre not made: %s" % why)
        return self.last_setting_from_menu()

    def last_setting_in_centre(self):
        """A switch of the settings centre's first page ticked; the end
        follows at once, the value maybe still in the store's batch."""
        win, why = self.open_settings()
        if win is None:
            return why
        switches = []
        wx, wy, ww, wh = win.rect
        for text, key in CENTRE_SWITCHES:
            hit = win.find(("check",), self.labels(text))
            # One the page shows: a switch below the page's fold lies outside the window.
            x, y, w, h = hit[1] if hit is not None else (0, 0, 0, 0)
            if w > 4 and h > 4 and wx <= x and y >= wy and y + h <= wy + wh - 8:
                switches.append((hit, key))
        if not switches:
            return "no switch of the last change shows on the settings centre's first page"
        (kind, rect, text), key = self.last_rng.choice(switches)
        x, y = aim(kind, rect)
        if not self.spot_is(win, x, y):
            return "the switch %r is covered at %d,%d" % (text, x, y)
        value = "false" if kind.startswith("check-on") else "true"
        self.click(x, y)
        self.last = ("setting", {key: value})
        self.log.append("last change: settings centre, %r ticked (%s=%s), the end sent at once" % (text, key, value))
        return None

    def last_setting_from_menu(self):
        """A view setting from the desktop menu: its value is found in the
        settings file once it is written."""
        before = dict(self.settled["settings"])
        why = self.desktop_entry("查看", "双击隐藏桌面图标")
        if why:
            return why
        changed = {}

        def written():
            try:
                now = stores.ini_values(os.path.join(self.data_root, "dvconfig.dat"))
            except Exception:
                return False
            changed.clear()
            changed.update({k: v for k, v in now.items() if before.get(k) != v})
            return bool(changed)
        if not wait_until(written, 4, 0.1):
            return "the entry changed no setting"
        self.last = ("setting", changed)
        self.log.append("last change: desktop menu 查看 > 双击隐藏桌面图标 (%s)"
                        % ", ".join("%s=%s" % kv for kv in sorted(changed.items())))
        return None

    def last_box(self):
        boxes = self.boxes()
        if not boxes:
            return "no box shows"
        box = self.rng.choice(boxes)
        x, y, w, h = box.rect
        # The box's record: the one whose place is what the window wants
        # (its place and unfolded size; a small screen may show it cut).
        wants = {v.key: v.want for v in window_fit.with_pass_wants(self.fit_windows(others=True),
                                                                    self.fit_log().last())}
        want = wants.get(box.part) or box.rect
        rect_text = "%d,%d,%d,%d" % tuple(want)
        record = None
        for box_id, places in self.settled["boxes"].items():
            for doc, geo in places.items():
                if geo == rect_text:
                    record = (box_id, doc)
        if record is None:
            return "no box record has the place of window %s (%s)" % (box.win, rect_text)
        labels = box.of_kind("label")
        px, py = centre(labels[0][1]) if labels else (x + w // 2, y + 8)
        if not self.spot_is(box, px, py):
            return "the box's title is covered"
        dx = self.rng.choice((-1, 1)) * self.rng.randrange(30, 80)
        dy = self.rng.randrange(20, 60) * (1 if y + h + 60 < self.size[1] else -1)
        others = [b.rect for b in boxes if b.part != box.part]
        stacked = stacked_boxes(others + [(x + dx, y + dy, w, h)]) or stacked_boxes(others + [box.rect])
        if stacked:
            # The program keeps no box's place while two stand stacked.
            return "two boxes would stand stacked (%d,%d and %d,%d), and no place is kept then" % (
                stacked[0] + stacked[1])
        self.drag(px, py, px + dx, py + dy)
        moved = []

        def placed():
            for view in self.program_windows("BoxWindow"):
                if view.part == box.part and view.rect[:2] != (x, y):
                    moved[:] = list(view.rect[:2])
                    return True
            return False
        if not wait_until(placed, 10, 0.1):
            return "the box did not move"
        # The drag's last moves may still be on their way to a busy program:
        # its place is read once it has stood still for a second.
        seen = []

        def still():
            placed()
            seen.append(tuple(moved))
            return len(seen) >= 5 and len(set(seen[-5:])) == 1
        wait_until(still, 20, 0.25)
        # What it wants now: where the user let it go (which may lie beyond
        # the screen: the fitting then shows it on the screen), at the size
        # it wanted; as the fitting's last pass has it.
        geo = "%d,%d,%d,%d" % (moved[0], moved[1], want[2], want[3])
        wanted_now = {v.key: v for v in window_fit.with_pass_wants(self.fit_windows(others=True),
                                                                    self.fit_log().last())}.get(box.part)
        if wanted_now is not None and wanted_now.want is not None and wanted_now.user:
            geo = "%d,%d,%d,%d" % tuple(wanted_now.want)
        self.last = ("box moved", (record[0], record[1], geo))
        self.log.append("last change: box %s moved from %s to %s" % (record[0], rect_text, geo))
        return None


    def last_found(self, after):
        if self.last is None:
            return "not made"
        what, detail = self.last
        if what == "note text":
            # In a note's text (its title is a copy of the first line).
            ok = any(detail in v for k, v in after["notes"].items() if " " not in k)
        elif what == "setting":
            ok = all(after["settings"].get(k) == v for k, v in detail.items())
        else:
            ok = detail[2] in after["boxes"].get(detail[0], {}).values()
        return "yes" if ok else "no"


    def undo_last(self):
        what, detail = self.last
        if what == "note text":
            con = sqlite3.connect(stores.database_with(self.data_root, "note"))
            with con:
                con.execute("UPDATE note SET content = replace(content, ?, '')", (detail,))
            con.close()
            return "the note's %r taken out" % detail
        if what == "setting":
            for key in detail:
                set_ini_value(os.path.join(self.data_root, "dvconfig.dat"), key,
                              self.settled["settings"].get(key, ""))
            return "the settings set back"
        box_id, doc, _ = detail
        path = os.path.join(self.data_root, "data", doc)
        text = open(path, encoding="utf-8").read()
        old = self.settled["boxes"][box_id][doc]
        data = json.loads(text)
        for box in data["data"]["boxes"]:
            if box.get("id") == box_id:
                box["geo"] = old
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f)
        return "box %s put back at %s" % (box_id, old)

