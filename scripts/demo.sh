#!/usr/bin/env bash
# Installs what is missing, builds tv, starts the bundled stand-in service
# (tv-mock) on a free loopback port, runs a few tv commands against it, and
# stops the service again. Nothing leaves this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

. scripts/mock.sh
start_mock --quiet
url=$MOCK_URL
work=$(mktemp -d)
trap 'stop_mock; rm -rf "$work"' EXIT

# A private configuration directory, so the demo never touches yours.
export XDG_CONFIG_HOME="$work/config"

run() {
  printf '\n$ %s\n' "$*"
  "$@"
}

echo "tv-mock is serving at $url"
run build/tv --version
run build/tv refs symbols --search eur
run build/tv refs symbols --asset-class stock -o json --fields name
run build/tv quota all
run build/tv refs intervals -o csv
run build/tv quota current -o json --fields value
run build/tv refs symbols --search btc --dry-run
run build/tv markets search --symbols BTC,ETH,SOL,XRP --interval DAILY --display-type marketCap,rsi
run build/tv ohlcv history --symbol ETH --interval HOURLY --size 5 -o csv
printf '\n$ %s\n' "build/tv setups generate --symbol BTC"
build/tv setups generate --symbol BTC || echo "(exit code $?)"
printf '\n$ %s\n' "build/tv quota all (without an API key)"
TERVANO_API_KEY= build/tv quota all || echo "(exit code $?)"
