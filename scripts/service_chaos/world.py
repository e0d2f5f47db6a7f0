"""The throwaway folder of a run: stores, pipe, logs, the stand-in tool and the system log's socket."""
import os
import socket
import tempfile
import threading

from .common import PIPE_NAME


def write_file(path, text, mode=0o644):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


class SystemLog(threading.Thread):
    """A datagram socket that keeps what the service sends to the system log."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.messages = []
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(path)
        self.sock.settimeout(0.2)
        self.done = threading.Event()
        self.start()

    def run(self):
        while not self.done.is_set():
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            self.messages.append(data)

    def close(self):
        self.done.set()
        self.join()
        self.sock.close()


class Sweep:
    """The old files the clean runs ("win.temp": <SystemRoot>/Temp, files older than a day) may
    remove, and what they must leave: a file outside the rule path that a link inside it leads to."""

    AGE = 48 * 3600

    def __init__(self, windows):
        self.temp = os.path.join(windows, "Temp")
        self.keep = os.path.join(windows, "keep")
        os.makedirs(self.temp, mode=0o755, exist_ok=True)
        os.makedirs(self.keep, mode=0o755, exist_ok=True)
        write_file(os.path.join(self.keep, "sentinel"), "not the rule's\n")
        os.symlink(self.keep, os.path.join(self.temp, "link-to-keep"))
        self.lock = threading.Lock()
        self.made = 0

    def add_batch(self, tag, count):
        folder = os.path.join(self.temp, tag)
        old = os.path.getmtime(self.temp) - self.AGE
        for i in range(count):
            sub = os.path.join(folder, f"d{i // 200}", "deep" if i % 3 else "")
            if i % 200 == 0:
                os.makedirs(os.path.join(folder, f"d{i // 200}", "deep"), exist_ok=True)
            path = os.path.join(sub, f"f{i}")
            write_file(path, "x" * (i % 7))
            os.utime(path, (old, old))
        with self.lock:
            self.made += count

    def left(self):
        n = 0
        for root, dirs, files in os.walk(self.temp):
            n += len(files)
        return n


class World:
    """The throwaway folder: stores, pipe, logs, the stand-in tool and its pid records."""

    def __init__(self, schedule, system_log_target):
        self.dir = tempfile.mkdtemp(prefix="dv-service-chaos-", dir="/tmp")  # root's, 0700, in sticky /tmp
        d = self.dir
        for sub in ("pipe", "registry", "firewall", "programdata", "windows/System32", "run/systemd/sessions",
                    "run/user", "userdb", "children", "home", "out"):
            os.makedirs(os.path.join(d, sub), mode=0o755, exist_ok=True)
        write_file(os.path.join(d, "userdb/passwd"), "root:x:0:0:root:/root:/bin/sh\n"
                   "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n")
        write_file(os.path.join(d, "userdb/group"), "root:x:0:\nsudo:x:27:\nwheel:x:10:\nnogroup:x:65534:\n")
        write_file(os.path.join(d, "dism-seconds"), f"{schedule.dism_seconds}\n")
        # The component-store tool: records its pid (the leader of its process group), runs a while.
        write_file(os.path.join(d, "windows/System32/Dism"),
                   "#!/bin/sh\n"
                   f"d='{d}'\n"
                   'echo $$ > "$d/children/$$"\n'
                   'secs=$(cat "$d/dism-seconds" 2>/dev/null || echo 1)\n'
                   '/bin/sleep "$secs" &\n'
                   "wait $!\n"
                   "echo 'Deployment Image Servicing and Management tool'\n"
                   "echo 'The operation completed successfully.'\n"
                   "exit 0\n", 0o755)
        if schedule.legacy_locks:
            # Lock files as an older version left them: 0644, in folders every user may enter.
            os.chmod(d, 0o755)
            for lock in ("registry/HKLM.json.lock", "registry/HKCR.json.lock", "firewall/firewall.json.lock"):
                fd = os.open(os.path.join(d, lock), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                os.fchmod(fd, 0o644)
                os.close(fd)
        self.sweep = Sweep(os.path.join(d, "windows"))
        # A large tree the first clean run takes a while over, so that stops reach some of them.
        self.sweep.add_batch("first", 20000)
        self.socket = os.path.join(d, "pipe", PIPE_NAME)
        self.logs = os.path.join(d, "programdata", "DovrelSvc", "logs")
        self.system_log = SystemLog(os.path.join(d, "system-log.sock"))
        self.system_log_target = system_log_target
        self.stores = {
            "HKLM": os.path.join(d, "registry", "HKLM.json"),
            "HKCR": os.path.join(d, "registry", "HKCR.json"),
            "firewall": os.path.join(d, "firewall", "firewall.json"),
        }

    def command(self, program):
        """The service's command line. Where the machine has a system log, the service runs in a mount
        namespace of its own in which the system log's socket is ours, so that what it sends there is
        read back here and nothing goes to the machine's log."""
        if self.system_log_target is None:
            return [program, "run"]
        return ["unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                'mount --bind "$1" "$2" && exec "$3" run', "sh", self.system_log.path,
                self.system_log_target, program]

    def env(self):
        d = self.dir
        return {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": os.path.join(d, "home"),
            "LANG": "C.UTF-8",
            "DOVREL_PIPE_DIR": os.path.join(d, "pipe"),
            "DOVREL_MACHINE_PIPE_DIR": os.path.join(d, "pipe"),
            "DOVREL_REGISTRY_DIR": os.path.join(d, "registry"),
            "DOVREL_FIREWALL_FILE": self.stores["firewall"],
            "ProgramData": os.path.join(d, "programdata"),
            "SystemRoot": os.path.join(d, "windows"),
            "DOVREL_RUN_DIR": os.path.join(d, "run"),
            "DOVREL_USER_DB": os.path.join(d, "userdb"),
        }

    def lock_files(self, store, own=True):
        """The lock files of a store: its own, "<folder>/.locks/<name>.lock" (named even when it is not
        there yet, unless `own` is false), and any other file of that name in the run's folder (the
        ones an older version left beside the store)."""
        base = os.path.basename(self.stores[store]) + ".lock"
        mine = os.path.join(os.path.dirname(self.stores[store]), ".locks", base)
        found = [mine] if own else []
        for root, _dirs, files in os.walk(self.dir):
            if base in files and os.path.join(root, base) not in found:
                found.append(os.path.join(root, base))
        return found
