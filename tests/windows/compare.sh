#!/usr/bin/env bash
# Runs the Linux tv and tv.exe under wine with the same arguments against the
# same services and compares standard output, standard error and the exit
# code of each run byte for byte. Every command of the tree (found through
# its help) runs in every output format, plus dry runs, help texts, usage
# errors and the failures of a misbehaving server.
#   tests/windows/compare.sh build/tv build-win/tv.exe
# Run from the repository root with WINEPREFIX and friends set.
set -uo pipefail
linux=$1
win=$2
. scripts/mock.sh
# Enough symbols that a closed reader is noticed mid-output.
start_mock --quiet --symbols 20000
work=$(mktemp -d)
fault_pid=""
cleanup() {
  stop_mock
  [ -n "$fault_pid" ] && kill "$fault_pid" 2>/dev/null && wait "$fault_pid" 2>/dev/null
  rm -rf "$work" "$win_config_dir"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
export TERVANO_MCP_URL=$MOCK_URL/mcp
# tv.exe keeps its configuration under %AppData% (wine sets it from the
# prefix, whatever the environment says): start from none there either.
win_appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
win_config_dir=$(winepath -u "$win_appdata\\tv" 2>/dev/null)
[ -n "$win_appdata" ] && [ -n "$win_config_dir" ] || { echo "compare: no %APPDATA% under wine" >&2; exit 1; }
rm -rf "$win_config_dir"

python3 -u tests/windows/fault_server.py >"$work/fault.port" &
fault_pid=$!
for _ in $(seq 100); do [ -s "$work/fault.port" ] && break; sleep 0.05; done
fault="http://127.0.0.1:$(head -n 1 "$work/fault.port")"

cases=0
failed=0

# Timings in messages differ from run to run, not between the builds; the
# configuration file's place differs between the systems (plain, and with
# the backslashes doubled as JSON writes them).
linux_config_dir=$XDG_CONFIG_HOME/tv
win_config_dir_json=${win_appdata//\\/\\\\}\\\\tv
normalise() {
  L=$linux_config_dir W="$win_appdata\\tv" WJ=$win_config_dir_json perl -0777 -pe '
    s/\Q$ENV{WJ}\E\\\\config\.json|\Q$ENV{W}\E\\config\.json|\Q$ENV{L}\E\/config\.json/<config>/g;
    s/\Q$ENV{WJ}\E|\Q$ENV{W}\E|\Q$ENV{L}\E/<config dir>/g;
    s/after [0-9]+ ms/after N ms/g' "$1"
}

# compare NAME [VAR=value...] -- ARGS...: one run of each build, in the
# background, at most two cases at a time; each leaves its verdict in
# $work/verdicts, read at the end.
# With EXIT_CODE_ONLY=1 set for the call, only the exit codes must agree.
mkdir -p "$work/verdicts"
running=()
compare() {
  cases=$((cases + 1))
  while [ ${#running[@]} -ge 2 ]; do
    wait -n "${running[@]}"
    local alive=() p
    for p in "${running[@]}"; do kill -0 "$p" 2>/dev/null && alive+=("$p"); done
    running=("${alive[@]}")
  done
  compare_one "$cases" "$@" &
  running+=($!)
}
compare_one() {
  local n=$1 name=$2
  shift 2
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  local d=$work/case.$n
  mkdir -p "$d"
  env "${envs[@]}" "$linux" "$@" >"$d/l.out" 2>"$d/l.err" </dev/null &
  local lpid=$!
  env "${envs[@]}" wine "$win" "$@" >"$d/w.out" 2>"$d/w.err" </dev/null
  local wrc=$?
  wait "$lpid"
  local lrc=$?
  local bad=""
  [ "$lrc" = "$wrc" ] || bad="exit code $lrc (linux) vs $wrc (windows)"
  if [ "${EXIT_CODE_ONLY:-0}" != 1 ]; then
    cmp -s <(normalise "$d/l.out") <(normalise "$d/w.out") || bad="$bad${bad:+; }standard output differs"
    cmp -s <(normalise "$d/l.err") <(normalise "$d/w.err") || bad="$bad${bad:+; }standard error differs"
  fi
  if [ -n "$bad" ]; then
    {
      echo "DIFFERS: $name: tv $*: $bad"
      diff <(normalise "$d/l.out" | head -c 2000; normalise "$d/l.err") \
        <(normalise "$d/w.out" | head -c 2000; normalise "$d/w.err") | head -n 20
    } >"$work/verdicts/$(printf %05d "$n")"
  fi
  rm -rf "$d"
}

# The subcommands a command lists in its help.
subcommands() {
  "$linux" "$@" --help | awk '/^Available Commands:/{on=1; next} on && /^$/{on=0} on{print $1}' |
    grep -vx help
}

# Every command path, depth first.
walk() {
  local subs
  subs=$(subcommands "$@")
  echo "$*"
  for s in $subs; do walk "$@" "$s"; done
}
mapfile -t commands < <(walk | sed '/^$/d')

compare "version" -- --version
compare "root help" -- --help
compare "unknown command" -- no-such-command
compare "bad output format" -- refs symbols -o yaml
for c in "${commands[@]}"; do
  # shellcheck disable=SC2086
  set -- $c
  compare "help" -- "$@" --help
  [ -n "$(subcommands "$@")" ] && continue
  for f in table json jsonl csv; do
    compare "format" -- "$@" -o "$f"
    compare "fields" -- "$@" -o "$f" --fields name,value
  done
  compare "default format" -- "$@"
  compare "dry run" -- "$@" --dry-run
  compare "no key" TERVANO_API_KEY= -- "$@"
  compare "unknown flag" -- "$@" --no-such-flag
done

# A non-ASCII argument travels through the wide command line.
compare "non-ASCII search" -- refs symbols --search "Zürich €"
compare "non-ASCII dry run" -- refs symbols --search "日本" --dry-run
# Shell completion asks the program itself.
compare "complete commands" -- __complete ""
compare "complete flag values" -- __complete refs symbols -o ""

# A server that misbehaves, and one that is not there.
for fault_case in redirect unauth cut empty; do
  compare "$fault_case" TERVANO_BASE_URL="$fault/$fault_case" -- refs intervals
done
# wine's WinHTTP ends a chunked body cut inside a chunk as if it were
# complete, so the JSON decoder reports the cut instead of the transport:
# another message, the same exit code.
EXIT_CODE_ONLY=1 compare "chunkcut" TERVANO_BASE_URL="$fault/chunkcut" -- refs intervals
compare "closed port" TERVANO_BASE_URL=http://127.0.0.1:1 -- refs intervals
# The same failures on the MCP road.
for fault_case in redirect unauth cut empty; do
  compare "MCP $fault_case" TERVANO_MCP_URL="$fault/$fault_case" -- calendar list
done
compare "MCP closed port" TERVANO_MCP_URL=http://127.0.0.1:1 -- portfolio show -o json
compare "time-out" TERVANO_BASE_URL="$fault/slow" -- refs intervals

[ ${#running[@]} -eq 0 ] || wait "${running[@]}"
for v in "$work"/verdicts/*; do
  [ -e "$v" ] || continue
  failed=$((failed + 1))
  cat "$v"
done

# A reader that goes away early: both end quietly with the same code.
"$linux" refs symbols -o jsonl 2>"$work/pipe.l.err" | head -c 1 >/dev/null
lrc=${PIPESTATUS[0]}
wine "$win" refs symbols -o jsonl 2>"$work/pipe.w.err" | head -c 1 >/dev/null
wrc=${PIPESTATUS[0]}
cases=$((cases + 1))
if [ "$lrc" != "$wrc" ] || ! cmp -s "$work/pipe.l.err" "$work/pipe.w.err"; then
  failed=$((failed + 1))
  echo "DIFFERS: closed reader: exit code $lrc (linux) vs $wrc (windows)"
  cat "$work/pipe.l.err" "$work/pipe.w.err" | head -n 5
fi

echo "compare: $cases cases, $failed differ"
[ "$failed" -eq 0 ]
