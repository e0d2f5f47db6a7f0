"""The second root writer: a program built from the platform library (dv_store_writer) that writes
the machine hive and the firewall store beside the service, reads back what it wrote, and tells what
each call answered."""
import subprocess
import threading


class StoreWriter(threading.Thread):
    """Runs the helper for the run's chaos and keeps what it said: acknowledged and failed writes,
    reads and refusals."""

    def __init__(self, program, world, seed, seconds, own_files):
        super().__init__(daemon=True)
        self.program = program
        self.world = world
        self.seed = seed
        self.seconds = seconds
        self.own_files = own_files
        self.acked = {}      # (kind, name) -> data
        self.failed = {}     # (kind, name) -> (data, err)
        self.reads = []      # (kind, name, err, data)
        self.refusals = []   # (kind, notice)
        self.rc = None
        self.lines = 0
        self.unread = []     # lines it printed that are none of the above

    def run(self):
        args = [self.program, str(self.seed), str(self.seconds)] + (["--own-files"] if self.own_files else [])
        try:
            proc = subprocess.Popen(args, env=self.world.env(), cwd=self.world.dir, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        except OSError as e:
            self.unread.append(f"could not run {self.program}: {e}")
            return
        with proc:
            for raw in proc.stdout:
                self.take(raw.decode("utf-8", "replace").rstrip("\n"))
        self.rc = proc.returncode

    def take(self, line):
        self.lines += 1
        words = line.split(" ")
        if words[0] == "ack" and len(words) == 4:
            self.acked[(words[1], words[2])] = words[3]
        elif words[0] == "fail" and len(words) == 5:
            self.failed[(words[1], words[2])] = (words[3], int(words[4]))
        elif words[0] == "read" and len(words) >= 4:
            self.reads.append((words[1], words[2], int(words[3]), " ".join(words[4:])))
        elif words[0] == "refused" and len(words) >= 3:
            self.refusals.append((words[1], " ".join(words[2:])))
        else:
            self.unread.append(line)

    def describe(self):
        mode = "the service's own files" if self.own_files else "a root program"
        return (f"second writer ({mode}): {len(self.acked)} acknowledged, {len(self.failed)} failed, "
                f"{len(self.reads)} reads, {len(self.refusals)} refusals")
