# Shared by the benchmark scripts: start tv-mock on a free port.
# start_mock [tv-mock flags...] sets MOCK_URL and MOCK_PID and stops it on exit.
start_mock() {
  local out
  out=$(mktemp)
  build/tv-mock --api-key bench-key "$@" >"$out" &
  MOCK_PID=$!
  trap 'kill "$MOCK_PID" 2>/dev/null; wait "$MOCK_PID" 2>/dev/null' EXIT
  MOCK_URL=""
  for _ in $(seq 200); do
    MOCK_URL=$(head -n 1 "$out" 2>/dev/null || true)
    [ -n "$MOCK_URL" ] && break
    sleep 0.05
  done
  rm -f "$out"
  [ -n "$MOCK_URL" ] || { echo "tv-mock did not start" >&2; exit 1; }
  export TERVANO_BASE_URL=$MOCK_URL TERVANO_API_KEY=bench-key
}
