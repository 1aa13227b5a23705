#!/usr/bin/env bash
# An assembler downstream of the filter: the example FALCON files (reads simulated
# from H. pylori G27) -> the default run -> its final output as PAF
# (tests/tools/falcon2paf.pl) -> miniasm -1 -2 -c 1 -> exactly one unitig, which
# must cover at least 99% of the G27 reference (Debian's ragout-examples), measured
# by aligning it with minimap2 -x asm10 and joining the reference stretches it
# covers. Fails with the numbers when it does not hold.
# Given PAF_OVERLAPS (minimap2 -x ava-pb -c on the example's reads), the filter reads
# those instead, and its final output, PAF itself, goes to miniasm as it is.
#
#   assembler.sh OVSIFT EXAMPLES_DIR TOOLS_DIR [PAF_OVERLAPS]
set -uo pipefail
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: assembler.sh OVSIFT EXAMPLES_DIR TOOLS_DIR [PAF_OVERLAPS]" >&2; exit 2; }
bin=$(realpath "$1")
examples=$(realpath "$2")
tools=$(realpath "$3")
paf=""
if [ $# -eq 4 ]; then
  [ -s "$4" ] || { echo "FAIL: no PAF overlaps $4"; exit 1; }
  paf=$(realpath "$4")
fi
reference=${OVSIFT_G27_REFERENCE:-/usr/share/doc/ragout/examples/H.Pylori/references/G27.fasta.gz}

fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in miniasm minimap2 perl gzip; do
  command -v $tool >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -r "$reference" ] || fail "the G27 reference $reference is missing (Debian package ragout-examples)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ -z "$paf" ]; then
  "$bin" --src "$examples/preads4falcon.fasta.gz" --ovlin "$examples/preads.ovl.gz" --ovlout out \
    2> run.log || fail "ovsift ended with status $?: $(tail -3 run.log)"
  [ -s out.05.validated.ovl ] || fail "no final output out.05.validated.ovl"
  perl "$tools/falcon2paf.pl" < out.05.validated.ovl > out.paf 2> convert.log ||
    fail "falcon2paf.pl: $(cat convert.log)"
  final="$(grep -vc '^---' out.05.validated.ovl) lines"
else
  "$bin" --src "$examples/preads4falcon.fasta.gz" --ovlin "$paf" --ovlout out \
    2> run.log || fail "ovsift ended with status $?: $(tail -3 run.log)"
  grep -qx 'Note: overlaps read as PAF records from >.*<' run.log || fail "the run did not read PAF"
  [ -s out.05.validated.paf ] || fail "no final output out.05.validated.paf"
  cp out.05.validated.paf out.paf
  final="$(wc -l < "$paf") records in, $(wc -l < out.paf) out"
fi
records=$(wc -l < out.paf)
[ "$records" -gt 0 ] || fail "the final output converted to no PAF record"

gzip -dc "$examples/preads4falcon.fasta.gz" > reads.fa || fail "cannot read the example reads"
miniasm -1 -2 -c 1 -f reads.fa out.paf > out.gfa 2> miniasm.log ||
  fail "miniasm ended with status $?: $(tail -3 miniasm.log)"
awk '$1 == "S" { print ">" $2; print $3 }' out.gfa > unitigs.fa
unitigs=$(grep -c '^>' unitigs.fa)
lengths=$(awk '$1 == "S" { printf "%s%d", sep, length($3); sep = "," }' out.gfa)

minimap2 -x asm10 -t 1 "$reference" unitigs.fa > aligned.paf 2> minimap2.log ||
  fail "minimap2 ended with status $?: $(tail -3 minimap2.log)"
reflen=$(gzip -dc "$reference" | grep -v '^>' | tr -d '\n\r' | wc -c)
# Reference bases covered: the union of the target stretches [start, end) of the
# alignments (PAF columns 8 and 9, 0-based, end exclusive).
covered=$(cut -f8,9 aligned.paf | sort -k1,1n -k2,2n |
  awk '{ if (NR == 1 || $1 > e) { total += e - s; s = $1; e = $2 } else if ($2 > e) e = $2 }
       END { if (NR > 0) total += e - s; print total + 0 }')
percent=$(awk -v c="$covered" -v r="$reflen" 'BEGIN { printf "%.3f", 100 * c / r }')

echo "final output: $final, $records PAF records to miniasm"
echo "miniasm: $unitigs unitig(s), lengths $lengths"
echo "reference: $reflen bases, $covered covered ($percent%)"
[ "$unitigs" -eq 1 ] || fail "miniasm built $unitigs unitigs (lengths $lengths), not one"
awk -v c="$covered" -v r="$reflen" 'BEGIN { exit !(c >= 0.99 * r) }' ||
  fail "the unitig covers $covered of $reflen reference bases ($percent%), under 99%"
echo "PASS"
