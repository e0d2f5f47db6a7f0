# Sourced by the benchmark scripts: prints the "bench-result:" line that
# scripts/bench gathers (see BenchResult.h) and fails when the limit is passed.
#   bench_result WORK OURS_MS REFERENCE_MS LIMIT   (ratio ours / reference <= LIMIT)
bench_result() {
  awk -v work="$1" -v ours="$2" -v ref="$3" -v limit="$4" 'BEGIN {
    ratio = ref > 0 ? ours / ref : 0
    ok = ratio <= limit
    printf "bench-result: %s | %.1f ms | %.1f ms | %.3f | <= %.2f | %s\n", work, ours, ref, ratio, limit, ok ? "ok" : "FAIL"
    exit ok ? 0 : 1
  }'
}
