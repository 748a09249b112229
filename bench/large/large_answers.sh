#!/usr/bin/env bash
# Large answers side by side in one hyperfine run: tv refs symbols over a
# 200,000-symbol catalogue in all four formats and tv ohlcv history of
# 100,000 candles as csv and table, beside curl writing the same answers to
# /dev/null (the floor: fetching, nothing else) and curl piped into jq (what
# a user would otherwise type). Then the ratios and the peak memory of each
# tv run beside the size of its JSON.
# Targets: every tv run within 3 times its floor and at least 20 times faster
# than curl | jq; peak memory at most 2 times the JSON for table and json,
# at most 1 time for csv and jsonl. The last column leaves out what any
# request holds (a small request's peak), which is about the size of the
# 13 MB catalogue itself, so it shows what the answer costs.
# TV=path picks another tv binary (for before/after figures).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
tv=${TV:-build/tv}
[ -x "$tv" ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
for c in hyperfine jq curl; do command -v $c >/dev/null || { echo "needs $c (scripts/setup.sh)" >&2; exit 1; }; done
start_mock --symbols "${SYMBOLS:-200000}" --quiet
export XDG_CONFIG_HOME=$(mktemp -d)
work=$(mktemp -d)
trap 'stop_mock; rm -rf "$work" "$XDG_CONFIG_HOME"' EXIT

candles=${CANDLES:-100000}
query="--symbol BTC --interval MINUTES_5 --size $candles"
echo '{"symbol":"BTC","timeInterval":"MINUTES_5"}' >"$work/body"
symbols="curl -s -H X-Api-Key:bench-key $MOCK_URL/api/v2/public/symbols"
history="curl -s -X POST -H X-Api-Key:bench-key -H Content-Type:application/json -d @$work/body $MOCK_URL/api/v2/public/ohlcv/history-requests?size=$candles"
sym_bytes=$($symbols | wc -c)
hist_bytes=$($history | wc -c)
echo "catalogue: ${SYMBOLS:-200000} symbols, $sym_bytes bytes of JSON; history: $candles candles, $hist_bytes bytes"

# tv's CSV rows are jq's, apart from the header and jq's quotes.
diff <("$tv" ohlcv history $query -o csv | tail -n +2) \
  <($history | jq -r '.content[] | [.symbol, .time, .open, .high, .low, .close, .volume] | @csv' | tr -d '"') >/dev/null ||
  { echo "tv's candle CSV differs from curl | jq" >&2; exit 1; }

hyperfine --warmup 2 --runs "${RUNS:-10}" --style basic --export-json "$work/times.json" \
  -n 'symbols: curl -o /dev/null' "$symbols -o /dev/null" \
  -n 'symbols: tv table' "$tv refs symbols >/dev/null" \
  -n 'symbols: tv json' "$tv refs symbols -o json >/dev/null" \
  -n 'symbols: tv jsonl' "$tv refs symbols -o jsonl >/dev/null" \
  -n 'symbols: tv csv' "$tv refs symbols -o csv >/dev/null" \
  -n 'symbols: curl | jq (table: @tsv)' "$symbols | jq -r '.[] | [.name, .friendlyName] | @tsv' >/dev/null" \
  -n 'symbols: curl | jq .' "$symbols | jq . >/dev/null" \
  -n 'symbols: curl | jq -c .[]' "$symbols | jq -c '.[]' >/dev/null" \
  -n 'symbols: curl | jq @csv' "$symbols | jq -r '.[] | [.name, .friendlyName] | @csv' >/dev/null" \
  -n 'candles: curl -o /dev/null' "$history -o /dev/null" \
  -n 'candles: tv csv' "$tv ohlcv history $query -o csv >/dev/null" \
  -n 'candles: tv table' "$tv ohlcv history $query >/dev/null" \
  -n 'candles: curl | jq @csv' "$history | jq -r '.content[] | [.symbol, .time, .open, .high, .low, .close, .volume] | @csv' >/dev/null" \
  -n 'candles: curl | jq @tsv' "$history | jq -r '.content[] | [.symbol, .time, .open, .high, .low, .close, .volume] | @tsv' >/dev/null" \
  >/dev/null

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean * 1000' "$work/times.json"; }
echo
# The peak memory of a small request: the program and the libraries it maps
# (libcurl and its TLS stack), the same whatever the answer.
small=$(/usr/bin/time -f %M "$tv" refs intervals 2>&1 >/dev/null | tail -1)
echo "peak RSS of a small request (tv refs intervals): $small KiB"
echo "| answer | format | tv (ms) | floor (ms) | tv / floor | curl \\| jq (ms) | curl \\| jq / tv | peak RSS (KiB) | RSS / JSON | (RSS - small) / JSON |"
echo "|:--|:--|--:|--:|--:|--:|--:|--:|--:|--:|"
row() {  # ANSWER FORMAT JQ-NAME BYTES TV-ARGS...
  local answer=$1 format=$2 jqname=$3 bytes=$4 t f j kib
  shift 4
  t=$(mean "$answer: tv $format"); f=$(mean "$answer: curl -o /dev/null"); j=$(mean "$answer: curl | jq $jqname")
  kib=$(/usr/bin/time -f %M "$tv" "$@" 2>&1 >/dev/null | tail -1)
  awk -v a="$answer" -v fm="$format" -v t="$t" -v f="$f" -v j="$j" -v k="$kib" -v b="$bytes" -v jn="$jqname" -v s="$small" \
    'BEGIN{printf "| %s | %s | %.1f | %.1f | %.2f | %.0f (%s) | %.1f | %d | %.2f | %.2f |\n", a, fm, t, f, t/f, j, jn, j/t, k, k*1024/b, (k-s)*1024/b}'
}
row symbols table '(table: @tsv)' "$sym_bytes" refs symbols
row symbols json . "$sym_bytes" refs symbols -o json
row symbols jsonl '-c .[]' "$sym_bytes" refs symbols -o jsonl
row symbols csv @csv "$sym_bytes" refs symbols -o csv
# shellcheck disable=SC2086
row candles csv @csv "$hist_bytes" ohlcv history $query -o csv
# shellcheck disable=SC2086
row candles table @tsv "$hist_bytes" ohlcv history $query
