"""The clients: random changes and reads, each on a connection of its own, and what came back."""
import random
import threading
import time

from .common import (ABSENT, CLEAN_TIMEOUT, HKCR_PARENT, HKLM_KEY, MAX_REQUESTS_PER_CLIENT, READ_OPS,
                     REPLY_TIMEOUT, now)
from .pipe import call


class Target:
    """One thing a single client changes: a HKLM value, a HKCR key or a firewall rule."""

    def __init__(self, kind, name):
        self.kind = kind      # 'hklm', 'hkcr', 'fw'
        self.name = name
        self.history = []     # the requests that changed or may have changed it, in order
        self.retired = False  # a request of unknown outcome: no more requests on it

    def store(self):
        return {"hklm": "HKLM", "hkcr": "HKCR", "fw": "firewall"}[self.kind]


class Request:
    def __init__(self, client, tag, op, args, target, effect):
        self.client = client
        self.tag = tag
        self.op = op
        self.args = args
        self.target = target
        self.effect = effect  # the state the target has once the change is made (a token or ABSENT)
        self.sent = None
        self.answered = None
        self.gen = 0
        self.outcome = None
        self.reply = None
        self.audited = None
        self.noop = False     # the change would leave its target as the answered changes before it left it

    def change(self):
        return self.op not in READ_OPS

    def describe(self):
        err = f" err={self.reply.get('err')} {self.reply.get('msg')!r}" if self.reply else ""
        return f"{self.tag} {self.op} {self.target.name if self.target else ''} -> {self.outcome}{err}".rstrip()


class Client(threading.Thread):
    """Sends random requests one after the other until the run ends, or `limit` of them; with
    `changes_only` only changes of HKLM, HKCR and the firewall rules; with `sweeps_only` only clean
    runs of the temporary folder (a client of its own, so that the other clients' choices are those
    their seeds always made)."""

    def __init__(self, index, run, limit=MAX_REQUESTS_PER_CLIENT, changes_only=False, sweeps_only=False):
        super().__init__(daemon=True)
        self.index = index
        self.run_ = run
        self.limit = limit
        self.changes_only = changes_only
        self.sweeps_only = sweeps_only
        self.rng = random.Random(f"client-{run.schedule.seed}-{index}")
        self.requests = []
        self.targets = {"hklm": [], "hkcr": [], "fw": []}
        self.made = {"hklm": 0, "hkcr": 0, "fw": 0}
        self.seq = 0

    def target(self, kind):
        live = [t for t in self.targets[kind] if not t.retired]
        if len(live) < 3 or self.rng.random() < 0.1:
            self.made[kind] += 1
            k = self.made[kind]
            name = {"hklm": f"c{self.index}v{k}", "hkcr": f"chaos_c{self.index}_{k}",
                    "fw": f"chaos-c{self.index}-{k}"}[kind]
            t = Target(kind, name)
            self.targets[kind].append(t)
            return t
        return self.rng.choice(live)

    def next_request(self):
        self.seq += 1
        tag = f"c{self.index}-{self.seq}"
        if self.sweeps_only:
            # A clean run of the temporary folder, with a fresh batch of old files in it to remove.
            self.run_.world.sweep.add_batch(tag, self.rng.randint(50, 2000))
            return Request(self, tag, "clean.exec", {"rules": ["win.temp"], "tag": tag}, None, None)
        op = self.rng.choices(["hklm.set", "hklm.delete", "hklm.get", "hkcr.set", "hkcr.delete", "hkcr.get",
                               "fw.add", "fw.remove", "clean", "analyze", "status"],
                              [24, 8, 10, 6, 4, 4, 20, 8, 4, 1, 4])[0]
        if self.changes_only:
            op = self.rng.choice(["hklm.set", "hkcr.set", "fw.add"])
        if op == "clean":
            return Request(self, tag, "clean.winsxs.cleanup", {"tag": tag}, None, None)
        if op == "analyze":
            return Request(self, tag, "clean.winsxs.analyze", {}, None, None)
        if op == "status":
            return Request(self, tag, self.rng.choice(["ping", "service.status"]), {}, None, None)
        kind, verb = op.split(".")
        t = self.target(kind)
        if kind == "hklm":
            base = {"hive": "HKLM", "key": HKLM_KEY, "value": t.name}
        elif kind == "hkcr":
            base = {"hive": "HKCR", "key": HKCR_PARENT + "\\" + t.name}
        if verb == "get":
            args = dict(base)
            if kind == "hkcr":
                args["value"] = ""
            return Request(self, tag, "registry.get", args, t, None)
        if kind in ("hklm", "hkcr"):
            if verb == "set":
                args = dict(base, type="string", data=tag, tag=tag)
                if kind == "hkcr":
                    args["value"] = ""
                return Request(self, tag, "registry.set", args, t, tag)
            return Request(self, tag, "registry.delete", dict(base, tag=tag), t, ABSENT)
        if verb == "add":
            args = {"name": t.name, "port": str(self.rng.randint(1024, 65535)),
                    "protocol": self.rng.choice(["tcp", "udp"]), "description": tag, "tag": tag}
            return Request(self, tag, "firewall.addRule", args, t, tag)
        return Request(self, tag, "firewall.removeRule", {"name": t.name, "tag": tag}, t, ABSENT)

    def run(self):
        run = self.run_
        while not run.stopping.is_set() and len(self.requests) < self.limit:
            req = self.next_request()
            timeout = CLEAN_TIMEOUT if req.op.startswith("clean.") else REPLY_TIMEOUT
            gen_before = run.service.up_gen()
            req.sent = now() - run.t0
            req.outcome, req.reply = call(run.world.socket, {"id": self.seq, "op": req.op, "args": req.args},
                                          timeout)
            req.answered = now() - run.t0
            gen_after = run.service.up_gen()
            req.gen = gen_before if gen_before == gen_after else 0
            if req.outcome in ("noconn", "notsent"):
                time.sleep(self.rng.uniform(0.02, 0.2))
                continue
            self.requests.append(req)
            if req.target is not None and req.op != "registry.get":
                req.target.history.append(req)
                if req.outcome not in ("ok", "fail"):
                    req.target.retired = True
            elif req.target is not None:
                self.check_read(req)
            pause = self.rng.choice([0.3, 1.0, 2.0]) if self.sweeps_only else self.rng.choice([0, 0, 0.01, 0.05, 0.1, 0.3])
            time.sleep(self.rng.uniform(0, pause))

    def check_read(self, req):
        """A read of a target this client alone changes, every change of it answered so far."""
        t = req.target
        if any(r.outcome not in ("ok", "fail") for r in t.history):
            return
        expected = ABSENT
        for r in t.history:
            if r.outcome == "ok":
                expected = r.effect
        if req.outcome == "ok":
            got = req.reply.get("data", {}).get("data")
            if got != expected:
                self.run_.faults.add(f"{req.tag} registry.get of {t.name} answered {got!r}; "
                                     f"the answered changes leave {expected!r}")
        elif req.outcome == "fail" and req.reply.get("err") == 2 and expected is not ABSENT:
            self.run_.faults.add(f"{req.tag} registry.get of {t.name} answered 'not found'; "
                                 f"the answered changes leave {expected!r}")
