"""The run's processes and the program's own words about its start: the
helpers every part of the explorer (scripts/monkey) shares to read /proc, to
read the start-up trace a process keeps open, to wait for a condition, and
the failure that stops a run under a rule of its own."""
import os
import re
import signal
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PR_SET_CHILD_SUBREAPER = 36
# The programs of this project: one of them left running after the end is a fault.
OUR_PROGRAMS = ("dovrel64", "dvupdate", "Glimra", "dovrel_svc")


def exit_deadline_s():
    """The program's own exit deadline after SIGTERM, from its source."""
    path = os.path.join(ROOT, "src", "dovrel", "core", "startup", "ShutdownDeadline.h")
    m = re.search(r"kDefaultExitMs\s*=\s*(\d+)", read(path))
    if not m:
        raise SystemExit("monkey: kDefaultExitMs is not in %s" % path)
    return int(m.group(1)) / 1000.0


class Failure(Exception):
    """What stops a run, under the rule it broke."""

    def __init__(self, rule, text):
        super().__init__(text)
        self.rule = rule


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def proc_stat(pid):
    """(ppid, start ticks, name, state) of a process, None when it is gone."""
    text = read("/proc/%d/stat" % pid)
    if not text:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[19]), name, fields[0]


def all_pids():
    return [int(n) for n in os.listdir("/proc") if n.isdigit()]


def proc_cmdline(pid):
    return read("/proc/%d/cmdline" % pid).replace("\0", " ").strip()


def live_trace(pid):
    """The running process's own start-up trace, read through its open file."""
    fd_dir = "/proc/%d/fd" % pid
    try:
        names = os.listdir(fd_dir)
    except OSError:
        return ""
    for name in names:
        try:
            target = os.readlink(os.path.join(fd_dir, name))
        except OSError:
            continue
        if target.endswith("/startup.log") or target.endswith("/startup-prev.log"):
            text = read(os.path.join(fd_dir, name))
            lines = text.split("\r\n")
            if len(lines) > 1 and (" pid=%d " % pid) in lines[1]:
                return text
    return ""


def has_phase(trace, phase, detail=False):
    """True when the start-up trace holds `phase` (with what it says of it, in
    brackets after it, where `detail`)."""
    return any(line.endswith("] " + phase) or detail and ("] %s (" % phase) in line for line in trace.split("\r\n"))


def wait_until(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(step)


def describe_returncode(code):
    """A Popen return code in words."""
    if code is None:
        return "still running"
    if code >= 0:
        return "exit code %d" % code
    try:
        return "ended by signal %d (%s)" % (-code, signal.Signals(-code).name)
    except ValueError:
        return "ended by signal %d" % -code


def trace_file_of(pid):
    """The running process's own start-up trace, as its open descriptor: read
    through it, the trace still reads when a cleaning run has deleted the
    file (the cleaning clears the data folder's diagnostic files)."""
    fd_dir = "/proc/%d/fd" % pid
    try:
        names = os.listdir(fd_dir)
    except OSError:
        return None
    for name in names:
        try:
            target = os.readlink(os.path.join(fd_dir, name))
        except OSError:
            continue
        if target.endswith("/startup.log"):
            return os.path.join(fd_dir, name)
    return None


def open_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""

