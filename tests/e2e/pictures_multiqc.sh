#!/usr/bin/env bash
# MultiQC custom content (--multiqc): two runs of the example write their files into
# one folder; Debian's multiqc, run on that folder, makes one section "ovsift" with
# both runs: a row each in the table of the main figures, a bar each in the graph of
# the removals by stage. The figures of the default run are those of the README's
# worked example (1,409 FASTA reads, 27,652 overlap lines, 18,334 loaded, 302 reads and
# 1,830 overlaps kept, 1,085 contained reads removed); those of the reciprocal-only
# run are counted from its output; in both the removals by stage add up to the
# reads removed. multiqc is installed by scripts/install-deps.sh: a missing program
# fails the test. It runs with its version check off (no network).
#
# Usage: pictures_multiqc.sh PROGRAM EXAMPLES_FOLDER
set -uo pipefail
bin=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
command -v multiqc > /dev/null 2>&1 || fail "multiqc is not installed (scripts/install-deps.sh installs it)"

cd "$work" || exit 1
mkdir -p qc a b
inputs=(--src "$examples/preads4falcon.fasta.gz" --ovlin "$examples/preads.ovl.gz")
"$bin" "${inputs[@]}" --ovlout a/out --multiqc qc/default_mqc.json 2> a.txt ||
  { cat a.txt; fail "the default run failed"; }
"$bin" "${inputs[@]}" --ovlout b/out --only-rbh --multiqc qc/rbh_mqc.json 2> b.txt ||
  { cat b.txt; fail "the reciprocal-only run failed"; }
for f in default_mqc.json default_removals_mqc.json rbh_mqc.json rbh_removals_mqc.json; do
  [ -s "qc/$f" ] || fail "no qc/$f"
done

export HOME=$work  # no user configuration of MultiQC
multiqc --no-ansi --cl-config 'no_version_check: true' -f -o report qc > multiqc.txt 2>&1 ||
  { cat multiqc.txt; fail "multiqc failed"; }
table=report/multiqc_data/multiqc_ovsift_run_table.txt
bars=report/multiqc_data/multiqc_ovsift_removals_plot.txt
[ -s "$table" ] || { cat multiqc.txt; fail "MultiQC made no table of the runs"; }
[ -s "$bars" ] || { cat multiqc.txt; fail "MultiQC made no bar graph of the removals"; }
grep -q 'id="ovsift"' report/multiqc_report.html || fail "the report has no ovsift section"
for sample in default rbh; do
  grep -q "$sample" report/multiqc_report.html || fail "the report does not name $sample"
done

# cell FILE SAMPLE COLUMN: the value of a sample's column in a table of MultiQC.
cell() {
  awk -F'\t' -v s="$2" -v c="$3" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == s { if (c in col) print $col[c]; else print "no-column" }' "$1"
}
[ "$(awk -F'\t' 'NR > 1' "$table" | wc -l)" -eq 2 ] || fail "the table does not hold two runs"
[ "$(awk -F'\t' 'NR > 1' "$bars" | wc -l)" -eq 2 ] || fail "the bar graph does not hold two runs"
expect() {
  local got
  got=$(cell "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$2 $3: >$got<, expected $4"
}
for sample in default rbh; do
  expect "$table" "$sample" fasta_reads 1409
  expect "$table" "$sample" overlap_lines 27652
  expect "$table" "$sample" overlaps_loaded 18334
done
expect "$table" default reads_kept 302
expect "$table" default overlaps_kept 1830
expect "$bars" default "contained reads" 1085
expect "$table" rbh overlaps_kept "$(grep -vc '^---' b/out.02.reciprocal.ovl)"
expect "$table" rbh minpci 97.0
for sample in default rbh; do
  removed=$(cell "$table" "$sample" reads_removed)
  sum=$(awk -F'\t' -v s="$sample" '$1 == s { for (i = 2; i <= NF; i++) n += $i; print n }' "$bars")
  [ -n "$removed" ] && [ "$removed" = "$sum" ] || fail "$sample: removals by stage add up to $sum, not $removed"
done
echo "ok: one ovsift section with the runs default and rbh"
