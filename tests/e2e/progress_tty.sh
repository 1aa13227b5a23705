#!/usr/bin/env bash
# The status line: drawn when standard error is a terminal (a pseudo-terminal made by
# script(1)), absent when it is redirected. Each run is made twice, on a terminal and
# redirected to a file; with the status lines taken out, the terminal shows exactly
# the redirected standard error, and the redirected one holds no carriage return and
# no escape sequence at all.
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/fixtures/." "$work/"
cd "$work"
gzip -c contained.ovl > contained.ovl.gz
fail=0

# Time stamps and memory figures may differ between two runs.
mask() {
  sed -E -e 's/: [0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}$/: <time>/' \
         -e 's/max memory = [0-9]+ Mb/max memory = <mem> Mb/' \
         -e 's/^(Summary: wall time).*/\1 <masked>/'
}

check() {
  local name=$1 passes=$2
  shift 2
  "$bin" "$@" --ovlout "red.$name" 2> "$name.redirected"
  local status_red=$?
  # script runs the command through the shell: quote each word.
  local cmd
  cmd=$(printf '%q ' "$bin" "$@" --ovlout "tty.$name")
  script -qec "$cmd" /dev/null < /dev/null > "$name.tty"
  if [ $status_red -ne 0 ]; then
    echo "FAIL $name: exit status $status_red"
    fail=1
  fi
  if grep -q $'[\r\033]' "$name.redirected"; then
    echo "FAIL $name: the redirected standard error holds a status line"
    fail=1
  fi
  # Every pass named in $passes shows up as a drawn status line.
  for p in $passes; do
    if ! grep -q $'\r'"$p:" "$name.tty"; then
      echo "FAIL $name: no status line for $p"
      fail=1
    fi
  done
  # A drawn line ("\r" text "\033[K") is always followed by another drawing or an
  # erasure ("\r\033[K"), never by other text on its line; the last one is erased.
  if perl -0777 -ne 'while (/\r[^\r\n\033]+\033\[K(?!\r)/g) { exit 0 } exit 1' "$name.tty"; then
    echo "FAIL $name: a status line is not erased before the next text"
    fail=1
  fi
  # Without the status lines (drawn and erased) the terminal shows the redirected
  # text, the output names aside (the terminal's line ends are \r\n).
  perl -0777 -pe 's/\r[^\r\n\033]*\033\[K//g; s/\r\n/\n/g' "$name.tty" | sed 's/tty\./red./g' |
    mask > "$name.tty.text"
  sed 's/tty\./red./g' "$name.redirected" | mask > "$name.redirected.text"
  if ! diff -u "$name.redirected.text" "$name.tty.text"; then
    echo "FAIL $name: the terminal shows other text than the redirected run"
    fail=1
  fi
  if ! cmp -s "red.$name.05.validated.ovl" "tty.$name.05.validated.ovl"; then
    echo "FAIL $name: the outputs differ"
    fail=1
  fi
}

common=(--src reads.fasta --minseqlen 100 --minovl 50 --minwing 100)
# (Contained-read removal reads the containment lines that the load kept: no pass.)
check plain "LoadOverlaps DumpOverlaps IterativeCheckOfWings ValidateOverlaps" \
  "${common[@]}" --ovlin contained.ovl --dump-wings --dump-nocont
# Through gzip the percent counts the compressed bytes that the decompressor read.
check gzip "LoadOverlaps DumpOverlaps" "${common[@]}" --ovlin contained.ovl.gz
# A percent is shown for the plain input.
if ! grep -q $'\rLoadOverlaps: 0.0%' plain.tty; then
  echo "FAIL plain: no percent for a plain input"
  fail=1
fi
if ! grep -q $'\rLoadOverlaps: [0-9.]*%' gzip.tty; then
  echo "FAIL gzip: no percent of the compressed bytes"
  fail=1
fi

# A compressed FASTA file: its reading shows a percent (of the compressed file).
gzip -c reads.fasta > reads.fasta.gz
check gzipfasta "LoadFastafile LoadOverlaps" --src reads.fasta.gz --minseqlen 100 --minovl 50 \
  --minwing 100 --ovlin contained.ovl
if ! grep -q $'\rLoadFastafile: [0-9.]*%' gzipfasta.tty; then
  echo "FAIL gzipfasta: no percent for a compressed FASTA file"
  fail=1
fi

# A FASTA file read from a pipe: its lines and their rate, without a percent. The
# reads of the fixture, then 24,000 more without overlaps (2.6 MB), written in two
# halves of more than 1 MiB (the size of one reading) with a pause of 0.6 s between
# them, longer than the 0.25 s between two drawings: the line is drawn again once
# the second half comes, with the lines of the first.
cp reads.fasta half1.fasta
awk 'BEGIN { for (i = 100; i < 12100; i++) printf(">%09d\n%0100d\n", i, 0) }' >> half1.fasta
awk 'BEGIN { for (i = 12100; i < 24100; i++) printf(">%09d\n%0100d\n", i, 0) }' > half2.fasta
cat half1.fasta half2.fasta > big.fasta
"$bin" --src big.fasta --minseqlen 100 --minovl 50 --minwing 100 --ovlin contained.ovl \
  --ovlout red.pipe 2> pipe.redirected || { echo "FAIL pipe: the run on the plain file failed"; fail=1; }
mkfifo big.fifo
( cat half1.fasta; sleep 0.6; cat half2.fasta ) > big.fifo &
writer=$!
cmd=$(printf '%q ' "$bin" --src big.fifo --minseqlen 100 --minovl 50 --minwing 100 \
  --ovlin contained.ovl --ovlout tty.pipe)
script -qec "$cmd" /dev/null < /dev/null > pipe.tty
wait $writer
if ! grep -q 'Exit \.\.\.' pipe.tty; then
  echo "FAIL pipe: the run did not finish"
  fail=1
fi
if ! grep -qE $'\rLoadFastafile: [0-9.]+[kMG]? lines  [0-9.]+[kMG]? lines/s  [0-9]+:[0-9]{2}:[0-9]{2}\033' pipe.tty; then
  echo "FAIL pipe: no status line with the lines and rate of the FASTA file"
  fail=1
fi
if grep -q $'\rLoadFastafile: [0-9.]*%' pipe.tty; then
  echo "FAIL pipe: a percent for a FASTA file read from a pipe"
  fail=1
fi
if ! cmp -s red.pipe.05.validated.ovl tty.pipe.05.validated.ovl; then
  echo "FAIL pipe: the outputs differ"
  fail=1
fi

# --quiet: no status line on the terminal, no trace line of validation; the same
# outputs, and every other line of the plain run.
cmd=$(printf '%q ' "$bin" "${common[@]}" --ovlin contained.ovl --dump-wings --dump-nocont --quiet \
  --ovlout tty.quiet)
script -qec "$cmd" /dev/null < /dev/null > quiet.tty
if grep -q $'[\r]' <(sed 's/\r$//' quiet.tty) || grep -q $'\033' quiet.tty; then
  echo "FAIL quiet: a status line was drawn"
  fail=1
fi
# (The first line, the command line, names --quiet.)
sed 's/\r$//; s/tty\.quiet/red.plain/g' quiet.tty | mask | tail -n +2 > quiet.text
grep -vE '^[35]: [0-9]+ => ' plain.redirected.text | tail -n +2 > plain.untraced.text
if ! diff -u plain.untraced.text quiet.text; then
  echo "FAIL quiet: other lines than the plain run's without its trace lines"
  fail=1
fi
if ! grep -qE '^[35]: [0-9]+ => ' plain.redirected.text; then
  echo "FAIL quiet: the plain run has no trace line to leave out"
  fail=1
fi
for f in 03.wings 04.nocontained 05.validated; do
  cmp -s "red.plain.$f.ovl" "tty.quiet.$f.ovl" || { echo "FAIL quiet: $f differs"; fail=1; }
done

[ $fail -eq 0 ] && echo ok
exit $fail
