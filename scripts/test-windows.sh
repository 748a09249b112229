#!/usr/bin/env bash
# The Windows build under wine: cross-builds tv.exe and the unit suites that
# need no server (GoogleTest cross-built from Debian's sources), runs each
# suite once through wine, then compares tv.exe with the Linux build/tv
# command by command against the native build/tv-mock
# (tests/windows/compare.sh). Needs the Linux build in build/
# (scripts/build.sh). Prints the time of each phase at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
times=()
phase_start=$SECONDS
phase() {  # NAME: closes the phase that ran since the last call
  times+=("$1 $((SECONDS - phase_start))s")
  phase_start=$SECONDS
}

# Built to be run, not debugged or timed: release settings (NDEBUG, no
# debug information) but -O1, which takes about a quarter less compile time
# than -O3. bench/windows/wine.sh builds its own -O3 tv.exe for figures.
gtest_dir=$(bash scripts/gtest-mingw.sh)
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DGTest_DIR="$gtest_dir" >/dev/null
ninja -C build-win -j"$jobs"
phase "mingw build"

echo "== imports of tv.exe"
imports=$(x86_64-w64-mingw32-objdump -p build-win/tv.exe | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "$imports" | tr '\n' ' '; echo
for dll in $imports; do
  case $dll in
    kernel32.dll|user32.dll|advapi32.dll|shell32.dll|winhttp.dll|ws2_32.dll|msvcrt.dll|bcrypt.dll|api-ms-win-*) ;;
    *) echo "tv.exe imports a DLL that is not part of Windows: $dll" >&2; exit 1 ;;
  esac
done

# A wine prefix of our own, kept between runs (creating one takes seconds),
# and one warm wineserver for every start.
export WINEPREFIX=$root/build-win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
wineserver -p 2>/dev/null || true  # already running is fine
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true
phase "wine start"

echo "== unit tests under wine"
bash tests/windows/run_suites.sh build-win/tests/*_tests.exe
phase "wine suites"

echo "== tv.exe against build/tv"
bash tests/windows/compare.sh build/tv build-win/tv.exe
phase "compare"
echo "windows: ${times[*]}"
