#!/usr/bin/env bash
# tv markets search -o json for a 50-row page against curl piped into jq,
# and a check that tv writes every number exactly as the service wrote it
# (jq 1.6 rounds long decimals to 17 significant digits).
# Target: tv no slower than curl | jq .
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
start_mock --symbols 2000 --quiet
export XDG_CONFIG_HOME=$(mktemp -d)
url="$MOCK_URL/api/v2/public/screener-data/search-requests?size=50"
body=$(mktemp)
echo '{"timeInterval":"DAILY","displayType":["marketCap","volume24h","priceChange24h","rsi","totalSupplyRaw"]}' >"$body"
fetch="curl -s -X POST -H X-Api-Key:bench-key -H Content-Type:application/json -d @$body $url"
tvcmd="build/tv markets search --interval DAILY --display-type marketCap,volume24h,priceChange24h,rsi,totalSupplyRaw --size 50 -o json"
raw=$(mktemp)
$fetch >"$raw"
echo "page: $(jq '.content | length' "$raw") rows, $(wc -c <"$raw") bytes of JSON"

# Every number token of the service's answer, in order, against those of
# tv's output and of jq's.
numbers() { grep -oE '(^|[^0-9A-Za-z_."])-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?' | sed -E 's/^[^-0-9]//'; }
# tv lifts the additional data of each row to its top level; compare the sorted multisets.
want=$(numbers <"$raw" | sort)
got_tv=$($tvcmd | numbers | sort)
got_jq=$(jq . "$raw" | numbers | sort)
if [ "$got_tv" = "$want" ]; then echo "tv: every number byte for byte as served"; else
  echo "tv: numbers DIFFER from the service's"; diff <(echo "$want") <(echo "$got_tv") | head -5 || true; fi
if [ "$got_jq" = "$want" ]; then echo "jq: every number as served"; else
  echo "jq: $(diff <(echo "$want") <(echo "$got_jq") | grep -c "^>" || true) numbers rewritten, for example:"
  diff <(echo "$want") <(echo "$got_jq") | grep "^[<>]" | head -4 || true; fi

md=$(mktemp)
hyperfine --warmup 3 --runs "${RUNS:-30}" --style basic --export-markdown "$md" \
  -n 'tv markets search -o json' "$tvcmd >/dev/null" \
  -n 'curl | jq .' "$fetch | jq . >/dev/null" >/dev/null
cat "$md"
rm -f "$md" "$body" "$raw"
