#!/usr/bin/env bash
# Installs only what building tv and tv-mock needs, builds those two
# programs, starts the bundled stand-in service (tv-mock) on a free loopback
# port, runs a few tv commands against its REST and MCP endpoints, and stops
# the service again. Nothing leaves this machine. Tests, benchmarks, fuzzing
# and the Windows build stay with scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --demo
# A build folder of its own only when there is none: a folder that
# scripts/test.sh configured keeps its test suites.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_TESTS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
fi
ninja -C build -j"$(nproc 2>/dev/null || echo 2)" tv tv-mock

. scripts/mock.sh
start_mock --quiet
url=$MOCK_URL
export TERVANO_MCP_URL=$url/mcp
work=$(mktemp -d)
trap 'stop_mock; rm -rf "$work"' EXIT

# A private configuration directory, so the demo never touches yours.
export XDG_CONFIG_HOME="$work/config"

run() {
  printf '\n$ %s\n' "$*"
  "$@"
}

echo "tv-mock is serving at $url (REST) and $url/mcp (MCP)"
run build/tv --version
run build/tv refs symbols --search eur
run build/tv refs symbols --asset-class stock -o json --fields name
run build/tv quota all
run build/tv refs intervals -o csv
run build/tv quota current -o json --fields value
run build/tv refs symbols --search btc --dry-run
run build/tv markets search --symbols BTC,ETH,SOL,XRP --interval DAILY --display-type marketCap,rsi
run build/tv ohlcv history --symbol ETH --interval HOURLY --size 5 -o csv
run build/tv calendar list --category airdrop,ama --hot --size 5
run build/tv portfolio show --mask-balances
printf '\n$ %s\n' "build/tv setups generate --symbol BTC"
build/tv setups generate --symbol BTC || echo "(exit code $?)"
printf '\n$ %s\n' "build/tv quota all (without an API key)"
TERVANO_API_KEY= build/tv quota all || echo "(exit code $?)"

cat <<'TRY'

Next, the full-screen browser (q quits), against a stand-in service of your own:

  build/tv-mock --port 8080 --api-key demo-key --quiet &
  export TERVANO_API_KEY=demo-key TERVANO_BASE_URL=http://127.0.0.1:8080 TERVANO_MCP_URL=http://127.0.0.1:8080/mcp
  build/tv tui markets
TRY
