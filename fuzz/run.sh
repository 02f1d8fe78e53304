#!/usr/bin/env bash
# Builds the fuzz targets (clang, address + undefined sanitizers) and runs each
# one for a bounded time. Exits non-zero on the first finding: a crash, a
# sanitizer report, a leak, a timeout or a failed check.
#
#   fuzz/run.sh [seconds per target] [target ...]
#
# Environment: FUZZ_BUILD_DIR (default build/fuzz), FUZZ_TIMEOUT (seconds one
# input may take, default 10). New corpus entries go to $FUZZ_BUILD_DIR/corpus,
# crash inputs to $FUZZ_BUILD_DIR/artifacts; the seeds in fuzz/corpus are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_parse fuzz_engine fuzz_variant)
build=${FUZZ_BUILD_DIR:-build/fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DEXPR_WERROR=ON -DEXPR_BUILD_FUZZ=ON -DEXPR_SANITIZE=address,undefined \
  -DEXPR_BUILD_APP=OFF -DEXPR_BUILD_TESTS=OFF -DEXPR_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  # The text targets start from the typical expressions; the value-type
  # target reads its input as a program and starts from nothing.
  [ "$target" != fuzz_variant ] && seeds=(fuzz/corpus)
  # The engine target starts from words of the language and calls of the
  # maths library as well.
  options=()
  [ "$target" = fuzz_engine ] && options=(-dict=fuzz/engine.dict)
  log="$build/$target.log"
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" \
    -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$artifacts/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "FAIL: $target found a fault; the input is in $artifacts (log: $log)" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
done
echo "fuzz: no finding in ${#targets[@]} target(s), ${seconds}s each"
