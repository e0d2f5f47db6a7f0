#!/usr/bin/env bash
# 16 clients x 250 pings against a real `dovrel_svc run`, one connection per
# request, first alone and then (as root) beside a connect flood from uid
# 65534. Prints answered/refused for each; fails unless every request of the
# service's own clients was answered (a busy reply followed by a successful
# retry counts as answered). As root it then measures root's ping alone and
# beside 48 processes of one logged-on user connecting in a loop
# (bench-result line; root's p99 must stay under 100 ms, none busy), and
# root's 16 clients x 250 mixed requests alone and beside 16 looping
# processes of a logged-on user that holds its 3 slots (bench-result line;
# none busy, none lost, p99 of both runs).
# Usage: bench/service_load/service_load.sh [build folder]   (needs the bench_service_load target)
set -euo pipefail
BUILD=${1:-build}
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PROG="$ROOT/$BUILD/bench/bench_service_load"
SVC="$ROOT/$BUILD/bin/dovrel_svc"
[ -x "$PROG" ] || { echo "build the bench_service_load target first ($PROG)" >&2; exit 1; }
[ -x "$SVC" ] || { echo "build dovrel_svc first ($SVC)" >&2; exit 1; }
"$PROG" "$SVC" 16 250
if [ "$(id -u)" -eq 0 ]; then
  "$PROG" "$SVC" 16 250 --flood
  # Root's ping beside 48 processes of one logged-on user connecting in a loop.
  "$PROG" "$SVC" --user-loop 48
  # Root's 16 clients x 250 mixed requests beside 16 looping processes of one logged-on user.
  "$PROG" "$SVC" 16 250 --root-crowd
fi
