#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the work-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DEXPR_BUILD_TESTS=OFF \
  -DEXPR_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target workbench
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set), so the window cannot be shown." >&2
  echo "Run it under a virtual X server instead:" >&2
  echo "  xvfb-run -a -s '-screen 0 1024x768x24' build/release/app/workbench" >&2
  exit 1
fi
exec build/release/app/workbench
