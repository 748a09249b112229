#!/usr/bin/env bash
# tv.exe under wine beside the Linux tv, in one hyperfine run: start-up
# (--version) and `refs symbols -o csv` over 200,000 symbols from tv-mock.
# An empty Windows program gives wine's own start-up cost, so what is left
# is the Windows build's own. Needs build/ (scripts/build.sh) and build-win/
# (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
exe=${TV_EXE:-build-win/tv.exe}
[ -x build/tv ] && [ -x build/tv-mock ] && [ -f "$exe" ] ||
  { echo "build first (scripts/build.sh, then scripts/test-windows.sh)" >&2; exit 1; }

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
