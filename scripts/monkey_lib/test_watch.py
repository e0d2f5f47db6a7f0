"""Checks of the trace reader (watch.py): what strace writes is read as the
calls and ends it records, whatever the width of the process ids.

Run: python3 -m unittest discover -s scripts/monkey_lib (scripts/test does)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from monkey_lib import watch  # noqa: E402

WORLD = "/tmp/dv-monkey-14-abcdefgh"
# Ids of every width: strace pads those under five digits ("%-5d ").
PIDS = (1, 42, 999, 5854, 12345, 4194303)


def line(pid, body, when="1797433270.437330"):
    return "%-5d %s %s" % (pid, when, body)


def judge(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("".join(text + "\n" for text in lines))
    try:
        return watch.TraceJudge(WORLD).judge([f.name])
    finally:
        os.remove(f.name)


class TraceJudgeTest(unittest.TestCase):
    def test_calls_are_read_at_every_width_of_id(self):
        outside = "/tmp/dv-monkey-planted-14-5218"
        cases = [
            # (trace body lines, files written outside, addresses reached)
            (['openat(AT_FDCWD</work>, "%s", O_WRONLY|O_CREAT|O_TRUNC|O_CLOEXEC, 0666) = 3<%s>' % (outside, outside)],
             {outside}, set()),
            (['openat(AT_FDCWD</work>, "%s/tmp/x", O_WRONLY|O_CREAT, 0600) = 3<%s/tmp/x>' % (WORLD, WORLD)],
             set(), set()),
            (['openat(AT_FDCWD</work>, "%s", O_RDONLY|O_CLOEXEC) = 3<%s>' % (outside, outside)], set(), set()),
            (['openat(AT_FDCWD</work>, "notes.txt", O_WRONLY|O_CREAT, 0666) = -1 EACCES (Permission denied)'],
             set(), set()),
            (['mkdirat(AT_FDCWD</work>, "made", 0777) = 0'], {"/work/made"}, set()),
            (['renameat2(AT_FDCWD</x>, "%s/a", AT_FDCWD</x>, "/home/u/b", 0) = 0' % WORLD], {"/home/u/b"}, set()),
            (['connect(3<socket:[37639]>, {sa_family=AF_INET, sin_port=htons(9), '
              'sin_addr=inet_addr("192.0.2.1")}, 16) = -1 ENETUNREACH (Network is unreachable)'],
             set(), {"192.0.2.1 port 9"}),
            (['connect(3<socket:[1]>, {sa_family=AF_INET, sin_port=htons(80), '
              'sin_addr=inet_addr("127.0.0.1")}, 16) = 0'], set(), set()),
            (['connect(4<socket:[2]>, {sa_family=AF_INET6, sin6_port=htons(443), sin6_flowinfo=htonl(0), '
              'inet_pton(AF_INET6, "2001:db8::1", &sin6_addr), sin6_scope_id=0}, 28) = -1 ENETUNREACH '
              '(Network is unreachable)'], set(), {"2001:db8::1 port 443"}),
        ]
        for pid in PIDS:
            for bodies, written, reached in cases:
                with self.subTest(pid=pid, call=bodies[0][:60]):
                    writes, reaches, _ = judge([line(pid, b) for b in bodies] + [line(pid, "+++ exited with 0 +++")])
                    self.assertEqual(set(writes), written)
                    self.assertEqual(set(reaches), reached)

    def test_a_call_split_by_another_process_is_joined(self):
        for first, second in ((5854, 12345), (7, 1234), (123456, 99)):
            with self.subTest(pids=(first, second)):
                writes, reaches, _ = judge([
                    line(first, 'openat(AT_FDCWD</w>, "/home/u/kept", O_WRONLY|O_CREAT|O_TRUNC, 0666 <unfinished ...>'),
                    line(second, 'connect(5<socket:[9]>, {sa_family=AF_INET, sin_port=htons(53), '
                                 'sin_addr=inet_addr("198.51.100.7")}, 16 <unfinished ...>'),
                    line(first, '<... openat resumed>) = 3</home/u/kept>'),
                    line(second, '<... connect resumed>) = -1 ENETUNREACH (Network is unreachable)'),
                ])
                self.assertEqual(set(writes), {"/home/u/kept"})
                self.assertEqual(set(reaches), {"198.51.100.7 port 53"})


class EndTest(unittest.TestCase):
    def test_the_end_of_a_process_is_read_from_its_line(self):
        cases = [
            # (line's id, the id asked for, event, (wall clock, returncode) or None)
            (5854, 5854, "+++ exited with 0 +++", (1797433270.5, 0)),
            (7, 7, "+++ exited with 3 +++", (1797433270.5, 3)),
            (123456, 123456, "+++ killed by SIGKILL +++", (1797433270.5, -9)),
            (42, 42, "+++ killed by SIGTERM (core dumped) +++", (1797433270.5, -15)),
            (5854, 58, "+++ exited with 0 +++", None),
            (58, 5854, "+++ exited with 0 +++", None),
            (5854, 5854, "--- SIGTERM {si_signo=SIGTERM, si_code=SI_USER} ---", None),
            (5854, 5854, 'openat(AT_FDCWD, "/x", O_RDONLY) = 3', None),
        ]
        for pid, asked, event, expected in cases:
            with self.subTest(pid=pid, asked=asked, event=event):
                self.assertEqual(watch.end_of(line(pid, event, "1797433270.500000"), asked), expected)


def pid_namespace_works():
    """True when this process may start one in a process id namespace of its own."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    return subprocess.run(["unshare", "--pid", "--fork", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class LiveTraceTest(unittest.TestCase):
    """strace's own output, judged: in a process id namespace of its own (as
    root) the traced process has an id of one digit, else whatever id it gets."""

    def trace(self, code, pid_namespace):
        folder = tempfile.mkdtemp(prefix="dv-watch-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "trace.txt")
        prefix = ["unshare", "--pid", "--fork"] if pid_namespace else []
        done = subprocess.run(prefix + watch.strace_command(path) + [sys.executable, "-c", code],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=120)
        # strace ends as the process it ran did.
        self.assertEqual(done.returncode, 4)
        with open(path) as f:
            first = watch.parse_line(f.readline())
        return path, first[0]

    def test_a_write_outside_and_the_end_are_read(self):
        spaces = [False] + ([True] if pid_namespace_works() else [])
        for pid_namespace in spaces:
            with self.subTest(pid_namespace=pid_namespace):
                outside = tempfile.mkdtemp(prefix="dv-watch-outside-")
                self.addCleanup(shutil.rmtree, outside, True)
                target = os.path.join(os.path.realpath(outside), "planted")
                path, pid = self.trace("open(%r, 'w').write('x')\nraise SystemExit(4)" % target, pid_namespace)
                if pid_namespace:
                    self.assertLess(pid, 10000)
                writes, _, _ = watch.TraceJudge(WORLD).judge([path])
                self.assertEqual(set(writes), {target})
                with open(path) as f:
                    ends = [e for e in (watch.end_of(text.rstrip("\n"), pid) for text in f) if e is not None]
                self.assertEqual([code for _, code in ends], [4])


class HoldersTest(unittest.TestCase):
    """A process of a run's world is found wherever it runs, by what ties it
    to the world; one that holds nothing of it is not."""

    def test_each_tie_to_the_world_is_found(self):
        world = os.path.realpath(tempfile.mkdtemp(prefix="dv-holders-test-"))
        self.addCleanup(shutil.rmtree, world, True)
        lock = os.path.join(world, "runtime", "dovrel", "single.lock")
        os.makedirs(os.path.dirname(lock))
        open(lock, "w").close()
        cases = [
            # (how it is started, what the finding says)
            (dict(cwd=world, env={}), "working folder"),
            (dict(cwd="/", env={"HOME": os.path.join(world, "home")}), "environment"),
            (dict(cwd="/", env={}, stdin=lock), "holds %s open" % lock),
            (dict(cwd="/", env={}), None),
        ]
        for how, said in cases:
            with self.subTest(said=said):
                stdin = open(how.pop("stdin")) if "stdin" in how else subprocess.DEVNULL
                proc = subprocess.Popen(["sleep", "60"], stdin=stdin, **how)
                self.addCleanup(proc.wait)
                self.addCleanup(proc.kill)
                if stdin is not subprocess.DEVNULL:
                    stdin.close()
                found = watch.holders(world)
                if said is None:
                    self.assertNotIn(proc.pid, found)
                else:
                    self.assertIn(proc.pid, found)
                    self.assertIn(said, found[proc.pid])
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
