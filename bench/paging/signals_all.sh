#!/usr/bin/env bash
# tv signals list --all -o jsonl over 1,000 pages of the stand-in service
# (20,000 signals, 20 a page), against the same pages fetched by a curl loop,
# one process per page, and the same loop piped through jq for the rows.
# Also tv's peak memory for 10, 100 and 1,000 pages, beside that of one
# page: a walk in jsonl keeps one page at a time, so the figure stays flat;
# and a walk of the calendar tool's 21 pages.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
pages=${PAGES:-1000}
start_mock --signals $((pages * 20)) --quiet
export XDG_CONFIG_HOME=$(mktemp -d)
url="$MOCK_URL/api/v2/public/signals-feed/search-requests"
post="curl -s -X POST -H X-Api-Key:bench-key -H Content-Type:application/json -d {}"
lines=$(build/tv signals list --all --yes -o jsonl | wc -l)
echo "walk: $pages pages, $lines rows, $($post "$url" | wc -c) bytes a page"

runs=${RUNS:-3}
table=$(mktemp)
# hyperfine rewrites the export after each command; show the final table once.
hyperfine --warmup 1 --runs "$runs" --export-markdown "$table" \
  -n "tv --all -o jsonl ($pages pages)" 'build/tv signals list --all --yes -o jsonl >/dev/null' \
  -n "curl loop ($pages pages)" "for p in \$(seq 0 $((pages - 1))); do $post \"$url?page=\$p\"; done >/dev/null" \
  -n "curl | jq -c loop ($pages pages)" \
  "for p in \$(seq 0 $((pages - 1))); do $post \"$url?page=\$p\" | jq -c '.content[]'; done >/dev/null" >/dev/null
cat "$table"
rm -f "$table"

echo
echo "| command | pages | peak RSS (KiB) |"
echo "|:---|---:|---:|"
kib=$(/usr/bin/time -f %M build/tv signals list -o jsonl 2>&1 >/dev/null | tail -1)
echo "| tv signals list -o jsonl (one page) | 1 | $kib |"
for n in 10 100 "$pages"; do
  for f in jsonl csv json; do
    kib=$(/usr/bin/time -f %M build/tv signals list --limit $((n * 20)) --size 20 --yes -o $f 2>&1 >/dev/null | tail -1)
    echo "| tv signals list --limit $((n * 20)) --size 20 -o $f | $n | $kib |"
  done
done
kib=$(/usr/bin/time -f %M build/tv signals list --all --yes -o jsonl 2>&1 >/dev/null | tail -1)
echo "| tv signals list --all --yes -o jsonl | $pages | $kib |"
# The calendar tool pages the same way, three POSTs a page (420 events).
export TERVANO_MCP_URL=$MOCK_URL/mcp
kib=$(/usr/bin/time -f "%M %e" build/tv calendar list --all --size 20 -o jsonl 2>&1 >/dev/null | tail -1)
echo "| tv calendar list --all --size 20 -o jsonl (peak RSS KiB, seconds) | 21 | $kib |"
