#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when they
# are missing. Runs "apt-get update" only when a package cannot be found as is.
set -euo pipefail

packages=(uthash-dev gzip bzip2 xz-utils cmake make g++ googletest libgtest-dev libgmock-dev
          libbenchmark-dev time)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
