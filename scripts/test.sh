#!/usr/bin/env bash
# Installs what is missing, checks the include graph, builds with warnings as
# errors, runs every test and clang-tidy's checks (.clang-tidy); then runs the
# whole suite again under the address and undefined-behaviour sanitizers (with
# leak checking), the threads test under ThreadSanitizer, and each fuzz target
# for a bounded time.
# GUI tests run on Qt's offscreen platform. Exits non-zero on any failure.
#
# FUZZ_SECONDS sets the time per fuzz target (default 60; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/check_layers.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The main build insists on the Python module, whose pytest suite runs among
# the tests (with /usr/bin/python3).
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPR_WERROR=ON -DEXPR_PYTHON=ON \
  >/dev/null
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci --output-on-failure -j "$jobs" | tee build/ctest-main.log
bash scripts/tidy.sh build/ci

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer, with the
# standard library's own bounds checks. LeakSanitizer is part of the address
# sanitizer on Linux: detect_leaks=1 makes every test that leaks fail. This
# build runs the interpreters' bodies (the general program's and the double
# lane's) as a switch (EXPR_DISPATCH_SWITCH), the main build as a computed
# goto, so the suite checks both dispatches.
cmake -S . -B build/ci-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEXPR_WERROR=ON \
  -DEXPR_SANITIZE=address,undefined -DEXPR_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS -DEXPR_DISPATCH_SWITCH" >/dev/null
cmake --build build/ci-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/ci-asan --output-on-failure -j "$jobs" | tee build/ctest-asan.log

# Engines on several threads sharing libraries, under ThreadSanitizer; only
# that test program and the libraries it links are built.
cmake -S . -B build/ci-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPR_WERROR=ON \
  -DEXPR_SANITIZE=thread -DEXPR_BUILD_APP=OFF -DEXPR_BUILD_BENCH=OFF -DEXPR_BUILD_EXAMPLES=OFF \
  >/dev/null
cmake --build build/ci-tsan -j "$jobs" --target test_threads
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/ci-tsan/tests/test_threads

# Each fuzz target for a bounded time; any finding fails the run.
if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  FUZZ_BUILD_DIR=build/ci-fuzz bash fuzz/run.sh "${FUZZ_SECONDS:-60}"
fi

# One closing line for both suites (ctest's own summaries scroll past above).
total=$(cat build/ctest-main.log build/ctest-asan.log |
  sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' |
  awk '{ failed += $1; all += $2 } END { print all - failed, failed }')
echo "tests: ${total% *} passed, ${total#* } failed"

