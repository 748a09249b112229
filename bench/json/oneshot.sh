#!/bin/sh
# One parse + compact encode of a 100,000-candle page per process, tv's JSON
# module against nlohmann/json, timed by hyperfine. Usage:
#   bench/json/oneshot.sh [build-dir]      (default: build; needs -DTV_BENCH=ON)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bin=$build/bench/json_bench
[ -x "$bin" ] || { echo "build json_bench first: cmake -DTV_BENCH=ON, ninja json_bench" >&2; exit 1; }
page=$(mktemp)
trap 'rm -f "$page"' EXIT
"$bin" --write-page "$page"
# The encodings must match before the times mean anything.
a=$("$bin" --oneshot tv generic "$page" | md5sum)
b=$("$bin" --oneshot nlohmann generic "$page" | md5sum)
[ "$a" = "$b" ] || { echo "generic outputs differ" >&2; exit 1; }
a=$("$bin" --oneshot tv records "$page" | md5sum)
b=$("$bin" --oneshot nlohmann records "$page" | md5sum)
[ "$a" = "$b" ] || { echo "record outputs differ" >&2; exit 1; }
hyperfine -N --warmup 2 --runs "${RUNS:-15}" \
  "$bin --oneshot tv generic $page" "$bin --oneshot nlohmann generic $page" \
  "$bin --oneshot tv records $page" "$bin --oneshot nlohmann records $page"
