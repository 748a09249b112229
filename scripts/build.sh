#!/usr/bin/env bash
# Installs what is missing and builds tv and tv-mock into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc 2>/dev/null || echo 2)"
