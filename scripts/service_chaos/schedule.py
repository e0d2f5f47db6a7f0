"""The seed's schedule: the outside events of a run and what the stand-in tool does."""
import random


class Schedule:
    """What the seed decides before the run: the outside events and each client's random stream."""

    def __init__(self, seed, seconds, clients):
        self.seed = seed
        self.seconds = seconds
        self.clients = clients
        rng = random.Random(f"schedule-{seed}")
        self.dism_seconds = rng.choice([0.3, 1.0, 2.5, 30.0, 30.0])
        self.events = []
        t = rng.uniform(0.5, 2.0)
        while t < seconds:
            kind = rng.choices(["term", "kill", "termkill", "lock", "lockterm", "full"], [22, 18, 10, 28, 14, 8])[0]
            event = {"t": round(t, 3), "kind": kind}
            if kind in ("lock", "lockterm"):
                event["store"] = rng.choice(["firewall", "HKLM", "HKLM", "HKCR"])
            if kind == "lock":
                event["hold"] = round(rng.uniform(0.2, 6.0), 3)
            if kind == "lockterm":
                # The lock is let go 1.5-3.5 s after SIGTERM: a change still waiting for it
                # when the stop began must not be made without its reply.
                event["lead"] = round(rng.uniform(0.3, 2.0), 3)
                event["after"] = round(rng.uniform(1.5, 3.5), 3)
            if kind == "termkill":
                event["kill_after"] = round(rng.uniform(0.02, 2.0), 3)
            if kind == "full":
                # A restart whose files may not grow past a few hundred bytes more than the
                # audit has: writes end short, as on a full disk.
                event["room"] = rng.randint(0, 600)
                event["span"] = round(rng.uniform(1.0, 4.0), 3)
            if kind in ("term", "kill", "termkill", "lockterm", "full"):
                event["down"] = round(rng.uniform(0.0, 1.5), 3)
            self.events.append(event)
            t += rng.uniform(0.5, 4.0) if kind != "lock" else rng.uniform(0.2, 2.0)
        # Another user, drawn from a stream of its own so that the events above stay as they are: in
        # half the runs the run's folder is open to all (0755) and the stores' lock files are the
        # 0644 ones an older version left, and uid 65534 tries to hold them: first before the service
        # starts, then now and then.
        other = random.Random(f"stranger-{seed}")
        self.legacy_locks = other.random() < 0.5
        self.strangers = []
        t = 0.0
        while self.legacy_locks and t < seconds:
            # The first holds past a change's 4.5 s, on a store the clients change most.
            first = not self.strangers
            self.strangers.append({"t": round(t, 3), "kind": "stranger",
                                   "store": other.choice(["firewall", "HKLM"] if first else ["firewall", "HKLM", "HKCR"]),
                                   "hold": round(other.uniform(6.0, 10.0) if first else other.uniform(3.0, 8.0), 3)})
            t += other.uniform(2.0, 6.0)

        # The second root writer: as a root program of the library, or keeping to the stores' own
        # files as the service's root verbs do (a stream of its own, too).
        self.writer_own_files = random.Random(f"writer-{seed}").random() < 0.5

    def describe(self):
        lines = [f"seed {self.seed}: {self.seconds} s, {self.clients} clients, stand-in tool runs "
                 f"{self.dism_seconds} s" + (", 0644 lock files in open folders" if self.legacy_locks else "")
                 + (", second writer keeps to own files" if self.writer_own_files else "")]
        for e in sorted(self.events + self.strangers, key=lambda e: e["t"]):
            rest = " ".join(f"{k}={v}" for k, v in e.items() if k not in ("t", "kind", "done", "got"))
            rest += f" got: {e['got']}" if e.get("got") else ""
            done = f" (done at {e['done']:.3f})" if "done" in e else " (not reached)"
            lines.append(f"  t={e['t']:7.3f} {e['kind']:<8} {rest}{done}")
        return "\n".join(lines)
