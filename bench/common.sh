# What the bench scripts share (sourced by bench/run.sh and bench/paf.sh): the
# settings, the data sets (made once in bench/data by ovlgen_tool), and the timed runs
# whose ratios they print.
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
