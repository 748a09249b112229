#!/usr/bin/env bash
# The command catalogue and a shell-completion request against a trivial C
# program's start-up, side by side in one hyperfine run (medians).
# Target: both within 2.5 times the floor. Neither needs a key nor sends anything.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
start_floor

export XDG_CONFIG_HOME="$work"
unset TERVANO_API_KEY
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$work/catalogue.json" \
  -n floor "$work/floor" \
  -n 'tv --version' "$tv --version" \
  -n 'tv commands -o json' "$tv commands -o json" \
  -n 'tv __complete markets search --' "$tv __complete markets search --" >/dev/null
# CPU time (user + system) is shown too: on a busy machine it is steadier than wall time.
echo "| command | median (ms) | times the floor | CPU mean (ms) | CPU times the floor |"
echo "|:---|---:|---:|---:|---:|"
jq -r '(.results[0].median) as $floor | (.results[0].user + .results[0].system) as $cpu | .results[] |
  "| \(.command) | \(.median * 1000 * 100 | round / 100) | \(.median / $floor * 100 | round / 100) |" +
  " \((.user + .system) * 1000 * 100 | round / 100) | \((.user + .system) / $cpu * 100 | round / 100) |"' \
  "$work/catalogue.json"
echo
echo "catalogue size: $("$tv" commands -o json | wc -c) bytes"
