#!/usr/bin/env bash
# Every thread count gives the same run: the same output files, byte for byte, and
# the same standard error but for time stamps, memory figures and the echoed
# --ncpus value. Runs every fixture case that is given by its args (with its setup),
# then a generated set of about 100,000 overlap lines in several configurations,
# and that set with two malformed lines far apart (the first one must be reported).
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

# run_set NAME SETUPDIR SETUP_SCRIPT ARGS...: runs with 1, 2, 3 and 8 threads in
# fresh copies of SETUPDIR and compares each with the single-thread run.
run_set() {
  local name=$1 src=$2 setup=$3
  shift 3
  local n
  for n in 1 2 3 8; do
    local d=$work/$name.$n
    run_copy "$d" "$src" "$setup" "$work/$name.$n" --ncpus "$n" "$@"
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
for case_dir in "$here"/cases/*; do
  [ -f "$case_dir/args" ] || continue
  # Command-line cases end before any reading pass.
  case $(basename "$case_dir") in cli_*) continue ;; esac
  args=()
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
  setup=""
  [ -f "$case_dir/setup" ] && setup=$case_dir/setup
  run_set "$(basename "$case_dir")" "$fixtures" "$setup" "${args[@]}"
done

# A generated set: several blocks of lines for every pass.
mkdir -p "$work/gen"
"$gen" "$work/gen/synth" 2700 20 11 > /dev/null 2>&1 || { echo "FAIL: generator"; exit 1; }
lines=$(wc -l < "$work/gen/synth.ovl")
echo "generated set: $lines lines"
common=(--src synth.fasta --ovlin synth.ovl --minseqlen 1000 --minovl 500)
run_set gen_default "$work/gen" "" "${common[@]}" --ovlout out --dump-wings --dump-nocont
run_set gen_rbh "$work/gen" "" "${common[@]}" --ovlout out --only-rbh
run_set gen_anchors "$work/gen" "" "${common[@]}" --ovlout out --genomesize 2M --only-rbh
# Two malformed lines, far apart: the first one is the one reported.
awk 'NR == 40000 { print "1 2 3"; } NR == 90000 { print "x"; } { print }' "$work/gen/synth.ovl" > "$work/gen/bad.ovl"
run_set gen_bad "$work/gen" "" --src synth.fasta --ovlin bad.ovl --ovlout out --only-rbh
grep -q 'malformed overlap line 40000 of file >bad.ovl<' "$work/gen_bad.1.err" || {
  echo "FAIL: the first malformed line was not reported:"; tail -n 3 "$work/gen_bad.1.err"; fail=1; }
[ $fail -eq 0 ] && echo ok
exit $fail
