# Shared by the benchmark scripts: tv-mock with the key they send.
MOCK_API_KEY=bench-key
. scripts/mock.sh

# start_floor: for the start-up benchmarks, which send nothing. Sets tv
# (TV overrides build/tv) and a scratch folder work, removed on exit, and
# builds $work/floor, a trivial C program whose start-up is the floor.
start_floor() {
  tv=${TV:-build/tv}
  [ -x "$tv" ] || { echo "build tv first (scripts/build.sh)" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  printf '#include <stdio.h>\nint main(void){puts("tv version 1.2.1");return 0;}\n' >"$work/floor.c"
  cc -O2 -o "$work/floor" "$work/floor.c"
}
