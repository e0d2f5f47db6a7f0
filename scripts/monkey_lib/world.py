"""The run's world: a throw-away home, data folder, registry and pipe
folders filled from scripts/fixture-home, the stand-ins of the web services,
an X server of the run's own, and the program and the service started in it
under strace."""
import json
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time

from monkey_lib import sanitizer, watch
from monkey_lib.procs import ROOT, Failure, describe_returncode, has_phase, live_trace, trace_file_of, wait_until
from monkey_lib.standin import StandIn

SCREEN_W, SCREEN_H = 1280, 800   # the fixture's layout is for this size
READY_S = 90           # a start has this long to reach "ready"
URL_VARIABLES = (
    "DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL", "DOVREL_OPENMETEO_GEOCODING_URL",
    "DOVREL_QUAKE_FEED_URL", "DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
    "DOVREL_CHINAWEATHER_PAGE_URL", "DOVREL_NEWS_HOT_URL", "DOVREL_NEWS_ITHOME_URL", "DOVREL_NEWS_SSPAI_URL",
    "DOVREL_NEWS_SEARCH_URL", "DOVREL_UPDATE_SERVER", "DOVREL_STORE_BASE_URL",
)


class World:
    """Mixed into the explorer's run: its world and the processes started in it."""

    def make_world(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(os.path.join(self.out, "shots"))
        self.root = tempfile.mkdtemp(prefix="dv-monkey-%d-" % self.seed)
        dirs = {name: os.path.join(self.root, name) for name in
                ("home", "config", "data", "cache", "runtime", "registry", "pipe", "machine-pipe",
                 "public-desktop", "tmp", "programdata")}
        for path in dirs.values():
            os.makedirs(path, exist_ok=True)
        os.chmod(dirs["runtime"], 0o700)
        self.data_root = os.path.join(dirs["data"], "Dovrel")
        self.desktops = (os.path.join(dirs["home"], "Desktop"), dirs["public-desktop"])
        subprocess.run([os.path.join(ROOT, "scripts", "fixture-home"), dirs["home"], self.data_root],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, DV_FIXTURE_CACHE=self.fixture_cache))
        power = os.path.join(self.root, "power-command")
        with open(power, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> '%s/power.log'\n" % self.root)
        os.chmod(power, 0o755)
        self.server = StandIn(self.hold)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        with open(os.path.join(self.data_root, "dvconfig.dat"), "w") as f:
            # Three addresses: a run tries each in turn, so it stays under
            # way for minutes while the stand-in holds every report.
            f.write("[feedback]\nurl=%s/feedback\nurl2=%s/feedback2\nurl3=%s/feedback3\n" % (base, base, base))
        if self.with_feedback:
            # The queue's first pass comes soon after the start (the seed
            # says when), so that a run is under way at many ends.
            self.feedback_delay_ms = self.rng.randrange(500, 15000)
            pending = os.path.join(self.data_root, "feedback", "pending")
            os.makedirs(pending)
            report = os.path.join(pending, "feedback_20260101_090000_000_001.json")
            with open(report, "w") as f:
                json.dump({"contact": "monkey@example.invalid", "content": "seed %d" % self.seed,
                           "version": "test"}, f)
            os.chmod(report, 0o600)
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER")}
        env.update({
            "HOME": dirs["home"], "XDG_CONFIG_HOME": dirs["config"], "XDG_DATA_HOME": dirs["data"],
            "XDG_CACHE_HOME": dirs["cache"], "XDG_RUNTIME_DIR": dirs["runtime"],
            "DOVREL_REGISTRY_DIR": dirs["registry"], "DOVREL_PIPE_DIR": dirs["pipe"],
            "DOVREL_MACHINE_PIPE_DIR": dirs["machine-pipe"], "DOVREL_PUBLIC_DESKTOP": dirs["public-desktop"],
            "DOVREL_POWER_COMMAND": power, "TMPDIR": dirs["tmp"], "ProgramData": dirs["programdata"],
            "DOVREL_FIREWALL_FILE": os.path.join(self.root, "firewall", "firewall.json"),
            "DV_MONKEY_RUN": self.root, "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "DOVREL_DIAG_WIDGETS": "1", "DOVREL_FILETYPES_URL": base + "/file-types.json",
        })
        for name in URL_VARIABLES:
            env[name] = base
        if self.with_feedback:
            env["DOVREL_DIAG_FEEDBACK_RETRY_MS"] = str(self.feedback_delay_ms)
        if self.sanitize:
            env.update(sanitizer.options(ROOT, self.root))
        self.env = env
        self.judge = watch.TraceJudge(self.root)

    def start_x(self):
        if shutil.which("Xvnc"):
            # RandR can change this server's size (Debian's Xvfb has one fixed mode).
            cmd = ["Xvnc", "-geometry", "%dx%d" % (SCREEN_W, SCREEN_H), "-depth", "24",
                   "-SecurityTypes", "None", "-rfbport", "-1", "-nolisten", "tcp", "-noreset"]
            self.resizable = True
        else:
            cmd = ["Xvfb", "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp", "-noreset"]
        # A server may give up at its start while many others start and end
        # beside it (a display's lock taken and let go under its hands): it is
        # started again. What each attempt printed is kept in the run's folder.
        for attempt in range(1, 4):
            number = self.try_x(cmd, os.path.join(self.out, "xserver-%d.txt" % attempt))
            if number:
                self.env["DISPLAY"] = ":" + number
                return
        raise Failure("start", "the X server did not start (three attempts, see %s)"
                      % os.path.join(self.out, "xserver-*.txt"))

    def try_x(self, cmd, log_path):
        """Starts the server; its display number, or None when it ended or gave none in time."""
        r, w = os.pipe()
        with open(log_path, "wb") as log:
            server = subprocess.Popen(cmd[:1] + ["-displayfd", str(w)] + cmd[1:], pass_fds=(w,),
                                      stdout=subprocess.DEVNULL, stderr=log)
        os.close(w)
        self.children.add(server.pid)
        number = b""
        deadline = time.monotonic() + 60
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], 0.5)
            if not ready:
                continue
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if number.endswith(b"\n") and number.strip():
            self.xserver = server
            return number.decode().strip()
        server.kill()
        server.wait()
        return None

    def traced(self, name, cmd, out_name):
        path = os.path.join(self.out, "trace-%s.txt" % name)
        self.traces.append(path)
        out = open(os.path.join(self.out, out_name), "wb")
        proc = watch.Traced(cmd, path, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, cwd=self.root)
        self.children.add(proc.tracer.pid)
        self.children.add(proc.pid)
        return proc

    def start_service(self):
        if not self.with_service:
            return
        self.svc = self.traced("service", [os.path.join(self.bin, "dovrel_svc"), "run"], "service.out")

    def start_program(self, name):
        program = self.traced(name, [os.path.join(self.bin, "dovrel64")], name + ".out")
        if not wait_until(lambda: program.poll() is not None or has_phase(live_trace(program.pid), "ready"),
                          READY_S * self.slow):
            program.kill()
            program.wait(30)
            raise Failure("start", "%s: the start did not reach \"ready\" within %d s"
                          % (name, READY_S * self.slow))
        if program.poll() is not None:
            raise Failure("start", "%s: the program ended before \"ready\" (%s)"
                          % (name, describe_returncode(program.returncode)))
        self.screen.follow(trace_file_of(program.pid))
        self.screen.keep = os.path.join(self.out, "trace-places-%s.txt" % name)
        return program

    def copy_data(self, name):
        shutil.copytree(self.data_root, os.path.join(self.out, name), symlinks=True,
                        ignore_dangling_symlinks=True, dirs_exist_ok=True)

