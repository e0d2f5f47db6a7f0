"""How a run ends: the end the seed chose (SIGTERM, the quit entry of the
desktop menu and its dialog, the updater's flag, the session's end), an
end one of the run's own actions made (the user's own quit, judged like the
others: while the quit dialog an action opened waits, the values are read,
so that an end by its OK is judged against them), and the program's own
restart (a new copy started with "--wait-for-pid=", followed as the program
from then on)."""
import os
import shutil
import signal
import subprocess
import time

from monkey_lib import desktop_spots, endings, outside, stores
from monkey_lib.procs import (Failure, all_pids, describe_returncode, has_phase, live_trace, proc_stat, read,
                              trace_file_of, wait_until)
from monkey_lib.world import READY_S

ENDINGS = ("sigterm", "quit-entry", "update-flag", "session-end")
READS_AT_DIALOG = 10   # reads of the values while one quit dialog waits
FLAG_POLL_S = 0.5      # the updater's flag is looked at every 500 ms (core/startup/DeferredStartup.cpp)
DEADLINE_SLACK_S = 0.5  # the end is seen in the trace; the signal is sent from here
HARD_WAIT_S = 45       # how long an end is waited for before the program is killed


class Ends:
    """Mixed into the explorer's run: its end, and an end its actions made."""

    def ended_by_action(self, number, text):
        """The program ended during action `number` (which did `text`):
        True when it is the user's own quit (the run's end, judged like the
        others), False when the program restarted itself (the run goes on
        with the new copy); a Failure for any other end."""
        self.screen.update()
        if self.program.returncode == 0 and self.restarted_copy(self.program.pid) is not None:
            # A restart a setting asked for (the user said yes to its
            # question), also while the quit dialog waited: the dialog went
            # with the old copy, and what the restart wrote at its end is the
            # user's. The values read while the dialog waited are let go.
            if self.dialog_state and self.settled is not None:
                self.let_go_of_values()
            self.dialog_state, self.dialog_reads = 0, 0
            if self.adopt_restart(number, text):
                return False
        if self.program.returncode == 0 and (self.dialog_state or "DlgQuit" in self.screen.seen
                                             and not self.quit_seen_before):
            # The user's own quit (the quit dialog waited before the action,
            # or the action opened it): the run's end, judged like the others.
            self.ending = "quit by action %d" % number
            return True
        why = endings.right_quit(self.chosen_before + self.chosen, self.settings_now(), self.labels)
        if self.program.returncode == 0 and why:
            self.ending = "quit by action %d (%s)" % (number, why)
            return True
        if self.program.returncode == 0 and self.adopt_restart(number, text):
            return False
        if self.program.returncode == 0:
            raise Failure("ended-early", "the program ended with 0 after action %d (%s) without its quit "
                          "dialog showing right before" % (number, text))
        raise Failure("ended-early", "the program ended during the actions, after action %d (%s)"
                      % (number, describe_returncode(self.program.returncode)))

    def settings_now(self):
        """The settings file's values as they are now ({} when it does not read)."""
        try:
            return stores.ini_values(os.path.join(self.data_root, "dvconfig.dat"))
        except (OSError, ValueError):
            return {}

    def restarted_copy(self, old_pid):
        """The copy the program started to take its place (started with
        "--wait-for-pid=" and its own id), or None."""
        mark = "--wait-for-pid=%d" % old_pid
        for pid in all_pids():
            if pid != os.getpid() and mark in read("/proc/%d/cmdline" % pid).split("\0"):
                return pid
        return None

    def adopt_restart(self, number, text):
        """The program ended with 0 to start again (a setting that needs a
        restart asks the user, then starts a new copy and quits): the new copy
        is the program from here on, once it is ready. False when no copy
        was started."""
        old = self.program.pid
        found = []
        if not wait_until(lambda: found.append(self.restarted_copy(old)) or found[-1] is not None, 3):
            return False
        pid = found[-1]
        if not wait_until(lambda: proc_stat(pid) is None or has_phase(live_trace(pid), "ready"),
                          READY_S * self.slow):
            raise Failure("start", "the program's restart (pid %d) did not reach \"ready\" within %d s after "
                          "action %d (%s)" % (pid, READY_S * self.slow, number, text))
        if proc_stat(pid) is None:
            raise Failure("ended-early", "the program's restart (pid %d) ended before \"ready\"" % pid)
        self.program.adopt(pid)
        self.children.add(pid)
        self.screen.follow(trace_file_of(pid))
        self._mapped = None
        self.restarts.append(pid)
        self.log.append("the program restarted itself after action %d: pid %d took the place of %d"
                        % (number, pid, old))
        return True


    def end_program(self):
        pid = self.program.pid
        self.open_at_end()
        self.log.append("end: %s" % self.ending)
        limit = self.deadline
        if "exit past the deadline" in self.plants:
            self.marks["exit past the deadline"] = ""
            # Held still past its deadline before the end reaches it.
            os.kill(pid, signal.SIGSTOP)
        if self.ending == "sigterm":
            os.kill(pid, signal.SIGTERM)
        elif self.ending == "session-end":
            os.kill(pid, signal.SIGTERM)
            os.kill(pid, signal.SIGHUP)
        elif self.ending == "update-flag":
            st = proc_stat(pid)
            flag = os.path.join(self.data_root, "update_closing.flag")
            with open(flag + ".w", "w") as f:
                f.write("closing pid=%d start=%d\n" % (pid, st[1]))
            os.rename(flag + ".w", flag)
            limit += FLAG_POLL_S
        else:
            self.end_sent = None
            self.quit_by_menu()
            return
        self.end_sent = (time.time(), limit)
        if "exit past the deadline" in self.plants:
            time.sleep(limit + 2 * DEADLINE_SLACK_S)
            os.kill(pid, signal.SIGCONT)

    def waiting_quit_dialog(self):
        """The quit dialog when it shows (an action of the run opened it), or None."""
        self._mapped = None
        mapped = self.mapped_windows()
        return next((w for w in reversed(self.screen.shown()) if "DlgQuit" in w.cls and int(w.win, 16) in mapped),
                    None)

    def read_at_quit_dialog(self):
        """While the quit dialog an action opened waits (the user may go on
        elsewhere), the values are read once the stores settle, and read
        again after an action that wrote a store, READS_AT_DIALOG times at
        most: an end by its OK (a later action's) is judged against them.
        Its OK ends the program a moment after the dialog closes: the values
        are let go only when the program still runs one action after that.
        What was done, as text (None: nothing)."""
        if self.waiting_quit_dialog() is not None:
            self.dialog_state = 2
            if self.settled is not None and self.settled_fingerprint == stores.fingerprint(self.data_root,
                                                                                           self.desktops):
                return "the quit dialog waits"
            if self.dialog_reads >= READS_AT_DIALOG:
                if self.settled is None:
                    return "the quit dialog waits"
                self.let_go_of_values()
                return "the quit dialog waits: the values no longer read (read %d times)" % READS_AT_DIALOG
            self.settle(keep_open=True)
            self.before_end = self.arrangement()
            self.before_end_pass = self.fit_log().last()
            self.dialog_reads += 1
            return "the quit dialog waits: the values read"
        if self.dialog_state:
            self.dialog_state -= 1
            if self.dialog_state:
                return "the quit dialog closed"
            self.dialog_reads = 0
            if self.settled is not None:
                self.let_go_of_values()
                return "the program still runs: the values read while the quit dialog waited let go"
        return None

    def let_go_of_values(self):
        self.settled, self.before_end, self.before_end_pass = None, None, None
        self.shown_places, self.shown_tabs = [], {}

    def quit_by_menu(self):
        """The desktop menu's product entry, its "退出", and the quit dialog's OK."""
        for _ in range(4):
            self.quit_before = set(self.windows())
            since = self.screen.seq
            why = self.desktop_entry("Dovrel", "退出")
            self.log.append("desktop menu Dovrel > 退出%s" % (": " + why if why else ""))
            if why is None and wait_until(lambda: self.program.poll() is not None or self.quit_dialog(since), 3):
                break
        if self.program.poll() is None:
            if why is not None and not self.menu_tries:
                self.end_with_no_free_spot()
                return
            if why is not None:
                self.shot("999-no-quit-entry")
                raise Failure("quit-entry", "the quit entry could not be chosen: %s" % why)
            self.confirm_quit(since)

    def end_with_no_free_spot(self):
        """The end when the user's items and windows leave no spot of the
        desktop free: no right-click can reach the desktop's menu, as none
        could a user's, who would end the program another way. It ends by
        SIGTERM, judged like that end; the quit entry's rule holds only where
        a spot is free (a right-click there that shows no menu breaks it)."""
        self.shot("999-no-free-spot")
        layer = self.desktop_layer()
        cells = [rect for _, _, rect in outside.desktop_cells(self.data_root, self.size)]
        covers = desktop_spots.what_covers(layer, cells, self.cover_at)
        self.notes.append("the quit entry was out of reach, no spot of the desktop being free (%s): "
                          "the program was ended by SIGTERM instead" % covers)
        self.ending = "sigterm (the quit entry out of reach)"
        self.log.append("end: %s" % self.ending)
        self.end_sent = (time.time(), self.deadline)
        os.kill(self.program.pid, signal.SIGTERM)

    def quit_dialog(self, since):
        """The quit dialog: a window shown after the entry was chosen with an
        OK button, or the one an action opened that still waits (the entry
        brings it back, and the trace writes it no second time)."""
        forms = self.labels("确认") | {"OK"}
        shown = self.wait_shown(since, lambda w: not w.is_menu() and w.find(("button",), forms), 0.1)
        if shown is None:
            waiting = self.waiting_quit_dialog()
            shown = waiting if waiting is not None and waiting.find(("button",), forms) else None
        return shown

    def confirm_quit(self, since):
        before = time.monotonic()
        while time.monotonic() - before < 12 and self.program.poll() is None:
            dialog = self.quit_dialog(since)
            if dialog:
                self.shot("quit-dialog")
                self.click_button(dialog, "确认", "OK")
                self.end_sent = (time.time(), self.deadline)
                self.log.append("click OK of the quit dialog %s" % dialog.win)
                if wait_until(lambda: self.program.poll() is not None, 3):
                    return
            time.sleep(0.5)
        self.notes.append("the quit dialog's OK was not found")

    def wait_for_end(self):
        """Waits for the program's end; one that does not come in time is a
        Failure, with the program's threads' backtraces kept."""
        if wait_until(lambda: self.program.poll() is not None, HARD_WAIT_S):
            return
        self.shot("999-not-ended")
        subprocess.run(["gdb", "-p", str(self.program.pid), "-batch", "-ex", "thread apply all bt"],
                       stdout=open(os.path.join(self.out, "backtrace.txt"), "wb"),
                       stderr=subprocess.STDOUT, timeout=120) if shutil.which("gdb") else None
        self.program.kill()
        self.program.wait(30)
        raise Failure("deadline", "the program did not end within %d s after the %s"
                      % (HARD_WAIT_S, self.ending))
