#!/usr/bin/env bash
# Start-up on a crowded desktop: the real dovrel64 under Xvfb (1920 x 1080) on
# desktop folders of 50, 1,000 and 5,000 files, in this run. Measures what a
# user waits for: the time from the program's launch until the desktop has
# painted every item with its icon (the start-up trace's "desk.painted" mark),
# and the memory it holds once it has idled for five seconds after that, when
# the start has handed back what only it needed (resident, and private: the
# Private_Clean and Private_Dirty of /proc/<pid>/smaps_rollup).
# Fails when 5,000 files take more than 3 times as long as 50, or when the
# program holds more than 40 MB private memory with 1,000 files.
#   bench/desk_start/desk_start.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/bench-result.sh
BUILD=${1:-build}
BIN=$(readlink -f "$BUILD/bin/dovrel64")
[ -x "$BIN" ] || { echo "build the dovrel64 target first ($BIN)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$BUILD"
fi
IDLE_S=${DV_BENCH_IDLE_S:-5}
PRIVATE_LIMIT_KB=$((40 * 1024))

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# start_once FILES -> prints "<ms until painted> <VmRSS kB> <private kB>"
start_once() {
  local files=$1 home="$WORK/run-$1"
  mkdir -p "$home/Desktop" "$home/runtime" && chmod 700 "$home/runtime"
  python3 - "$home/Desktop" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
kinds = ['.txt', '.md', '.csv', '.png', '.zip']
for i in range(count):
    with open(os.path.join(folder, 'file %05d%s' % (i, kinds[i % len(kinds)])), 'wb') as f:
        f.write(b'x' * (i % 100))
PY
  sync
  local trace="$home/.local/share/Dovrel/startup.log" line="" started
  started=$(now_ms)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/runtime" DOVREL_PIPE_DIR="$home/runtime/dovrel" DOVREL_REGISTRY_DIR="$home/registry" \
    DOVREL_PUBLIC_DESKTOP="$home/public" DOVREL_POWER_COMMAND=/bin/true "$BIN" > "$home/out.txt" 2>&1 &
  local pid=$! painted=0
  for _ in $(seq 1 6000); do
    # Trace lines end in CR LF.
    if grep -q 'desk\.painted' "$trace" 2>/dev/null; then
      painted=$(( $(now_ms) - started ))
      line=$(grep -m1 'desk\.painted' "$trace" | tr -d '\r')
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  sleep "$IDLE_S"
  local rss private
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  private=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$line" ]; then
    echo "no desk.painted mark with $files files" >&2
    tail -5 "$trace" >&2 2>/dev/null || true
    exit 2
  fi
  echo "$files files: $line" >&2
  echo "$painted $rss $private"
}

read -r small_ms small_rss small_private < <(start_once 50)
read -r mid_ms mid_rss mid_private < <(start_once 1000)
read -r big_ms big_rss big_private < <(start_once 5000)
for row in "50 $small_ms $small_rss $small_private" "1000 $mid_ms $mid_rss $mid_private" \
           "5000 $big_ms $big_rss $big_private"; do
  set -- $row
  printf '%5s files: painted after %5s ms, resident %6s kB, private %6s kB\n' "$1" "$2" "$3" "$4"
done
status=0
bench_result "desk start: painted with 5,000 files vs 50 files" "$big_ms" "$small_ms" 3 || status=1
awk -v p="$mid_private" -v r="$mid_rss" -v limit="$PRIVATE_LIMIT_KB" 'BEGIN {
  ok = p <= limit
  printf "bench-result: desk start: private memory with 1,000 files | %.1f MB (resident %.1f MB) | %.1f MB | %.3f | <= 1.00 | %s\n",
         p / 1024, r / 1024, limit / 1024, p / limit, ok ? "ok" : "FAIL"
  exit ok ? 0 : 1
}' || status=1
exit $status
