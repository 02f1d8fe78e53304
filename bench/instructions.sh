#!/usr/bin/env bash
# Instructions per repeated Calc of E1..E7, for this engine (unmerged and
# merged) and its peers, and per one-shot pass of this engine (SetText, Parse
# and one Calc of a new text), counted by callgrind: each loop runs twice, with
# LOW and HIGH passes, and the difference of the two totals divided by
# HIGH - LOW is one pass (one Calc or Eval, AsDouble, the sum), without the
# set-up, the parse and the warm-up evaluations.
#
# Usage: bench/instructions.sh [path/to/calc_loop]   (default: build/release/bench/calc_loop)
set -euo pipefail
loop=${1:-build/release/bench/calc_loop}
LOW=${LOW:-1000}
HIGH=${HIGH:-3000}

total() {  # engine text passes -> instructions of the whole run, or nothing
  local out
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$loop" "$@" 2>&1 >/dev/null) || return 0
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out"
}

per_pass() {
  local low high
  low=$(total "$1" "$2" "$LOW")
  high=$(total "$1" "$2" "$HIGH")
  if [ -z "$low" ] || [ -z "$high" ]; then
    echo "—"
  else
    awk -v a="$low" -v b="$high" -v n=$((HIGH - LOW)) 'BEGIN { printf "%.0f", (b - a) / n }'
  fi
}

echo "| text | ours | ours, merged | muparser | fparser | ours, one-shot |"
echo "|---|---|---|---|---|---|"
for text in E1 E2 E3 E4 E5 E6 E7; do
  row="| $text"
  for engine in ours merged muparser fparser oneshot; do
    row+=" | $(per_pass $engine $text)"
  done
  echo "$row |"
done
