"""The service's audit and log read back: every line one whole record, and each change's records."""
import os
import re

RECORD_HEAD = re.compile(r"^\d\d:\d\d:\d\d\.\d\d\d \[(INFO |WARN |ERROR)\] \[t\d+\] ")
GLUED = re.compile(r"\d\d:\d\d:\d\d\.\d\d\d \[(INFO |WARN |ERROR)\] \[t\d+\]")
TAG = re.compile(r'(?:^| )tag="([^"\\]*)"')
# The result a later start writes for a record left without one: what the store holds of the change.
LATE_RESULT = re.compile(r" 补记：\d{8} \d\d:\d\d:\d\d\.\d{3} t\d+ 开始的更改未记录结果；(.+)$")
RESULT = re.compile(r" (开始|ok|失败：err=\d+.*|拒绝：err=\d+.*)$")


def record_kind(text):
    """'start', 'ok' (made), 'fail' (not made) or 'unknown' (a late result that cannot tell)."""
    late = LATE_RESULT.search(text)
    if late:
        said = late.group(1)
        return "fail" if said.endswith("更改未做") else "unknown" if ("未知" in said or "无法" in said) else "ok"
    return "start" if text.endswith(" 开始") else "ok" if text.endswith(" ok") else "fail"


def log_parts(folder, prefix):
    """A day's files in the order they were written: the highest rotated part first, the current last."""
    parts = []
    if not os.path.isdir(folder):
        return parts
    for name in os.listdir(folder):
        m = re.fullmatch(re.escape(prefix) + r"-(\d{8})(?:\.(\d+))?\.log", name)
        if m:
            parts.append((m.group(1), -int(m.group(2) or 0), name))
    return [os.path.join(folder, p[2]) for p in sorted(parts)]


def whole_lines(path, faults, audit):
    """The file's records; a fault for each line that is not one whole record."""
    with open(path, "rb") as f:
        raw = f.read()
    name = os.path.basename(path)
    if raw and not raw.endswith(b"\n"):
        faults.add(f"{name}: the last line has no end: {raw[-160:]!r}")
    records = []
    for number, line in enumerate(raw.split(b"\n"), 1):
        if not line:
            continue
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            faults.add(f"{name}:{number}: not UTF-8: {line[:200]!r}")
            continue
        text = text[:-1] if text.endswith("\r") else text
        if not RECORD_HEAD.match(text):
            faults.add(f"{name}:{number}: not a whole record: {text[:300]!r}")
            continue
        body = text[RECORD_HEAD.match(text).end():]
        if GLUED.search(body):
            faults.add(f"{name}:{number}: two records on one line: {text[:400]!r}")
            continue
        if audit:
            tags = TAG.findall(body)
            if len(tags) > 1:
                faults.add(f"{name}:{number}: names {len(tags)} changes: {text[:400]!r}")
                continue
            if tags and not RESULT.search(body) and not LATE_RESULT.search(body):
                faults.add(f"{name}:{number}: a change's record with no known result: {text[:300]!r}")
                continue
        records.append(body)
    return records


def audit_by_tag(world, faults):
    """tag -> list of (kind, line) in the order written (see record_kind)."""
    found = {}
    for path in log_parts(world.logs, "audit"):
        for body in whole_lines(path, faults, audit=True):
            m = TAG.search(body)
            if not m:
                continue
            found.setdefault(m.group(1), []).append((record_kind(body), body))
    # A record the audit could not take is in the service log at ERROR.
    for path in log_parts(world.logs, "svc"):
        for body in whole_lines(path, faults, audit=False):
            m = TAG.search(body)
            if not m or "审计记录写入失败" not in body:
                continue
            found.setdefault(m.group(1), []).append((record_kind(body), body))
    # And one the audit file could not take may be in the system log.
    for data in world.system_log.messages:
        text = data.decode("utf-8", "replace").rstrip("\n")
        m = TAG.search(text)
        if m:
            found.setdefault(m.group(1), []).append((record_kind(text), text))
    for tag, records in found.items():
        kinds = [k for k, _ in records]
        if "start" in kinds and all(k == "start" for k in kinds):
            faults.add(f"{tag}: the audit says 开始 and no result: {records[0][1][:300]!r}")
    return found
