#!/usr/bin/env bash
# The browser in a real terminal: tmux runs `tv tui markets` and `tv tui news`
# against a stand-in service whose first coin has a hostile name, sends keys
# and reads the screen back. Every wait is bounded.
# Usage: tmux_e2e.sh path/to/tv path/to/tv-mock
set -euo pipefail

tv=$1
mock=$2
command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 77; }

work=$(mktemp -d)
sock="tv-e2e-$$"
mock_pid=""
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null && wait "$mock_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$mock" --quiet --hostile --symbols 400 >"$work/url" 2>/dev/null &
mock_pid=$!
url=""
for _ in $(seq 100); do
  url=$(head -n 1 "$work/url" 2>/dev/null || true)
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { echo "tv-mock did not start"; exit 1; }

T() { tmux -L "$sock" "$@"; }
# Esc followed at once by a letter is alt+letter; a person pauses.
esc() { T send-keys -t "$1" Escape; sleep 0.3; }
screen() { T capture-pane -p -t "$1"; }
fail() {
  echo "FAIL: $1"
  echo "---- screen of $2"
  screen "$2" || true
  exit 1
}
# wait_for WINDOW TEXT: until the screen shows TEXT, at most 20 s.
wait_for() {
  for _ in $(seq 400); do
    if screen "$1" | grep -qF -- "$2"; then return 0; fi
    sleep 0.05
  done
  fail "waited for \"$2\"" "$1"
}
# open NAME WIDTH HEIGHT ARGS...: runs tv in a window of its own; afterwards
# the shell writes the exit code and the terminal modes.
open() {
  local name=$1 w=$2 h=$3
  shift 3
  T new-session -d -s "$name" -x "$w" -y "$h" \
    "env TERVANO_BASE_URL=$url TERVANO_API_KEY=demo-key XDG_CONFIG_HOME=$work $* ;
     echo EXITED \$?; stty -a | tr ' ' '\n' | grep -x -e '-\\?icanon' -e '-\\?echo' | tr '\n' ' '; echo; sleep 60"
}

# ---- markets: rows, hostile row, chart, filter, next page, quit
open m 320 50 "$tv" tui markets
wait_for m "Tervano Markets"
wait_for m "Ethereum (ETH)"
wait_for m "loaded 50/"
wait_for m "auth env"
# The hostile name shows as text: nothing cleared, retitled or coloured.
wait_for m "PWNED"
screen m | head -n 1 | grep -qF " Tervano Markets" || fail "header lost" m
[ "$(T display -p -t m '#{pane_title}')" != "PWNED" ] || fail "the row retitled the terminal" m
if T capture-pane -e -p -t m | grep -qF $'\e[31mEVIL'; then fail "the row set a colour" m; fi
# The chart of the first row.
wait_for m "BTC  DAILY  30 candles"
wait_for m "@ 2025-06-30 00:00 UTC"
screen m | grep -q "┤" || fail "no chart axis" m
# Filter as you type, then clear it.
T send-keys -t m /
T send-keys -t m -l eth
wait_for m "Filter: eth"
wait_for m "searching loaded rows only"
T send-keys -t m Enter
esc m
for _ in $(seq 200); do screen m | grep -qF "searching loaded rows only" || break; sleep 0.05; done
# The next API page.
T send-keys -t m n
wait_for m "loaded 100/"
wait_for m "api page 2/"
# Zoom and back, a preset change.
T send-keys -t m z
wait_for m "Chart Focus"
T send-keys -t m i
wait_for m "HOURLY x48"
esc m
# The keys overlay, closed again with Esc.
T send-keys -t m '?'
wait_for m "Keys of Tervano Markets"
wait_for m "q  Ctrl+C"
wait_for m "markets, signals, technical analysis, news"
esc m
for _ in $(seq 200); do screen m | grep -qF "Keys of Tervano Markets" || break; sleep 0.05; done
screen m | grep -qF "Keys of Tervano Markets" && fail "the overlay stayed" m
# Another screen, loaded on its first visit; back again, the rows kept.
T send-keys -t m 2
wait_for m "Tervano Signals"
wait_for m "loaded 50/"
T send-keys -t m 1
wait_for m "Tervano Markets"
wait_for m "loaded 100/"
# Narrower: the key hints give way, the state stays on the status line.
T resize-window -t m -x 100 -y 30
wait_for m "? keys  |  loaded 100/"
screen m | tail -n 1 | grep -qF "api page " || fail "state cut off at 100 columns" m
# Quit: the shell behind gets a sane terminal back.
T send-keys -t m q
wait_for m "EXITED 0"
wait_for m "icanon echo"

# ---- news without colour: rows, detail view, no charts, quit with ctrl+c
open n 160 40 NO_COLOR=1 "$tv" tui news
wait_for n "Tervano News"
wait_for n "loaded 50/"
screen n | grep -qF "z zoom" && fail "chart keys on the news screen" n
if T capture-pane -e -p -t n | grep -qE $'\e\\[([0-9;]*;)?(3[0-7]|9[0-7]|38)[;m]'; then fail "colour despite NO_COLOR" n; fi
T send-keys -t n Enter
wait_for n "messageId: "
T send-keys -t n C-c
wait_for n "EXITED 0"
wait_for n "icanon echo"

echo "tmux end-to-end: ok"
