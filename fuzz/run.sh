#!/bin/sh
# Builds a fuzz target with clang in its own build folder and runs it for a
# bounded time. Usage: fuzz/run.sh [seconds=60] [target=json_parse_fuzz] [libFuzzer flags...]
# The folder is build-fuzz (TV_FUZZ_BUILD overrides). Crashes land there as
# crash-*; the grown corpus stays there, the seeds in fuzz/corpus are not touched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
secs=${1:-60}
target=${2:-json_parse_fuzz}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
build=${TV_FUZZ_BUILD:-$root/build-fuzz}
seeds=$here/corpus/${target%_parse_fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_FUZZ=ON -DTV_TESTS=OFF >/dev/null
ninja -C "$build" -j2 "$target"

work=$build/corpus/$target
mkdir -p "$work"
dict=
[ -f "$here/${target%_parse_fuzz}.dict" ] && dict=-dict=$here/${target%_parse_fuzz}.dict
exec "$build/fuzz/$target" -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/" $dict "$@" "$work" "$seeds"
