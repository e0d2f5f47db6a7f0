"""Each run's action list, kept whether it passed or failed: a passing run's
folder is removed, so the list goes to a file of its own beside the runs'
folders ("actions/<run>.txt" under --out), with how the run went and the
command that replays it. A fault seen later is then replayed from there."""
import os


def path_for(out_root, run_folder):
    return os.path.join(out_root, "actions", os.path.basename(run_folder.rstrip("/")) + ".txt")


def lines(actions):
    return ["%3d. %s" % (number, text) for number, text in enumerate(actions, 1)]


def keep(out_root, run_folder, head, replay, actions):
    """Writes the list; returns its path (None when it could not be written)."""
    path = path_for(out_root, run_folder)
    try:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "w", encoding="utf-8") as f:
            f.write("%s\nreplay: %s\n\n" % (head, replay))
            f.write("".join(line + "\n" for line in lines(actions)))
        os.replace(path + ".part", path)
    except OSError:
        return None
    return path
