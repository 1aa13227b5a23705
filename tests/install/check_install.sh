#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds a program against the
# installed package (find_package(ovsift), target ovsift::ovsiftlib), then runs it.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
test -x "$work/prefix/bin/ovsift"
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
cmake --build "$work/consumer" > /dev/null
out=$("$work/consumer/consumer" --name lib)
[ "$out" = "lib 1 4 yes" ] || { echo "FAIL: consumer printed >$out<"; exit 1; }
if "$work/consumer/consumer" 2> "$work/err"; then echo "FAIL: a missing option passed"; exit 1; fi
grep -q '^Mandatory parameter undefined: name$' "$work/err"
echo ok
