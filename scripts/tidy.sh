#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the sources of the
# libraries and programs (base, hashes, engine, front, app, tools), using the
# compile commands of a configured build; any finding fails.
#
# Usage: scripts/tidy.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/tidy.sh BUILD_DIR}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The compile commands are GCC's; clang's -Wconversion would add sign changes,
# which the build leaves out for both compilers.
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-sign-conversion \
  "$PWD/(base|hashes|engine|front|app|tools)/[^/]*\\.cpp\$" >"$log" 2>&1; then
  grep -E "(warning|error): " "$log" | sort -u
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: no findings"
