"""The explorer's runs of the instrumented programs (scripts/monkey --sanitize):
the build scripts/sanitize makes (address and undefined-behaviour checks), the
options each program of a run gets, and the reports a run's processes leave.

Every report lands in a folder of the run's world (a file for each process,
"asan.<pid>" and "ubsan.<pid>"): a program that writes one outside it would
break the outside-write rule itself. What an instrumented program prints on
its standard error is read too, for a report that found no file."""
import os
import re
import subprocess

from monkey_lib.watch import _read

REPORTS = "sanitizer-reports"
# How much slower a start, a menu or a dialog of an instrumented program is:
# the waits for what the program shows are this many times as long. The exit
# deadline is not: it is the program's own (a thread ends the process when
# the shutdown takes longer), and an instrumented program keeps it too.
SLOWER = 3
# The first line of a report, as each checker writes it.
REPORT_HEAD = re.compile(r"(ERROR: (?:Address|Undefined|Leak)Sanitizer[^\n]*|^[^\n]*: runtime error: [^\n]*)",
                         re.M)
# A frame of a report's stack: the function and where it is (a source line,
# or a library and offset for code built elsewhere).
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+\s+(?:in (.*?) )?(\S+)$")


def build_dir(root):
    """Where scripts/sanitize builds (its DV_SANITIZE_DIR, build-sanitize by default)."""
    return os.path.abspath(os.environ.get("DV_SANITIZE_DIR") or os.path.join(root, "build-sanitize"))


def ensure_build(root, folder):
    """Builds the instrumented programs into `folder` (scripts/sanitize
    --programs; an up-to-date build costs a look at the tree). Returns an
    error text, or None."""
    cache = os.path.join(folder, "CMakeCache.txt")
    if os.path.exists(cache) and "-fsanitize=address" not in _read(cache):
        return "%s is a build without the sanitizers (give --build a folder of its own)" % folder
    env = dict(os.environ, DV_SANITIZE_DIR=folder)
    done = subprocess.run([os.path.join(root, "scripts", "sanitize"), "--programs"], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        tail = done.stdout.decode("utf-8", "replace").strip().splitlines()[-15:]
        return "the instrumented build failed:\n    " + "\n    ".join(tail)
    missing = [p for p in ("dovrel64", "dvupdate", "dovrel_svc") if not os.path.exists(os.path.join(folder, "bin", p))]
    if missing:
        return "the instrumented build has no %s in %s/bin" % (", ".join(missing), folder)
    return None


def options(root, world):
    """The environment that makes the instrumented programs of a run report
    into the run's world: no leak checks (Qt keeps memory to the end on
    purpose, and the leak checker cannot work under strace), the first
    finding ends the process, and the suppressions scripts/sanitize uses for
    code outside this tree."""
    reports = os.path.join(world, REPORTS)
    os.makedirs(reports, exist_ok=True)
    support = os.path.join(root, "scripts", "sanitize-support")
    return {
        "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0:log_path=%s/asan"
                        ":suppressions=%s/asan.supp" % (reports, support),
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:log_path=%s/ubsan:suppressions=%s/ubsan.supp"
                         % (reports, support),
    }


def summary(text, frames=4):
    """The first line of a report (without its registers) and the first
    frames of its stack that are built from source here (not Qt's or the
    system's)."""
    head = REPORT_HEAD.search(text)
    if head is None:
        return None
    first = re.sub(r" at pc 0x.*$", "", head.group(1).strip())
    ours, stack = [], False
    for line in text[head.end():].splitlines():
        m = FRAME.match(line)
        if m is None:
            if stack:
                break  # the first stack ends
            continue
        stack = True
        name, where = m.group(1), m.group(2)
        # A source line of ours: not a library's offset, a system header or generated code.
        if name and not where.startswith(("(", "/usr/")) and "_autogen/" not in where:
            ours.append(name.split("(")[0])
            if len(ours) == frames:
                break
    return first + (" (at %s)" % " < ".join(ours) if ours else "")


def reports(world, outputs=()):
    """[(where, summary, text)] of every report of the run: each file of the
    world's report folder, and each report in the programs' outputs."""
    found = []
    folder = os.path.join(world, REPORTS)
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    for name in names:
        text = _read(os.path.join(folder, name))
        if text.strip():
            found.append((name, summary(text) or text.strip().splitlines()[0][:200], text))
    for path in outputs:
        text = _read(path)
        for m in REPORT_HEAD.finditer(text):
            found.append((os.path.basename(path), summary(text[m.start():]), text[m.start():m.start() + 20000]))
            break
    return found


# A program that reads past the end of what it allocated: run with a run's
# environment, the address checker reports a heap-buffer-overflow into the
# run's report folder, as a fault of the program would (a loss planted from
# outside the program, which has no way to make one itself).
PLANTED_SOURCE = r"""
#include <stdio.h>
#include <stdlib.h>
int dv_planted_overread(const char *p, int i) { return p[i]; }
int main(void)
{
    char *p = malloc(8);
    p[0] = 1;
    printf("%d\n", dv_planted_overread(p, 8));
    free(p);
    return 0;
}
"""


def plant_report(root, world, env):
    """Compiles and runs the faulty program in the run's world with the run's
    environment. Returns what its report must name, or raises OSError."""
    folder = os.path.join(world, "planted")
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "overread.c")
    program = os.path.join(folder, "dv-planted-overread")
    with open(source, "w") as f:
        f.write(PLANTED_SOURCE)
    built = subprocess.run(["cc", "-O0", "-g", "-fsanitize=address", "-fno-omit-frame-pointer", source, "-o",
                            program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if built.returncode != 0:
        raise OSError("cc: %s" % built.stdout.decode("utf-8", "replace")[-300:])
    # A run without --sanitize gives its programs no options: the planted
    # one reports into the same folder all the same.
    run_env = dict(options(root, world), **env)
    subprocess.run([program], env=run_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return "dv_planted_overread"
