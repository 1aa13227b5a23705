#!/usr/bin/env bash
# 9. Overlaps as users have them, on the bench's generated set (READS, COVERAGE as in
#    bench/run.sh, which runs this script last; it also runs alone):
#   - the same overlaps as minimap2's PAF (one record per pair of reads, both FALCON
#     lines of a pair made from it) against the FALCON file, default run;
#   - the default run on that PAF against miniasm on the same PAF, both on one core;
#   - the FALCON file as 8 gzip pieces (a list) against one gzip file, --ncpus 2;
#   - peak resident memory per loaded overlap and per read, with the reads' names.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

# One record per pair, from the line of the pair whose query has the smaller name,
# with an edit distance that gives the line's identity back.
pairs=$prefix.pairs.paf
[ -f "$pairs" ] || awk 'BEGIN { OFS = "\t" } NF >= 13 && $1 < $2 {
    s = ($5 == $9) ? "+" : "-"; ts = $10; te = $11
    if ($9 == 1) { ts = $12 - $11; te = $12 - $10 }
    qspan = $7 - $6; tspan = te - ts; al = qspan > tspan ? qspan : tspan
    nm = int((100 - $4) * (qspan + tspan) / 200 + 0.5)
    print $1, $8, $6, $7, s, $2, $12, ts, te, al - nm, al, 60, "NM:i:" nm, "tp:A:S" }' "$ovl" > "$pairs"
records=$(wc -l < "$pairs")
cat "$pairs" > /dev/null
nreads=$(grep -c '^>' "$fasta")
echo "9. minimap2's PAF and lists of pieces: $pairs ($records records, $(du -m "$pairs" | cut -f1) MB)"

# The same overlaps, PAF against FALCON, default run (every processor).
read -r fal_s fal_kb paf_s paf_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/fal" \
  -- "$build/ovsift" --src "$fasta" --ovlin "$pairs" --ovlout "$out/paf")
paf_loaded=$(loaded)
fal_loaded=$(loaded best_stderr_a.txt)
grep -q '^Note: overlaps read as PAF records' "$out/best_stderr.txt" || { echo "the PAF run did not read PAF"; exit 1; }
[ -s "$out/paf.05.validated.paf" ] || { echo "the PAF run kept no record"; exit 1; }
echo "   default run ($cpus threads): FALCON ${fal_s} s, ${fal_kb} kB ($fal_loaded loaded); PAF ${paf_s} s, ${paf_kb} kB ($paf_loaded loaded)"
echo "   ratio PAF/FALCON: time $(ratio "$paf_s" "$fal_s")  (target <= 1.3); memory $(ratio "$paf_kb" "$fal_kb")"
read -r fal1_s _ paf1_s paf1_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/fal1" --ncpus 1 \
  -- "$build/ovsift" --src "$fasta" --ovlin "$pairs" --ovlout "$out/paf1" --ncpus 1)
echo "   --ncpus 1: FALCON ${fal1_s} s; PAF ${paf1_s} s; ratio $(ratio "$paf1_s" "$fal1_s")"
# Memory: per loaded overlap, and the bound of 64 B per loaded overlap and 256 B per
# read (names included).
echo "   peak memory, PAF, --ncpus 1: ${paf1_kb} kB = $(per_overlap "$paf1_kb" "$paf_loaded") B per loaded overlap; bound 64 B per overlap + 256 B per read = $(awk -v l="$paf_loaded" -v r="$nreads" 'BEGIN{printf "%.0f", (64 * l + 256 * r) / 1024}') kB"

# miniasm on the same PAF, both on one core.
read -r mini_s mini_kb solo_s solo_kb < <(best_pair taskset -c 0 miniasm "$pairs" \
  -- taskset -c 0 "$build/ovsift" --src "$fasta" --ovlin "$pairs" --ovlout "$out/pafsolo" --ncpus 1)
echo "   miniasm: ${mini_s} s, ${mini_kb} kB; ovsift --ncpus 1 on PAF: ${solo_s} s, ${solo_kb} kB"
echo "   ovsift is $(ratio "$mini_s" "$solo_s") times faster  (target >= 3)"

# 8 gzip pieces against one gzip file, --ncpus 2.
if [ "$cpus" -ge 2 ]; then
  pieces=$data/pieces8_$(basename "$prefix")
  if [ ! -f "$pieces/list.fofn" ]; then
    rm -rf "$pieces"
    mkdir -p "$pieces"
    split -n l/8 -d -a 1 "$ovl" "$pieces/p"
    for f in "$pieces"/p[0-7]; do gzip -6 "$f"; done
    (cd "$pieces" && ls p[0-7].gz > list.fofn)
  fi
  cat "$pieces"/p*.gz > /dev/null
  read -r one_s _ many_s _ < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl.gz" --ovlout "$out/gzone" --ncpus 2 \
    -- "$build/ovsift" --src "$fasta" --ovlin "$pieces/list.fofn" --ovlout "$out/gzmany" --ncpus 2)
  cmp -s "$out/gzone.05.validated.ovl" "$out/gzmany.05.validated.ovl" || { echo "the pieces' output differs from the one file's"; exit 1; }
  echo "   --ncpus 2: one gzip file ${one_s} s; 8 gzip pieces ${many_s} s; ratio $(ratio "$many_s" "$one_s")"
fi
