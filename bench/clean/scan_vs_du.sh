#!/usr/bin/env bash
# Scans a generated tree of 100,000 files in 5,000 folders with a rule that
# matches everything (no deletion) and compares the time with `du -sb` of the
# same tree in the same run. Fails when the scan takes more than twice as long.
# Usage: bench/clean/scan_vs_du.sh [build folder]   (needs the dvclean_report target)
set -euo pipefail
. "$(dirname "$0")/../bench-result.sh"
BUILD=${1:-build}
PROG="$(cd "$(dirname "$0")/../.." && pwd)/$BUILD/bin/dvclean_report"
[ -x "$PROG" ] || { echo "build the dvclean_report target first ($PROG)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$(dirname "$0")/../make_file_tree.py" "$WORK/tree"
printf '{"version":1,"rules":[{"id":"bench.all","roots":["%s"]}]}' "$WORK/tree" > "$WORK/rules.json"
du -sb "$WORK/tree" > /dev/null # warm the cache for both
now() { date +%s%N; }
t0=$(now); du -sb "$WORK/tree" > /dev/null; t1=$(now)
DOVREL_CLEAN_DRYRUN=1 DOVREL_CLEAN_RULES="$WORK/rules.json" DOVREL_CLEAN_OUT="$WORK/report.json" \
  DOVREL_CLEAN_BUDGET_MS=600000 QT_QPA_PLATFORM=offscreen "$PROG"
t2=$(now)
du_ms=$(( (t1 - t0) / 1000000 )); scan_ms=$(( (t2 - t1) / 1000000 ))
files=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["total"]["files"])' "$WORK/report.json")
echo "du -sb: ${du_ms} ms   scan: ${scan_ms} ms   files: ${files}"
[ "$files" -eq 100000 ] || { echo "scan counted $files files" >&2; exit 1; }
# 20 ms of slack for the program's own start.
bench_result "clean: rule scan of 100,000 files vs du -sb" "$scan_ms" "$(( du_ms + 10 ))" 2 ||
  { echo "scan slower than 2x du" >&2; exit 1; }
