"""The real `dovrel_svc run`: its starts, stops and kills, and how each of its lives ended."""
import os
import resource
import signal
import subprocess
import threading
import time

from .common import START_BOUND, STOP_BOUND, now
from .pipe import accepts


class Service:
    """The running `dovrel_svc run`: its generations (one per start) and how each ended."""

    def __init__(self, program, world, faults):
        self.program = program
        self.world = world
        self.faults = faults
        self.lock = threading.Lock()
        self.proc = None
        self.gen = 0
        self.lives = {}        # gen -> {pid, up, stop_at, end, how, rc, took}
        self.t0 = now()

    def up_gen(self):
        with self.lock:
            return self.gen if self.proc is not None else 0

    def start(self, file_limit=None):
        """Starts the service; with `file_limit`, no file it writes may grow past that many bytes
        (a write beyond ends short, and SIGXFSZ is ignored, as on a full disk)."""
        with self.lock:
            self.gen += 1
            gen = self.gen
        out = open(os.path.join(self.world.dir, "out", f"svc-{gen}.txt"), "wb")

        def limit_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        proc = subprocess.Popen(self.world.command(self.program), env=self.world.env(), cwd=self.world.dir,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                preexec_fn=limit_files if file_limit is not None else None)
        out.close()
        life = {"pid": proc.pid, "started": now() - self.t0, "up": None, "stop_at": None, "end": None,
                "how": None, "rc": None, "took": None, "file_limit": file_limit}
        deadline = now() + START_BOUND
        while now() < deadline and proc.poll() is None:
            if accepts(self.world.socket):
                life["up"] = now() - self.t0
                break
            time.sleep(0.02)
        with self.lock:
            self.lives[gen] = life
            if life["up"] is not None:
                self.proc = proc
        if life["up"] is None:
            if proc.poll() is None:
                proc.kill()
            life["rc"] = proc.wait()
            life["how"] = "failed start"
            self.faults.add(f"the service (start {gen}) did not come up within {START_BOUND:.0f} s "
                            f"(exit {life['rc']}); see out/svc-{gen}.txt")
            return False
        return True

    def _take(self):
        with self.lock:
            proc, gen = self.proc, self.gen
            self.proc = None
        return proc, gen

    def stop(self, how, kill_after=None):
        """Ends the running service: 'term' (SIGTERM and its own exit), 'kill' (SIGKILL) or
        'termkill' (SIGTERM, then SIGKILL after kill_after s unless it ended first)."""
        with self.lock:
            proc, gen = self.proc, self.gen
        if proc is None:
            return None
        life = self.lives[gen]
        life["stop_at"] = now() - self.t0
        life["how"] = how
        begun = now()
        if how == "kill":
            proc.send_signal(signal.SIGKILL)
        else:
            proc.send_signal(signal.SIGTERM)
        limit = kill_after if how == "termkill" else STOP_BOUND
        try:
            rc = proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            if how == "term":
                self.faults.add(f"start {gen}: the stop did not end within {STOP_BOUND:.0f} s; killed")
                life["how"] = "term (hung, killed)"
            proc.send_signal(signal.SIGKILL)
            rc = proc.wait()
        else:
            if how == "termkill":
                life["how"] = "term"  # it ended by itself before the kill
        life["took"] = now() - begun
        life["end"] = now() - self.t0
        life["rc"] = rc
        if life["how"] == "term" and rc != 0:
            self.faults.add(f"start {gen}: the stop ended with exit code {rc}, not 0")
        with self.lock:
            self.proc = None
        return gen

    def describe(self):
        lines = []
        for gen in sorted(self.lives):
            life = self.lives[gen]
            fmt = (lambda v: "-" if v is None else f"{v:.3f}")
            limit = f" files up to {life['file_limit']} bytes" if life["file_limit"] is not None else ""
            lines.append(f"  start {gen}: pid {life['pid']} up {fmt(life['up'])} stop {fmt(life['stop_at'])} "
                         f"({life['how'] or 'running'}) ended {fmt(life['end'])} took {fmt(life['took'])} "
                         f"exit {life['rc']}{limit}")
        return "\n".join(lines)
