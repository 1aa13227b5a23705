#!/usr/bin/env bash
# Benchmarks of the filter on large synthetic datasets, every ratio measured in this
# run on this machine:
#   1. the overlap-line scanner against a plain sscanf loop over the same file;
#   2. the --only-rbh run against `wc -l`, and its peak resident memory;
#   3. the default run, gzip input against plain input;
#   4. the default run with --ncpus N against --ncpus 1, for every N up to the
#      machine's processors;
#   5. the default run against miniasm on the same overlaps as PAF, both on one core;
#   6. time per line and bytes per loaded overlap at about 5 M and 20 M lines (the two
#      sizes run in turns);
#   7. peak resident memory per loaded overlap at --ncpus 1 and 2, with and without
#      the removal record (--removed);
#   8. a second shape of data, as a FALCON run makes it (identifiers out of genome
#      order, about 60 lines per read, full-length sequences: a FASTA file of 1 GB):
#      --ncpus 2 against --ncpus 1, the loading stage alone, and time per line at
#      20 M against 5 M lines;
#   9. minimap2's PAF and lists of pieces (bench/paf.sh).
# The data (not committed) is made once in bench/data by ovlgen_tool.
# Settings: READS (default 132000, about 5 M lines) and COVERAGE (default 20) size the
# data, BIG (default 4) the factor of the large set (BIG=0 skips it), REPEAT (default 5)
# runs of each timing, the best is kept; the two sides of a ratio run in turns.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"


lines=$(wc -l < "$ovl")
maxid=$(( $(grep -c '^>' "$fasta") - 1 ))
echo "data: $ovl ($lines lines, $(du -m "$ovl" | cut -f1) MB plain, $(du -m "$ovl.gz" | cut -f1) MB gzip), $((maxid + 1)) reads; $cpus processors"
echo

# 1. Scanner against sscanf (lines per second, best of $repeat).
scan_rate=0 sscanf_rate=0
for _ in $(seq "$repeat"); do
  read -r _ _ _ _ _ r _ < <("$build/bench/scan_tool" scan "$ovl")
  if awk -v a="$r" -v b="$scan_rate" 'BEGIN{exit !(a>b)}'; then scan_rate=$r; fi
  read -r _ _ _ _ _ r _ < <("$build/bench/scan_tool" sscanf "$ovl")
  if awk -v a="$r" -v b="$sscanf_rate" 'BEGIN{exit !(a>b)}'; then sscanf_rate=$r; fi
done
echo "1. overlap-line scanner"
printf '   hand-written scanner: %12.0f lines/s\n' "$scan_rate"
printf '   sscanf loop:          %12.0f lines/s\n' "$sscanf_rate"
echo "   ratio scanner/sscanf: $(ratio "$scan_rate" "$sscanf_rate")  (target >= 5)"
echo

# 2. Reciprocal-only run.
read -r wc_s _ < <(best wc -l "$ovl")
read -r rbh_s rbh_kb < <(best "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/rbh" --only-rbh)
echo "2. --only-rbh ($cpus threads)"
echo "   wall time: ${rbh_s} s; wc -l: ${wc_s} s; ratio $(ratio "$rbh_s" "$wc_s")"
echo "   peak RSS: ${rbh_kb} kB = $(per_overlap "$rbh_kb" "$(loaded)") bytes per loaded overlap"
echo

# 3. Default run, gzip input against plain input, and the same at --ncpus 1, where a
#    processor is free for the decompressor.
read -r plain_s plain_kb gz_s _ < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/plain" \
  -- "$build/ovsift" --src "$fasta" --ovlin "$ovl.gz" --ovlout "$out/gz")
plain_loaded=$(loaded best_stderr_a.txt)
cmp -s "$out/plain.05.validated.ovl" "$out/gz.05.validated.ovl" || { echo "gzip and plain outputs differ"; exit 1; }
echo "3. default run ($cpus threads), gzip input against plain input"
echo "   plain: ${plain_s} s; gzip: ${gz_s} s ($(sed -n 's/^Note: decompressing //p' "$out/best_stderr.txt" | head -n 1))"
echo "   ratio gzip/plain: $(ratio "$gz_s" "$plain_s")  (target <= 1.15)"
read -r plain1_s _ gz1_s _ < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/plain1" --ncpus 1 \
  -- "$build/ovsift" --src "$fasta" --ovlin "$ovl.gz" --ovlout "$out/gz1" --ncpus 1)
echo "   --ncpus 1: plain ${plain1_s} s; gzip ${gz1_s} s; ratio $(ratio "$gz1_s" "$plain1_s")"
echo

# 4. Threads: each N in turns with --ncpus 1.
echo "4. default run, plain input, --ncpus N against --ncpus 1"
two_kb="" one_kb="" one_loaded=""
for n in $(seq 2 "$cpus"); do
  read -r one_s n1_kb n_s n_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/n1" --ncpus 1 \
    -- "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/n$n" --ncpus "$n")
  cmp -s "$out/n1.05.validated.ovl" "$out/n$n.05.validated.ovl" || { echo "outputs of 1 and $n threads differ"; exit 1; }
  if [ "$n" = 2 ]; then
    two_kb=$n_kb one_kb=$n1_kb
    one_loaded=$(loaded best_stderr_a.txt)
  fi
  echo "   --ncpus 1: ${one_s} s; --ncpus $n: ${n_s} s; ratio $(ratio "$n_s" "$one_s")$([ "$n" = 2 ] && echo '  (target <= 0.6)')"
done
[ "$cpus" -ge 2 ] && loading_alone "$prefix"
if [ -z "$one_kb" ]; then  # one processor: --ncpus 1 alone
  read -r one_s one_kb < <(best "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/n1" --ncpus 1)
  one_loaded=$(loaded)
  echo "   --ncpus 1: ${one_s} s (one processor: no other N)"
fi
echo

# 5. miniasm, its whole run with its default options, on one core like ovsift.
echo "5. default run against miniasm on the same overlaps (PAF), both on one core"
read -r mini_s mini_kb solo_s solo_kb < <(best_pair taskset -c 0 miniasm "$prefix.paf" \
  -- taskset -c 0 "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/solo" --ncpus 1)
echo "   miniasm: ${mini_s} s, ${mini_kb} kB; ovsift --ncpus 1: ${solo_s} s, ${solo_kb} kB"
echo "   ovsift is $(ratio "$mini_s" "$solo_s") times faster  (target >= 3)"
echo

# 6. Growth: time per line and bytes per loaded overlap, 5 M and 20 M lines.
echo "6. time per line and bytes per loaded overlap ($cpus threads)"
small_s=$plain_s small_kb=$plain_kb
if [ "$big" -gt 0 ]; then
  bigprefix=$(make_set $((reads * big)))
  cat "$bigprefix.ovl" > /dev/null
  biglines=$(wc -l < "$bigprefix.ovl")
  # The two sizes in turns, like the sides of the other ratios.
  read -r small_s small_kb big_s big_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/small" \
    -- "$build/ovsift" --src "$bigprefix.fasta" --ovlin "$bigprefix.ovl" --ovlout "$out/big")
  big_loaded=$(loaded)
fi
small_ns=$(awk -v s="$small_s" -v l="$lines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
small_b=$(per_overlap "$small_kb" "$plain_loaded")
echo "   $lines lines: ${small_s} s = $small_ns ns/line; ${small_kb} kB = $small_b B/overlap"
if [ "$big" -gt 0 ]; then
  big_ns=$(awk -v s="$big_s" -v l="$biglines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
  big_b=$(per_overlap "$big_kb" "$big_loaded")
  echo "   $biglines lines: ${big_s} s = $big_ns ns/line; ${big_kb} kB = $big_b B/overlap"
  echo "   ratios large/small: time per line $(ratio "$big_ns" "$small_ns"), bytes per overlap $(ratio "$big_b" "$small_b")  (targets <= 1.10)"
fi
echo

# 7. Memory per loaded overlap at 1 and 2 threads.
echo "7. peak resident memory per loaded overlap (default run)"
echo "   --ncpus 1: ${one_kb} kB = $(per_overlap "$one_kb" "$one_loaded") B/overlap"
[ -n "$two_kb" ] && echo "   --ncpus 2: ${two_kb} kB = $(per_overlap "$two_kb" "$one_loaded") B/overlap"
echo "   bound: 64 B per loaded overlap + 256 B per read identifier = $(awk -v l="$one_loaded" -v m="$maxid" 'BEGIN{printf "%.0f", (64 * l + 256 * (m + 1)) / 1024}') kB"
# The removal record (--removed, --report, --explain) against none, at 1 and 2 threads.
for n in 1 2; do
  [ "$n" -le "$cpus" ] || continue
  read -r no_s no_kb rm_s rm_kb < <(best_pair "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/norm$n" --ncpus "$n" \
    -- "$build/ovsift" --src "$fasta" --ovlin "$ovl" --ovlout "$out/rm$n" --ncpus "$n" --removed "$out/rm$n.removed.tsv")
  cmp -s "$out/norm$n.05.validated.ovl" "$out/rm$n.05.validated.ovl" || { echo "outputs with and without --removed differ"; exit 1; }
  echo "   --ncpus $n with --removed: ${rm_kb} kB against ${no_kb} kB, ratio $(ratio "$rm_kb" "$no_kb"); time ${rm_s} s against ${no_s} s, ratio $(ratio "$rm_s" "$no_s")"
done
echo

# 8. The FALCON-shaped set (FALCON_READS, default 83000, about 5 M lines; FALCON_COVERAGE,
#    default 31).
freads=${FALCON_READS:-83000}
fcov=${FALCON_COVERAGE:-31}
fprefix=$(make_set "$freads" "$fcov" falcon)
cat "$fprefix.ovl" "$fprefix.fasta" > /dev/null
flines=$(wc -l < "$fprefix.ovl")
echo "8. FALCON-shaped set: $fprefix ($flines lines, FASTA $(du -m "$fprefix.fasta" | cut -f1) MB)"
if [ "$cpus" -ge 2 ]; then
  read -r f1_s _ f2_s _ < <(best_pair "$build/ovsift" --src "$fprefix.fasta" --ovlin "$fprefix.ovl" --ovlout "$out/f1" --ncpus 1 \
    -- "$build/ovsift" --src "$fprefix.fasta" --ovlin "$fprefix.ovl" --ovlout "$out/f2" --ncpus 2)
  cmp -s "$out/f1.05.validated.ovl" "$out/f2.05.validated.ovl" || { echo "outputs of 1 and 2 threads differ"; exit 1; }
  echo "   --ncpus 1: ${f1_s} s; --ncpus 2: ${f2_s} s; ratio $(ratio "$f2_s" "$f1_s")  (target <= 0.6)"
  loading_alone "$fprefix"
fi
if [ "$big" -gt 0 ]; then
  fbig=$(make_set $((freads * big)) "$fcov" falcon)
  cat "$fbig.ovl" "$fbig.fasta" > /dev/null
  fbiglines=$(wc -l < "$fbig.ovl")
  read -r fs_s _ fb_s _ < <(best_pair "$build/ovsift" --src "$fprefix.fasta" --ovlin "$fprefix.ovl" --ovlout "$out/fsmall" --ncpus 1 \
    -- "$build/ovsift" --src "$fbig.fasta" --ovlin "$fbig.ovl" --ovlout "$out/fbig" --ncpus 1)
  fs_ns=$(awk -v s="$fs_s" -v l="$flines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
  fb_ns=$(awk -v s="$fb_s" -v l="$fbiglines" 'BEGIN{printf "%.1f", s * 1e9 / l}')
  echo "   --ncpus 1: $flines lines: ${fs_s} s = $fs_ns ns/line; $fbiglines lines: ${fb_s} s = $fb_ns ns/line"
  echo "   ratio large/small, time per line: $(ratio "$fb_ns" "$fs_ns")  (target <= 1.10)"
fi
bash "$top/bench/paf.sh"
