"""What other processes do to the service: hold its stores' locks; and the stand-in tool's processes
checked against the lives of the service that ran them."""
import fcntl
import os
import signal
import subprocess
import time

from .common import CHILD_GRACE, now


def hold_locks(world, store, seconds):
    """Holds every lock file of the store (flock, as another root process would) for `seconds`."""
    fds = []
    try:
        for path in world.lock_files(store):
            try:
                os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
                fd = os.open(path, os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
            except OSError:
                continue
            fds.append(fd)
        end = now() + seconds
        held = []
        for fd in fds:
            while now() < end:
                try:
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    held.append(fd)
                    break
                except BlockingIOError:
                    time.sleep(0.005)
        while now() < end:
            time.sleep(min(0.01, max(0.0, end - now())))
    finally:
        for fd in fds:
            os.close(fd)


# What uid 65534 runs: opens each lock file it can for reading and holds an flock on it.
STRANGER = r'''
import fcntl, os, sys, time
end = time.monotonic() + float(sys.argv[1])
fds = []
for path in sys.argv[2:]:
    try:
        fds.append((path, os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)))
    except OSError as e:
        print("cannot open", path, "(" + e.strerror + ")", flush=True)
print("opened", flush=True)
for path, fd in fds:
    while time.monotonic() < end:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            print("held", path, flush=True)
            break
        except BlockingIOError:
            time.sleep(0.005)
while time.monotonic() < end:
    time.sleep(0.01)
'''


def stranger_holds(world, store, seconds, opened):
    """uid 65534 holds what it can of the store's lock files for `seconds`; what it got, in words.
    `opened` (an Event) is set once it has opened the files it could."""
    paths = [p for p in world.lock_files(store, own=False) if os.path.exists(p)]
    if not paths:
        opened.set()
        return "no lock file"
    said = []
    try:
        proc = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                                 "-c", STRANGER, str(seconds)] + paths, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as e:
        opened.set()
        return f"could not run ({e})"
    with proc:
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").strip()
            if line == "opened":
                opened.set()
            elif line:
                said.append(line)
    opened.set()
    return "; ".join(said) or "nothing"


class ChildWatch:
    """The stand-in tool's process groups, checked against the lives of the service that ran them."""

    def __init__(self, world, faults):
        self.world = world
        self.faults = faults
        self.suspects = {}   # pgid -> (gen, how)
        self.ended = set()

    def groups(self):
        folder = os.path.join(self.world.dir, "children")
        alive = []
        for name in os.listdir(folder):
            if not name.isdigit():
                continue
            pgid = int(name)
            if pgid in self.ended:
                continue
            try:
                os.killpg(pgid, 0)
                alive.append(pgid)
            except ProcessLookupError:
                self.ended.add(pgid)
            except PermissionError:
                alive.append(pgid)
        return alive

    def after_end(self, gen, how):
        """Right after a life ended: a stop must have ended its tools; a kill's are given until
        the next start is up."""
        deadline = now() + CHILD_GRACE
        alive = self.groups()
        while alive and now() < deadline:
            time.sleep(0.05)
            alive = self.groups()
        for pgid in alive:
            if how == "term":
                self.faults.add(f"start {gen}: the stand-in tool (process group {pgid}) still ran "
                                f"{CHILD_GRACE:.0f} s after the stop ended")
                self.end(pgid)
            else:
                self.suspects.setdefault(pgid, (gen, how))

    def after_start(self, gen):
        deadline = now() + CHILD_GRACE
        while self.suspects and now() < deadline:
            for pgid in list(self.suspects):
                if pgid not in self.groups():
                    del self.suspects[pgid]
            time.sleep(0.05)
        for pgid, (old, how) in list(self.suspects.items()):
            self.faults.add(f"start {old} ended by {how}: its stand-in tool (process group {pgid}) still ran "
                            f"after start {gen} was up")
            self.end(pgid)
        self.suspects.clear()

    def end(self, pgid):
        try:
            os.killpg(pgid, signal.SIGKILL)
        except OSError:
            pass
        self.ended.add(pgid)
