#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking Trawlex needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqscintilla2-qt6-dev
  libpcre2-dev
  libssl-dev
  libgtest-dev libgmock-dev
  libext2fs-dev ntfs-3g-dev
  e2fsprogs ntfs-3g
  tzdata
  xvfb xauth
  desktop-file-utils
  xdg-utils
)
# Hyperscan for x86-64; vectorscan, its port, elsewhere (both give pkg-config's libhs).
if [[ "$(dpkg --print-architecture)" == amd64 ]]; then
  PACKAGES+=(libhyperscan-dev)
else
  PACKAGES+=(libvectorscan-dev)
fi
# Tools the benchmarks compare against; only needed for bench/.
BENCH_PACKAGES=(hyperfine fd-find ripgrep ugrep jdupes rmlint time python3)
# The libFuzzer build (scripts/fuzz.sh); only needed for fuzz/.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

want=("${PACKAGES[@]}")
for arg in "$@"; do
  case "$arg" in
    --bench) want+=("${BENCH_PACKAGES[@]}") ;;
    --fuzz) want+=("${FUZZ_PACKAGES[@]}") ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
