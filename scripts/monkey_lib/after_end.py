"""After the end: how the program ended (its exit code, its deadline, a
crash report), what it left (processes it started, temporary files, a store
that does not read), every value compared with the settled read, the last
change looked for; and, once the run is over, what its processes wrote and
reached (strace), what still runs of its world anywhere on the machine, and
the sanitizer's reports."""
import glob
import os
import re
import shutil
import signal
import subprocess
import time

from monkey_lib import box_values, sanitizer, saver_preview, stores, watch
from monkey_lib.judges import losses_by_rule
from monkey_lib.procs import OUR_PROGRAMS, all_pids, describe_returncode, open_bytes, proc_cmdline, proc_stat
from monkey_lib.ends import DEADLINE_SLACK_S

TEMP_NAME = re.compile(r"(\.tmp(\.|$)|\.tmp\.|\.part$|\.lock$|-journal$|^payload-|\.new$|~$"
                       r"|\.(dat|db|json|ini|log)\.[A-Za-z0-9]{6}$)")



class AfterEnd:
    """Mixed into the explorer's run: the judges after its end."""

    def check_after_end(self):
        broken = []
        status = self.program.returncode
        if status != 0:
            broken.append(("exit", "the exit was not 0: %s" % describe_returncode(status)))
        if self.end_sent is not None and self.program.exit_time is not None:
            took = self.program.exit_time - self.end_sent[0]
            self.notes.append("the program ended %.1f s after the %s" % (took, self.ending))
            if took > self.end_sent[1] + DEADLINE_SLACK_S:
                broken.append(("deadline", "the program ended %.1f s after the %s, past its exit deadline of %.1f s"
                               % (took, self.ending, self.end_sent[1])))
        broken += self.crash_reports()
        self.plant_after_end()
        time.sleep(1.0)
        left = self.orphans()
        ours = {}
        for pid, name in left.items():
            line = proc_cmdline(pid)
            exe = os.path.basename(line.split(" ", 1)[0]) if line else name
            if "--wait-for-pid=" in line:
                # The program's own restart (a setting that needs one): the
                # new run is handed the desktop by design.
                self.notes.append("handed over (the program's restart): %d %s" % (pid, line))
            elif saver_preview.is_preview(line):
                self.notes.append("handed over (the screen saver's preview the user started): %d %s" % (pid, line))
            elif exe in OUR_PROGRAMS or name in OUR_PROGRAMS:
                ours[pid] = line or name
            else:
                self.notes.append("handed over (a program the user opened): %d %s" % (pid, line or name))
        if ours:
            broken.append(("process", "a process the program started still runs: %s" %
                           "; ".join("%d %s" % kv for kv in sorted(ours.items()))))
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        leftovers = []
        for folder, _, files in os.walk(self.data_root):
            for name in files:
                if TEMP_NAME.search(name):
                    leftovers.append(os.path.relpath(os.path.join(folder, name), self.data_root))
        if leftovers:
            broken.append(("leftover", "temporary or payload files were left: %s" % ", ".join(sorted(leftovers))))
        open_dbs = sorted(os.path.relpath(p, self.data_root)[:-4]
                          for p in glob.glob(os.path.join(self.data_root, "**", "*.db-shm"), recursive=True))
        if open_dbs:
            self.notes.append("a database was not closed at the end (its -shm/-wal files remain): %s"
                              % ", ".join(open_dbs))
        errors = []
        after = stores.snapshot(self.data_root, errors, self.desktops)
        broken += [("store", e) for e in errors]
        if self.settled is None:
            self.notes.append("the values were not read before the end (the user's own quit)")
            return broken
        self.after = self.after_end = after
        counts, losses = stores.compare(self.settled, after, self.allowed, self.appeared)
        self.losses_after_end = set(losses)
        broken += losses_by_rule(losses, "read before the end are not kept")
        broken += [("layout", "the tab a box shows is not the one written: %s" % text)
                   for text in box_values.unwritten_tabs(self.shown_tabs, self.settled)]
        self.last_result = self.last_found(after)
        if self.last_result == "no":
            broken.append(("last-change", "the last change (%s) is not found after the end: %s"
                           % (self.last_kind, self.last[1])))
        self.kept = stores.kept_line(counts, self.last_kind, self.last_result)
        return broken

    def crash_reports(self):
        """[crash] once for the run: the crash reports in the data folder's Dump."""
        dumps = glob.glob(os.path.join(self.data_root, "Dump", "*"))
        if not dumps or getattr(self, "dumps_said", False):
            return []
        self.dumps_said = True
        for d in dumps:
            shutil.copy(d, self.out) if os.path.isfile(d) else None
        return [("crash", "a crash report was written: %s" % ", ".join(os.path.basename(d) for d in dumps))]

    def sanitizer_reports(self):
        """[sanitizer] for each report of an instrumented process of the run
        (kept in the run's folder as sanitizer-*.txt)."""
        outputs = [os.path.join(self.out, n) for n in ("program.out", "next-start.out", "service.out")]
        broken = []
        for where, head, text in sanitizer.reports(self.root, outputs if self.sanitize else ()):
            with open(os.path.join(self.out, "sanitizer-%s.txt" % where), "w", encoding="utf-8") as f:
                f.write(text)
            broken.append(("sanitizer", "%s: %s" % (where, head)))
        return broken


    def orphans(self):
        """Processes the program started that still run: children of this
        script it did not start itself (it is their subreaper), and any
        process that carries this run's mark in its environment."""
        me = os.getpid()
        found = {}
        for pid in all_pids():
            if pid == me or pid in self.children:
                continue
            st = proc_stat(pid)
            if st is None:
                continue
            if st[3] == "Z":
                if st[0] == me:
                    try:
                        os.waitpid(pid, os.WNOHANG)
                    except OSError:
                        pass
                continue
            if st[0] == me:
                found[pid] = st[2]
                continue
            if ("DV_MONKEY_RUN=" + self.root).encode() in open_bytes("/proc/%d/environ" % pid):
                found[pid] = st[2]
        return found


    def cleanup(self):
        """Ends what still runs, then reads the traces (which end with it)."""
        broken = []
        if self.shooter is not None:
            self.shooter.close()
        for proc in (self.program, self.svc):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(15)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(15)
        if self.server is not None:
            with self.server.lock:
                seen = list(self.server.requests)
            feedback = sum(1 for r in seen if r[1].startswith("/feedback"))
            self.notes.append("the stand-ins saw %d requests, %d of them feedback reports" % (len(seen), feedback))
            self.server.closing.set()
            self.server.shutdown()
            self.server.server_close()
        for pid in self.orphans() if hasattr(self, "root") else {}:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        for proc in (self.program, self.svc):
            if proc is not None:
                proc.end_tracer()
        if hasattr(self, "root") and self.traces:
            writes, reaches, _ = self.judge.judge(self.traces)
            if writes:
                broken.append(("outside-write", "%d file(s) written outside the world: %s" % (
                    len(writes), "; ".join("%s (%s)" % kv for kv in sorted(writes.items())[:8]))))
            if reaches:
                broken.append(("connection", "addresses beyond the loopback reached: %s" % (
                    "; ".join("%s (%s)" % kv for kv in sorted(reaches.items())[:8]))))
        if hasattr(self, "root"):
            broken += self.left_running()
            # A run that ended early was not looked at after its end.
            broken += (self.crash_reports() if hasattr(self, "data_root") else []) + self.sanitizer_reports()
        planted = getattr(self, "planted_file", None)
        if planted and os.path.exists(planted):
            os.remove(planted)
        if self.xserver is not None:
            self.xserver.terminate()
            try:
                self.xserver.wait(10)
            except subprocess.TimeoutExpired:
                self.xserver.kill()
        if hasattr(self, "root"):
            shutil.rmtree(self.root, ignore_errors=True)
        return broken


    def left_running(self):
        """After the run's end, anything anywhere on the machine that still
        belongs to its world (a copy of the program that slipped out of this
        script's tree, blocked on a lock, waiting for a process that is
        gone): looked for twice, the second time a little later, then ended."""
        skip = {self.xserver.pid} if self.xserver is not None else set()
        found = {}
        for wait in (1.0, 2.0):
            time.sleep(wait)
            now = watch.holders(self.root, skip)
            found.update(now)
            for pid in now:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        if not found:
            return []
        return [("left-running", "after the run's end, processes of its world still run outside its end: %s"
                 % "; ".join(found[pid] for pid in sorted(found)))]


