#!/usr/bin/env bash
# Peak memory of tv against answers that never end, measured with GNU time:
# an endless error body (503) must stay under 64 MiB, an endless success
# body under three times the body cap (128 MiB, so 384 MiB), and each run
# must end with the right error before the 30 s time limit.
# Usage: bench/hostile/memory.sh   (builds in build-bench, or in TV_BENCH_BUILD
# with TV_BENCH=ON added to its settings)
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/../.."
build=${TV_BENCH_BUILD:-build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_TESTS=OFF >/dev/null
fi
cmake -S . -B "$build" -DTV_BENCH=ON >/dev/null
ninja -C "$build" -j2 tv endless_bench >/dev/null

tmp=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

status=0
measure() {  # mode, limit in MiB, pattern the error line must match
  local mode=$1 limit=$2 want=$3
  rm -f "$tmp/port"
  "$build/bench/endless_bench" "$mode" "$tmp/port" &
  server=$!
  for _ in $(seq 200); do [ -s "$tmp/port" ] && break; sleep 0.05; done
  local port
  port=$(cat "$tmp/port")
  local start end rc=0
  start=$(date +%s.%N)
  XDG_CONFIG_HOME=$tmp TERVANO_API_KEY=bench-key TERVANO_BASE_URL=http://127.0.0.1:$port \
    /usr/bin/time -f %M -o "$tmp/rss" "$build/tv" refs symbols -o json >/dev/null 2>"$tmp/err" || rc=$?
  end=$(date +%s.%N)
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
  server=""
  local kib mib secs
  kib=$(tail -n 1 "$tmp/rss")
  mib=$((kib / 1024))
  secs=$(awk "BEGIN{print $end - $start}")
  local err
  err=$(head -c 300 "$tmp/err")
  printf 'endless %-7s body: peak %4d MiB (limit %d MiB), exit %d, %.1f s: %s\n' "$mode" "$mib" "$limit" "$rc" "$secs" "$err"
  if [ "$mib" -ge "$limit" ]; then echo "  FAIL: over the limit"; status=1; fi
  # shellcheck disable=SC2053
  if [[ $err != $want ]]; then echo "  FAIL: expected an error like: $want"; status=1; fi
}

measure error 64 "Error: Tervano API error: GET *returned 503*"
# The body cap (128 MiB) or, first for bodies that decode to much more than
# their size, the memory bound on decoding (one and a half times the cap).
measure success 384 "Error: @(execute request: GET *: response body larger than 128 MiB|decode response: answer takes more than 192 MiB of memory to decode)*"
# Nothing to decode: the body cap itself.
measure blanks 384 "Error: execute request: GET *: response body larger than 128 MiB"
exit $status
