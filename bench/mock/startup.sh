#!/usr/bin/env bash
# Time from starting tv-mock with a large generated catalogue until it prints
# its URL (catalogue built, answer serialised, port bound), then one fetch of
# the whole catalogue with curl. Medians over RUNS starts.
#
#   bench/mock/startup.sh [path/to/tv-mock]     (SYMBOLS=200000, RUNS=10)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/tv-mock}
symbols=${SYMBOLS:-200000}
runs=${RUNS:-10}
[ -x "$bin" ] || { echo "build tv-mock first (ninja tv-mock)" >&2; exit 1; }

work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
starts=()
for _ in $(seq "$runs"); do
  : >"$work/url"
  t0=$(date +%s%N)
  "$bin" --symbols "$symbols" --quiet >"$work/url" &
  server=$!
  until [ -s "$work/url" ]; do sleep 0.002; done
  t1=$(date +%s%N)
  starts+=($(( (t1 - t0) / 1000000 )))
  url=$(head -n1 "$work/url")
  kill "$server"; wait "$server" 2>/dev/null || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "start-up with $symbols symbols: median $(median "${starts[@]}") ms (runs: ${starts[*]})"

: >"$work/url"
"$bin" --symbols "$symbols" --quiet >"$work/url" &
server=$!
until [ -s "$work/url" ]; do sleep 0.002; done
url=$(head -n1 "$work/url")
command -v curl >/dev/null || exit 0
curl -s -o /dev/null -H 'X-Api-Key: demo-key' \
  -w "GET /symbols: %{size_download} bytes in %{time_total} s\n" "$url/api/v2/public/symbols"
