#!/usr/bin/env bash
# tv ohlcv history of 100,000 candles from tv-mock as csv and as a table,
# against curl piped into jq (the CSV a user would otherwise make) and curl
# alone writing to /dev/null (the floor: fetching the JSON, nothing else).
# Then the peak memory of each beside the size of the JSON.
# Targets: tv at least 15 times faster than curl + jq, within 4 times the bare
# fetch, peak memory at most 3 times the JSON.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
start_mock --quiet
export XDG_CONFIG_HOME=$(mktemp -d)
candles=${CANDLES:-100000}
query="--symbol BTC --interval MINUTES_5 --size $candles"
url="$MOCK_URL/api/v2/public/ohlcv/history-requests?size=$candles"
body=$(mktemp)
echo '{"symbol":"BTC","timeInterval":"MINUTES_5"}' >"$body"
fetch="curl -s -X POST -H X-Api-Key:bench-key -H Content-Type:application/json -d @$body $url"
bytes=$($fetch | wc -c)
rows=$(build/tv ohlcv history $query -o csv | tail -n +2 | wc -l)
echo "ohlcv history: $rows candles, $bytes bytes of JSON"
# The CSV rows must be the same as jq's, apart from the header line.
diff <(build/tv ohlcv history $query -o csv | tail -n +2) \
  <($fetch | jq -r '.content[] | [.symbol, .time, .open, .high, .low, .close, .volume] | @csv' | tr -d '"') >/dev/null &&
  echo "csv rows: identical to curl | jq" || echo "csv rows: DIFFER from curl | jq"

runs=${RUNS:-10}
md=$(mktemp)
hyperfine --warmup 2 --runs "$runs" --style basic --export-markdown "$md" \
  -n 'tv ohlcv history -o csv' "build/tv ohlcv history $query -o csv >/dev/null" \
  -n 'tv ohlcv history (table)' "build/tv ohlcv history $query >/dev/null" \
  -n 'curl | jq @csv' "$fetch | jq -r '.content[] | [.symbol, .time, .open, .high, .low, .close, .volume] | @csv' >/dev/null" \
  -n 'curl -o /dev/null (floor)' "$fetch -o /dev/null" >/dev/null
cat "$md"

# CPU time is less disturbed than wall time on a busy machine.
echo
echo "| command | CPU user+sys (s) | peak RSS (KiB) | times the JSON size |"
echo "|:---|---:|---:|---:|"
row() {
  local name=$1 out
  shift
  out=$(/usr/bin/time -f '%U %S %M' "$@" 2>&1 >/dev/null | tail -1)
  awk -v n="$name" -v b="$bytes" '{printf "| %s | %.2f | %d | %.2f |\n", n, $1 + $2, $3, $3 * 1024 / b}' <<<"$out"
}
for f in csv table; do
  # shellcheck disable=SC2086
  row "tv ohlcv history -o $f" build/tv ohlcv history $query -o $f
done
tmp=$(mktemp)
$fetch >"$tmp"
row "jq @csv (input from a file)" jq -r '.content[] | [.symbol, .time, .open, .high, .low, .close, .volume] | @csv' "$tmp"
rm -f "$tmp" "$body" "$md"
