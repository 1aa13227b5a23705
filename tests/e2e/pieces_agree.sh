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
# (one per marked piece) with the count of lines read that holds them. A malformed
# line in a compressed piece is named with its piece and line at every thread count.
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
# A malformed line in the fourth piece (compressed), read ahead or not: every thread
# count names that piece and the line within it, and nothing is written.
mkdir data/bad
cp data/parts/p0 data/parts/p1.gz data/parts/p2 data/parts/p4 data/parts/list.txt data/bad/
gzip -dc data/parts/p3.gz | sed '7s/^[0-9]*/x7/' | gzip > data/bad/p3.gz
for n in 1 2 3; do
  what="the list with a malformed line in its fourth piece, $n threads"
  d=$work/bad.$n
  run_copy "$d" data "" "$d" --ncpus "$n" --oversubscribe --src reads.fa --ovlin @bad/list.txt --ovlout out
  expect_status "$d" 1 "$what" || { fail=1; continue; }
  expect_threads "$d" "$n" "$what" || fail=1
  grep -q "FATAL error: malformed overlap line 7 of file >bad/p3.gz<" "$d.raw" ||
    { echo "FAIL: $what: the error does not name line 7 of bad/p3.gz:"; grep FATAL "$d.raw"; fail=1; }
  [ -z "$(find "$d" -name 'out*')" ] || { echo "FAIL: $what: an output was written"; fail=1; }
done

[ $fail -eq 0 ] && echo "PASS"
exit $fail
