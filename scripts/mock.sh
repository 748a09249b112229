# Shared by the demo and the benchmark scripts; run from the repository root
# after a build. start_mock [tv-mock flags...] starts the bundled stand-in
# service on a free loopback port with the key in MOCK_API_KEY (default
# demo-key), sets MOCK_URL and MOCK_PID, points TERVANO_BASE_URL and
# TERVANO_API_KEY at it, and stops it on exit (stop_mock).
start_mock() {
  local key=${MOCK_API_KEY:-demo-key} out
  out=$(mktemp)
  build/tv-mock --api-key "$key" "$@" >"$out" &
  MOCK_PID=$!
  trap stop_mock EXIT
  MOCK_URL=""
  for _ in $(seq 200); do
    MOCK_URL=$(head -n 1 "$out" 2>/dev/null || true)
    [ -n "$MOCK_URL" ] && break
    sleep 0.05
  done
  rm -f "$out"
  [ -n "$MOCK_URL" ] || { echo "tv-mock did not start" >&2; exit 1; }
  export TERVANO_BASE_URL=$MOCK_URL TERVANO_API_KEY=$key
}

stop_mock() {
  kill "$MOCK_PID" 2>/dev/null
  wait "$MOCK_PID" 2>/dev/null
  return 0
}
