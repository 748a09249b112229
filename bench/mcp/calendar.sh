#!/usr/bin/env bash
# One calendar query end to end: `tv calendar list -o json` (a whole MCP
# session: initialize, notification, tool call) against one curl POST of the
# same tool call in a session opened beforehand. Targets: tv within 1.5 times
# curl's median, peak resident memory under 15 MiB.
# ANSWERS=json|stream picks how tv-mock answers (default stream).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
start_mock --quiet --mcp-answers "${ANSWERS:-stream}"
work=$(mktemp -d)
trap 'rm -rf "$work"; stop_mock' EXIT
export XDG_CONFIG_HOME=$work TERVANO_MCP_URL="$MOCK_URL/mcp"

accept='Accept: application/json, text/event-stream'
session=$(curl -s -D - -o /dev/null -H "$accept" -H 'Content-Type: application/json' -H "X-Api-Key: $TERVANO_API_KEY" \
  --data '{"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"curl","version":"1"},"protocolVersion":"2024-11-05"}}' \
  "$TERVANO_MCP_URL" | tr -d '\r' | awk -F': ' 'tolower($1)=="mcp-session-id"{print $2}')
[ -n "$session" ] || { echo "no session from tv-mock" >&2; exit 1; }
call='{"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{},"name":"getCryptoCalendarEvents"}}'
printf '%s' "$call" >"$work/call.json"

# Both must fetch the same 20 events.
build/tv calendar list -o json | jq -e 'length == 20' >/dev/null
answer=$(curl -s -H "$accept" -H 'Content-Type: application/json' -H "X-Api-Key: $TERVANO_API_KEY" \
  -H "Mcp-Session-Id: $session" --data @"$work/call.json" "$TERVANO_MCP_URL")
case $answer in *totalElements*) ;; *) echo "curl got no events: ${answer:0:200}" >&2; exit 1 ;; esac

hyperfine -N --warmup 10 --runs "${RUNS:-100}" --export-json "$work/mcp.json" \
  -n 'curl (tool call only)' \
  "curl -s -H 'Accept: application/json, text/event-stream' -H Content-Type:application/json -H X-Api-Key:$TERVANO_API_KEY -H Mcp-Session-Id:$session --data @$work/call.json $TERVANO_MCP_URL" \
  -n 'tv calendar list -o json' "build/tv calendar list -o json" >/dev/null
echo "| command | median (ms) | times curl |"
echo "|:---|---:|---:|"
jq -r '(.results[0].median) as $curl | .results[] |
  "| \(.command) | \(.median * 1000 * 100 | round / 100) | \(.median / $curl * 100 | round / 100) |"' "$work/mcp.json"

echo
kib=$(/usr/bin/time -f %M build/tv calendar list -o json 2>&1 >/dev/null | tail -1)
echo "peak RSS of tv calendar list -o json: $kib KiB (target < 15360)"
kib=$(/usr/bin/time -f %M build/tv calendar list --size 420 -o json 2>&1 >/dev/null | tail -1)
echo "peak RSS of tv calendar list --size 420 -o json: $kib KiB"
