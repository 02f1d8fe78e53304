#!/usr/bin/env bash
# Takes docs/screenshot.png (or the file given, relative to the repository): the work-bench
# on a virtual X server with a window manager, after a click on "Calc Tree"
# with the default text. Installs what is missing (as root), builds in Release.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--in-x" ]; then
  out=$2
  openbox >/dev/null 2>&1 &
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  build/release/app/workbench &
  app=$!
  trap 'kill "$app" 2>/dev/null || true' EXIT
  window=$(xdotool search --sync --onlyvisible --name '^MainForm$' | head -n 1)
  sleep 0.5
  # "Calc Tree" is the button at 600, 40 (89 x 25) in the window.
  xdotool mousemove --window "$window" 644 52 click 1
  for _ in $(seq 50); do
    xdotool getwindowname "$window" | grep -q '^Result: ' && break
    sleep 0.1
  done
  xdotool mousemove 0 0
  sleep 0.5
  echo "caption: $(xdotool getwindowname "$window")"
  import -window "$window" -frame "$out"
  exit 0
fi

out=${1:-docs/screenshot.png}
bash scripts/deps.sh
missing=()
for p in openbox xdotool x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DEXPR_BUILD_TESTS=OFF \
  -DEXPR_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target workbench
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/screenshot.sh --in-x "$out"
echo "wrote $out"
