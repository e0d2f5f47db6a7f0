"""The losses the self-test plants (scripts/monkey --self-test, --plant):
each is made from outside the program, into what it leaves after its end
(or, for a few, while it runs), and must be reported under its rule naming
the value it changed. A loss is registered here with its rule, its group
(None: a run of its own; "kept": with the others of its group, as each
changes a value of its own) and its maker, a function of the run that makes
it and returns what it did (with, as a pair, what the report must name), or
None where it cannot be made in this run. A few losses only the program
itself can make: a run that plants one runs a copy of the program with
the fault in it (monkey_lib/program_faults.py)."""
import ctypes
import glob
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from monkey_lib import box_values, desktop_files, note_values, place_plants, program_faults, sanitizer, stores, \
    todo_values, tool_values, watch
from monkey_lib.ini_edit import put_ini_value, remove_ini_section, set_ini_value
from monkey_lib.procs import PR_SET_CHILD_SUBREAPER, ROOT, Failure

# name -> (the rule it must be reported under, its group)
PLANTS = {}
# name -> its maker (None: planted while the program runs)
MAKERS = {}
# Losses planted while the program runs, not into what it leaves.
PLANTED_IN_THE_RUN = ("file written outside the world", "connection to a non-loopback address",
                      "exit past the deadline")
# name -> the fault of monkey_lib/program_faults.py the program of its run carries
PROGRAM_FAULTS = {}


def register(name, rule, maker, group="kept"):
    """Registers a loss the self-test plants (see the module's text)."""
    PLANTS[name] = (rule, group)
    MAKERS[name] = maker


def _note_rows(run):
    return sorted(k for k in run.settled["notes"] if " " not in k) if run.settled else []


def _note_row_deleted(run):
    rows = _note_rows(run)
    if not rows:
        return None
    run.sql("note", "DELETE FROM note WHERE note_id = ?", (rows[0],))
    return "note %s deleted" % rows[0]


def _setting_reverted(run):
    settled = run.settled
    if not settled:
        return None
    keys = [k for k in sorted(settled["settings"]) if run.allowed("settings", k) is None]
    if not keys:
        return None
    key = keys[0]
    old = run.first["settings"].get(key)
    new = old if old is not None and old != settled["settings"][key] else settled["settings"][key] + "0"
    set_ini_value(os.path.join(run.data_root, "dvconfig.dat"), key, new)
    return "%s set back to %r" % (key, new)


def _layout_item_removed(run):
    return remove_layout_item(run.data_root) if run.settled else None


def _desktop_file(run, plant):
    if run.settled is None:
        return None
    folder = run.desktops[0]
    files = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))
                   and os.path.getsize(os.path.join(folder, n)) > 0)
    if len(files) < 2:
        return None
    key = "%s/%s" % (os.path.basename(folder), files[0] if "renamed" in plant else files[1])
    path = os.path.join(os.path.dirname(folder), key)
    if "renamed" in plant:
        os.rename(path, path + " (renamed)")
        return "%s renamed" % key, "%s is gone" % key
    open(path, "wb").close()
    return "%s emptied" % key, "%s changed" % key


def _todo_field_cleared(run, plant):
    settled = run.settled
    if settled is None:
        return None
    field, column = ("due", "due_time") if "due" in plant else ("priority", "priority")
    todos = [k[:-len(field) - 1] for k, v in sorted(settled["todos"].items())
             if k.endswith(" " + field) and v != "0"]
    if field == "priority":
        # One without a due date first: both can be planted in one run.
        todos.sort(key=lambda t: settled["todos"].get(t + " due", "0") != "0")
    if not todos:
        return None
    run.sql("todo", "UPDATE todo SET %s = 0 WHERE todo_id = ?" % column, (todos[0],))
    return "to-do %s: %s cleared" % (todos[0], column), "%s %s changed" % (todos[0], field)


def _note_state(run, plant):
    rows = _note_rows(run)
    if not rows:
        return None
    note_id = rows[0]
    sql, key = {
        "a note closed": ("UPDATE note SET is_closed = 1 - is_closed WHERE note_id = ?", "closed"),
        "a note moved": ("UPDATE note SET pos_x = pos_x + 37, pos_y = pos_y + 23 WHERE note_id = ?", "place"),
        "a note recoloured": ("UPDATE note SET color_index = (color_index + 1) % 6 WHERE note_id = ?", "colour"),
    }[plant]
    run.sql("note", sql, (note_id,))
    return "note %s: %s" % (note_id, key), "%s %s changed" % (note_id, key)


def _deleted_note_back(run):
    if run.settled is None:
        return None
    rows = _note_rows(run)
    # A note deleted during the run comes back, or (when none was) a copy
    # of a note under an id of its own; where the run deleted every note,
    # the one it deleted comes back with a text of its own.
    gone = sorted(k for k in run.first["notes"] if " " not in k and k not in rows)
    back = gone[0] if gone else (rows[0][:-4] + "dead" if rows else None)
    if back is None:
        return None
    if rows:
        run.sql("note", "INSERT INTO note (note_id, title, content, pos_x, pos_y, width, height) "
                        "SELECT ?, title, content, pos_x, pos_y, width, height FROM note WHERE note_id = ?",
                (back, rows[0]))
    else:
        run.sql("note", "INSERT INTO note (note_id, title, content, pos_x, pos_y, width, height) "
                        "VALUES (?, 'Back', 'Deleted, and back', 40, 40, 340, 240)", (back,))
    return "note %s back" % back, "%s is there and was not before" % back


def _wallpaper_emptied(run):
    settled = run.settled
    path = os.path.join(run.data_root, "data", stores.WALLPAPER)
    if settled is None or not settled["wallpaper"] or not os.path.exists(path):
        return None
    open(path, "wb").close()
    key = sorted(settled["wallpaper"])[0]
    return "emptied", "%s is gone" % key


def _feedback_gone(run):
    if run.settled is None:
        return None
    keys = [k for k in sorted(run.settled["settings"]) if k.startswith("feedback/")]
    if not keys:
        return None
    remove_ini_section(os.path.join(run.data_root, "dvconfig.dat"), "feedback")
    return "[feedback] taken out", "%s is gone" % keys[0]


# Settings a plant writes where the user set none, each with a value that is
# not the program's default (the first the settled read does not hold).
APPEARING = (("DVDesktopWindow/dbl_click_hide", "true"), ("DVNewsWindow/source", "ithome"),
             ("settings/shortcut_no_suffix", "true"))


def _setting_appeared(run):
    if run.settled is None:
        return None
    changed_last = run.last[1] if run.last is not None and run.last[0] == "setting" else {}
    for key, value in APPEARING:
        if key not in run.settled["settings"] and key not in changed_last:
            put_ini_value(os.path.join(run.data_root, "dvconfig.dat"), key, value)
            return "%s=%s written where the user set none" % (key, value), "%s appeared at the end" % key
    return None


def _layout_documents(run, kind):
    """(path, document) of each layout document of `kind` ("desk", "box") that reads."""
    for path in sorted(glob.glob(os.path.join(run.data_root, "data", "userv1-%s-*.json" % kind))):
        try:
            with open(path, encoding="utf-8") as f:
                yield path, json.load(f)
        except (OSError, ValueError):
            continue


def _write_json(path, doc):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)


def _desktop_cells_swapped(run):
    if run.settled is None:
        return None
    for path, doc in _layout_documents(run, "desk"):
        name = os.path.basename(path)
        for screen in doc.get("data", {}).get("screens") or []:
            # Items in the clear: one a box covers may rightly move.
            items = [i for i in screen.get("items") or [] if isinstance(i, dict) and i.get("path")
                     and run.cell_under_box_judge("%s: %s%s" % (name, i["path"], stores.CELL)) is None
                     and "%s: %s%s" % (name, i["path"], stores.CELL) in run.settled["items"]]
            for a in items:
                b = next((i for i in items if i.get("pos") != a.get("pos")), None)
                if b is not None:
                    a["pos"], b["pos"] = b["pos"], a["pos"]
                    _write_json(path, doc)
                    return ("the cells of %s and %s swapped" % (a["path"], b["path"]),
                            "%s: %s%s changed" % (name, a["path"], stores.CELL))
    return None


def _tab_order_swapped(run):
    if run.settled is None:
        return None
    for path, doc in _layout_documents(run, "box"):
        for box in doc.get("data", {}).get("boxes") or []:
            tabs = [t for t in box.get("list") or [] if isinstance(t, dict)] if isinstance(box, dict) else []
            for n, tab in enumerate(tabs):
                items = tab.get("items") or []
                if len(items) >= 2:
                    items[0], items[1] = items[1], items[0]
                    _write_json(path, doc)
                    tab_id = "%s/tab %d" % (box.get("id"), n + 1)
                    return "box %s: its first two items swapped" % tab_id, "%s%s changed" % (stores.TAB_ORDER, tab_id)
    return None


def _sanitizer_report(run):
    mark = sanitizer.plant_report(ROOT, run.root, run.env)
    return "a process of the run read past what it allocated", mark


def _of_module(module, plant):
    """The maker of a loss one of the modules of values reads and plants."""
    def make(run):
        if run.settled is None:
            return None
        if module is todo_values:
            return todo_values.plant(plant, stores.database_with(run.data_root, "todo"), run.settled)
        if module is note_values:
            return note_values.plant(plant, stores.database_with(run.data_root, "note"), run.settled, run.data_root)
        if module is box_values:
            return box_values.plant(plant, run.data_root, run.settled)
        if module is tool_values:
            return tool_values.plant(plant, run.data_root, run.settled)
        return desktop_files.plant(plant, run.desktops[0], run.settled, run.desktop_planted)
    return make


def _named(maker, plant):
    return lambda run: maker(run, plant)


# Each in a run of its own.
register("note row deleted", "notes", _note_row_deleted, None)
register("setting reverted", "settings", _setting_reverted, None)
register("layout item removed", "layout", _layout_item_removed, None)
register("last change undone", "last-change", lambda run: run.undo_last() if run.last is not None else None, None)
register("child process left running", "process", lambda run: run.leave_process(), None)
register("file written outside the world", "outside-write", None, None)
register("connection to a non-loopback address", "connection", None, None)
register("exit past the deadline", "deadline", None, None)
# In one run together, as each changes a value of its own.
for _name in ("a Desktop file renamed", "a Desktop file emptied"):
    register(_name, "desktop", _named(_desktop_file, _name))
for _name in ("a to-do's due date cleared", "a to-do's priority cleared"):
    register(_name, "todos", _named(_todo_field_cleared, _name))
for _name in ("a note closed", "a note moved", "a note recoloured"):
    register(_name, "notes", _named(_note_state, _name))
register("a deleted note back", "notes", _deleted_note_back)
register("wallpaper.json emptied", "wallpaper", _wallpaper_emptied)
register("a box locked", "layout", lambda run: run.set_box_state("locked") if run.settled else None)
register("a box folded", "layout", lambda run: run.set_box_state("folded") if run.settled else None)
register("the feedback settings gone", "settings", _feedback_gone)
register("a sanitizer report", "sanitizer", _sanitizer_report)
register("a copy of the program left outside the run's tree", "left-running", lambda run: run.leave_outside())
register("a value that appeared at the end", "settings", _setting_appeared)
register("a desktop item's cell", "layout", _desktop_cells_swapped)
register("a box tab's item order", "layout", _tab_order_swapped)
# What the windows want, in the stores that keep it.
for _name, _rule in place_plants.PLANTS.items():
    register(_name, _rule, (lambda name: lambda run: place_plants.plant(
        name, run.data_root, run.settled, {w.cls for w in run.before_end_pass.windows} if run.before_end_pass else ())
        if run.settled else None)(_name))
# Values a user sees, each read, judged and planted by a module of its own.
for _rule, _module in (("todos", todo_values), ("notes", note_values), ("layout", box_values),
                       ("desktop", desktop_files), ("toolbox", tool_values)):
    for _name in _module.PLANTS:
        register(_name, _rule, _of_module(_module, _name))


class Plants:
    """Mixed into the explorer's run: its planted losses."""

    def planted_program(self):
        """The bin folder of the program this run starts: the build's, or the
        copy that carries the fault a planted loss needs (made now; a fault
        that cannot be made fails the run, and the loss is not made)."""
        faults = {PROGRAM_FAULTS[p] for p in self.plants if p in PROGRAM_FAULTS}
        if not faults:
            return os.path.join(self.build, "bin")
        if len(faults) > 1:
            raise Failure("monkey", "two planted faults of the program in one run: %s" % ", ".join(sorted(faults)))
        fault = faults.pop()
        try:
            folder = program_faults.build(fault, self.build)
        except OSError as e:
            raise Failure("monkey", "the copy of the program with the planted fault %s was not made: %s" % (fault, e))
        self.notes.append("the program run is the copy with the planted fault %s (%s)" % (fault, folder))
        return folder

    def plant_traced(self):
        """A write outside the world or a connection beyond the loopback, by a
        process of the run traced as the program is."""
        trace = os.path.join(self.out, "trace-planted.txt")
        plant = "file written outside the world" if "file written outside the world" in self.plants else \
            "connection to a non-loopback address"
        if plant == "file written outside the world":
            target = os.path.join(tempfile.gettempdir(), "dv-monkey-planted-%d-%d" % (self.seed, os.getpid()))
            code = "open(%r, 'w').write('planted')" % target
            self.planted_file = target
        else:
            if not watch.only_loopback():
                self.notes.append("not planted: this run has no network of its own (it needs root)")
                return
            # 192.0.2.1 is a documentation address; with only the loopback
            # here, the attempt fails at once and nothing leaves the machine.
            code = ("import socket\ns = socket.socket()\ns.settimeout(1)\n"
                    "print(s.connect_ex(('192.0.2.1', 9)))")
        done = subprocess.run(watch.strace_command(trace) + [sys.executable, "-c", code], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=60)
        if done.returncode != 0:
            self.notes.append("the planted process failed: %s" % done.stderr.decode("utf-8", "replace")[-300:])
        self.traces.append(trace)
        self.marks[plant] = ""
        self.log.append("planted: %s" % plant)

    def plant_after_end(self):
        """Each loss put into the stores (or process left) after the end,
        before they are read; what the report must name for each is kept
        in self.marks (None: the loss could not be made)."""
        for plant in self.plants:
            if plant in PLANTED_IN_THE_RUN:
                continue
            try:
                done = self.plant_one(plant)
            except (OSError, ValueError, KeyError, sqlite3.Error) as e:
                done = None
                self.notes.append("planting %s failed: %r" % (plant, e))
            if isinstance(done, tuple):
                done, self.marks[plant] = done
            elif done:
                self.marks[plant] = ""
            self.log.append("planted: %s%s" % (plant, " (%s)" % done if done else " (could not be made)"))


    def plant_one(self, plant):
        """Makes one loss; its description (and what the report names), or None."""
        maker = MAKERS.get(plant)
        return maker(self) if maker is not None else None

    def sql(self, table, statement, values):
        con = sqlite3.connect(stores.database_with(self.data_root, table))
        with con:
            con.execute(statement, values)
        con.close()

    def set_box_state(self, part):
        """A box's lock or fold turned the other way in its layout document."""
        key = {"locked": "locker", "folded": "folder"}[part]
        for path in sorted(glob.glob(os.path.join(self.data_root, "data", "*.json"))):
            try:
                doc = json.load(open(path, encoding="utf-8"))
                for box in doc["data"]["boxes"]:
                    if isinstance(box.get("setting"), dict):
                        box["setting"][key] = not box["setting"].get(key)
                        with open(path, "w", encoding="utf-8") as f:
                            json.dump(doc, f)
                        return ("box %s %s" % (box["id"], part), "%s %s" % (box["id"], part))
            except (OSError, ValueError, KeyError, TypeError, AttributeError):
                continue
        return None


    def leave_process(self):
        folder = os.path.join(self.root, "planted")
        os.makedirs(folder, exist_ok=True)
        fake = os.path.join(folder, "dvupdate")
        shutil.copy("/bin/sleep", fake)
        # setsid -f: the process outlives its starter, as a child the program
        # left would; this script is its subreaper.
        subprocess.run(["setsid", "-f", fake, "300"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        return "a dvupdate left running"

    def leave_outside(self):
        """A copy left blocked outside this script's tree: a process with no
        environment of the run, whose parent is not this script (it is
        handed to the machine's first process while this script is no
        subreaper), working in the run's HOME and holding the program's
        single-instance lock."""
        locks = sorted(glob.glob(os.path.join(self.env["XDG_RUNTIME_DIR"], "dovrel", "*.lock")))
        held = locks[0] if locks else os.path.join(self.data_root, "dvconfig.dat")
        code = ("import os, sys\n"
                "if os.fork():\n    sys.exit(0)\n"
                "os.set_inheritable(os.open(%r, os.O_RDONLY), True)\n"
                "os.setsid()\n"
                "os.execve('/bin/sleep', ['sleep', '600'], {})\n" % held)
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
        try:
            subprocess.run([sys.executable, "-c", code], cwd=self.env["HOME"], env={}, timeout=30,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.3)
        finally:
            libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        return "a process holding %s left outside the run's tree" % os.path.relpath(held, self.root)



def remove_layout_item(data_root):
    for path in sorted(glob.glob(os.path.join(data_root, "data", "*.json"))):
        try:
            doc = json.load(open(path, encoding="utf-8"))
            for box in doc["data"]["boxes"]:
                for tab in box.get("list", []):
                    if tab.get("items"):
                        item = tab["items"].pop(0)
                        with open(path, "w", encoding="utf-8") as f:
                            json.dump(doc, f)
                        return "%s taken out of %s" % (item.get("path"), os.path.basename(path))
        except (OSError, ValueError, KeyError, TypeError, AttributeError):
            continue
    return None

