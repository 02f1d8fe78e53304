#!/usr/bin/env bash
# Instructions to fill the work-bench's tree view and listing with 250,000
# nodes and paint the window once, counted by callgrind: render_loop runs LOW
# and HIGH passes, and the difference of the two totals divided by
# HIGH - LOW is one pass, without start-up and parsing.
#
# Usage: bench/render_instructions.sh [path/to/render_loop]   (default: build/release/bench/render_loop)
set -euo pipefail
loop=${1:-build/release/bench/render_loop}
LOW=${LOW:-1}
HIGH=${HIGH:-3}

total() {  # passes -> instructions of the whole run
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$loop" "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

low=$(total "$LOW")
high=$(total "$HIGH")
awk -v a="$low" -v b="$high" -v n=$((HIGH - LOW)) \
  'BEGIN { printf "| fill tree and listing, 250,000 nodes, and paint | %.0f |\n", (b - a) / n }'
