#!/usr/bin/env bash
# Peak resident memory of the browser model holding 10,000 rows and four
# 500-candle charts, drawn once (GNU time). Target: under 50 MiB.
# Run from the repository root after building with -DTV_BENCH=ON.
set -euo pipefail
bin=${1:-build/bench/tui_bench}
/usr/bin/time -f "%M" -o /tmp/tv-tui-peak.$$ "$bin" --benchmark_filter='BM_Load10000Rows' >/dev/null
kib=$(cat /tmp/tv-tui-peak.$$)
rm -f /tmp/tv-tui-peak.$$
echo "peak RSS with 10,000 rows: ${kib} KiB ($((kib / 1024)) MiB)"
