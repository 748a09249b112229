#!/usr/bin/env bash
# Instructions executed by two tv binaries for the same command lines against
# one stand-in service (callgrind counts, so the figures do not depend on what
# else the machine is doing). For before/after figures of a change that must
# not make anything slower. Usage: bench/instructions/compare.sh OLD_TV NEW_TV
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
old=$1 new=$2
[ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }
start_mock --symbols "${SYMBOLS:-20000}" --quiet
export TERVANO_MCP_URL=$MOCK_URL/mcp XDG_CONFIG_HOME=$(mktemp -d)
rows=${ROWS:-20000}
count() {  # BINARY ARGS...: instructions executed by BINARY (the client only)
  local log; log=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"; rm -f "$log"
}
echo "| command | old | new | change |"
echo "|:--|--:|--:|--:|"
while IFS= read -r line; do
  # shellcheck disable=SC2086
  a=$(count "$old" $line); b=$(count "$new" $line)
  awk -v l="$line" -v a="$a" -v b="$b" 'BEGIN{printf "| `tv %s` | %d | %d | %+.2f %% |\n", l, a, b, 100*(b-a)/a}'
done <<LINES
--version
commands -o json
refs symbols -o csv
refs symbols -o table
refs symbols -o json
refs symbols -o jsonl
ohlcv history --symbol BTC --interval MINUTES_5 --size $rows -o csv
ohlcv history --symbol BTC --interval MINUTES_5 --size $rows
markets search -o json
markets search
calendar list -o json
calendar list
news list -o jsonl
LINES
