#!/usr/bin/env bash
# tv.exe under wine beside the Linux tv, in one hyperfine run: start-up
# (--version) and `refs symbols -o csv` over 200,000 symbols from tv-mock.
# An empty Windows program gives wine's own start-up cost, so what is left
# is the Windows build's own. Needs build/ (scripts/build.sh); builds its
# own release tv.exe in build-win-release/ (TV_EXE=path takes another).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
# The release tv.exe (-O3); the one scripts/test-windows.sh builds is -O1.
if [ -z "${TV_EXE:-}" ]; then
  cmake -S . -B build-win-release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF >/dev/null
  ninja -C build-win-release -j2 tv >/dev/null
fi
exe=${TV_EXE:-build-win-release/tv.exe}
mkdir -p build-win

export WINEPREFIX=$PWD/build-win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
x86_64-w64-mingw32-gcc -O2 -static -o build-win/empty.exe bench/windows/empty.c
start_mock --symbols "${SYMBOLS:-200000}" --quiet
# A warm wineserver, as in an interactive session.
wineserver -p 2>/dev/null || true  # already running is fine
trap 'stop_mock; wineserver -k 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME=$(mktemp -d)
wine build-win/empty.exe

runs=${RUNS:-10}
hyperfine --warmup "${WARMUP:-2}" --runs "$runs" --export-markdown /dev/stdout \
  -n 'linux: tv --version' 'build/tv --version' \
  -n 'wine: empty.exe' 'wine build-win/empty.exe' \
  -n 'wine: tv.exe --version' "wine $exe --version" \
  -n 'linux: tv refs symbols -o csv' 'build/tv refs symbols -o csv >/dev/null' \
  -n 'wine: tv.exe refs symbols -o csv' "wine $exe refs symbols -o csv >/dev/null" | grep '^|'
