#!/bin/bash
# Runs the aligner benchmark and prints, per data set and matrix mode, the cell
# rates of PairwiseMatchGapped (one call per target) and of the many-target aligner
# (one call for all targets), and their ratio. Medians of REPS repetitions.
#
#   bench/align_bench.sh [path/to/align_bench]   (default: build/bench/align_bench)
set -euo pipefail

BIN=${1:-build/bench/align_bench}
REPS=${REPS:-5}
[[ -x $BIN ]] || { echo "align_bench.sh: no benchmark program at $BIN" >&2; exit 1; }

"$BIN" --benchmark_format=csv --benchmark_repetitions="$REPS" \
       --benchmark_report_aggregates_only=true |
awk -F, '
  NR == 1 { for (c = 1; c <= NF; c++) if ($c == "\"cells/s\"") col = c; next }
  $1 ~ /_median"$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, p, "/")                      # BM_x / dataset / 0 or 1
    key = p[2] "/" p[3]
    rate[p[1], key] = $col
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  }
  END {
    if (!col || !n) { print "align_bench.sh: no results to read" > "/dev/stderr"; exit 1 }
    printf "%-14s %-16s %16s %16s %8s\n", "data set", "matrix", "single cells/s", "concat cells/s", "ratio"
    for (i = 1; i <= n; i++) {
      split(order[i], p, "/")
      s = rate["BM_PairwiseMatchGapped", order[i]]; c = rate["BM_ConcatTargets", order[i]]
      printf "%-14s %-16s %16.3e %16.3e %8.2f\n", p[1], (p[2] == 0 ? "from caller" : "per call"), s, c, (s > 0 ? c / s : 0)
    }
  }'
