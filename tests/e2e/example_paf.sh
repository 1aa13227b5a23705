#!/usr/bin/env bash
# The example's reads against themselves with minimap2 (-x ava-pb -c), as PAF, for the
# tests that read minimap2's overlaps: written under a temporary name and renamed, and
# kept from one test run to the next while it is newer than the reads.
#
#   example_paf.sh READS OUT
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: example_paf.sh READS OUT" >&2; exit 2; }
reads=$1
out=$2
command -v minimap2 > /dev/null || { echo "FAIL: minimap2 is missing (scripts/install-deps.sh installs it)"; exit 1; }
if [ -s "$out" ] && [ "$out" -nt "$reads" ]; then
  echo "$out: $(wc -l < "$out") records (kept)"
  exit 0
fi
minimap2 -x ava-pb -c -t 2 "$reads" "$reads" > "$out.tmp" 2> "$out.log" ||
  { echo "FAIL: minimap2 ended with status $?: $(tail -n 3 "$out.log")"; rm -f "$out.tmp"; exit 1; }
[ -s "$out.tmp" ] || { echo "FAIL: minimap2 found no overlap"; rm -f "$out.tmp"; exit 1; }
mv "$out.tmp" "$out"
echo "$out: $(wc -l < "$out") records"
