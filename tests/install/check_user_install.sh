#!/usr/bin/env bash
# check_user_install.sh SOURCE JOBS
# Installs as a user without root rights, on a machine where the test frameworks
# cannot be found: "make install PREFIX=DIR" in a copy of the source, run as the user
# nobody (or as the caller when the test does not run as root), with GoogleTest and
# Google Benchmark hidden from CMake. The install must configure with
# -DBUILD_TESTING=OFF, build the program, the library and the manual page, and
# never run the dependency script (it would need root rights); the installed program
# then filters a small input.
set -euo pipefail
src=$(cd "$1" && pwd)
jobs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "FAIL: $*"; exit 1; }

# The copy: the sources only, no build folder or repository data; owned by the user
# who installs, since the build folder goes inside it.
mkdir "$work/src" "$work/home"
tar -C "$src" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . | tar -C "$work/src" -xf -
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work/src" "$work/home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
prefix=$work/prefix
mkdir "$prefix"
[ ${#as_user[@]} -eq 0 ] || chown nobody:nogroup "$prefix"

hide="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
if ! "${as_user[@]}" env HOME="$work/home" make -C "$work/src" install PREFIX="$prefix" JOBS="$jobs" \
     CMAKE_FLAGS="$hide" > "$work/install.log" 2>&1; then
  tail -n 40 "$work/install.log"
  fail "make install failed"
fi
uid=$("${as_user[@]}" id -u)
[ "$uid" -ne 0 ] || fail "the install ran with root rights"
if grep -q 'install-deps' "$work/install.log"; then
  fail "make install ran the dependency script"
fi
cache=$work/src/build-install/CMakeCache.txt
grep -qx 'BUILD_TESTING:BOOL=OFF' "$cache" || fail "the install build has the tests on"
[ ! -e "$work/src/build-install/tests" ] || fail "the install build made the tests"

# What is installed, and the program at work.
for f in bin/ovsift share/man/man1/ovsift.1 lib/libovsiftlib.a lib/pkgconfig/ovsift.pc \
         include/ovsift/paramparser/paramparser.h; do
  [ -e "$prefix/$f" ] || fail "nothing installed at $f"
done
[ "$(stat -c %U "$prefix/bin/ovsift")" != root ] || [ ${#as_user[@]} -eq 0 ] ||
  fail "the program was installed by root"
fixtures=$src/tests/e2e/fixtures
mkdir "$work/run"
"$prefix/bin/ovsift" --src "$fixtures/reads.fasta" --ovlin "$fixtures/rbh.ovl" --ovlout "$work/run/out" \
  --minseqlen 100 --minovl 50 --only-rbh 2> "$work/run.log" || { cat "$work/run.log"; fail "the installed program failed"; }
[ -s "$work/run/out.02.reciprocal.ovl" ] || fail "the installed program wrote no output"
echo ok
