#!/usr/bin/env bash
# One decompressor the stream layer may choose, alone on PATH (gzip in process with
# ISA-L, "libisal", with no program on PATH; gzip's programs with
# OVSIFT_GZIP=program): a good archive (for gzip, a multi-member one, as bgzip
# writes) gives the same output as the plain overlap file, and a truncated or a
# corrupted archive is an error (exit status 1, the decompressor's failure reported,
# no output left), never a short input. A program that is not installed skips the
# test (exit status 77, which CTest shows as skipped).
# Usage: decompressors.sh <ovsift binary> <program>:<extension>   (e.g. pigz:gz)
set -uo pipefail
bin=$1
entry=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/fixtures/reads.fasta" "$here/fixtures/rbh.ovl" "$work/"
expected="$here/cases/rbh_basic/out/out.02.reciprocal.ovl"
cd "$work"
fail=0
say() { echo "$*"; }

# Compressed forms of rbh.ovl, by format, made with the reference programs.
split -n l/3 rbh.ovl part.
cat part.aa part.ab part.ac | cmp -s - rbh.ovl || { say "FAIL: split"; exit 1; }
{ gzip -c part.aa; gzip -c part.ab; gzip -c part.ac; } > ovl.gz
bzip2 -c rbh.ovl > ovl.bz2
xz -c rbh.ovl > ovl.xz
zstd -q -c rbh.ovl > ovl.zst

# Flips every bit of the byte in the middle of a file.
corrupt() {
  local size pos byte
  size=$(stat -c %s "$1")
  pos=$((size / 2))
  byte=$(od -An -tu1 -j "$pos" -N 1 "$1" | tr -d ' ')
  printf "\\$(printf %o $((byte ^ 255)))" | dd of="$1" bs=1 seek="$pos" conv=notrunc status=none
}

prog=${entry%%:*}
ext=${entry##*:}
[ -n "$prog" ] && [ -f "ovl.$ext" ] || { say "FAIL: no such program and extension: $entry"; exit 1; }
mkdir only
ln -s "$bin" only/ovsift
if [ "$prog" = libisal ]; then
  cmd="ISA-L inflate"
  unset OVSIFT_GZIP
else
  path=$(command -v "$prog") || { say "skipped: $prog is not installed"; exit 77; }
  ln -s "$path" "only/$prog"
  cmd="$prog .*"
  export OVSIFT_GZIP=program
fi
cp "ovl.$ext" "good.$ext"
head -c $(($(stat -c %s "ovl.$ext") - 12)) "ovl.$ext" > "truncated.$ext"
cp "ovl.$ext" "corrupted.$ext"
corrupt "corrupted.$ext"
for kind in good truncated corrupted; do
  rm -f out.02.reciprocal.ovl
  PATH="$work/only" ovsift --src reads.fasta --ovlin "$kind.$ext" --ovlout out --minseqlen 100 \
    --minovl 50 --only-rbh 2> err
  status=$?
  grep -qx "Note: decompressing $kind.$ext with $prog" err ||
    { say "FAIL: $prog $kind: no note naming $prog"; fail=1; }
  if [ $kind = good ]; then
    if [ $status -ne 0 ] || ! cmp -s out.02.reciprocal.ovl "$expected"; then
      say "FAIL: $prog $kind: status $status or output differs"; cat err; fail=1
    fi
  else
    if [ $status -ne 1 ] || ! grep -Eq "^(CloseStream/FATAL error|GetStreamIn/FATAL error|Reason): >$cmd< failed on file >$kind.$ext<" err \
       || [ -e out.02.reciprocal.ovl ] || compgen -G '*.ovsift-tmp-*' > /dev/null; then
      say "FAIL: $prog $kind: status $status, expected 1 with the program's failure and no output"
      cat err; fail=1
    fi
  fi
done
[ $fail -eq 0 ] && say "ok: $prog"
exit $fail
