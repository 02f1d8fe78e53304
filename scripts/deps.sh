#!/usr/bin/env bash
# Installs what the build, the tests and the work-bench need, on Debian 12 as
# root. Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev libfparser-dev libedit-dev valgrind
  clang clang-tidy libclang-rt-14-dev
  xvfb xauth x11-apps imagemagick
  pybind11-dev python3-dev python3-numpy python3-pytest python3-numexpr
  python3-dask python3-distributed python3-pandas
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: run as root (or install these packages first): ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
