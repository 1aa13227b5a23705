#!/usr/bin/env bash
# The removal table (--removed) agrees with the dumps of the same run, on generated
# sets: a read listed with stage S is in every dump written before S and in none
# written after it; every read that the input names and the final output does not is
# listed, and no read that the final output names. The table is the same for 1, 2
# and 3 threads, and the input's accounting adds up to the lines of the input.
# usage: removed_agree.sh OVSIFT OVLGEN
set -uo pipefail
bin=$1
gen=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# The reads named by the lines of an overlap file (first two fields), one a line.
reads_of() { awk '$1 ~ /^[0-9]+$/ {print $1 + 0; print $2 + 0}' "$1" | sort -un; }

# check NAME ARGS...: runs the set in $work/NAME at 1, 2 and 3 threads and checks the
# table of the 1-thread run against its dumps.
check() {
  local name=$1
  shift
  local d=$work/$name
  local n
  for n in 1 2 3; do
    mkdir -p "$d/$n"
    (cd "$d/$n" && "$bin" --src ../../synth.fasta --ovlin ../../synth.ovl --ovlout out \
       --dump-wings --dump-nocont --removed removed.tsv --ncpus "$n" "$@" 2> err)
    local status=$?
    if [ $status -ne 0 ]; then
      echo "FAIL: $name: exit status $status with $n threads"; tail -n 5 "$d/$n/err"; fail=1; return
    fi
    if [ "$n" != 1 ] && ! cmp -s "$d/1/removed.tsv" "$d/$n/removed.tsv"; then
      echo "FAIL: $name: the removal table with $n threads differs from the one with 1"; fail=1
    fi
  done
  local one=$d/1
  reads_of "$one/out.03.wings.ovl" > "$d/wings"
  reads_of "$one/out.04.nocontained.ovl" > "$d/nocont"
  reads_of "$one/out.05.validated.ovl" > "$d/final"
  { awk '/^>/ {sub(/^>/, ""); print $1 + 0}' "$work/synth.fasta"; reads_of "$work/synth.ovl"; } |
    sort -un > "$d/named"
  local rows
  rows=$(($(wc -l < "$one/removed.tsv") - 1))
  if [ "$rows" -lt 100 ]; then echo "FAIL: $name: only $rows rows"; fail=1; fi
  # Every named read is in the final output or in the table, never both.
  tail -n +2 "$one/removed.tsv" | cut -f1 | sort -n > "$d/listed"
  if [ -n "$(comm -12 <(sort "$d/final") <(sort "$d/listed"))" ]; then
    echo "FAIL: $name: a read of the final output is listed as removed"; fail=1
  fi
  if [ -n "$(comm -23 <(sort "$d/named") <(sort -u "$d/final" "$d/listed"))" ]; then
    echo "FAIL: $name: a read missing from the final output is not listed"; fail=1
  fi
  # The last dump that names a read, by the stage the table gives it: stages before
  # the wing dump (none of them), contained reads and the reciprocity after them (the
  # wing dump), validation (the dump after contained reads); a compaction or a
  # reciprocity may be either of the two of the run.
  local bad
  bad=$(awk -F'\t' -v wings="$d/wings" -v nocont="$d/nocont" -v final="$d/final" '
    BEGIN {
      while ((getline r < wings) > 0) inw[r] = 1
      while ((getline r < nocont) > 0) inn[r] = 1
      while ((getline r < final) > 0) inf[r] = 1
      allowed["loading"] = "0"; allowed["identity filter"] = "0"; allowed["redundant overlaps"] = "0"
      allowed["double-linked overlaps"] = "0"; allowed["wing check"] = "0"
      allowed["compaction"] = "0 2"; allowed["contained reads"] = "1"; allowed["reciprocity"] = "1 2"
      allowed["validation"] = "2"
    }
    NR > 1 {
      r = $1; last = inf[r] ? 3 : inn[r] ? 2 : inw[r] ? 1 : 0
      # present in every dump up to the last one
      if ((last >= 2 && !inw[r]) || (last >= 3 && !inn[r])) { print "read " r " comes back"; next }
      if (index(" " allowed[$2] " ", " " last " ") == 0) print "read " r " (" $2 ", " $3 ") last in dump " last
    }' "$one/removed.tsv" | head -n 5)
  if [ -n "$bad" ]; then echo "FAIL: $name: stages disagree with the dumps:"; echo "$bad"; fail=1; fi
  # The accounting adds up to the lines of the input.
  local lines accounted
  lines=$(wc -l < "$work/synth.ovl")
  accounted=$(awk '/^Summary: overlap lines read/ {read = $NF} /^Summary:   / {sum += $NF} END {print read, sum}' "$one/err")
  if [ "$accounted" != "$lines $lines" ]; then
    echo "FAIL: $name: lines read and accounted for: $accounted, the input has $lines"; fail=1
  fi
  echo "$name: $rows rows, $(wc -l < "$d/final") reads in the final output"
}

"$gen" "$work/synth" 2700 20 11 > /dev/null 2>&1 || { echo "FAIL: generator"; exit 1; }
# Mostly contained reads; then every stage at work (short reads, the identity filter,
# the wing check, reciprocity and validation); then the wing check at length.
check default --minseqlen 1000 --minovl 500
check strict --minseqlen 6000 --minovl 3000 --minwing 3000 --minpci 95 --deltapci 1
check wings --minseqlen 1000 --minovl 500 --minwing 4000
exit $fail
