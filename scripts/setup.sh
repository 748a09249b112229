#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking tv need.
# Safe to run again: it only calls apt-get when something is missing.
#   scripts/setup.sh          everything scripts/test.sh needs
#   scripts/setup.sh --demo   only what building tv and tv-mock needs
set -euo pipefail

# Building tv and tv-mock.
demo_packages=(
  cmake ninja-build g++ pkgconf
  libcurl4-openssl-dev libcpp-httplib-dev libutf8proc-dev
)
packages=(
  "${demo_packages[@]}" git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  nlohmann-json3-dev
  hyperfine miller jq curl time openssl
  bash zsh fish tmux python3
  # The Windows build: cross-compilers, wine to run it, GoogleTest's sources,
  # script(1) for the console the terminal tests need under wine; zip packs it.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine googletest bsdutils zip
  # The packaging checks: the .deb (dpkg-shlibdeps), its manual pages and
  # completion scripts, and Debian's package checker.
  dpkg-dev mandoc man-db bash-completion lintian
)

mode=full
case "${1:-}" in
  "") ;;
  --demo) mode=demo; packages=("${demo_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [--demo]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

# Node.js runs the MCP SDK server of the interoperability test; any
# installation will do, Debian's is the fallback.
if [ "$mode" = full ]; then
  if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
  if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
fi

if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$mode" = full ] || exit 0

# The test peers from npm, exactly as the lockfile pins them.
interop="$(cd "$(dirname "$0")/.." && pwd)/tests/interop/mcp-sdk"
if [ ! -f "$interop/node_modules/.package-lock.json" ] || [ "$interop/package-lock.json" -nt "$interop/node_modules/.package-lock.json" ]; then
  echo "setup: npm ci in tests/interop/mcp-sdk" >&2
  (cd "$interop" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
