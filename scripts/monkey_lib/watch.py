"""What a run's processes do beyond their windows: the program and the
service run under strace, which records every file they open for writing,
create, rename, remove or change, and every address they connect or send to;
the run itself can have a network of its own with only the loopback in it."""
import codecs
import ctypes
import fcntl
import ipaddress
import os
import re
import signal
import socket
import struct
import subprocess
import time

from monkey_lib.growing import GrowingFile

TRACED_CALLS = ("execve,open,openat,openat2,creat,truncate,mkdir,mkdirat,rename,renameat,renameat2,link,linkat,"
                "symlink,symlinkat,unlink,unlinkat,rmdir,chmod,fchmodat,chown,lchown,fchownat,utimensat,"
                "mknod,mknodat,connect,sendto,sendmsg,sendmmsg")

# Places outside the world a process may write to without leaving anything a
# user keeps: the null device, terminals, the kernel's views of processes, and
# the POSIX semaphores and shared memory the program names after its own key
# (sem_open and shm_open make their objects there; they are memory).
HARMLESS_PLACES = ("/dev/null", "/dev/tty", "/dev/pts/", "/proc/", "/dev/dri/", "/dev/shm/")

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1


def own_network():
    """Moves this process into a network namespace of its own whose only
    device is the loopback, brought up: whatever a run tries to reach
    elsewhere fails at once, and nothing leaves the machine. Needs root;
    False when it cannot be had."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return False
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, b""))
    return True


def only_loopback():
    """True when this process's network has no device but the loopback."""
    try:
        return [name for _, name in socket.if_nameindex()] == ["lo"]
    except OSError:
        return False


def strace_command(trace_path):
    return ["strace", "-f", "-q", "-ttt", "-y", "-s", "1024", "--seccomp-bpf", "-e", "trace=" + TRACED_CALLS,
            "-o", trace_path, "--"]


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def _stat(pid):
    """(parent id, name, state) of a process, None when it is gone."""
    text = _read("/proc/%d/stat" % pid)
    if not text:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), text[text.index("(") + 1:text.rindex(")")], fields[0]


def holders(root, skip=()):
    """Every process on the machine (not only this script's own) that still
    belongs to the run whose world is `root`: its environment names the
    world (the run's mark, its HOME), or its working folder, its program or
    a file it holds open (a lock) is in the world. {pid: what shows it}."""
    found = {}
    prefix = root.rstrip("/") + "/"
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid() or int(name) in skip:
            continue
        pid = int(name)
        st = _stat(pid)
        if st is None or st[2] == "Z":
            continue
        why = None
        for link in ("cwd", "exe"):
            try:
                target = os.readlink("/proc/%d/%s" % (pid, link))
            except OSError:
                continue
            if target == root or target.startswith(prefix):
                why = "its %s is %s" % ("working folder" if link == "cwd" else "program", target)
        command = _read("/proc/%d/cmdline" % pid).replace("\0", " ").strip()
        if why is None:
            try:
                with open("/proc/%d/environ" % pid, "rb") as f:
                    if root.encode() in f.read():
                        why = "its environment names the run's world"
            except OSError:
                pass
        if why is None:
            try:
                fds = os.listdir("/proc/%d/fd" % pid)
            except OSError:
                fds = []
            for fd in fds:
                try:
                    target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                except OSError:
                    continue
                if target.startswith(prefix):
                    why = "it holds %s open" % target
                    break
        if why is None and prefix in command + " ":
            why = "its command names the run's world"
        if why is not None:
            found[pid] = "%d %s (%s; parent %d): %s" % (pid, st[1], command[:160], st[0], why)
    return found


def _state(pid):
    text = _read("/proc/%d/stat" % pid)
    if not text:
        return None
    return text[text.rindex(")") + 2:].split()[0]


class Traced:
    """A program started under strace. Looks like the Popen it replaces:
    pid is the program's own (signals go to it), poll() and wait() see its
    end and returncode is its exit status, both read from the trace, which
    also gives the moment of the end (exit_time, the wall clock)."""

    def __init__(self, cmd, trace_path, **popen_args):
        self.trace_path = trace_path
        self.tracer = subprocess.Popen(strace_command(trace_path) + cmd, **popen_args)
        self.returncode = None
        self.exit_time = None
        self._trace = GrowingFile(trace_path, "\n")
        self.pid = None
        # strace's child that runs the command (it may start others of its
        # own first, to try what the kernel offers).
        deadline = time.monotonic() + 30
        while self.pid is None and time.monotonic() < deadline and self.tracer.poll() is None:
            for kid in _read("/proc/%d/task/%d/children" % (self.tracer.pid, self.tracer.pid)).split():
                if _read("/proc/%s/cmdline" % kid).split("\0")[0] == cmd[0]:
                    self.pid = int(kid)
            if self.pid is None:
                time.sleep(0.005)
        if self.pid is None:
            self.tracer.kill()
            self.tracer.wait()
            raise RuntimeError("strace did not start %s" % cmd[0])

    def _scan(self):
        """Reads what the trace gained and looks for the program's end."""
        for line in self._trace.new_lines():
            end = end_of(line, self.pid)
            if end is not None:
                self.exit_time, self.returncode = end

    def adopt(self, pid):
        """Follows another process of the trace from here on (the program's
        copy that took its place): its end is the end looked for."""
        self._scan()
        self.pid = pid
        self.returncode = None
        self.exit_time = None

    def poll(self):
        if self.returncode is not None:
            return self.returncode
        state = _state(self.pid)
        if state is not None and state != "Z":
            return None
        # Gone (or about to be reaped by strace): its end is in the trace.
        deadline = time.monotonic() + 10
        while self.returncode is None and time.monotonic() < deadline:
            self._scan()
            if self.returncode is None:
                if self.tracer.poll() is not None:
                    self._scan()
                    if self.returncode is None:
                        self.returncode = self.tracer.returncode
                        self.exit_time = time.time()
                    break
                time.sleep(0.02)
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() >= deadline:
                raise subprocess.TimeoutExpired("traced program", timeout)
            time.sleep(0.05)
        return self.returncode

    def send_signal(self, sig):
        try:
            os.kill(self.pid, sig)
        except OSError:
            pass

    def kill(self):
        self.send_signal(9)

    def end_tracer(self, seconds=10):
        """strace ends once every process it follows has; a process left
        behind is ended by the run's checks first."""
        try:
            self.tracer.wait(seconds)
        except subprocess.TimeoutExpired:
            self.tracer.kill()
            self.tracer.wait()


# ---------------------------------------------------------------- reading traces

# With -f and -o, strace starts each line with the process id left-aligned in
# a field of five ("%-5d "): an id under 10000 is followed by more than one
# blank, as early after a boot or once the ids have wrapped.
LINE = re.compile(r"^(\d+) +(\d+\.\d+) (.*)$")
END = re.compile(r"^\+\+\+ (?:exited with (\d+)|killed by (SIG\w+))")
CALL = re.compile(r"^(\w+)\((.*)\) += (-?\d+)(<[^>]*>)?")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
DIRFD = re.compile(r"^(AT_FDCWD|-?\d+)(?:<([^>]*)>)?$")
INET4 = re.compile(r'sin_port=htons\((\d+)\), sin_addr=inet_addr\("([^"]+)"\)')
INET6 = re.compile(r'sin6_port=htons\((\d+)\).*?inet_pton\(AF_INET6, "([^"]+)"')
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
# The calls that change a path: which of their arguments are (dirfd, path) pairs
# or plain paths, and which of those are written.
PATH_CALLS = {
    "creat": ("p",), "truncate": ("p",), "mkdir": ("p",), "rmdir": ("p",), "unlink": ("p",), "chmod": ("p",),
    "chown": ("p",), "lchown": ("p",), "mknod": ("p",), "rename": ("p", "p"), "link": ("-", "p"),
    "symlink": ("-", "p"), "mkdirat": ("dp",), "unlinkat": ("dp",), "fchmodat": ("dp",), "fchownat": ("dp",),
    "mknodat": ("dp",), "utimensat": ("dp",), "renameat": ("dp", "dp"), "renameat2": ("dp", "dp"),
    "linkat": ("-d", "dp"), "symlinkat": ("-", "dp"),
}


def parse_line(line):
    """(process id, wall clock, the call or event) of a trace line, or None."""
    m = LINE.match(line)
    return (int(m.group(1)), float(m.group(2)), m.group(3)) if m else None


def end_of(line, pid):
    """(wall clock, returncode) when the trace line is the end of process
    `pid` (a signal's end as a negative number, as Popen has it), else None."""
    parsed = parse_line(line)
    if parsed is None or parsed[0] != pid:
        return None
    m = END.match(parsed[2])
    if m is None:
        return None
    if m.group(1) is not None:
        return parsed[1], int(m.group(1))
    return parsed[1], -int(getattr(signal, m.group(2), 0))


def _unescape(text):
    try:
        return codecs.escape_decode(text.encode("utf-8"))[0].decode("utf-8", "replace")
    except Exception:
        return text


def _split_args(args):
    """Top-level comma-separated arguments (brackets, braces and quotes kept whole)."""
    out, depth, current, quoted, escape = [], 0, [], False, False
    for ch in args:
        if quoted:
            current.append(ch)
            if escape:
                escape = False
            elif ch == "\\":
                escape = True
            elif ch == '"':
                quoted = False
            continue
        if ch == '"':
            quoted = True
        elif ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            out.append("".join(current).strip())
            current = []
            continue
        current.append(ch)
    if current:
        out.append("".join(current).strip())
    return out


def _path_of(arg):
    m = QUOTED.match(arg)
    return _unescape(m.group(1)) if m else None


def _join(base, path):
    if path is None:
        return None
    if path.startswith("/") or not base:
        return os.path.normpath(path) if path.startswith("/") else path
    return os.path.normpath(os.path.join(base, path))


class TraceJudge:
    """Reads strace files and says what was written outside `world` and
    which addresses other than the loopback were reached."""

    def __init__(self, world):
        self.world = os.path.realpath(world)

    def inside(self, path):
        if path is None:
            return True
        real = os.path.normpath(path)
        if real == self.world or real.startswith(self.world + "/"):
            return True
        return any(real == p.rstrip("/") or (p.endswith("/") and real.startswith(p)) for p in HARMLESS_PLACES)

    def judge(self, paths):
        writes, reaches, names = {}, {}, {}
        for path in paths:
            self._judge_file(path, writes, reaches, names)
        return writes, reaches, names

    def _judge_file(self, path, writes, reaches, names):
        pending = {}
        cwd = {}
        try:
            f = open(path, "rb")
        except OSError:
            return
        with f:
            for raw in f:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                parsed = parse_line(line)
                if parsed is None:
                    continue
                pid, _, body = parsed
                if body.endswith("<unfinished ...>"):
                    pending[pid] = body[:-len("<unfinished ...>")].rstrip()
                    continue
                if body.startswith("<... "):
                    head = pending.pop(pid, None)
                    if head is None:
                        continue
                    body = head + body[body.index("resumed>") + len("resumed>"):]
                self._judge_call(pid, body, cwd, writes, reaches, names)

    def _judge_call(self, pid, body, cwd, writes, reaches, names):
        m = CALL.match(body)
        if not m:
            return
        name, args, ret, ret_path = m.group(1), _split_args(m.group(2)), int(m.group(3)), m.group(4)
        for a in args[:1]:
            d = DIRFD.match(a)
            if d and d.group(1) == "AT_FDCWD" and d.group(2):
                cwd[pid] = d.group(2)
        where = "%s by pid %d%s" % (name, pid, " (%s)" % names[pid] if pid in names else "")
        if name == "execve":
            if ret == 0 and args:
                names[pid] = os.path.basename(_path_of(args[0]) or "?")
            return
        if name in ("connect", "sendto", "sendmsg", "sendmmsg"):
            text = ", ".join(args)
            for port, address in INET4.findall(text) + INET6.findall(text):
                try:
                    ip = ipaddress.ip_address(address)
                except ValueError:
                    continue
                mapped = getattr(ip, "ipv4_mapped", None)
                if mapped is not None:
                    ip = mapped
                if not (ip.is_loopback or ip.is_unspecified):
                    reaches.setdefault("%s port %s" % (address, port), where)
            return
        if name in ("open", "openat", "openat2"):
            flags = args[2] if name != "open" and len(args) > 2 else (args[1] if len(args) > 1 else "")
            if ret < 0 or not any(flag in flags for flag in WRITE_FLAGS):
                return
            target = ret_path[1:-1] if ret_path else self._resolve(pid, args, 0 if name == "open" else 1, cwd)
            if not self.inside(target):
                writes.setdefault(target, where)
            return
        shape = PATH_CALLS.get(name)
        if shape is None or ret < 0:
            return
        i = 0
        for part in shape:
            if part.startswith("-"):
                i += 2 if part == "-d" else 1
                continue
            if part == "dp":
                target = self._resolve(pid, args, i + 1, cwd, dirfd=args[i] if i < len(args) else None)
                i += 2
            else:
                target = self._resolve(pid, args, i, cwd)
                i += 1
            if not self.inside(target):
                writes.setdefault(target, where)

    def _resolve(self, pid, args, index, cwd, dirfd=None):
        if index >= len(args):
            return None
        path = _path_of(args[index])
        if path is None:
            return None
        base = cwd.get(pid, "")
        if dirfd is not None:
            d = DIRFD.match(dirfd)
            if d and d.group(2):
                base = d.group(2)
        return _join(base, path)
