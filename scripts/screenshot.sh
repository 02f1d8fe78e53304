#!/usr/bin/env bash
# Takes docs/screenshot.png (or the file given, relative to the repository): the work-bench
# on a virtual X server with a window manager, driven as a user drives it: a deeply nested
# expression typed in, F6 ("Parse Tree"), a click on the top item and Down to a node 20
# levels deep, which scrolls the tree sideways and selects the node's text and its listing
# line. Installs what is missing (as root), builds in Release.
set -euo pipefail
cd "$(dirname "$0")/.."

TEXT='a := 1, (((((((a + 1) * 2 + b2) * 3 + b3) * 4 + b4) * 5 + b5) * 6 + b6) * 7 + b7) * 8 + b8'
DOWN=29 UP=6  # past the node, then back: the view keeps the rows below it in sight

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
  xdotool windowactivate --sync "$window"
  sleep 0.5
  # Memo1 is at 8, 8 (489 x 57) in the window, TreeView1 at 8, 72 (353 x 329).
  xdotool mousemove --window "$window" 250 30 click 1 key ctrl+a
  xdotool type --delay 5 "$TEXT"
  xdotool key F6
  for _ in $(seq 50); do
    xdotool getwindowname "$window" | grep -q '^Use Time: ' && break
    sleep 0.1
  done
  # The top item "Expr", then down the tree to «(a + 1) * 2».
  xdotool mousemove --window "$window" 40 82 click 1
  xdotool key --delay 20 $(printf 'Down %.0s' $(seq "$DOWN")) $(printf 'Up %.0s' $(seq "$UP"))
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
