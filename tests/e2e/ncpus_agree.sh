#!/usr/bin/env bash
# Every thread count gives the same run: the same exit status, the same output files,
# byte for byte, and the same standard error but for time stamps, memory figures and
# the echoed --ncpus value. Each set runs with 1, 2, 3 and 8 threads, with
# --oversubscribe so that every count runs whatever the processors of the machine,
# and each run must say it ran the count asked for. The one-thread run is checked on
# its own too, so that runs that all fail alike do not agree their way to a pass.
# The sets: every fixture case that is given by its args (with its setup; the
# one-thread run must give the case's exit status, output files and standard
# error), then a generated set of about 100,000 overlap lines in several
# configurations (exit status 0, the outputs present with lines, the thread count in
# the run report), that set as PAF records and as a list of pieces, and that set with
# two malformed lines far apart (status 1, the first one reported).
# usage: ncpus_agree.sh OVSIFT OVLGEN
set -uo pipefail
bin=$1
gen=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# shellcheck source=mask.sh
. "$here/mask.sh"

threads=(1 2 3 8)

# run_set NAME SETUPDIR SETUP ARGS...: runs with each count of $threads in fresh
# copies of SETUPDIR and compares each with the single-thread run. A run report named
# run.json in the arguments is taken out of the run's files (it holds times) and must
# give the thread count as the run's ncpus.
run_set() {
  local name=$1 src=$2 setup=$3
  shift 3
  local n
  for n in "${threads[@]}"; do
    local d=$work/$name.$n
    run_copy "$d" "$src" "$setup" "$work/$name.$n" --ncpus "$n" --oversubscribe "$@"
    expect_threads "$work/$name.$n" "$n" "$name with $n threads" || fail=1
    if [ -f "$d/run.json" ]; then
      mv "$d/run.json" "$work/$name.$n.json"
      grep -Eq "^ *\"ncpus\": $n,\$" "$work/$name.$n.json" ||
        { echo "FAIL: $name: the run report of $n threads gives another ncpus"; fail=1; }
    fi
    if [ "$n" != 1 ]; then
      if ! cmp -s "$work/$name.1.status" "$work/$name.$n.status"; then
        echo "FAIL: $name: exit status with $n threads differs"; fail=1
      fi
      if ! diff -u "$work/$name.1.err" "$work/$name.$n.err" > "$work/diff"; then
        echo "FAIL: $name: standard error with $n threads differs:"; head -n 20 "$work/diff"; fail=1
      fi
      if ! diff -r "$work/$name.1" "$d" > "$work/diff"; then
        echo "FAIL: $name: files with $n threads differ:"; head -n 20 "$work/diff"; fail=1
      fi
    fi
  done
}

fixtures=$here/fixtures
cases=0
for case_dir in "$here"/cases/*; do
  [ -f "$case_dir/args" ] || continue
  # A case that sets the thread count itself is about its command line.
  grep -q 'ncpus' "$case_dir/args" && continue
  name=$(basename "$case_dir")
  args=()
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
  setup=""
  [ -f "$case_dir/setup" ] && setup=$case_dir/setup
  run_set "$name" "$fixtures" "$setup" "${args[@]}"
  expected_status=0
  [ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
  expected_files=""
  [ -d "$case_dir/out" ] && expected_files=$case_dir/out
  expect_status "$work/$name.1" "$expected_status" "$name with 1 thread" || fail=1
  expect_files "$work/$name.1" "$expected_files" "$name with 1 thread" || fail=1
  expect_case_stderr "$work/$name.1" "$case_dir" "$name with 1 thread" || fail=1
  cases=$((cases + 1))
done
echo "fixture cases: $cases"
if [ "$cases" -eq 0 ]; then
  echo "FAIL: no fixture case ran (the cases are under $here/cases)"; fail=1
fi

# A generated set: several blocks of lines for every pass.
mkdir -p "$work/gen"
"$gen" "$work/gen/synth" 2700 20 11 > /dev/null 2>&1 || { echo "FAIL: generator"; exit 1; }
lines=$(wc -l < "$work/gen/synth.ovl")
bytes=$(stat -c %s "$work/gen/synth.ovl")
echo "generated set: $lines lines, $bytes bytes"
# Reading blocks are 1 MiB: a set of several blocks for every thread of 3.
if [ "$lines" -lt 50000 ] || [ "$bytes" -lt $((6 << 20)) ]; then
  echo "FAIL: the generated set is too small to share among the threads"; fail=1
fi
common=(--ovlin synth.ovl --minseqlen 1000 --minovl 500 --report run.json)
run_set gen_default "$work/gen" "" --src synth.fasta "${common[@]}" --ovlout out --dump-wings --dump-nocont
run_set gen_rbh "$work/gen" "" --src synth.fasta "${common[@]}" --ovlout out --only-rbh
# Anchor regions are computed from the reads' sequences: the generator's FASTA holds
# placeholders, its descriptions the lengths ("len=N"), of which this one is made.
mkdir -p "$work/genlong"
ln "$work/gen/synth.ovl" "$work/genlong/synth.ovl"
awk 'BEGIN { s = "ACGT"; while (length(s) < 60000) s = s s }
     /^>/ { print; print substr(s, 1, substr($2, 5) + 0); next }' "$work/gen/synth.fasta" \
  > "$work/genlong/long.fasta"
run_set gen_anchors "$work/genlong" "" --src long.fasta "${common[@]}" --ovlout out --genomesize 2M --only-rbh
# The set as PAF records (given twice over, for blocks enough), and as a list of four
# pieces, two of them compressed.
perl "$here/../tools/falcon2paf.pl" < "$work/gen/synth.ovl" > "$work/paf" 2> /dev/null ||
  { echo "FAIL: falcon2paf.pl"; exit 1; }
mkdir -p "$work/genpaf" "$work/genpieces"
ln "$work/gen/synth.fasta" "$work/genpaf/synth.fasta"
cat "$work/paf" "$work/paf" > "$work/genpaf/synth.paf"
run_set gen_paf "$work/genpaf" "" --src synth.fasta --ovlin synth.paf --minseqlen 1000 --minovl 500 \
  --report run.json --ovlout out --dump-wings --dump-nocont
ln "$work/gen/synth.fasta" "$work/genpieces/synth.fasta"
split -n l/4 -d -a 1 "$work/gen/synth.ovl" "$work/genpieces/p"
gzip "$work/genpieces/p1" "$work/genpieces/p3"
printf 'p0\np1.gz\np2\np3.gz\n' > "$work/genpieces/pieces.fofn"
run_set gen_pieces "$work/genpieces" "" --src synth.fasta --ovlin pieces.fofn --minseqlen 1000 \
  --minovl 500 --report run.json --ovlout out --only-rbh
expect_lines "$work/gen_paf.1" "gen_paf with 1 thread" out.03.wings.paf out.04.nocontained.paf \
  out.05.validated.paf || fail=1
expect_lines "$work/gen_pieces.1" "gen_pieces with 1 thread" out.02.reciprocal.ovl || fail=1
for name in gen_default gen_rbh gen_anchors gen_paf gen_pieces; do
  expect_status "$work/$name.1" 0 "$name with 1 thread" || fail=1
  [ -f "$work/$name.1.json" ] || { echo "FAIL: $name with 1 thread: no run report"; fail=1; }
done
expect_lines "$work/gen_default.1" "gen_default with 1 thread" out.03.wings.ovl \
  out.04.nocontained.ovl out.05.validated.ovl || fail=1
expect_lines "$work/gen_rbh.1" "gen_rbh with 1 thread" out.02.reciprocal.ovl || fail=1
expect_lines "$work/gen_anchors.1" "gen_anchors with 1 thread" out.02.reciprocal.ovl \
  "out.<pid>.specificregions.bed" || fail=1
# Two malformed lines, far apart: the first one is the one reported.
awk 'NR == 40000 { print "1 2 3"; } NR == 90000 { print "x"; } { print }' "$work/gen/synth.ovl" > "$work/gen/bad.ovl"
run_set gen_bad "$work/gen" "" --src synth.fasta --ovlin bad.ovl --ovlout out --only-rbh
expect_status "$work/gen_bad.1" 1 "gen_bad with 1 thread" || fail=1
expect_files "$work/gen_bad.1" "" "gen_bad with 1 thread" || fail=1
grep -q 'malformed overlap line 40000 of file >bad.ovl<' "$work/gen_bad.1.err" || {
  echo "FAIL: the first malformed line was not reported:"; tail -n 3 "$work/gen_bad.1.err"; fail=1; }
[ $fail -eq 0 ] && echo ok
exit $fail
