#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite:
# first under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# release build with bounded fuzzing beside its tests, and last the Windows
# build under wine (scripts/test-windows.sh; TV_WINDOWS=0 leaves it out).
# Between the two, the packaging checks (scripts/test-package.sh) on the
# release build; the Windows zip is packed from the Windows build.
# Ends with the time each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."
times=()
phase_start=$SECONDS
phase() {  # NAME: closes the phase that ran since the last call
  times+=("$1 $((SECONDS - phase_start))s")
  phase_start=$SECONDS
}

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
phase "setup"

# Line tables (-g1) are all a sanitizer report needs for file:line.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
ninja -C build-asan -j"$jobs"
phase "asan build"
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
phase "asan ctest"

# The release build with line tables only as well: -g does not change the
# code, and full debug information costs up to a fifth of the compile time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
bash scripts/build.sh
phase "release build"

# Fuzzing (its build, then one core per target in turn) runs beside the
# release tests, which mostly wait on servers and processes.
mkdir -p build-fuzz
bash fuzz/run_all.sh "${TV_FUZZ_SECONDS:-10}" >build-fuzz/run_all.log 2>&1 &
fuzz_pid=$!
echo "== tests (release build)"
ctest_rc=0
ctest --test-dir build --output-on-failure -j"$jobs" || ctest_rc=$?
phase "release ctest"
fuzz_rc=0
wait "$fuzz_pid" || fuzz_rc=$?
echo "== fuzzing, a few seconds per target"
cat build-fuzz/run_all.log
phase "fuzz (after the release tests)"
[ "$ctest_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] || exit 1

echo "== packaging: the .deb, unpacked, its pages and completions, lintian"
bash scripts/test-package.sh build
phase "package"

if [ "${TV_WINDOWS:-1}" != 0 ]; then
  echo "== the Windows build under wine"
  bash scripts/test-windows.sh
  echo "== the Windows zip, from that build"
  bash scripts/package-windows.sh build-win
  phase "windows"
fi
echo "phases: ${times[*]}; total $SECONDS s"
