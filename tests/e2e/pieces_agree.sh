#!/usr/bin/env bash
# A list of overlap files gives the run of the one file they were cut from: the
# example's overlaps cut into five pieces (cuts inside a read's lines too), the second
# and the fourth compressed, the first and the third ending with an end marker of
# their own, the last with the file's; the list in a folder of its own with relative
# paths, a comment and a blank line. Given as @LIST and as LIST.fofn, with 1 and 2
# threads, the default run with both dumps and the removal table must give the same
# files, byte for byte, as the one file (the end marker once, at the end of each
# output), and the same standard error but for the command line, the line that says
# how the overlaps are read, the notes on decompression, and the count of end markers
# (one per marked piece) with the count of lines read that holds them. Faults are
# reported in list order at every thread count (below).
#
#   pieces_agree.sh OVSIFT EXAMPLES_DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: pieces_agree.sh OVSIFT EXAMPLES_DIR" >&2; exit 2; }
bin=$(realpath "$1")
examples=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=mask.sh
. "$here/mask.sh"
fail=0

cd "$work" || exit 1
mkdir data data/parts
gzip -dc "$examples/preads4falcon.fasta.gz" > data/reads.fa
gzip -dc "$examples/preads.ovl.gz" > data/all.ovl
total=$(wc -l < data/all.ovl)
[ "$total" -gt 1000 ] || { echo "FAIL: the example's overlaps have $total lines"; exit 1; }
# Five pieces of about a fifth each.
step=$((total / 5 + 1))
split -l "$step" -d -a 1 data/all.ovl data/parts/p
[ -f data/parts/p4 ] || { echo "FAIL: the overlaps were not cut in five"; exit 1; }
echo '---' >> data/parts/p0
echo '---' >> data/parts/p2
gzip data/parts/p1 data/parts/p3
printf '# the example in five pieces\np0\np1.gz\n\np2\np3.gz\np4\n' > data/parts/list.txt
cp data/parts/list.txt data/parts/list.fofn

# The lines that may differ, taken out of a masked standard error.
steady() {
  tail -n +2 "$1" | grep -v -e '^Note: overlaps read as ' -e '^Note: decompressing ' \
    -e '^Summary: overlap lines read ' -e '^Summary:   end marker '
}
count() { sed -n "s/^Summary: *$2 *\([0-9]*\)\$/\1/p" "$1"; }

for n in 1 2; do
  one=$work/one.$n
  run_copy "$one" data "" "$one" --ncpus "$n" --src reads.fa --ovlin all.ovl --ovlout out \
    --dump-wings --dump-nocont --removed removed.tsv
  expect_status "$one" 0 "the one file with $n threads" || { fail=1; continue; }
  expect_lines "$one" "the one file with $n threads" out.03.wings.ovl out.04.nocontained.ovl \
    out.05.validated.ovl || fail=1
  for list in @parts/list.txt parts/list.fofn; do
    what="the list $list with $n threads"
    d=$work/list.$n.${list##*.}
    run_copy "$d" data "" "$d" --ncpus "$n" --src reads.fa --ovlin "$list" --ovlout out \
      --dump-wings --dump-nocont --removed removed.tsv
    expect_status "$d" 0 "$what" || { fail=1; continue; }
    grep -qx "Note: overlaps read as FALCON overlap lines from the 5 files listed in >parts/list.${list##*.}<" "$d.raw" ||
      { echo "FAIL: $what: no line saying the overlaps come from the 5 listed files"; fail=1; }
    expect_files "$d" "$one" "$what" || fail=1
    if ! diff <(steady "$one.err") <(steady "$d.err") > "$work/diff"; then
      echo "FAIL: $what: standard error differs from the one file's:"
      head -n 20 "$work/diff"
      fail=1
    fi
    [ "$(count "$d.err" '  end marker')" = 3 ] ||
      { echo "FAIL: $what: $(count "$d.err" '  end marker') end markers counted, not 3"; fail=1; }
    [ "$(count "$d.err" 'overlap lines read')" = $(($(count "$one.err" 'overlap lines read') + 2)) ] ||
      { echo "FAIL: $what: lines read $(count "$d.err" 'overlap lines read'), not the file's and 2 markers"; fail=1; }
  done
done
# Faults come in list order at every thread count, whatever the threads read ahead:
# a malformed line in the fourth piece (compressed) before a truncated fifth piece
# is named with its piece and line, and the fifth is not mentioned; the truncated
# piece alone is named with the decompressor's reason; and in one file, a malformed
# line before damage further on is the fault reported. Nothing is written.
mkdir data/bad data/trunc
gzip -c data/parts/p4 > "$work/p4.gz"
size=$(stat -c %s "$work/p4.gz")
head -c $((size / 2)) "$work/p4.gz" > data/bad/p4.gz
cp data/bad/p4.gz data/trunc/p4.gz
cp data/parts/p0 data/parts/p1.gz data/parts/p2 data/bad/
cp data/parts/p0 data/parts/p1.gz data/parts/p2 data/parts/p3.gz data/trunc/
gzip -dc data/parts/p3.gz | sed '7s/^[0-9]*/x7/' | gzip > data/bad/p3.gz
printf 'p0\np1.gz\np2\np3.gz\np4.gz\n' > data/bad/list.txt
cp data/bad/list.txt data/trunc/list.txt
# One file: the same malformed line 7, and the file cut short far after it.
{ sed '7s/^[0-9]*/x7/' data/all.ovl | gzip; } > "$work/one.gz"
size=$(stat -c %s "$work/one.gz")
head -c $((size * 9 / 10)) "$work/one.gz" > data/one.ovl.gz
for n in 1 2 3; do
  for c in "bad:--ovlin @bad/list.txt:malformed overlap line 7 of file >bad/p3.gz<" \
           "trunc:--ovlin @trunc/list.txt:>ISA-L inflate< failed on file >trunc/p4.gz< (the data ends inside a member: the file is truncated)" \
           "one:--ovlin one.ovl.gz:malformed overlap line 7 of file >one.ovl.gz<"; do
    name=${c%%:*}
    rest=${c#*:}
    args=${rest%%:*}
    want=${rest#*:}
    what="$name ($args), $n threads"
    d=$work/fault.$name.$n
    # shellcheck disable=SC2086
    run_copy "$d" data "" "$d" --ncpus "$n" --oversubscribe --src reads.fa $args --ovlout out
    expect_status "$d" 1 "$what" || { fail=1; continue; }
    expect_threads "$d" "$n" "$what" || fail=1
    grep -qF "FATAL error: $want" "$d.raw" ||
      { echo "FAIL: $what: the error is not \"$want\":"; grep -e FATAL -e '^Reason' "$d.raw"; fail=1; }
    [ "$(grep -c -e 'FATAL' "$d.raw")" = 1 ] || { echo "FAIL: $what: not one fatal line"; fail=1; }
    if [ "$name" = bad ] && grep -v '^Note: decompressing ' "$d.raw" | grep -q 'p4\.gz'; then
      echo "FAIL: $what: the piece after the fault is mentioned:"; grep 'p4\.gz' "$d.raw" | grep -v '^Note: decompressing '; fail=1
    fi
    [ -z "$(find "$d" -name 'out*')" ] || { echo "FAIL: $what: an output was written"; fail=1; }
  done
done

[ $fail -eq 0 ] && echo "PASS"
exit $fail
