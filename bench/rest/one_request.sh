#!/usr/bin/env bash
# One request end to end: a whole tv process making one GET to tv-mock
# against a whole curl process making the same request. Target: tv no
# slower than curl.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
[ -x build/tv ] && [ -x build/tv-mock ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
start_mock
export XDG_CONFIG_HOME=$(mktemp -d)
url="$MOCK_URL/api/v2/public/available-permits"
hyperfine -N --warmup 10 --runs "${RUNS:-100}" \
  -n curl "curl -s -H Accept:application/json -H X-Api-Key:bench-key $url" \
  -n 'tv quota current' "build/tv quota current -o json" \
  -n 'tv quota current --dry-run' "build/tv quota current -o json --dry-run"
