#!/usr/bin/env bash
# Packs tv.exe for Windows users into dist/tv-<version>-windows-x64.zip:
# the program, a short README.txt and the PowerShell completion script.
#   scripts/package-windows.sh             cross-builds the release tv.exe
#                                          (-O3) into build-win-release/ first,
#                                          the folder bench/windows/wine.sh uses
#   scripts/package-windows.sh BUILD_DIR   packs BUILD_DIR/tv.exe as it is
#                                          (CI reuses its mingw build)
# The completion script comes from the Linux build/tv when there is one (the
# command tree is the same), else from tv.exe under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(sed -n 's/^project(tv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }

build=${1:-}
if [ -z "$build" ]; then
  build=build-win-release
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF >/dev/null
  ninja -C "$build" -j"$(nproc 2>/dev/null || echo 2)" tv
fi
[ -f "$build/tv.exe" ] || { echo "package-windows: $build/tv.exe is missing" >&2; exit 1; }

name=tv-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$build/tv.exe" "$stage/$name/tv.exe"
x86_64-w64-mingw32-strip "$stage/$name/tv.exe"

if [ -x build/tv ]; then
  build/tv completion powershell >"$stage/$name/tv-completion.ps1"
else
  WINEDEBUG=-all wine "$build/tv.exe" completion powershell >"$stage/$name/tv-completion.ps1"
fi
grep -q "Register-ArgumentCompleter" "$stage/$name/tv-completion.ps1" ||
  { echo "package-windows: no PowerShell completion script" >&2; exit 1; }

# Notepad-friendly line ends.
sed 's/$/\r/' >"$stage/$name/README.txt" <<TEXT
tv $version for Windows
=======================

tv is the command-line client for the Tervano market analytics service.
It runs in a console window (Windows Terminal, PowerShell or cmd) and needs
nothing but Windows itself: copy tv.exe to a folder on your PATH.

  tv --help
  tv auth set                 stores your API key (asks for it)
  tv quota all
  tv markets search --symbols BTC,ETH -o json
  tv tui markets              the full-screen browser

Configuration
  The configuration file is %AppData%\\tv\\config.json: tv auth set stores
  the API key there, and "base_url" and "mcp_url" may be set in it by hand.
  The environment variables TERVANO_API_KEY, TERVANO_BASE_URL and
  TERVANO_MCP_URL take precedence over the file.

Certificates and proxies
  tv talks HTTPS through WinHTTP, Windows' own HTTP service: certificates
  are checked against the Windows certificate store, so a company proxy's
  authority installed there is trusted. Proxies come from the WinHTTP
  setting; show it with "netsh winhttp show proxy", and copy the browser's
  setting into it with "netsh winhttp import proxy source=ie" (as
  administrator).

Completion in PowerShell
  . .\\tv-completion.ps1
  Add that line (with the full path) to your profile (notepad \$PROFILE)
  to have it in every session.

Exit codes
  0 success, 1 errors without a code of their own, 3 authentication,
  4 other error answers from the service, 5 a confirmation flag is missing.
TEXT

mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && TZ=UTC zip -qrX "$root/dist/$name.zip" "$name")
listing=$(python3 -m zipfile -l "dist/$name.zip")
echo "$listing"
for f in tv.exe README.txt tv-completion.ps1; do
  grep -q "^$name/$f " <<<"$listing" || { echo "package-windows: $f is not in the zip" >&2; exit 1; }
done
echo "dist/$name.zip"
