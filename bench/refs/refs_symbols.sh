#!/usr/bin/env bash
# tv refs symbols over a 200,000-symbol catalogue in each output format,
# against what a user would otherwise type: curl piped into jq, and curl
# piped into Miller. Also the peak memory of each, beside the size of the
# JSON read. Targets: tv at least 10 times faster than curl + jq in every
# format; tv's peak memory at most 3 times the JSON size.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
start_mock --symbols "${SYMBOLS:-200000}" --quiet
export XDG_CONFIG_HOME=$(mktemp -d)
url="$MOCK_URL/api/v2/public/symbols"
fetch="curl -s -H X-Api-Key:bench-key $url"
bytes=$($fetch | wc -c)
echo "catalogue: ${SYMBOLS:-200000} symbols, $bytes bytes of JSON"

runs=${RUNS:-10}
hyperfine --warmup 2 --runs "$runs" --export-markdown /dev/stdout \
  -n 'tv table' 'build/tv refs symbols >/dev/null' \
  -n 'curl | jq (table: @tsv)' "$fetch | jq -r '.[] | [.name, .friendlyName] | @tsv' >/dev/null" \
  -n 'tv json' 'build/tv refs symbols -o json >/dev/null' \
  -n 'curl | jq .' "$fetch | jq . >/dev/null" \
  -n 'tv jsonl' 'build/tv refs symbols -o jsonl >/dev/null' \
  -n 'curl | jq -c .[]' "$fetch | jq -c '.[]' >/dev/null" \
  -n 'tv csv' 'build/tv refs symbols -o csv >/dev/null' \
  -n 'curl | jq @csv' "$fetch | jq -r '.[] | [.name, .friendlyName] | @csv' >/dev/null" \
  -n 'curl | mlr csv' "$fetch | mlr --ijson --ocsv cat >/dev/null" | grep '^|'

echo
echo "| command | peak RSS (KiB) | times the JSON size |"
echo "|:---|---:|---:|"
for f in table json jsonl csv; do
  kib=$(/usr/bin/time -f %M build/tv refs symbols -o $f 2>&1 >/dev/null | tail -1)
  echo "| tv refs symbols -o $f | $kib | $(awk -v k="$kib" -v b="$bytes" 'BEGIN{printf "%.2f", k*1024/b}') |"
done
tmp=$(mktemp)
$fetch >"$tmp"
for c in "jq ." "jq -r .[]|[.name,.friendlyName]|@csv" "mlr --ijson --ocsv cat"; do
  # shellcheck disable=SC2086
  kib=$(/usr/bin/time -f %M $c <"$tmp" 2>&1 >/dev/null | tail -1)
  echo "| $c | $kib | $(awk -v k="$kib" -v b="$bytes" 'BEGIN{printf "%.2f", k*1024/b}') |"
done
rm -f "$tmp"
