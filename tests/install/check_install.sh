#!/usr/bin/env bash
# check_install.sh BUILD VERSION
# Installs the build into a temporary prefix and checks what a user of the installed
# files gets: the program; the CMake package (find_package(ovsift 1.0) builds and runs
# a program against ovsift::ovsiftlib; find_package(ovsift 2.0) is refused, and so is
# a machine without uthash.h; the exported targets name no folder of the building
# machine); the pkg-config file (compiles and links the same program); the manual
# page (installed under share/man/man1, renders without a warning, carries the
# version).
set -euo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/ovsift" || fail "no program under bin/"

# The library through the CMake package.
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/consumer" > /dev/null
out=$("$work/consumer/consumer" --name lib)
[ "$out" = "lib 1 4 yes" ] || fail "consumer printed >$out<"
if "$work/consumer/consumer" 2> "$work/err"; then fail "a missing option passed"; fi
grep -q '^Mandatory parameter undefined: name$' "$work/err" || fail "no message for a missing option"

# A later major version is not this package.
if cmake -S "$here/consumer" -B "$work/consumer2" -DCMAKE_PREFIX_PATH="$prefix" \
         -DOVSIFT_WANT_VERSION=2.0 > "$work/out2" 2>&1; then
  fail "find_package(ovsift 2.0) accepted version $version"
fi
grep -q 'requested version "2.0"' "$work/out2" || { cat "$work/out2"; fail "refused for another reason"; }

# A machine without uthash.h is told so when it asks for the package (the include
# search is pointed at an empty root to stand for such a machine).
if cmake -S "$here/consumer" -B "$work/consumer3" -DCMAKE_PREFIX_PATH="$prefix" \
         -DCMAKE_FIND_ROOT_PATH="$work/empty" -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
         > "$work/out3" 2>&1; then
  fail "find_package(ovsift) accepted a machine without uthash.h"
fi
grep -q 'uthash.h not found' "$work/out3" || { cat "$work/out3"; fail "refused for another reason"; }

# The exported targets and the package files hold only paths relative to the install
# prefix: no folder of the source tree, the build tree or the system headers.
targets=$(find "$prefix" -name ovsiftTargets.cmake)
[ -n "$targets" ] || fail "no ovsiftTargets.cmake installed"
incs=$(sed -n 's/^ *INTERFACE_INCLUDE_DIRECTORIES "\(.*\)"$/\1/p' "$targets")
[ -n "$incs" ] || fail "no include path in $targets"
IFS=';' read -r -a dirs <<< "$incs"
for d in "${dirs[@]}"; do
  # shellcheck disable=SC2016 # the literal variable CMake writes
  case $d in
    '${_IMPORT_PREFIX}'/*) ;;
    *) fail "exported include path >$d< is not under the install prefix" ;;
  esac
done
src=$(sed -n 's/^ovsift_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
uthash=$(sed -n 's/^UTHASH_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt")
for p in "$src" "$(cd "$build" && pwd)" "$uthash" "$prefix"; do
  if grep -rlF "$p" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" > "$work/hits"; then
    fail "installed package files name $p: $(cat "$work/hits")"
  fi
done

# The library through pkg-config, from any install prefix.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion ovsift)" = "$version" ] || fail "pkg-config version is not $version"
# shellcheck disable=SC2046
g++ -std=c++17 -o "$work/pcconsumer" "$here/consumer/main.cpp" $(pkg-config --cflags --libs ovsift)
out=$("$work/pcconsumer" --name pc)
[ "$out" = "pc 1 4 yes" ] || fail "pkg-config consumer printed >$out<"

# The manual page: in its place, rendered without a warning, with the version.
man=$prefix/share/man/man1/ovsift.1
test -f "$man" || fail "no manual page under share/man/man1"
groff -man -Tutf8 -ww "$man" > "$work/man.txt" 2> "$work/man.err"
[ ! -s "$work/man.err" ] || fail "groff warns on the manual page: $(cat "$work/man.err")"
command -v man > /dev/null || fail "man is not installed (scripts/install-deps.sh installs man-db)"
MANWIDTH=80 man --warnings -l "$man" > /dev/null 2> "$work/man.err"
[ ! -s "$work/man.err" ] || fail "man -l warns on the manual page: $(cat "$work/man.err")"
grep -q "ovsift $version" "$work/man.txt" || fail "the manual page does not carry ovsift $version"
echo ok
