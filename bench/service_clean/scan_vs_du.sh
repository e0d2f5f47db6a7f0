#!/usr/bin/env bash
# The service's clean.scan over a generated tree of 100,000 files in 5,000
# folders against `du -sb` of the same tree in the same run. Fails when the
# scan takes more than 1.2 times as long. Runs as root (the service reads its
# rule file only when root owns it). The service log goes to the work folder.
# Usage: bench/service_clean/scan_vs_du.sh [build folder]   (needs the bench_service_clean target)
set -euo pipefail
. "$(dirname "$0")/../bench-result.sh"
BUILD=${1:-build}
PROG="$(cd "$(dirname "$0")/../.." && pwd)/$BUILD/bench/bench_service_clean"
[ -x "$PROG" ] || { echo "build the bench_service_clean target first ($PROG)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 77; }
WORK=$(mktemp -d)
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
python3 "$(dirname "$0")/../make_file_tree.py" "$WORK/tree"
mkdir -m 755 "$WORK/svc"
export ProgramData="$WORK/programdata" SystemRoot="$WORK/windows"
du -sb "$WORK/tree" > /dev/null # warm the cache for both
"$PROG" "$WORK/svc" "$WORK/tree" > /dev/null
now() { date +%s%N; }
best_du=999999999; best_scan=999999999
for i in 1 2 3; do
  t0=$(now); du -sb "$WORK/tree" > /dev/null; t1=$(now)
  out=$("$PROG" "$WORK/svc" "$WORK/tree"); t2=$(now)
  du_ms=$(( (t1 - t0) / 1000000 )); scan_ms=$(( (t2 - t1) / 1000000 ))
  (( du_ms < best_du )) && best_du=$du_ms
  (( scan_ms < best_scan )) && best_scan=$scan_ms
done
files=${out%% *}
echo "du -sb: ${best_du} ms   clean.scan: ${best_scan} ms   files: ${files}"
[ "$files" -eq 100000 ] || { echo "clean.scan counted $files files" >&2; exit 1; }
# 200/12 ms of slack for the program's own start.
bench_result "service: clean.scan of 100,000 files vs du -sb" "$best_scan" "$(( best_du + 17 ))" 1.2 ||
  { echo "clean.scan slower than 1.2x du" >&2; exit 1; }
