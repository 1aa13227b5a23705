#!/usr/bin/env bash
# --explain only adds lines: a run with it writes the same files, ends with the same
# status and prints the same other lines as the run without it; and its lines are the
# same for every thread count. Runs every fixture case given by its args (command-line
# cases aside) with and without --explain on every read of the fixtures, then a
# generated set of about 100,000 overlap lines (several reading blocks) with 1 and 2
# threads (--oversubscribe: 2 even on one processor). The run without --explain is
# checked on its own (the case's exit status, files and standard error; for the
# generated set, status 0 and a final output with lines), so that runs that fail
# alike do not pass.
# usage: explain_agree.sh OVSIFT OVLGEN
set -uo pipefail
bin=$1
gen=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# shellcheck source=mask.sh
. "$here/mask.sh"

# run NAME SRC SETUP ARGS...: one run in a fresh copy of SRC; leaves NAME/ (the files
# the run made), NAME.status, NAME.raw and NAME.err (masked).
run() {
  local name=$1 src=$2 setup=$3
  shift 3
  run_copy "$work/$name" "$src" "$setup" "$work/$name" "$@"
}

# same A B WHAT: A and B made the same files and status; their standard errors agree
# once the Explain lines are left out of B (the command-line echo aside).
same() {
  local a=$1 b=$2
  cmp -s "$work/$a.status" "$work/$b.status" || { echo "FAIL: $b: exit status differs from $a"; fail=1; }
  diff -r "$work/$a" "$work/$b" > "$work/diff" || { echo "FAIL: $b: files differ from $a:"; head -n 20 "$work/diff"; fail=1; }
  if ! diff -u <(tail -n +2 "$work/$a.err") <(tail -n +2 "$work/$b.err" | grep -v '^Explain: ') > "$work/diff"; then
    echo "FAIL: $b: other lines differ from $a:"; head -n 20 "$work/diff"; fail=1
  fi
}

fixtures=$here/fixtures
cases=0
for case_dir in "$here"/cases/*; do
  [ -f "$case_dir/args" ] || continue
  name=$(basename "$case_dir")
  case $name in cli_* | explain_*) continue ;; esac
  args=()
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
  setup=""
  [ -f "$case_dir/setup" ] && setup=$case_dir/setup
  run "$name.plain" "$fixtures" "$setup" "${args[@]}"
  run "$name.explain" "$fixtures" "$setup" "${args[@]}" --explain 0,1,2,3,4,5,6,7,8,9,12
  same "$name.plain" "$name.explain"
  expected_status=0
  [ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
  expected_files=""
  [ -d "$case_dir/out" ] && expected_files=$case_dir/out
  expect_status "$work/$name.plain" "$expected_status" "$name" || fail=1
  expect_files "$work/$name.plain" "$expected_files" "$name" || fail=1
  expect_case_stderr "$work/$name.plain" "$case_dir" "$name" || fail=1
  cases=$((cases + 1))
done
echo "fixture cases: $cases"
if [ "$cases" -eq 0 ]; then
  echo "FAIL: no fixture case ran (the cases are under $here/cases)"; fail=1
fi

# A generated set: several reading blocks, every stage at work.
mkdir -p "$work/gen"
"$gen" "$work/gen/synth" 2700 20 11 > /dev/null 2>&1 || { echo "FAIL: generator"; exit 1; }
common=(--src synth.fasta --ovlin synth.ovl --ovlout out --minseqlen 1000 --minovl 500 --minpci 95 --dump-wings --dump-nocont)
ids=3,100,1000,1001,2000,2699,2700,5000
run gen.plain "$work/gen" "" "${common[@]}"
expect_status "$work/gen.plain" 0 "generated set" || fail=1
expect_lines "$work/gen.plain" "generated set" out.05.validated.ovl || fail=1
for n in 1 2; do
  run gen.explain.$n "$work/gen" "" --ncpus "$n" --oversubscribe "${common[@]}" --explain "$ids"
  expect_threads "$work/gen.explain.$n" "$n" "generated set with $n threads" || fail=1
  # The thread line is the one that --oversubscribe adds.
  sed -i '/^Note: <n> threads on <p> usable processors (--oversubscribe)$/d' "$work/gen.explain.$n.err"
  same gen.plain gen.explain.$n
done
if ! diff -u "$work/gen.explain.1.err" "$work/gen.explain.2.err" > "$work/diff"; then
  echo "FAIL: the explanations with 2 threads differ from those with 1:"; head -n 20 "$work/diff"; fail=1
fi
explained=$(grep -c '^Explain: ' "$work/gen.explain.1.err")
loadlines=$(grep -c '^Explain: loading: ' "$work/gen.explain.1.err")
echo "generated set: $explained Explain lines, $loadlines of the load"
if [ "$loadlines" -eq 0 ] || [ "$(grep -c '^Explain: read ' "$work/gen.explain.1.err")" -lt 8 ]; then
  echo "FAIL: the generated set should explain load lines and end with a line per named read"; fail=1
fi
[ $fail -eq 0 ] && echo ok
exit $fail
