"""The checks after a run: replies, stores and the audit against each other, and what was left."""
import json
import os
import re

from .audit import audit_by_tag, log_parts
from .common import ABSENT, HKCR_PARENT, HKLM_KEY, RECEIVED_BEFORE_STOP


def load_store(world, store, faults):
    path = world.stores[store]
    if not os.path.exists(path):
        return {}
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        faults.add(f"{os.path.basename(path)} does not parse: {e}")
        return None


def registry_state(tree, parts, value):
    node = tree.get("root", {}) if isinstance(tree, dict) else {}
    for part in parts:
        keys = node.get("keys", {})
        match = [k for k in keys if k.upper() == part.upper()]
        if not match:
            return ABSENT
        node = keys[match[0]]
    values = node.get("values", {})
    match = [k for k in values if k.upper() == value.upper()]
    return values[match[0]].get("data", ABSENT) if match else ABSENT


def firewall_state(doc, name):
    for rule in (doc or {}).get("rules", []):
        if isinstance(rule, dict) and str(rule.get("name", "")).upper() == name.upper():
            return rule.get("description", "")
    return ABSENT


def target_state(target, docs):
    doc = docs[target.store()]
    if doc is None:
        return "unreadable"
    if target.kind == "hklm":
        return registry_state(doc, HKLM_KEY.split("\\"), target.name)
    if target.kind == "hkcr":
        return registry_state(doc, HKCR_PARENT.split("\\") + [target.name], "")
    return firewall_state(doc, target.name)


def mark_noops(run):
    for client in run.clients:
        for kind in client.targets.values():
            for t in kind:
                state = ABSENT
                for r in t.history:
                    r.noop = r.effect == state
                    if r.outcome == "ok":
                        state = r.effect


def check_requests(run, audit):
    faults = run.faults
    lives = run.service.lives
    for client in run.clients:
        for req in client.requests:
            if not req.change():
                continue
            records = audit.get(req.tag, [])
            kinds = [k for k, _ in records]
            results = [k for k in kinds if k != "start"]
            # A result kept in the service log (the audit full) may be said again by a later start;
            # results that disagree are a fault.
            definite = {k for k in results if k != "unknown"}
            if kinds.count("start") > 1 or len(definite) > 1:
                faults.add(f"{req.describe()}: the audit has {kinds}")
            audited = definite.pop() if len(definite) == 1 else "unknown" if results else None
            limited = lives.get(req.gen, {}).get("file_limit") is not None
            # (A change that changed nothing, answered while no file could take its record, has none;
            # a late result cannot tell of a change no store shows, like the tool's, nor of one
            # whose result no file could take and that a later change of the same thing followed.)
            excused = (req.noop and limited) or (audited == "unknown" and (req.target is None or limited))
            if req.outcome == "ok" and audited != "ok" and not excused:
                faults.add(f"{req.describe()}: answered ok, the audit says {audited or 'nothing'}")
            if req.outcome == "fail" and audited == "ok":
                faults.add(f"{req.describe()}: answered with an error, the audit says ok")
            if req.outcome == "timeout":
                life = lives.get(req.gen)
                if req.gen and life and (life["stop_at"] is None or life["stop_at"] > req.answered):
                    faults.add(f"{req.describe()}: no answer within its time while start {req.gen} ran")
            if req.outcome == "eof" and req.gen:
                life = lives.get(req.gen)
                if life and (life["stop_at"] is None or life["stop_at"] > req.answered + 0.05):
                    faults.add(f"{req.describe()}: the connection ended without a reply while start "
                               f"{req.gen} ran")
                elif (life and life["how"] == "term" and life["stop_at"] is not None and
                      life["stop_at"] - req.sent > RECEIVED_BEFORE_STOP):
                    # Sent well before the stop began, so taken in: its caller is told that the
                    # service stops and nothing changed, or it is made and answered.
                    faults.add(f"{req.describe()}: sent {life['stop_at'] - req.sent:.3f} s before the stop of "
                               f"start {req.gen} began, and the stop ended its connection without a reply")
            req.audited = audited


def check_targets(run, docs):
    faults = run.faults
    lives = run.service.lives
    for client in run.clients:
        for kind in client.targets.values():
            for t in kind:
                if not t.history:
                    continue
                state = target_state(t, docs)
                if state == "unreadable":
                    continue
                answered = [r for r in t.history if r.outcome in ("ok", "fail")]
                unknown = [r for r in t.history if r.outcome not in ("ok", "fail")]
                expected = ABSENT
                for r in answered:
                    if r.outcome == "ok":
                        expected = r.effect
                made_by = {r.effect: r for r in t.history if r.effect is not ABSENT}
                if state == expected:
                    # Nothing unknown was made, unless it left the state as it was.
                    for r in unknown:
                        if r.audited == "ok" and r.effect != expected:
                            faults.add(f"{r.describe()}: the audit says ok, the store does not have it "
                                       f"({t.store()} holds {state!r})")
                    continue
                last = unknown[-1] if unknown else None
                if last is not None and state == last.effect:
                    if last.audited != "ok":
                        faults.add(f"{last.describe()}: made ({t.store()} holds {state!r}) without a reply "
                                   f"or a result in the audit saying so (audit: {last.audited or 'nothing'})")
                    life = lives.get(last.gen)
                    if last.outcome == "eof" and life and life["how"] == "term":
                        faults.add(f"{last.describe()}: made during the stop of start {last.gen}, "
                                   f"and its caller got no reply")
                    continue
                culprit = made_by.get(state)
                if culprit is not None and culprit.outcome == "fail":
                    faults.add(f"{culprit.describe()}: answered with an error, yet {t.store()} holds it")
                else:
                    want = [r.describe() for r in answered if r.outcome == "ok"][-1:]
                    faults.add(f"{t.name}: {t.store()} holds {state!r}, the answered changes leave "
                               f"{expected!r} (last ok: {want[0] if want else 'none'})")


def check_stranger_holds(run):
    """No change of root is refused for want of a lock only another user held."""
    for client in run.clients:
        for req in client.requests:
            if req.target is None or req.outcome != "fail" or req.reply.get("err") != 1460:
                continue
            store = req.target.store()
            over = [(who, a, b) for who, s, a, b in run.spans if s == store and a < req.answered and b > req.sent]
            if over and all(who == "stranger" for who, _, _ in over):
                a, b = over[0][1], over[0][2]
                run.faults.add(f"{req.describe()}: refused while uid 65534 held the {store} lock "
                               f"({a:.3f}-{b:.3f}) and no root process did")


STORE_TEMP = re.compile(r".+\.tmp\.[A-Za-z0-9]{6}$")


def kept_by_start(run):
    """The files a start of the service kept and said so: a store write's temporary file that its
    journal does not note as that write's (a kill fell between its making and its note)."""
    kept = set()
    for path in log_parts(run.world.logs, "svc"):
        with open(path, "rb") as f:
            for raw in f.read().decode("utf-8", "replace").splitlines():
                m = re.search(r"保留文件：(.+?)（no store write of this program's noted it in its journal）", raw)
                if m:
                    kept.add(m.group(1))
    return kept


def check_leftovers(run):
    """No temporary or set-aside file anywhere the service writes (its stores, logs and pipe), but
    one store's temporary file that a start of the service kept as noted by no write: a kill can
    fall between a file's making and its note, and the start never removes what it cannot tell as
    a write's own. More than one such file in a run is a fault (its writes stopped noting)."""
    faults = run.faults
    ours = {os.path.join(run.world.dir, sub) for sub in ("out", "children", "userdb", "home")}
    kept = None
    excused = []
    for root, dirs, files in os.walk(run.world.dir):
        dirs[:] = [d for d in dirs if os.path.join(root, d) not in ours]
        for name in sorted(files):
            if ".tmp" in name or name.endswith(".corrupt"):
                path = os.path.join(root, name)
                if STORE_TEMP.match(name):
                    kept = kept_by_start(run) if kept is None else kept
                    if path in kept and not excused:
                        excused.append(path)
                        continue
                faults.add(f"left behind: {path}")
    for pgid in run.children.groups():
        faults.add(f"the stand-in tool (process group {pgid}) still runs after the last stop")
        run.children.end(pgid)


STOPPED_SWEEP = re.compile(r"^the service is stopping: the clean run ended early after removing (\d+) files ")


def check_sweeps(run):
    """The clean runs removed only what the rule names, and told their callers of every file they
    removed: when every run was answered, the files gone are the files the answers count."""
    faults = run.faults
    sweep = run.world.sweep
    if not os.path.isfile(os.path.join(sweep.keep, "sentinel")):
        faults.add("a clean run removed a file outside its rule path (behind a link)")
    told = 0
    all_answered = True
    for client in run.clients:
        for req in client.requests:
            if req.op != "clean.exec":
                continue
            if req.outcome == "ok":
                told += int(req.reply.get("data", {}).get("total_removed_files", 0))
                continue
            err = req.reply.get("err") if req.reply else None
            match = STOPPED_SWEEP.match(str(req.reply.get("msg", ""))) if req.reply else None
            if req.outcome == "fail" and err == 1115:
                if match:
                    told += int(match.group(1))
                elif "nothing was changed" not in str(req.reply.get("msg", "")):
                    faults.add(f"{req.describe()}: a stopping service's answer that does not say what it removed")
                continue
            all_answered = False
    gone = sweep.made - sweep.left()
    if told > gone:
        faults.add(f"the clean runs' answers count {told} removed files; {gone} are gone")
    if all_answered and told != gone:
        faults.add(f"every clean run was answered and their answers count {told} removed files; {gone} are gone")


FOREIGN = "of this program ("


def check_refused_as_foreign(run):
    """No request is refused for a store file that is not the service's: every file of the run's stores
    is root's own, so such a refusal took a store being replaced for a foreign file."""
    for client in run.clients:
        for req in client.requests:
            if req.reply and req.reply.get("err") == 13 and FOREIGN in str(req.reply.get("msg", "")):
                run.faults.add(f"{req.describe()}: refused as a file that is not the store's")


def check_writer(run, docs):
    """Every change the second writer was told was made is in its store, one it was told was not made
    is not, its reads of what it wrote found it, and nothing it asked was refused as a foreign file."""
    writer = run.writer
    if writer is None:
        return
    faults = run.faults
    if writer.rc != 0:
        faults.add(f"the second writer ended with {writer.rc}")
    for line in writer.unread[:5]:
        faults.add(f"the second writer said {line!r}")

    def state(kind, name):
        if kind == "hklm":
            doc = docs["HKLM"]
            return "unreadable" if doc is None else registry_state(doc, HKLM_KEY.split("\\"), name)
        doc = docs["firewall"]
        return "unreadable" if doc is None else firewall_state(doc, name)

    for (kind, name), data in writer.acked.items():
        now_there = state(kind, name)
        if now_there != data and now_there != "unreadable":
            faults.add(f"second writer: {kind} {name} = {data!r} was acknowledged; the store holds {now_there!r}")
    for (kind, name), (data, err) in writer.failed.items():
        now_there = state(kind, name)
        if now_there == data:
            faults.add(f"second writer: {kind} {name} = {data!r} was answered {err}, yet the store holds it")
    for kind, name, err, data in writer.reads:
        want = writer.acked.get((kind, name))
        if err != 0 or data != want:
            faults.add(f"second writer: a read of {kind} {name} (acknowledged as {want!r}) answered {err} {data!r}")
    for kind, notice in writer.refusals:
        if FOREIGN in notice:
            faults.add(f"second writer: {kind} refused as a file that is not the store's: {notice}")


def check(run):
    audit = audit_by_tag(run.world, run.faults)
    docs = {store: load_store(run.world, store, run.faults) for store in run.world.stores}
    mark_noops(run)
    check_requests(run, audit)
    check_targets(run, docs)
    check_stranger_holds(run)
    check_refused_as_foreign(run)
    check_writer(run, docs)
    check_leftovers(run)
    check_sweeps(run)
