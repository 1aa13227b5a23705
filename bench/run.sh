#!/usr/bin/env bash
# Benchmarks of the filter on a large synthetic dataset, all measured in this run:
#   1. the overlap-line scanner against a plain sscanf loop over the same file;
#   2. the --only-rbh run against `wc -l` of the same file, and its peak resident
#      memory per loaded overlap;
#   3. the default filter against three scanner passes (load, containment, final
#      dump: the reading the run cannot avoid) and `wc -l`, and its peak memory.
# The data (not committed) is made once in bench/data by ovlgen_tool.
# Settings: READS (default 75000) and COVERAGE (default 20) size the data;
# REPEAT (default 5) runs of each timing, the best is kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
reads=${READS:-75000}
coverage=${COVERAGE:-20}
repeat=${REPEAT:-5}
data=$top/bench/data
out=$top/bench/out
mkdir -p "$data" "$out"
prefix=$data/synth_${reads}_${coverage}
if [ ! -f "$prefix.ovl" ]; then
  "$build/bench/ovlgen_tool" "$prefix" "$reads" "$coverage" 2>&1
fi
ovl=$prefix.ovl
fasta=$prefix.fasta
cat "$ovl" "$fasta" > /dev/null  # into the page cache: every timing reads from memory

# best wall time (s) and the max RSS (kB) of its run: "seconds kb"
best() {
  local best_s="" best_kb=""
  for _ in $(seq "$repeat"); do
    /usr/bin/time -f '%e %M' -o "$out/time.txt" "$@" > "$out/stdout.txt" 2> "$out/stderr.txt"
    read -r s kb < "$out/time.txt"
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN{exit !(a<b)}'; then
      best_s=$s best_kb=$kb
      cp "$out/stderr.txt" "$out/best_stderr.txt"
    fi
  done
  echo "$best_s $best_kb"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b == 0) print "inf"; else printf "%.2f", a / b }'; }

lines=$(wc -l < "$ovl")
maxid=$(( $(grep -c '^>' "$fasta") - 1 ))
echo "data: $ovl ($lines lines, $(du -m "$ovl" | cut -f1) MB), $((maxid + 1)) reads"
echo

# 1. Scanner against sscanf (lines per second, best of $repeat).
scan_rate=0 sscanf_rate=0 scan_secs=0
for _ in $(seq "$repeat"); do
  read -r _ _ _ s _ r _ < <("$build/bench/scan_tool" scan "$ovl")
  if awk -v a="$r" -v b="$scan_rate" 'BEGIN{exit !(a>b)}'; then scan_rate=$r scan_secs=$s; fi
  read -r _ _ _ _ _ r _ < <("$build/bench/scan_tool" sscanf "$ovl")
  if awk -v a="$r" -v b="$sscanf_rate" 'BEGIN{exit !(a>b)}'; then sscanf_rate=$r; fi
done
echo "1. overlap-line scanner"
printf '   hand-written scanner: %12.0f lines/s\n' "$scan_rate"
printf '   sscanf loop:          %12.0f lines/s\n' "$sscanf_rate"
echo "   ratio scanner/sscanf: $(ratio "$scan_rate" "$sscanf_rate")  (target >= 5)"
echo

read -r wc_s _ < <(best wc -l "$ovl")

# 2. Reciprocal-only run.
read -r rbh_s rbh_kb < <(best "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/rbh" --only-rbh)
loaded=$(sed -n 's/^# ovl loaded: //p' "$out/best_stderr.txt")
bound_kb=$(awk -v l="$loaded" -v m="$maxid" 'BEGIN{printf "%.0f", (64 * l + 256 * (m + 1)) / 1024}')
echo "2. --only-rbh"
echo "   wall time: ${rbh_s} s; wc -l: ${wc_s} s; ratio $(ratio "$rbh_s" "$wc_s")"
echo "   peak RSS: ${rbh_kb} kB for ${loaded} loaded overlaps and $((maxid + 1)) read identifiers"
echo "   = $(awk -v k="$rbh_kb" -v l="$loaded" 'BEGIN{printf "%.1f", k * 1024 / l}') bytes per loaded overlap;" \
     "bound 64 B/overlap + 256 B/identifier = ${bound_kb} kB; RSS/bound $(ratio "$rbh_kb" "$bound_kb")  (target <= 1)"
echo

# 3. Default filter (its trace goes to standard error: kept in a file, as a user would).
read -r def_s def_kb < <(best "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/default")
loaded=$(sed -n 's/^# ovl loaded: //p' "$out/best_stderr.txt")
three=$(awk -v s="$scan_secs" 'BEGIN{printf "%.3f", 3 * s}')
echo "3. default filter"
echo "   wall time: ${def_s} s; three scanner passes: ${three} s; ratio $(ratio "$def_s" "$three")  (target <= 2)"
echo "   wc -l: ${wc_s} s; ratio $(ratio "$def_s" "$wc_s")"
echo "   peak RSS: ${def_kb} kB = $(awk -v k="$def_kb" -v l="$loaded" 'BEGIN{printf "%.1f", k * 1024 / l}') bytes per loaded overlap; RSS/bound $(ratio "$def_kb" "$bound_kb")  (target <= 1)"
echo "   kept: $(grep -vc '^---' "$out/default.05.validated.ovl") of $lines lines"
