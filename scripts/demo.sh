#!/usr/bin/env bash
# Installs what is missing, builds tv, starts the bundled stand-in service
# (tv-mock) on a free loopback port, runs a few tv commands against it, and
# stops the service again. Nothing leaves this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

work=$(mktemp -d)
build/tv-mock --api-key demo-key --quiet >"$work/mock.out" &
mock=$!
trap 'kill "$mock" 2>/dev/null; wait "$mock" 2>/dev/null; rm -rf "$work"' EXIT
url=""
for _ in $(seq 100); do
  url=$(head -n 1 "$work/mock.out" 2>/dev/null || true)
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { echo "tv-mock did not start" >&2; exit 1; }

# A private configuration directory, so the demo never touches yours.
export XDG_CONFIG_HOME="$work/config"
export TERVANO_BASE_URL="$url" TERVANO_API_KEY=demo-key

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
printf '\n$ %s\n' "build/tv quota all (without an API key)"
TERVANO_API_KEY= build/tv quota all || echo "(exit code $?)"
