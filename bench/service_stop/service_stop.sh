#!/usr/bin/env bash
# How long a real `dovrel_svc run` takes from SIGTERM to its exit while one
# client stays connected after a ping and another waits for a component-store
# analysis whose tool would run a minute (bench-result line; the slowest of
# the runs must stay within 4 s).
# Usage: bench/service_stop/service_stop.sh [build folder] [runs]   (needs the bench_service_stop target)
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PROG="$ROOT/$BUILD/bench/bench_service_stop"
SVC="$ROOT/$BUILD/bin/dovrel_svc"
[ -x "$PROG" ] || { echo "build the bench_service_stop target first ($PROG)" >&2; exit 1; }
[ -x "$SVC" ] || { echo "build dovrel_svc first ($SVC)" >&2; exit 1; }
"$PROG" "$SVC" "$RUNS"
