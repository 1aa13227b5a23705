#!/usr/bin/env bash
# The filter needs the reads' identifiers and lengths only: a FASTA file of 200
# megabases (one read of 150 Mb on one line, one of 50 Mb over many lines) must not
# raise the peak resident memory anywhere near its size. And a one-read FASTA file
# naming identifier 2147483647 is refused before any memory sized by the identifier
# is touched.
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
printf '>2147483647\nACGT\n' > far.fasta
status=0
/usr/bin/time -f '%M' -o rss.txt "$bin" --src far.fasta --ovlin big.ovl --ovlout out 2> err.txt || status=$?
grep -q 'unable to allocate the read table for read identifiers 0 to 2147483647' err.txt ||
  { echo "FAIL: the table of identifier 2147483647 was not refused (status $status)"; cat err.txt; exit 1; }
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, expected 1"; exit 1; }
rss_kb=$(tail -n 1 rss.txt)
echo "peak resident memory: ${rss_kb} kB for a FASTA file naming read 2147483647"
if [ "$rss_kb" -gt "$limit_kb" ]; then
  echo "FAIL: peak resident memory ${rss_kb} kB is above ${limit_kb} kB"
  exit 1
fi
echo ok
