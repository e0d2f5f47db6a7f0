#!/usr/bin/env bash
# Start-up on a crowded desktop: the real dovrel64 under Xvfb, once on a
# desktop folder of 5,000 files and once on one of 50, in this run. Reports
# the start-up trace's time to its "ready" mark and the resident memory at
# that moment for both. Fails (exit 1) when the crowded start takes more than
# 3 times as long or holds more than 60 MB more memory.
#   bench/desk_start/desk_start.sh [path to dovrel64, default build/bin/dovrel64]
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN=$(readlink -f "${1:-build/bin/dovrel64}")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$BIN"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# start_once FILES -> prints "<ms to ready> <VmRSS kB>"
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
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/runtime" DOVREL_PIPE_DIR="$home/runtime/dovrel" DOVREL_REGISTRY_DIR="$home/registry" \
    DOVREL_PUBLIC_DESKTOP="$home/public" "$BIN" > "$home/out.txt" 2>&1 &
  local pid=$! trace="$home/.local/share/Dovrel/startup.log" line=""
  for _ in $(seq 1 2400); do
    line=$(grep -m1 '\] ready$' "$trace" 2>/dev/null || true)
    [ -n "$line" ] && break
    sleep 0.05
  done
  local rss
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$line" ]; then
    echo "no ready mark with $files files" >&2
    exit 2
  fi
  echo "$(echo "$line" | sed -E 's/^\[ *([0-9]+) ms\].*/\1/') $rss"
}

read -r small_ms small_rss < <(start_once 50)
read -r big_ms big_rss < <(start_once 5000)
echo "50 files:   ready after ${small_ms} ms, resident ${small_rss} kB"
echo "5000 files: ready after ${big_ms} ms, resident ${big_rss} kB"
status=0
if [ "$big_ms" -gt $((small_ms * 3)) ]; then
  echo "FAIL: the crowded start takes more than 3 times as long"
  status=1
fi
if [ $((big_rss - small_rss)) -gt $((60 * 1024)) ]; then
  echo "FAIL: the crowded start holds more than 60 MB more memory"
  status=1
fi
exit $status
