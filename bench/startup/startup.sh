#!/usr/bin/env bash
# Start-up of commands that send nothing, against a trivial C program as the
# floor: median wall time (hyperfine) and peak resident memory (GNU time).
# Target: within 2.5 times the floor, and under 10 MiB peak memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
start_floor

# A dry run must not load libcurl; give it a key so it gets as far as the preview.
export TERVANO_API_KEY=bench-key XDG_CONFIG_HOME="$work"
hyperfine -N --warmup 20 --runs "${RUNS:-200}" --export-json "$work/startup.json" \
  -n floor "$work/floor" \
  -n 'tv --version' "$tv --version" \
  -n 'tv --help' "$tv --help" \
  -n 'tv refs symbols --dry-run' "$tv refs symbols --dry-run" >/dev/null
echo "| command | median (ms) | times the floor |"
echo "|:---|---:|---:|"
jq -r '(.results[0].median) as $floor | .results[] |
  "| \(.command) | \(.median * 1000 * 100 | round / 100) | \(.median / $floor * 100 | round / 100) |"' "$work/startup.json"

echo
echo "| command | peak RSS (KiB) |"
echo "|:---|---:|"
for c in "$work/floor" "$tv --version" "$tv --help" "$tv refs symbols --dry-run"; do
  # shellcheck disable=SC2086
  kib=$(/usr/bin/time -f %M $c 2>&1 >/dev/null | tail -1)
  echo "| ${c/#$work\//} | $kib |"
done
