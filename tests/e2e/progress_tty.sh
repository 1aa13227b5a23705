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

[ $fail -eq 0 ] && echo ok
exit $fail
