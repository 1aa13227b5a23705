#!/usr/bin/env bash
# Runs ovsift's default filter on the example data and reports what it kept.
set -euo pipefail
bin=${1:-build/ovsift}
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/demo-out
mkdir -p "$out"
rm -f "$out"/demo.*

fasta=$top/examples/preads4falcon.fasta.gz
ovl=$top/examples/preads.ovl.gz
"$bin" --src "$fasta" --ovlin "$ovl" --ovlout "$out/demo" 2> "$out/demo.log"

# Reads and overlaps in and out ("---" is FALCON's end-of-file marker, not an overlap).
reads_in=$(gzip -dc "$fasta" | grep -c '^>')
ovl_in=$(gzip -dc "$ovl" | grep -vc '^---')
contain_in=$(gzip -dc "$ovl" | awk '$13 ~ /contain/' | wc -l)
result=$out/demo.05.validated.ovl
ovl_out=$(grep -vc '^---' "$result" || true)
reads_out=$(grep -v '^---' "$result" | awk '{print $1; print $2}' | sort -u | wc -l)
cat <<TXT
ovsift demo: default filter on examples/ (H. pylori, simulated corrected reads)
  reads in:     $reads_in
  overlaps in:  $ovl_in lines ($contain_in of them containment lines)
  reads out:    $reads_out
  overlaps out: $ovl_out lines
  output:       $result
  log:          $out/demo.log
TXT
echo
echo "closing summary of the run (from the log):"
grep '^Summary: ' "$out/demo.log"
