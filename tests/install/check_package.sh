#!/usr/bin/env bash
# check_package.sh BUILD VERSION EXAMPLES
# Builds the Debian package of BUILD with CPack into a scratch folder, checks its
# name, fields and files, extracts it into a scratch root and runs the extracted
# program on the example data.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
examples=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$work/pkg/ovsift_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$work/pkg"; fail "no package ovsift_${version}_${arch}.deb"; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ovsift ] || fail "Package is >$(field Package)<"
[ "$(field Version)" = "$version" ] || fail "Version is >$(field Version)<"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is >$(field Maintainer)<"
# names FIELD: the package names of a relation field, one a line.
names() { field "$1" | tr ',|' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//'; }
for dep in gzip bzip2 xz-utils libc6 libstdc++6; do
  names Depends | grep -qxF "$dep" || fail "Depends >$(field Depends)< lacks $dep"
done
for rec in isal pigz lbzip2 zstd; do
  names Recommends | grep -qxF "$rec" || fail "Recommends >$(field Recommends)< lacks $rec"
done

# Files: everything under /usr, and each part of the installation in its place.
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents"
if grep -v '^\./usr/' "$work/contents" | grep -vx '\./' > "$work/stray"; then
  fail "files outside /usr: $(cat "$work/stray")"
fi
root=$work/root
dpkg-deb -x "$deb" "$root"
for f in bin/ovsift share/man/man1/ovsift.1 lib/libovsiftlib.a include/ovsift/paramparser/paramparser.h \
         lib/cmake/ovsift/ovsiftConfig.cmake lib/cmake/ovsift/ovsiftConfigVersion.cmake \
         lib/cmake/ovsift/ovsiftTargets.cmake lib/pkgconfig/ovsift.pc; do
  [ -f "$root/usr/$f" ] || fail "the package has no /usr/$f"
done
[ -x "$root/usr/bin/ovsift" ] || fail "/usr/bin/ovsift is not executable"

# The extracted program on the example data: 302 reads and 1,830 overlap lines
# survive the default filter.
out=$work/run/demo
mkdir -p "$work/run"
"$root/usr/bin/ovsift" --src "$examples/preads4falcon.fasta.gz" --ovlin "$examples/preads.ovl.gz" \
  --ovlout "$out" 2> "$work/run.log" || { tail "$work/run.log"; fail "the extracted program failed"; }
result=$out.05.validated.ovl
[ -s "$result" ] || fail "no $(basename "$result") or an empty one"
lines=$(grep -vc '^---' "$result" || true)
reads=$(grep -v '^---' "$result" | awk '{print $1; print $2}' | sort -u | wc -l)
if [ "$lines" -ne 1830 ] || [ "$reads" -ne 302 ]; then
  fail "kept $reads reads and $lines lines, not 302 and 1830"
fi
echo ok
