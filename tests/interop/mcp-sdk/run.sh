#!/usr/bin/env bash
# tv against a Streamable HTTP server built on the official MCP SDK, in each
# of its three modes. Usage: run.sh path/to/tv
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tv="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

if [ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]; then
  echo "interop: $here/node_modules is missing; run scripts/setup.sh (npm ci)" >&2
  exit 1
fi

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION SHELL-SNIPPET
  if eval "$2"; then echo "ok    $mode: $1"; else echo "FAIL  $mode: $1" >&2; failures=$((failures + 1)); fi
}

# tv with a clean configuration pointing at the server.
run_tv() {
  env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    TERVANO_API_KEY="${key:-interop-key}" TERVANO_MCP_URL="$url" timeout 30 "$tv" "$@"
}

for mode in stateful json stateless; do
  node "$here/server.mjs" --mode "$mode" --api-key interop-key >"$work/url" 2>"$work/server.log" &
  server_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/url" ] && break; sleep 0.05; done
  url="$(head -n1 "$work/url")"
  [ -n "$url" ] || { echo "interop: $mode server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

  key=""
  check "calendar list -o json: 20 events" \
    'run_tv calendar list -o json | jq -e "length == 20" >/dev/null'
  check "calendar list with category, symbol and sort filters" \
    'run_tv calendar list --category " airdrop" --symbols BTC --sort-direction desc -o json |
       jq -e "length == 1 and .[0].coinMarketCalCategories == \"AIRDROP\"" >/dev/null'
  check "calendar list table: default columns, category aliased" \
    'run_tv calendar list --size 3 | head -n1 |
       grep -Eq "^assetSymbols +category +dateEvent +hot +significant +title +trending$"'
  check "calendar list: a description with data: lines arrives whole" \
    'run_tv calendar list --size 1 -o json | jq -e ".[0].description | test(\"\ndata: not an event field\n\nSecond\")" >/dev/null'
  check "portfolio show -o json: secrets and addresses masked" \
    'run_tv portfolio show -o json |
       jq -e ".[0].apiKey == \"********\" and .[2].walletAddress == \"0x12**************1234\" and .[0].balance == 0.5" >/dev/null'
  check "portfolio show --full: address shown, secret still masked" \
    'run_tv portfolio show --full -o json |
       jq -e ".[2].walletAddress == \"0x1234567890abcdef1234\" and .[1].apiSecret == \"********\"" >/dev/null'
  check "portfolio show table" 'run_tv portfolio show | grep -q Binance'
  check "a wrong key exits 3" 'key=wrong; run_tv calendar list >/dev/null 2>&1; rc=$?; key=""; test $rc -eq 3'
  if [ "$mode" != stateless ]; then
    check "a stale session id is answered 404" \
      'test "$(curl -s -o /dev/null -w "%{http_code}" -X POST -H "X-Api-Key: interop-key" \
         -H "Content-Type: application/json" -H "Accept: application/json, text/event-stream" \
         -H "Mcp-Session-Id: stale-session" \
         --data "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\",\"params\":{}}" "$url")" = 404'
  fi

  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
  if grep -qi 'error' "$work/server.log"; then
    echo "FAIL  $mode: the server logged errors:" >&2; cat "$work/server.log" >&2; failures=$((failures + 1))
  fi
  : >"$work/url"
done

if [ "$failures" -ne 0 ]; then echo "interop: $failures check(s) failed" >&2; exit 1; fi
echo "interop: all checks passed"
