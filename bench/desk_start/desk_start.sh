#!/usr/bin/env bash
# Start-up on a crowded desktop: the real dovrel64 under Xvfb (1920 x 1080) on
# desktop folders of 50, 1,000 and 5,000 files, in this run. Measures what a
# user waits for: the time from the program's launch until the desktop has
# painted every item with its icon (the start-up trace's "desk.painted" mark),
# and the memory the program costs once it has idled for five seconds after
# that: its dirty private memory (Private_Dirty of /proc/<pid>/smaps_rollup:
# what only it holds and the system can only get back by swapping) and its PSS
# (its share of every page it maps). In the same run, on the same 1,000-file
# folder, pcmanfm-qt's desktop (pcmanfm-qt --desktop, installed by
# scripts/bench) is measured the same way, once its memory has settled.
# Both run under a session bus of their own (dbus-run-session).
# Also the start on the 50-file folder with a settings file of 15 MiB of keys
# (many plug-ins' sections), against the same start with the default one.
# Fails when 5,000 files take more than 3 times as long as 50, when the 15 MiB
# settings file takes more than twice as long as the default one, or when our
# dirty memory with 1,000 files passes pcmanfm-qt's.
#   bench/desk_start/desk_start.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/bench-result.sh
BUILD=${1:-build}
BIN=$(readlink -f "$BUILD/bin/dovrel64")
[ -x "$BIN" ] || { echo "build the dovrel64 target first ($BIN)" >&2; exit 2; }
command -v pcmanfm-qt >/dev/null || { echo "pcmanfm-qt is the reference: install it (scripts/bench does)" >&2; exit 2; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is needed (package dbus-daemon)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../../scripts/with-x-server" 1920x1080 "$0" "$BUILD"
fi
IDLE_S=${DV_BENCH_IDLE_S:-5}

WORK=$(mktemp -d)
trap 'pkill -KILL -P $$ 2>/dev/null || true; rm -rf "$WORK"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# memory_of PID -> prints "<Private_Dirty kB> <Pss kB> <VmRSS kB>"
memory_of() {
  local dirty pss rss
  dirty=$(awk '/^Private_Dirty:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0)
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0)
  echo "${dirty:-0} ${pss:-0} ${rss:-0}"
}

# make_home FILES [SETTINGS_MIB] -> a home folder whose Desktop holds FILES
# files; with SETTINGS_MIB, a settings file of that many MiB of keys too
make_home() {
  local home="$WORK/run-$1${2:+-settings-$2}"
  mkdir -p "$home/Desktop" "$home/runtime" && chmod 700 "$home/runtime"
  if [ -n "${2:-}" ]; then
    mkdir -p "$home/.local/share/Dovrel"
    python3 - "$home/.local/share/Dovrel/dvconfig.dat" "$2" <<'PY'
import sys
path, limit = sys.argv[1], int(sys.argv[2]) << 20
values = ['=%d', '=true', '=a plain value of some words', '=\\x5317\\x4eac \\x4e2d\\x6587', '=1.0, 1.1, 2.0',
          '="quoted, with a comma"', '=@Rect(10 20 300 400)', '=/home/user/some/path/file.txt']
parts, size, group = [], 0, 0
while size < limit - 4096:
    lines = ['[plugin%d]' % group] + ['key_%d' % i + (values[i % 8] % (group * 40 + i) if i % 8 == 0 else values[i % 8])
                                      for i in range(40)]
    block = '\n'.join(lines) + '\n\n'
    parts.append(block)
    size += len(block)
    group += 1
with open(path, 'w', encoding='ascii') as f:
    f.write(''.join(parts))
PY
    chmod 600 "$home/.local/share/Dovrel/dvconfig.dat"
  fi
  python3 - "$home/Desktop" "$1" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
kinds = ['.txt', '.md', '.csv', '.png', '.zip']
for i in range(count):
    with open(os.path.join(folder, 'file %05d%s' % (i, kinds[i % len(kinds)])), 'wb') as f:
        f.write(b'x' * (i % 100))
PY
  sync
  echo "$home"
}

# start_once FILES [SETTINGS_MIB] -> prints "<ms until painted> <dirty kB> <PSS kB> <resident kB>"
start_once() {
  local files=$1 home line="" started
  home=$(make_home "$files" "${2:-}")
  local trace="$home/.local/share/Dovrel/startup.log"
  started=$(now_ms)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/runtime" DOVREL_PIPE_DIR="$home/runtime/dovrel" DOVREL_REGISTRY_DIR="$home/registry" \
    DOVREL_PUBLIC_DESKTOP="$home/public" DOVREL_POWER_COMMAND=/bin/true \
    dbus-run-session -- "$BIN" > "$home/out.txt" 2>&1 &
  local session=$! pid="" painted=0
  for _ in $(seq 1 6000); do
    [ -n "$pid" ] || pid=$(pgrep -P "$session" -x dovrel64 || true)
    # Trace lines end in CR LF.
    if grep -q 'desk\.painted' "$trace" 2>/dev/null; then
      painted=$(( $(now_ms) - started ))
      line=$(grep -m1 'desk\.painted' "$trace" | tr -d '\r')
      break
    fi
    kill -0 "$session" 2>/dev/null || break
    sleep 0.01
  done
  sleep "$IDLE_S"
  local memory="0 0 0"
  [ -n "$pid" ] && memory=$(memory_of "$pid")
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait "$session" 2>/dev/null || true
  if [ -z "$line" ]; then
    echo "no desk.painted mark with $files files" >&2
    tail -5 "$trace" >&2 2>/dev/null || true
    exit 2
  fi
  echo "$files files: $line" >&2
  echo "$painted $memory"
}

# reference_once FILES -> pcmanfm-qt's desktop on the folder of FILES files:
# prints "<dirty kB> <PSS kB> <resident kB>" once its memory has stayed within
# 64 kB for two seconds (it leaves no mark of its own), plus the idle time.
reference_once() {
  local home="$WORK/run-$1"
  [ -d "$home/Desktop" ] || home=$(make_home "$1")
  HOME="$home" XDG_CONFIG_HOME="$home/.config-pcmanfm" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache-pcmanfm" XDG_RUNTIME_DIR="$home/runtime" \
    dbus-run-session -- pcmanfm-qt --desktop > "$home/pcmanfm.txt" 2>&1 &
  local session=$! pid="" last=-1 steady=0 now
  for _ in $(seq 1 120); do
    sleep 0.5
    [ -n "$pid" ] || pid=$(pgrep -P "$session" -x pcmanfm-qt || true)
    [ -n "$pid" ] || continue
    now=$(memory_of "$pid" | cut -d' ' -f1)
    if [ "$last" -ge 0 ] && [ $(( now - last )) -le 64 ] && [ $(( last - now )) -le 64 ]; then
      steady=$((steady + 1))
      [ "$steady" -ge 4 ] && break
    else
      steady=0
    fi
    last=$now
  done
  [ -n "$pid" ] || { echo "pcmanfm-qt --desktop did not start:" >&2; tail -5 "$home/pcmanfm.txt" >&2; exit 2; }
  sleep "$IDLE_S"
  memory_of "$pid"
  kill "$pid" 2>/dev/null
  wait "$session" 2>/dev/null || true
}

read -r small_ms small_dirty small_pss small_rss < <(start_once 50)
read -r mid_ms mid_dirty mid_pss mid_rss < <(start_once 1000)
read -r big_ms big_dirty big_pss big_rss < <(start_once 5000)
read -r ref_dirty ref_pss ref_rss < <(reference_once 1000)
read -r settings_ms settings_dirty settings_pss settings_rss < <(start_once 50 15)
for row in "dovrel64 50 $small_ms $small_dirty $small_pss $small_rss" "dovrel64 1000 $mid_ms $mid_dirty $mid_pss $mid_rss" \
           "dovrel64 5000 $big_ms $big_dirty $big_pss $big_rss" "pcmanfm-qt 1000 - $ref_dirty $ref_pss $ref_rss" \
           "dovrel64+15MiB-settings 50 $settings_ms $settings_dirty $settings_pss $settings_rss"; do
  set -- $row
  printf '%-10s %5s files: painted after %5s ms, dirty %6s kB, PSS %6s kB, resident %6s kB\n' "$1" "$2" "$3" "$4" "$5" "$6"
done
status=0
bench_result "desk start: painted with 5,000 files vs 50 files" "$big_ms" "$small_ms" 3 || status=1
bench_result "desk start: painted with a 15 MiB settings file vs the default one (50 files)" "$settings_ms" "$small_ms" 2 ||
  status=1
awk -v d="$mid_dirty" -v p="$mid_pss" -v rd="$ref_dirty" -v rp="$ref_pss" 'BEGIN {
  ratio = rd > 0 ? d / rd : 99
  ok = ratio <= 1.0
  printf "bench-result: desk start: dirty memory with 1,000 files vs pcmanfm-qt --desktop | %.1f MB (PSS %.1f MB) | %.1f MB (PSS %.1f MB) | %.3f | <= 1.00 | %s\n",
         d / 1024, p / 1024, rd / 1024, rp / 1024, ratio, ok ? "ok" : "FAIL"
  exit ok ? 0 : 1
}' || status=1
exit $status
