#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when they
# are missing; with the argument "fuzz", also clang and its runtime libraries
# (libFuzzer, sanitizers) for "make fuzz"; with "bench", miniasm, which "make bench"
# measures the filter against; with "build", only what building and running the
# program needs ("make install": no test framework). "apt-get update" runs first when a
# missing package is not known to apt (a fresh machine has no package lists), and
# again if the install fails on stale lists.
set -euo pipefail

# gzip, bzip2 and xz-utils are the decompressors the program needs at the least;
# isal (igzip), pigz, lbzip2 and zstd are the faster ones it prefers, and the tests
# run each of them; libisal-dev lets the program read gzip in process, without a
# program. pkgconf, groff-base, man-db and dpkg-dev serve the install and package
# tests; bsdutils (script), perl and nlohmann-json3-dev the terminal and report tests;
# minimap2, miniasm and ragout-examples (the H. pylori G27 reference genome) the
# assembler test downstream of the filter; chromium and netpbm (pngtopnm, ppmhist)
# render and read the run's HTML page, and multiqc reads the runs' MultiQC files, in
# the picture tests.
packages=(uthash-dev gzip bzip2 xz-utils isal libisal-dev pigz lbzip2 zstd cmake make g++ googletest
          libgtest-dev libgmock-dev libbenchmark-dev time pkgconf groff-base man-db dpkg-dev
          bsdutils perl nlohmann-json3-dev minimap2 miniasm ragout-examples chromium netpbm multiqc)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
elif [ "${1:-}" = bench ]; then
  packages+=(miniasm)
elif [ "${1:-}" = build ]; then
  packages=(uthash-dev libisal-dev nlohmann-json3-dev cmake make g++ gzip bzip2 xz-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}" >&2

unknown=0
for p in "${missing[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then unknown=1; fi
done
[ $unknown -eq 1 ] && $sudo apt-get update

if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
