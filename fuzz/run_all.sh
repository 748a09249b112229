#!/bin/sh
# Runs every fuzz target for a bounded time each and prints the executions
# per target. Usage: fuzz/run_all.sh [seconds per target=10]
# CI runs it briefly (scripts/test.sh); run it with a few hundred seconds for
# a longer search. Stops at the first target that finds a crash.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
secs=${1:-10}
targets="json_parse_fuzz json_feed_fuzz url_parse_fuzz time_normalize_fuzz filter_load_fuzz config_load_fuzz output_writers_fuzz portfolio_redact_fuzz"
build=${TV_FUZZ_BUILD:-$(dirname "$here")/build-fuzz}
mkdir -p "$build"
summary=""
for t in $targets; do
  log=$build/$t.log
  if ! sh "$here/run.sh" "$secs" "$t" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $t failed, see $log" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary="$summary$t: ${runs:-?} executions in ${secs}s
"
done
printf '== fuzzing\n%s' "$summary"
