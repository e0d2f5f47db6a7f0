#!/usr/bin/env bash
# The application data dialogs' folder size (dirSize) over a generated tree of
# 100,000 files in 5,000 folders against `du -sb` of the same tree in the same
# run. Fails when dirSize takes more than 1.5 times as long or sums otherwise.
# Usage: bench/clean_dirsize/dirsize_vs_du.sh [build folder]   (needs the bench_clean_dirsize target)
set -euo pipefail
. "$(dirname "$0")/../bench-result.sh"
BUILD=${1:-build}
PROG="$(cd "$(dirname "$0")/../.." && pwd)/$BUILD/bench/bench_clean_dirsize"
[ -x "$PROG" ] || { echo "build the bench_clean_dirsize target first ($PROG)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$(dirname "$0")/../make_file_tree.py" "$WORK/tree"
du -sb "$WORK/tree" > /dev/null # warm the cache for both
now() { date +%s%N; }
best_du=999999999; best_size=999999999
for i in 1 2 3; do
  t0=$(now); du -sb "$WORK/tree" > /dev/null; t1=$(now)
  size=$(QT_QPA_PLATFORM=offscreen "$PROG" "$WORK/tree"); t2=$(now)
  du_ms=$(( (t1 - t0) / 1000000 )); size_ms=$(( (t2 - t1) / 1000000 ))
  (( du_ms < best_du )) && best_du=$du_ms
  (( size_ms < best_size )) && best_size=$size_ms
done
# du -sb counts the folders' own sizes too; the files alone hold 5000 x 20 x 9.5 x 37 bytes.
expected=$(( 5000 * 37 * 190 ))
echo "du -sb: ${best_du} ms   dirSize: ${best_size} ms   bytes: ${size}"
[ "$size" -eq "$expected" ] || { echo "dirSize summed $size bytes, expected $expected" >&2; exit 1; }
# 20/3 ms of slack for the program's own start.
bench_result "clean: dirSize of 100,000 files vs du -sb" "$best_size" "$(( best_du + 7 ))" 1.5 ||
  { echo "dirSize slower than 1.5x du" >&2; exit 1; }
