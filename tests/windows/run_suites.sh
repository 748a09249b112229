#!/usr/bin/env bash
# Runs each cross-built test suite once under wine (one wine process per
# suite, not one per test case), two at a time, and prints a line per suite;
# the whole output of a suite that fails.
#   tests/windows/run_suites.sh build-win/tests/*_tests.exe
# The terminal tests need a console: wine gives a program one when its
# standard input is a terminal, so the suites run on a pseudo-terminal of
# script(1), whose own input is held open (at end of input it would type an
# end-of-file key into the consoles).
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 SUITE.exe..." >&2; exit 2; }
logs=$(mktemp -d)
exec {hold}< <(exec sleep 86400)
hold_pid=$!
trap 'kill "$hold_pid" 2>/dev/null; rm -rf "$logs"' EXIT

run_one() {  # SUITE.exe LOGDIR: one suite on a pseudo-terminal of its own
  local exe=$1 name
  name=$(basename "$exe" .exe)
  local start=$SECONDS
  script -qec "wine '$exe' --gtest_brief=1 >'$2/$name.log' 2>&1; echo \$? >'$2/$name.rc'" /dev/null \
    >/dev/null 2>&1
  echo "$((SECONDS - start))" >"$2/$name.secs"
}
export -f run_one

# -a keeps the held-open input for the commands.
xargs -a <(printf '%s\n' "$@") -P 2 -I{} bash -c 'run_one "$1" "$2"' _ {} "$logs" <&"$hold"

failed=0
for exe in "$@"; do
  name=$(basename "$exe" .exe)
  rc=$(cat "$logs/$name.rc" 2>/dev/null || echo "no exit code")
  tests=$(sed -n 's/^\[==========\] \([0-9]* tests\?\) from .* ran.*/\1/p' "$logs/$name.log" | tail -n 1)
  if [ "$rc" = 0 ]; then
    echo "wine: $name: ${tests:-? tests} passed ($(cat "$logs/$name.secs")s)"
  else
    failed=$((failed + 1))
    echo "wine: $name: FAILED (exit code $rc)"
    cat "$logs/$name.log"
  fi
done
[ "$failed" -eq 0 ]
