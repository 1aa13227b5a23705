#!/usr/bin/env bash
# The run report (--report FILE): parsed by report_check (nlohmann::json) and checked
# against the output files, the inputs and the log of the same run, and against the
# reads and overlaps held after the last stage, worked out by hand from the fixtures
# (the same figures as the summary lines of the matching cases under cases/); its
# histograms counted again from the inputs and the final output. Every run also
# writes the page and the MultiQC files, which must be there, whole, at the stop
# where no read survives too. Then the report names that are refused before anything
# is written.
set -uo pipefail
bin=$1
check=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# run NAME READS OVERLAPS EXTRA ARGS...: a run in a fresh folder, checked.
run() {
  local name=$1 reads=$2 overlaps=$3 extra=$4
  shift 4
  local dir="$work/$name"
  mkdir -p "$dir"
  cp -R "$here/fixtures/." "$dir/"
  (
    cd "$dir" || exit 1
    gzip -c rbh.ovl > rbh.ovl.gz
    gzip -c reads.fasta > reads.fasta.gz
    { head -n 1 rbh.ovl; sed -n 6p rbh.ovl; } > pair.ovl
    "$bin" "$@" --ovlout out --report run.json --removed removed.tsv --webpage run.html \
      --multiqc run_mqc.json 2> stderr.txt
    status=$?
    if [ $status -ne 0 ]; then
      echo "FAIL $name: exit status $status"
      cat stderr.txt
      exit 1
    fi
    if [ ! -f run.json ] || ls ./*.tmp ./*ovsift-tmp* > /dev/null 2>&1; then
      echo "FAIL $name: no report, or a temporary file left"
      exit 1
    fi
    if ! tail -n 1 run.html | grep -qx '</html>' || ! grep -q '"data"' run_mqc.json ||
       ! grep -q '"data"' run_removals_mqc.json; then
      echo "FAIL $name: the page or a MultiQC file is missing or cut short"
      exit 1
    fi
    "$check" run.json stderr.txt "$reads" "$overlaps" "$extra" | sed "s/^/$name: /"
    exit "${PIPESTATUS[0]}"
  ) || fail=1
}

common=(--src reads.fasta --minseqlen 100 --minovl 50 --minwing 100)
# Containment, with both intermediate dumps: 4 reads, 8 overlaps after reciprocity.
run dumps 4 8 0 "${common[@]}" --ovlin contained.ovl --dump-wings --dump-nocont
# One input line twice ("3 4 ..."): the table holds the overlap once, the output
# copies both lines.
run duplicate 4 8 1 "${common[@]}" --ovlin redundant.ovl
# The identity filter runs (minpci 95).
run identity 4 10 0 "${common[@]}" --ovlin identity.ovl --minpci 95
# Reciprocal-only on compressed inputs.
run rbh_gzip 4 9 0 --src reads.fasta.gz --ovlin rbh.ovl.gz --minseqlen 100 --minovl 50 --only-rbh
# Named reads followed through the run: their facts go into the report too.
run explain 4 8 0 "${common[@]}" --ovlin contained.ovl --explain 5,6,8
# No read survives the first compaction: the report is written at the stop.
run stop 0 0 0 --src reads.fasta --ovlin pair.ovl --minseqlen 100 --minovl 50

# Refused names: an input, an output of the run, a folder that does not exist. Each
# run ends with status 1 before anything is written.
refused() {
  local name=$1 report=$2 message=$3
  shift 3
  local dir="$work/refused_$name"
  mkdir -p "$dir"
  cp -R "$here/fixtures/." "$dir/"
  (
    cd "$dir" || exit 1
    before=$(find . | sort; md5sum reads.fasta contained.ovl)
    "$bin" "${common[@]}" --ovlin contained.ovl --ovlout out --report "$report" "$@" 2> stderr.txt
    status=$?
    after=$(find . -path ./stderr.txt -prune -o -print | sort; md5sum reads.fasta contained.ovl)
    if [ $status -ne 1 ]; then echo "FAIL refused $name: exit status $status"; exit 1; fi
    if ! grep -q -- "$message" stderr.txt; then
      echo "FAIL refused $name: no message \"$message\""
      cat stderr.txt
      exit 1
    fi
    if [ "$before" != "$after" ]; then echo "FAIL refused $name: files were written"; exit 1; fi
  ) || fail=1
}
refused input ./reads.fasta "ovsift/FATAL error: the output file >./reads.fasta< (--report) is the input file >reads.fasta< (--src); choose another --report"
refused output "$work/refused_output/../refused_output/out.05.validated.ovl" \
  "ovsift/FATAL error: the report >.*out.05.validated.ovl< is the output file >out.05.validated.ovl<"
refused folder no/such/folder/run.json "ovsift/FATAL error: unable to write file >no/such/folder/run.json<"
refused removed_is_report removed.tsv "ovsift/FATAL error: the removal table >removed.tsv< is the output file >removed.tsv<; choose another --removed" --removed removed.tsv

# A final output that is a named pipe, read by another program: written through and
# counted as written, never read back (which would wait for a writer for ever). Its
# text and its summary line are those of the same run into a regular file.
(
  dir="$work/fifo"
  mkdir -p "$dir/file" "$dir/pipe"
  cp -R "$here/fixtures/." "$dir/"
  cd "$dir" || exit 1
  "$bin" "${common[@]}" --ovlin contained.ovl --ovlout file/out 2> file/stderr.txt || exit 1
  mkfifo pipe/out.05.validated.ovl
  cat pipe/out.05.validated.ovl > pipe/got.ovl &
  reader=$!
  timeout 60 "$bin" "${common[@]}" --ovlin contained.ovl --ovlout pipe/out 2> pipe/stderr.txt
  status=$?
  wait $reader
  if [ $status -ne 0 ]; then echo "FAIL fifo: exit status $status"; cat pipe/stderr.txt; exit 1; fi
  if ! cmp -s file/out.05.validated.ovl pipe/got.ovl; then echo "FAIL fifo: other text"; exit 1; fi
  want=$(grep '^Summary: output ' file/stderr.txt | grep -o ': [0-9]* lines.*')
  got=$(grep '^Summary: output ' pipe/stderr.txt | grep -o ': [0-9]* lines.*')
  if [ -z "$want" ] || [ "$want" != "$got" ]; then
    echo "FAIL fifo: summary >$got<, regular file >$want<"
    exit 1
  fi
) || fail=1

[ $fail -eq 0 ] && echo ok
exit $fail
