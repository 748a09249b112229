#!/usr/bin/env bash
# Cross-builds GoogleTest for Windows from the sources of Debian's googletest
# package into a local prefix (default build-win-deps/googletest), once.
# Prints the directory to pass as GTest_DIR. -O1 like the CI build that
# links it: it is compiled once per fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${1:-$root/build-win-deps/googletest}
config=$prefix/lib/cmake/GTest
if [ ! -f "$config/GTestConfig.cmake" ]; then
  work=$root/build-win-deps/googletest-build
  cmake -S /usr/src/googletest -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  ninja -C "$work" -j"$(nproc 2>/dev/null || echo 2)" install >/dev/null
  rm -rf "$work"
fi
echo "$config"
