"""Faults planted into the program itself, for the self-test's losses that
only the program can make (a window forgetting the place it wanted after a
fit, a fitting that lets a window cover a title strip, a start that stacks
the windows otherwise than the user left them): each is made into a
copy of dovrel64 of its own, linked from the libraries of a build with one
object more, as the sanitizer's plant compiles its faulty program at the
time it is needed. A fault is either
  - a file of monkey_lib/faults/ that does the harm from outside the code
    it harms (through the fitting's own interface), linked in beside it; or
  - one line of one source file of the tree changed in a copy, compiled on
    its own and linked first, so that its functions stand in for the
    library's (-z muldefs: the first definition wins; the library's callers
    reach them through the symbol, as code built to be relocatable does).
    Where the line is no longer in the file, the fault cannot be made, and
    the self-test says so and fails: the fault is then brought up to date.
dovrel64 itself never carries one, and a build costs nothing for them: the
copy is made (a compile of one file and one link, a few seconds) only when
a run plants such a fault, and made again only when the build's program,
the fault's file or the changed source is newer. The copy lives in
BUILD/monkey-faults/FAULT/bin, beside links to every other file of
BUILD/bin (the updater, the service, the translations), so that it finds
its programs as dovrel64 does."""
import fcntl
import os
import shlex
import subprocess

FAULTS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "faults")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(FAULTS_DIR)))

# The faults: name -> ("add", file of monkey_lib/faults/) or
# ("change", source file of the tree, the line as it is, the line as the fault has it).
FAULTS = {
    # After each change of the screens, every window wants where it was just shown.
    "forgotten_place": ("add", "forgotten_place.cpp"),
    # The fitting places a window at its wanted place wherever it fits,
    # over the title strips under it or not.
    "strips_ignored": ("change", "src/platform/gui/fit/WindowFit.cpp",
                       "        if (window.byUser || !coversAny(there, under.strips)) {",
                       "        if (window.byUser || there.isValid()) {"),
    # Once the next start's windows stand (the run sets STACK_TURNED_AT for
    # it), the topmost of the boxes, notes and the to-do list goes under the
    # lowest of them: the stacking the user left is not the one it shows.
    "stack_turned": ("change", "src/dovrel/desktop/hub/DVDesktopWindowWidgets.cpp",
                     "    keepOpeningPlaces();",
                     "    keepOpeningPlaces(); if (qEnvironmentVariableIsSet(\"DV_MONKEY_STACK_TURNED\")) "
                     "{ QWidget *low = nullptr, *top = nullptr; "
                     "for (QObject *o : children()) { auto *w = qobject_cast<QWidget *>(o); "
                     "if (w && w->isVisible() && QByteArray(\"DVBoxWindow DVNoteWindow DVTodoWindow\")"
                     ".contains(w->metaObject()->className())) { low = low ? low : w; top = w; } } "
                     "if (top && top != low) { top->stackUnder(low); } }"),
}
# The variable that has the copy with "stack_turned" turn the stacking.
STACK_TURNED_AT = "DV_MONKEY_STACK_TURNED"


def _mtime(path):
    try:
        return os.stat(path).st_mtime
    except OSError:
        return 0.0


def _link_command(build):
    """The build's own command that links bin/dovrel64 (ninja's), as words."""
    done = subprocess.run(["ninja", "-C", build, "-t", "commands", "bin/dovrel64"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    lines = [line for line in done.stdout.decode("utf-8", "replace").splitlines() if " -o bin/dovrel64 " in line]
    if done.returncode != 0 or not lines:
        raise OSError("no link command for bin/dovrel64 in %s (a build made with scripts/build is needed)" % build)
    words = shlex.split(lines[-1])
    # ninja's ": && <link> && :" around the command
    while words and words[0] in (":", "&&"):
        words.pop(0)
    while words and words[-1] in (":", "&&"):
        words.pop()
    return words


def _source_of(fault, home):
    """The file to compile for `fault` (a changed copy is written into
    `home`), and the files whose age makes the copy old."""
    kind = FAULTS[fault]
    if kind[0] == "add":
        source = os.path.join(FAULTS_DIR, kind[1])
        if not os.path.exists(source):
            raise OSError("no such planted fault: %s" % source)
        return source, [source]
    original = os.path.join(ROOT, kind[1])
    with open(original, encoding="utf-8") as f:
        text = f.read()
    if text.count(kind[2] + "\n") != 1:
        raise OSError("the planted fault %s cannot be made: the line %r is no longer once in %s" % (
            fault, kind[2].strip(), kind[1]))
    source = os.path.join(home, os.path.basename(original))
    changed = text.replace(kind[2] + "\n", kind[3] + "\n")
    try:
        with open(source, encoding="utf-8") as f:
            same = f.read() == changed
    except OSError:
        same = False
    if not same:
        with open(source, "w", encoding="utf-8") as f:
            f.write(changed)
    return source, [original, os.path.abspath(__file__)]


def build(fault, build_dir):
    """The bin folder of the copy of dovrel64 that carries `fault` (a name of
    FAULTS), made when missing or older than what it is made of. Raises
    OSError with the reason (the compiler's or linker's words) when it
    cannot be made."""
    if fault not in FAULTS:
        raise OSError("no such planted fault: %s" % fault)
    build_dir = os.path.abspath(build_dir)
    real_bin = os.path.join(build_dir, "bin")
    real = os.path.join(real_bin, "dovrel64")
    if not os.path.exists(real):
        raise OSError("%s is not built" % real)
    home = os.path.join(build_dir, "monkey-faults", fault)
    out_bin = os.path.join(home, "bin")
    program = os.path.join(out_bin, "dovrel64")
    os.makedirs(out_bin, exist_ok=True)
    with open(os.path.join(home, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # runs of the self-test at once build it once
        source, made_of = _source_of(fault, home)
        if _mtime(program) < max([_mtime(real)] + [_mtime(p) for p in made_of]):
            _compile_and_link(source, FAULTS[fault][0] == "change", build_dir, home, program)
        for name in os.listdir(real_bin):
            link = os.path.join(out_bin, name)
            if name != "dovrel64" and not os.path.lexists(link):
                os.symlink(os.path.join(real_bin, name), link)
    return out_bin


def _compile_and_link(source, stands_in, build_dir, home, program):
    obj = os.path.join(home, os.path.basename(source) + ".o")
    qt = subprocess.run(["pkg-config", "--cflags", "Qt5Widgets"], stdout=subprocess.PIPE, timeout=60)
    cmd = ["c++", "-std=c++17", "-O2", "-fPIC", "-I", os.path.join(ROOT, "src")] + \
        qt.stdout.decode().split() + ["-c", source, "-o", obj]
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    if done.returncode != 0:
        raise OSError("the planted fault did not compile: %s" % done.stdout.decode("utf-8", "replace")[-1500:])
    words = _link_command(build_dir)
    at = words.index("-o")
    made = program + ".new"
    words[at + 1:at + 2] = [made, obj]
    if stands_in:
        words.insert(at, "-Wl,-z,muldefs")
    done = subprocess.run(words, cwd=build_dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    if done.returncode != 0:
        raise OSError("the copy with the planted fault did not link: %s"
                      % done.stdout.decode("utf-8", "replace")[-1500:])
    os.replace(made, program)
