#!/usr/bin/env bash
# The curl command-line tool fetching N URLs in one process (one connection,
# kept alive) from the server that roundtrip_bench serves, and curl fetching
# one URL: with roundtrip_bench's per_request figure this separates process
# start-up from the cost of each request.
#
#   bench/http/curl_baseline.sh [path/to/roundtrip_bench]    (N=100 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/bench/roundtrip_bench}
n=${N:-100}
[ -x "$bin" ] || { echo "build roundtrip_bench first (cmake -DTV_BENCH=ON)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }

work=$(mktemp -d)
"$bin" --serve >"$work/port" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.05
done
port=$(head -n1 "$work/port")
url="http://127.0.0.1:$port/api/v2/public/bench"

urls=""
for _ in $(seq "$n"); do urls="$urls $url"; done

hyperfine -N --warmup 5 --runs "${RUNS:-30}" --export-markdown "$work/curl.md" --export-json "$work/curl.json" \
  -n "curl, 1 URL" "curl -s -H Accept:application/json $url" \
  -n "curl, $n URLs" "curl -s -H Accept:application/json$urls" >/dev/null
cat "$work/curl.md"

# Medians resist the noise of a busy machine better than the means above.
jq -r --argjson n "$n" '
  [.results[].median * 1000] as [$one, $many]
  | "median: 1 URL \($one | floor) ms, \($n) URLs \($many | floor) ms; per extra request \((($many - $one) / ($n - 1) * 1000) | floor) us"
' "$work/curl.json"
