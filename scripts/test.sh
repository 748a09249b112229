#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite:
# first under AddressSanitizer and UndefinedBehaviorSanitizer, then bounded
# fuzzing, and last the release build (whose ctest summary closes the output).
# The Windows build under wine runs separately: scripts/test-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON >/dev/null
ninja -C build-asan -j"$jobs"
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

bash scripts/build.sh

echo "== fuzzing, a few seconds per target"
bash fuzz/run_all.sh "${TV_FUZZ_SECONDS:-10}"

echo "== tests (release build)"
ctest --test-dir build --output-on-failure -j"$jobs"
