#!/usr/bin/env bash
# Benchmarks of the filter on large synthetic datasets, every ratio measured in this
# run on this machine:
#   1. the overlap-line scanner against a plain sscanf loop over the same file;
#   2. the --only-rbh run against `wc -l`, and its peak resident memory;
#   3. the default run, gzip input against plain input;
#   4. the default run with --ncpus N against --ncpus 1, for every N up to the
#      machine's processors;
#   5. the default run against miniasm on the same overlaps as PAF, both on one core;
#   6. time per line and bytes per loaded overlap at about 5 M and 20 M lines (the two
#      sizes run in turns);
#   7. peak resident memory per loaded overlap at --ncpus 1 and 2, with and without
#      the removal record (--removed);
#   8. a second shape of data, as a FALCON run makes it (identifiers out of genome
#      order, about 60 lines per read, full-length sequences: a FASTA file of 1 GB):
#      --ncpus 2 against --ncpus 1, the loading stage alone, and time per line at
#      20 M against 5 M lines.
# The data (not committed) is made once in bench/data by ovlgen_tool.
# Settings: READS (default 132000, about 5 M lines) and COVERAGE (default 20) size the
# data, BIG (default 4) the factor of the large set (BIG=0 skips it), REPEAT (default 5)
# runs of each timing, the best is kept; the two sides of a ratio run in turns.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
reads=${READS:-132000}
coverage=${COVERAGE:-20}
big=${BIG:-4}
repeat=${REPEAT:-5}
data=$top/bench/data
out=$top/bench/out
mkdir -p "$data" "$out"
cpus=$(nproc)

make_set() {  # make_set READS [COVERAGE SHAPE] -> prefix
  local cov=${2:-$coverage} shape=${3:-}
  local p=$data/${shape:-synth}_$1_${cov}
  [ -f "$p.ovl" ] || "$build/bench/ovlgen_tool" "$p" "$1" "$cov" 42 $shape > /dev/null 2>&1
  echo "$p"
}
prefix=$(make_set "$reads")
ovl=$prefix.ovl
fasta=$prefix.fasta
[ -f "$ovl.gz" ] || gzip -6 -c "$ovl" > "$ovl.gz"
# FALCON lines as PAF for miniasm: query, length, start, end, relative strand,
# target, length, start, end (forward strand), matches, block length, quality.
[ -f "$prefix.paf" ] || awk 'BEGIN { OFS = "\t" } NF >= 13 {
    s = ($5 == $9) ? "+" : "-"; ts = $10; te = $11
    if ($9 == 1) { ts = $12 - $11; te = $12 - $10 }
    al = $7 - $6
    print $1, $8, $6, $7, s, $2, $12, ts, te, int($4 * al / 100), al, 255 }' "$ovl" > "$prefix.paf"
cat "$ovl" "$ovl.gz" "$fasta" "$prefix.paf" > /dev/null  # into the page cache

# A run that failed stops the whole bench (timed runs inside the subshells of the
# measuring functions signal it), with status 1.
trap 'echo "bench: stopped: a run failed" >&2; exit 1' USR1

# One timed run of a command: "seconds kb" (wall time, max RSS) in time.txt; its
# standard error in stderr.txt. A run that fails has no time to give: the bench stops,
# naming the command and showing the end of its standard error.
timed() {
  local status=0
  /usr/bin/time -f '%e %M' -o "$out/time.txt" "$@" > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
  if [ $status -ne 0 ]; then
    echo "bench: exit status $status of: $*" >&2
    tail -n 5 "$out/stderr.txt" >&2
    kill -USR1 $$
    exit 1
  fi
}
# Whether time $1 beats the best so far, $2 (none yet: "").
beats() { awk -v x="$1" -v y="$2" 'BEGIN{exit !(y == "" || x < y)}'; }

# Runs a command once; when it beats the best time so far, held in the variable named
# $1, sets that variable and the one named $2 (its kB) and keeps its standard error
# in the file $3. Usage: try_run TIME_VAR KB_VAR STDERR_FILE CMD...
try_run() {
  local -n best_s=$1 best_kb=$2
  local keep=$3 s kb
  shift 3
  timed "$@"
  read -r s kb < "$out/time.txt"
  if beats "$s" "$best_s"; then
    best_s=$s best_kb=$kb
    cp "$out/stderr.txt" "$out/$keep"
  fi
}

# best wall time (s) and the max RSS (kB) of its run: "seconds kb"
best() {
  local bs="" bkb=""
  for _ in $(seq "$repeat"); do try_run bs bkb best_stderr.txt "$@"; done
  echo "$bs $bkb"
}
# Two commands run in turns, $repeat times each, so that a slow spell of the machine
# weighs on both sides of their ratio alike: "seconds_a kb_a seconds_b kb_b", the best
# of each (the stderr of A's best run is kept in best_stderr_a.txt, B's in
# best_stderr.txt). Usage: best_pair CMD_A... -- CMD_B...
best_pair() {
  local a=() b=() side=a
  for w in "$@"; do
    if [ "$w" = "--" ]; then side=b; continue; fi
    if [ $side = a ]; then a+=("$w"); else b+=("$w"); fi
  done
  local as="" akb="" bs="" bkb=""
  for _ in $(seq "$repeat"); do
    try_run as akb best_stderr_a.txt "${a[@]}"
    try_run bs bkb best_stderr.txt "${b[@]}"
  done
  echo "$as $akb $bs $bkb"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b == 0) print "inf"; else printf "%.2f", a / b }'; }
# Overlaps loaded by the best run kept in $1 (default: the best run of `best`, or B's).
loaded() { sed -n 's/^# ovl loaded: //p' "$out/${1:-best_stderr.txt}" | tail -n 1; }
per_overlap() { awk -v k="$1" -v l="$2" 'BEGIN{printf "%.1f", k * 1024 / l}'; }
# The loading stage's seconds in the report of the best run kept in $1.
load_s() { awk '/"name": "loading"/ {l = 1} l && /"seconds"/ {gsub(/[^0-9.]/, "", $2); print $2; exit}' "$1"; }
# The loading stage alone, best of $repeat at 1 and at 2 threads, on the set PREFIX.
loading_alone() {
  local p=$1 n l bestl one=""
  for n in 1 2; do
    bestl=""
    for _ in $(seq "$repeat"); do
      "$build/ovsift" --src "$p.fasta" --ovlin "$p.ovl" --ovlout "$out/fl$n" --ncpus "$n" --report "$out/fl$n.json" 2> /dev/null ||
        { echo "the run with $n threads failed"; exit 1; }
      l=$(load_s "$out/fl$n.json")
      if beats "$l" "$bestl"; then bestl=$l; fi
    done
    if [ "$n" = 1 ]; then one=$bestl; fi
  done
  echo "   loading stage: --ncpus 1: ${one} s; --ncpus 2: ${bestl} s; ratio $(ratio "$bestl" "$one")"
}


lines=$(wc -l < "$ovl")
maxid=$(( $(grep -c '^>' "$fasta") - 1 ))
echo "data: $ovl ($lines lines, $(du -m "$ovl" | cut -f1) MB plain, $(du -m "$ovl.gz" | cut -f1) MB gzip), $((maxid + 1)) reads; $cpus processors"
echo

# 1. Scanner against sscanf (lines per second, best of $repeat).
scan_rate=0 sscanf_rate=0
for _ in $(seq "$repeat"); do
  read -r _ _ _ _ _ r _ < <("$build/bench/scan_tool" scan "$ovl")
  if awk -v a="$r" -v b="$scan_rate" 'BEGIN{exit !(a>b)}'; then scan_rate=$r; fi
  read -r _ _ _ _ _ r _ < <("$build/bench/scan_tool" sscanf "$ovl")
  if awk -v a="$r" -v b="$sscanf_rate" 'BEGIN{exit !(a>b)}'; then sscanf_rate=$r; fi
done
echo "1. overlap-line scanner"
printf '   hand-written scanner: %12.0f lines/s\n' "$scan_rate"
printf '   sscanf loop:          %12.0f lines/s\n' "$sscanf_rate"
echo "   ratio scanner/sscanf: $(ratio "$scan_rate" "$sscanf_rate")  (target >= 5)"
echo

# 2. Reciprocal-only run.
read -r wc_s _ < <(best wc -l "$ovl")
read -r rbh_s rbh_kb < <(best "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/rbh" --only-rbh)
echo "2. --only-rbh ($cpus threads)"
echo "   wall time: ${rbh_s} s; wc -l: ${wc_s} s; ratio $(ratio "$rbh_s" "$wc_s")"
echo "   peak RSS: ${rbh_kb} kB = $(per_overlap "$rbh_kb" "$(loaded)") bytes per loaded overlap"
echo

# 3. Default run, gzip input against plain input, and the same at --ncpus 1, where a
#    processor is free for the decompressor.
read -r plain_s plain_kb gz_s _ < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/plain" \
  -- "$build/ovsift" --src "$fasta" --ovlin "$ovl.gz" --ovlout "$out/gz")
plain_loaded=$(loaded best_stderr_a.txt)
cmp -s "$out/plain.05.validated.ovl" "$out/gz.05.validated.ovl" || { echo "gzip and plain outputs differ"; exit 1; }
echo "3. default run ($cpus threads), gzip input against plain input"
echo "   plain: ${plain_s} s; gzip: ${gz_s} s ($(sed -n 's/^Note: decompressing //p' "$out/best_stderr.txt" | head -n 1))"
echo "   ratio gzip/plain: $(ratio "$gz_s" "$plain_s")  (target <= 1.15)"
read -r plain1_s _ gz1_s _ < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/plain1" --ncpus 1 \
  -- "$build/ovsift" --src "$fasta" --ovlin "$ovl.gz" --ovlout "$out/gz1" --ncpus 1)
echo "   --ncpus 1: plain ${plain1_s} s; gzip ${gz1_s} s; ratio $(ratio "$gz1_s" "$plain1_s")"
echo

# 4. Threads: each N in turns with --ncpus 1.
echo "4. default run, plain input, --ncpus N against --ncpus 1"
two_kb="" one_kb="" one_loaded=""
for n in $(seq 2 "$cpus"); do
  read -r one_s n1_kb n_s n_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/n1" --ncpus 1 \
    -- "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/n$n" --ncpus "$n")
  cmp -s "$out/n1.05.validated.ovl" "$out/n$n.05.validated.ovl" || { echo "outputs of 1 and $n threads differ"; exit 1; }
  if [ "$n" = 2 ]; then
    two_kb=$n_kb one_kb=$n1_kb
    one_loaded=$(loaded best_stderr_a.txt)
  fi
  echo "   --ncpus 1: ${one_s} s; --ncpus $n: ${n_s} s; ratio $(ratio "$n_s" "$one_s")$([ "$n" = 2 ] && echo '  (target <= 0.6)')"
done
[ "$cpus" -ge 2 ] && loading_alone "$prefix"
if [ -z "$one_kb" ]; then  # one processor: --ncpus 1 alone
  read -r one_s one_kb < <(best "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/n1" --ncpus 1)
  one_loaded=$(loaded)
  echo "   --ncpus 1: ${one_s} s (one processor: no other N)"
fi
echo

# 5. miniasm, its whole run with its default options, on one core like ovsift.
echo "5. default run against miniasm on the same overlaps (PAF), both on one core"
read -r mini_s mini_kb solo_s solo_kb < <(best_pair taskset -c 0 miniasm "$prefix.paf" \
  -- taskset -c 0 "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/solo" --ncpus 1)
echo "   miniasm: ${mini_s} s, ${mini_kb} kB; ovsift --ncpus 1: ${solo_s} s, ${solo_kb} kB"
echo "   ovsift is $(ratio "$mini_s" "$solo_s") times faster  (target >= 3)"
echo

# 6. Growth: time per line and bytes per loaded overlap, 5 M and 20 M lines.
echo "6. time per line and bytes per loaded overlap ($cpus threads)"
small_s=$plain_s small_kb=$plain_kb
if [ "$big" -gt 0 ]; then
  bigprefix=$(make_set $((reads * big)))
  cat "$bigprefix.ovl" > /dev/null
  biglines=$(wc -l < "$bigprefix.ovl")
  # The two sizes in turns, like the sides of the other ratios.
  read -r small_s small_kb big_s big_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/small" \
    -- "$build/ovsift" --src "$bigprefix.fasta" --ovlin "$bigprefix.ovl" --ovlout "$out/big")
  big_loaded=$(loaded)
fi
small_ns=$(awk -v s="$small_s" -v l="$lines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
small_b=$(per_overlap "$small_kb" "$plain_loaded")
echo "   $lines lines: ${small_s} s = $small_ns ns/line; ${small_kb} kB = $small_b B/overlap"
if [ "$big" -gt 0 ]; then
  big_ns=$(awk -v s="$big_s" -v l="$biglines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
  big_b=$(per_overlap "$big_kb" "$big_loaded")
  echo "   $biglines lines: ${big_s} s = $big_ns ns/line; ${big_kb} kB = $big_b B/overlap"
  echo "   ratios large/small: time per line $(ratio "$big_ns" "$small_ns"), bytes per overlap $(ratio "$big_b" "$small_b")  (targets <= 1.10)"
fi
echo

# 7. Memory per loaded overlap at 1 and 2 threads.
echo "7. peak resident memory per loaded overlap (default run)"
echo "   --ncpus 1: ${one_kb} kB = $(per_overlap "$one_kb" "$one_loaded") B/overlap"
[ -n "$two_kb" ] && echo "   --ncpus 2: ${two_kb} kB = $(per_overlap "$two_kb" "$one_loaded") B/overlap"
echo "   bound: 64 B per loaded overlap + 256 B per read identifier = $(awk -v l="$one_loaded" -v m="$maxid" 'BEGIN{printf "%.0f", (64 * l + 256 * (m + 1)) / 1024}') kB"
# The removal record (--removed, --report, --explain) against none, at 1 and 2 threads.
for n in 1 2; do
  [ "$n" -le "$cpus" ] || continue
  read -r no_s no_kb rm_s rm_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/norm$n" --ncpus "$n" \
    -- "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/rm$n" --ncpus "$n" --removed "$out/rm$n.removed.tsv")
  cmp -s "$out/norm$n.05.validated.ovl" "$out/rm$n.05.validated.ovl" || { echo "outputs with and without --removed differ"; exit 1; }
  echo "   --ncpus $n with --removed: ${rm_kb} kB against ${no_kb} kB, ratio $(ratio "$rm_kb" "$no_kb"); time ${rm_s} s against ${no_s} s, ratio $(ratio "$rm_s" "$no_s")"
done
echo

# 8. The FALCON-shaped set (FALCON_READS, default 83000, about 5 M lines; FALCON_COVERAGE,
#    default 31).
freads=${FALCON_READS:-83000}
fcov=${FALCON_COVERAGE:-31}
fprefix=$(make_set "$freads" "$fcov" falcon)
cat "$fprefix.ovl" "$fprefix.fasta" > /dev/null
flines=$(wc -l < "$fprefix.ovl")
echo "8. FALCON-shaped set: $fprefix ($flines lines, FASTA $(du -m "$fprefix.fasta" | cut -f1) MB)"
if [ "$cpus" -ge 2 ]; then
  read -r f1_s _ f2_s _ < <(best_pair "$build/ovsift" --src "$fprefix.fasta" --ovlin "$fprefix.ovl" --ovlout "$out/f1" --ncpus 1 \
    -- "$build/ovsift" --src "$fprefix.fasta" --ovlin "$fprefix.ovl" --ovlout "$out/f2" --ncpus 2)
  cmp -s "$out/f1.05.validated.ovl" "$out/f2.05.validated.ovl" || { echo "outputs of 1 and 2 threads differ"; exit 1; }
  echo "   --ncpus 1: ${f1_s} s; --ncpus 2: ${f2_s} s; ratio $(ratio "$f2_s" "$f1_s")  (target <= 0.6)"
  loading_alone "$fprefix"
fi
if [ "$big" -gt 0 ]; then
  fbig=$(make_set $((freads * big)) "$fcov" falcon)
  cat "$fbig.ovl" "$fbig.fasta" > /dev/null
  fbiglines=$(wc -l < "$fbig.ovl")
  read -r fs_s _ fb_s _ < <(best_pair "$build/ovsift" --src "$fprefix.fasta" --ovlin "$fprefix.ovl" --ovlout "$out/fsmall" --ncpus 1 \
    -- "$build/ovsift" --src "$fbig.fasta" --ovlin "$fbig.ovl" --ovlout "$out/fbig" --ncpus 1)
  fs_ns=$(awk -v s="$fs_s" -v l="$flines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
  fb_ns=$(awk -v s="$fb_s" -v l="$fbiglines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
  echo "   --ncpus 1: $flines lines: ${fs_s} s = $fs_ns ns/line; $fbiglines lines: ${fb_s} s = $fb_ns ns/line"
  echo "   ratio large/small, time per line: $(ratio "$fb_ns" "$fs_ns")  (target <= 1.10)"
fi
