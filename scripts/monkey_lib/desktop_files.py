"""A Desktop file's mode and time, besides its size and content: a file the
program or a copy of it rewrites, moves or makes again shows them changed
(the file manager lists the time; a script loses its execute bit). Read
into a snapshot's "desktop" under "<path> mode" and "<path> time", and
planted by --self-test. The program's own launcher is made anew at each
start: its time is the program's."""
import os

MODE, TIME = " mode", " time"
PLANTS = ("a Desktop file's mode changed", "a Desktop file's time changed")
# Where the program keeps the path of its launcher (the settings file holds
# the group "general" as "%general", a name of its own for INI files).
OWN_LAUNCHER = ("%general/desktop-icon-path", "general/desktop-icon-path")


def states(path, key, desktop):
    """Adds the mode and time of the file at `path` (named `key`) to a
    snapshot's "desktop" (a dict)."""
    try:
        st = os.lstat(path)
    except OSError:
        return
    desktop[key + MODE] = "%04o" % (st.st_mode & 0o7777)
    desktop[key + TIME] = "%d.%09d" % divmod(st.st_mtime_ns, 10 ** 9)


def file_key(key):
    """The key of the file a key of the snapshot's "desktop" is about (its
    mode's and time's keys name it with a suffix)."""
    for suffix in (MODE, TIME):
        if key.endswith(suffix):
            return key[:-len(suffix)]
    return key


def launchers_to(folders, program):
    """The paths of the launchers in the Desktop `folders` that start the
    program named `program` (its file name): a start keeps one, under its
    own name, renaming one of them to it and deleting the others."""
    out = set()
    for folder in folders:
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            path = os.path.join(folder, name)
            if not name.endswith(".desktop") or os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    execs = [line[5:].strip() for line in f if line.startswith("Exec=")]
            except OSError:
                continue
            words = execs[0].split() if execs else []
            if words and os.path.basename(words[0].strip('"')) == program:
                out.add(path)
    return out


def own_launcher_key(settings):
    """The key of the program's own launcher among the Desktop files, or None."""
    path = next((settings[k] for k in OWN_LAUNCHER if settings.get(k)), None)
    if not path:
        return None
    return "%s/%s" % (os.path.basename(os.path.dirname(path)), os.path.basename(path))


def judge(key, settings):
    """The program's own launcher may have a new time (each start writes it)."""
    own = own_launcher_key(settings)
    if own is not None and key == own + TIME:
        return lambda value: value is not None
    return None


def plant(name, folder, settled, taken):
    """Makes the loss `name` on a file of the Desktop `folder` not among
    `taken` (the files other plants of this module changed), the last by
    name first (the other plants of a run take the first); (what was done,
    what the report must name), or None."""
    top = os.path.basename(folder.rstrip("/"))
    own = own_launcher_key(settled["settings"])
    files = sorted((n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))
                    and not os.path.islink(os.path.join(folder, n))
                    and "%s/%s" % (top, n) not in taken and "%s/%s" % (top, n) != own
                    and "%s/%s%s" % (top, n, MODE) in settled["desktop"]), reverse=True)
    if not files:
        return None
    key = "%s/%s" % (top, files[0])
    path = os.path.join(folder, files[0])
    taken.add(key)
    st = os.stat(path)
    if name == "a Desktop file's mode changed":
        os.chmod(path, (st.st_mode & 0o7777) ^ 0o111)
        return "%s: its execute bits turned" % key, key + MODE + " changed"
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns - 86400 * 10 ** 9))
    return "%s: a day older" % key, key + TIME + " changed"
