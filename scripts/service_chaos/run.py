"""One run of a seed: the service, the clients and the schedule's events, in time."""
import os
import threading
import time

from .audit import log_parts
from .clients import Client
from .common import CLEAN_TIMEOUT, Faults, now

BURST = 12
from .outside import ChildWatch, hold_locks, stranger_holds
from .service import Service
from .world import World
from .writer import StoreWriter


class Run:
    def __init__(self, schedule, program, verbose, system_log_target, writer_program=None):
        self.schedule = schedule
        self.verbose = verbose
        self.faults = Faults()
        self.world = World(schedule, system_log_target)
        self.service = Service(program, self.world, self.faults)
        self.children = ChildWatch(self.world, self.faults)
        self.stopping = threading.Event()
        self.t0 = self.service.t0
        self.clients = [Client(i, self) for i in range(schedule.clients)]
        if schedule.legacy_locks:
            # The first changes find the old lock files: a burst of them at once, one each.
            self.clients += [Client(100 + i, self, limit=1, changes_only=True) for i in range(BURST)]
        self.clients.append(Client(200, self, sweeps_only=True))
        self.lockers = []
        self.spans = []       # (who, store, from, to): the lock holds of others, in run time
        self.stranger_ready = threading.Event()
        # A second root writer of the machine hive and the firewall store beside the service.
        self.writer = (StoreWriter(writer_program, self.world, schedule.seed, schedule.seconds,
                                   schedule.writer_own_files) if writer_program else None)

    def at(self, t):
        delay = self.t0 + t - now()
        if delay > 0:
            time.sleep(delay)

    def end_service(self, how, kill_after=None):
        gen = self.service.stop(how, kill_after)
        if gen is not None:
            self.children.after_end(gen, self.service.lives[gen]["how"].split(" ")[0])
        return gen

    def start_service(self, file_limit=None):
        if self.service.start(file_limit):
            self.children.after_start(self.service.gen)
            return True
        return False

    def locker(self, store, seconds):
        def hold():
            begun = now() - self.t0
            hold_locks(self.world, store, seconds)
            self.spans.append(("root", store, begun, now() - self.t0))

        th = threading.Thread(target=hold, daemon=True)
        th.start()
        self.lockers.append(th)

    def strangers(self):
        """uid 65534's attempts on the lock files, on a timeline of their own."""
        for event in self.schedule.strangers:
            self.at(event["t"])
            if self.stopping.is_set():
                return
            begun = now() - self.t0
            event["done"] = begun
            event["got"] = stranger_holds(self.world, event["store"], event["hold"], self.stranger_ready)
            self.stranger_ready.set()
            self.spans.append(("stranger", event["store"], begun, now() - self.t0))

    def execute(self):
        stranger = threading.Thread(target=self.strangers, daemon=True)
        stranger.start()
        self.lockers.append(stranger)
        if self.schedule.strangers:
            self.stranger_ready.wait(30)  # the first opens the lock files before the service starts
        if not self.start_service():
            return
        for c in self.clients:
            c.start()
        if self.writer is not None:
            self.writer.start()
        for event in self.schedule.events:
            self.at(event["t"])
            event["done"] = now() - self.t0
            kind = event["kind"]
            if kind == "lock":
                self.locker(event["store"], event["hold"])
                continue
            if kind == "lockterm":
                self.locker(event["store"], event["lead"] + event["after"])
                time.sleep(event["lead"])
            if self.service.up_gen():
                how = {"term": "term", "lockterm": "term", "kill": "kill", "termkill": "termkill",
                       "full": "term"}[kind]
                self.end_service(how, event.get("kill_after"))
            if kind == "full":
                if not self.start_service(self.audit_size() + event["room"]):
                    break
                time.sleep(event["span"])
                self.end_service("term")
            time.sleep(event["down"])
            if not self.start_service():
                break
        self.at(self.schedule.seconds)
        # A stop ends what the clients wait for (the tool's runs included); then they end.
        self.stopping.set()
        if self.service.up_gen():
            self.end_service("term")
        for c in self.clients:
            c.join(CLEAN_TIMEOUT + 10)
            if c.is_alive():
                self.faults.add(f"client {c.index} did not finish its last request")
        for th in self.lockers:
            th.join()
        if self.writer is not None:
            self.writer.join(60)
            if self.writer.is_alive():
                self.faults.add("the second writer did not end within 60 s of the run's end")
        # The last start recovers what an ended life left; the last stop is a plain one.
        if self.start_service():
            time.sleep(0.5)
            self.end_service("term")

    def audit_size(self):
        parts = log_parts(self.world.logs, "audit")
        return os.path.getsize(parts[-1]) if parts else 0
