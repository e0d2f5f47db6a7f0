"""The explorer's forms: one run (its report: notes, plants, what it kept,
its actions, the broken rules and the command that replays it), many runs
each in a process of its own (--list, --seeds), and the self-test, which
plants each loss of monkey_lib/plants.py and reads each run's report for it."""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from monkey_lib import actionlog, list_import, watch, window_fit
from monkey_lib.plants import PLANTS
from monkey_lib.procs import PR_SET_CHILD_SUBREAPER, ROOT

SCRIPT = os.path.join(ROOT, "scripts", "monkey")


def run_one(args, run_class):
    """One run of `run_class` (scripts/monkey's Run) as `args` say; its exit code."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    # As root, a network of its own with only the loopback: nothing the run
    # tries reaches beyond the machine (what it tries, strace records).
    own = os.geteuid() == 0 and watch.own_network()
    plants = args.plant or []
    run = run_class(args.seed, args.actions, args.build, args.out, args.hold_feedback, plants, args.sanitize)
    run.own_network = own
    started = time.monotonic()
    broken = run.run()
    took = time.monotonic() - started
    service = "service" if run.with_service else "no service"
    feedback = "a pending report" if run.with_feedback else "no pending report"
    head = "seed %d, %d actions, %s, %s, end: %s%s%s (%.0f s)" % (
        args.seed, args.actions, service, feedback, run.ending, ", planted: " + "; ".join(plants) if plants else "",
        ", instrumented" if args.sanitize else "", took)
    counts = getattr(run, "fit_counts", None)
    if counts:
        run.notes.append("changes of the screen: %d, judged: %d" % tuple(counts))
    for note in run.notes + [n for n in [run.stake.line()] if n]:
        print("  note: %s" % note)
    for plant in plants:
        # What the report must name for the loss (--self-test reads it).
        mark = run.marks.get(plant)
        print("  plant: %s || %s" % (plant, "(not made)" if mark is None else mark))
    print("  " + (run.kept or "kept: not read (the run did not come to its end)"))
    replay = "scripts/monkey%s --seed %d --actions %d%s%s" % (
        " --sanitize" if args.sanitize else "", args.seed, args.actions,
        ("" if window_fit.drawn_in_runs() else " --no-window-fit") +
        ("" if list_import.drawn_in_runs() else " --no-list-import"),
        "".join(" --plant \"%s\"" % p for p in plants))
    kept_at = actionlog.keep(args.out, run.out, ("MONKEY FAIL " if broken else "monkey ok: ") + head, replay,
                             run.log)

    def actions():
        print("  actions%s:" % (" (kept in %s)" % kept_at if kept_at else ""))
        for line in actionlog.lines(run.log):
            print("    " + line)
    if broken:
        print("MONKEY FAIL %s" % head)
        for rule, text in broken:
            print("  broken rule [%s]: %s" % (rule, text))
        actions()
        print("  folder: %s (screenshots in shots/, traces, the data after the end and after the next start)" % run.out)
        print("  replay: %s" % replay)
        return 1
    actions()
    print("monkey ok: %s" % head)
    if args.keep:
        with open(os.path.join(run.out, "actions.txt"), "w", encoding="utf-8") as f:
            f.write("".join("%3d. %s\n" % (n, t) for n, t in enumerate(run.log, 1)))
    else:
        shutil.rmtree(run.out, ignore_errors=True)
    return 0


def one_command(args, seed, actions, plants=(), fit=True, imports=True):
    cmd = [sys.executable, SCRIPT, "--seed", str(seed), "--actions", str(actions),
           "--build", args.build, "--out", args.out, "--hold-feedback", str(args.hold_feedback)]
    if not fit or args.no_window_fit:
        cmd.append("--no-window-fit")
    if not imports or args.no_list_import:
        cmd.append("--no-list-import")
    if args.keep:
        cmd.append("--keep")
    if args.sanitize:
        cmd += ["--sanitize", "--built"]
    for plant in plants:
        cmd += ["--plant", plant]
    return cmd


def run_many(pairs, args):
    """Each run in a process of its own (each its own subreaper)."""
    def one(pair):
        seed, actions = pair[:2]
        fit = pair[2] if len(pair) > 2 else True
        imports = pair[3] if len(pair) > 3 else True
        done = subprocess.run(one_command(args, seed, actions, fit=fit, imports=imports), capture_output=True,
                              text=True)
        sys.stdout.write(done.stdout + done.stderr)
        sys.stdout.flush()
        return done.returncode, done.stdout + done.stderr
    # The longest runs start first: none starts late and runs on alone after the others.
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        ends = list(pool.map(one, sorted(pairs, key=lambda pair: pair[1], reverse=True)))
    failed = [out for code, out in ends if code != 0]
    # A log shown only by its tail still names each failed run and why.
    for out in failed:
        print(failure_summary(out))
    print("monkey: %d runs, %d actions, %d failed" % (len(pairs), sum(pair[1] for pair in pairs), len(failed)))
    return 1 if failed else 0


SUMMARY_ACTIONS = 25
ACTION_LINE = re.compile(r"^    +\d+\. ")


def failure_summary(out):
    """The lines of a failed run's output that say which run and why, with
    its last actions (a run that took another road than its replay can be
    followed from them)."""
    lines = out.splitlines()
    if not any(line.startswith("MONKEY FAIL") for line in lines):
        keep = ["  " + line.strip() for line in lines[-20:]]  # the run itself broke off (a traceback, a signal)
    else:
        keep = ["  " + line.strip() for line in lines
                if line.startswith(("MONKEY FAIL", "  broken rule", "  replay:", "  folder:", "  note:"))]
        head = next(i for i, line in enumerate(lines) if line.startswith("MONKEY FAIL"))
        actions = [line for line in lines[head:] if ACTION_LINE.match(line)][-SUMMARY_ACTIONS:]
        if actions:
            keep.append("  its last %d actions:" % len(actions))
            keep += ["    " + line.strip() for line in actions]
    return "failed:\n" + "\n".join(keep)


# The self-test's runs: seeds that end by SIGTERM or the session's end and
# whose few actions leave the fixture's note, box and items in place.
SELF_TEST_SEEDS = (14, 9, 12)
SELF_TEST_ACTIONS = 3


def self_test(args):
    seeds = SELF_TEST_SEEDS[:1] if args.short else SELF_TEST_SEEDS
    groups = {}
    for plant, (_, group) in PLANTS.items():
        groups.setdefault(group or plant, []).append(plant)
    runs = [(tuple(plants), seed) for plants in groups.values() for seed in seeds]

    def one(item):
        plants, seed = item
        done = subprocess.run(one_command(args, seed, SELF_TEST_ACTIONS, plants), capture_output=True, text=True)
        return plants, seed, done.stdout + done.stderr
    misses = total = 0
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for plants, seed, output in pool.map(one, runs):
            lines = output.splitlines()
            missed = []
            for plant in plants:
                total += 1
                rule = PLANTS[plant][0]
                marks = [line.split(" || ", 1)[1] for line in lines if line.startswith("  plant: %s || " % plant)]
                mark = marks[0] if marks else "(not made)"
                head = "  broken rule [%s]: " % rule
                if mark != "(not made)" and any(line.startswith(head) and mark in line for line in lines):
                    print("caught: %s (seed %d, [%s]%s)" % (plant, seed, rule, " %s" % mark if mark else ""))
                else:
                    missed.append(plant)
                    print("missed: %s (seed %d, no [%s]%s reported)" % (plant, seed, rule,
                                                                         " naming %s" % mark if mark else ""))
            if missed:
                misses += len(missed)
                sys.stdout.write("".join("    " + line + "\n" for line in lines))
            sys.stdout.flush()
    print("monkey self-test: %d planted losses, %d caught, %d missed" % (total, total - misses, misses))
    return 1 if misses else 0


def read_list(path):
    """(seed, actions, window fit, list imports) of each "SEED ACTIONS
    [no-window-fit] [no-list-import]" line: a seed found before the window
    drags, folds and screen changes of window_fit.py, or the list imports of
    list_import.py, were drawn replays without them, as it ran when it was
    found."""
    runs = []
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if line:
            words = line.split()
            runs.append((int(words[0]), int(words[1]), "no-window-fit" not in words[2:],
                         "no-list-import" not in words[2:]))
    return runs

