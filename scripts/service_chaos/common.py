"""What every part of the explorer shares: the constants, the clock and the list of faults."""
import threading
import time

PIPE_NAME = "dovrel.svc.v1"
MAGIC = b"DVDS"
MAX_PAYLOAD = 262144
HKLM_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"
HKCR_PARENT = "*\\shell"
REPLY_TIMEOUT = 15.0      # any answer comes well within this (store waits end after 4-5 s)
CLEAN_TIMEOUT = 60.0      # the stand-in tool runs 30 s at most
STOP_BOUND = 10.0         # a stop that takes longer is a fault (and is ended by SIGKILL)
START_BOUND = 60.0
RECEIVED_BEFORE_STOP = 0.5  # a request sent this long before a stop began was surely taken in by the service
CHILD_GRACE = 3.0
MAX_REQUESTS_PER_CLIENT = 5000

ABSENT = None
READ_OPS = ("ping", "service.status", "registry.get", "clean.winsxs.analyze")


def now():
    return time.monotonic()


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, text):
        with self.lock:
            if text not in self.items:
                self.items.append(text)
