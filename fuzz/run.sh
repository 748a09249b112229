#!/bin/sh
# Builds a fuzz target with clang in its own build folder and runs it for a
# bounded time. Usage: fuzz/run.sh [seconds=60] [target=json_parse_fuzz] [libFuzzer flags...]
# The folder is build-fuzz (TV_FUZZ_BUILD overrides). Crashes land there as
# crash-*; the grown corpus stays there, the seeds in fuzz/corpus are not touched.
# Seeds and dictionary are found by the target's short name: url_parse_fuzz
# uses fuzz/corpus/url and fuzz/url.dict, output_writers_fuzz fuzz/corpus/output_writers.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
secs=${1:-60}
target=${2:-json_parse_fuzz}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
build=${TV_FUZZ_BUILD:-$root/build-fuzz}
name=${target%_fuzz}
name=${name%_parse}
seeds=$here/corpus/$name

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_FUZZ=ON -DTV_TESTS=OFF >/dev/null
ninja -C "$build" -j2 "$target"

work=$build/corpus/$target
mkdir -p "$work"
set -- "$@" "$work"
[ -d "$seeds" ] && set -- "$@" "$seeds"
dict=
[ -f "$here/$name.dict" ] && dict=-dict=$here/$name.dict
# A second target on the same input kind shares the first's words (json_feed: json).
[ -z "$dict" ] && [ -f "$here/${name%%_*}.dict" ] && dict=-dict=$here/${name%%_*}.dict
exec "$build/fuzz/$target" -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/" $dict "$@"
