#!/usr/bin/env bash
# The filter needs the reads' identifiers and lengths only: a FASTA file of 200
# megabases (one read of 150 Mb on one line, one of 50 Mb over many lines) must not
# raise the peak resident memory anywhere near its size.
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{
  printf '>1\n'; head -c 150000000 /dev/zero | tr '\0' A; printf '\n'
  printf '>2\n'; head -c 50000000 /dev/zero | tr '\0' C | fold -w 80; printf '\n'
} > big.fasta
printf '1 2 -5000 99.0 0 0 5000 150000000 0 49995000 50000000 50000000 overlap\n' > big.ovl
printf '2 1 -5000 99.0 0 49995000 50000000 50000000 0 0 5000 150000000 overlap\n' >> big.ovl
/usr/bin/time -f '%M' -o rss.txt "$bin" --src big.fasta --ovlin big.ovl --ovlout out --only-rbh 2> err.txt || {
  # Both reads lack an overlap at one end, so the run stops after the compaction.
  grep -q 'No sequence passes the cutoffs' err.txt || { cat err.txt; exit 1; }
}
grep -q '^2 sequences in file big.fasta$' err.txt || { echo "FAIL: FASTA not read"; cat err.txt; exit 1; }
rss_kb=$(tail -n 1 rss.txt)
limit_kb=$((64 * 1024))
echo "peak resident memory: ${rss_kb} kB for a FASTA file of $(stat -c %s big.fasta) bytes"
if [ "$rss_kb" -gt "$limit_kb" ]; then
  echo "FAIL: peak resident memory ${rss_kb} kB is above ${limit_kb} kB"
  exit 1
fi
echo ok
