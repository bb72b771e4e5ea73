#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one briefly.
# FUZZ_TOTAL_SECONDS (default 420) is shared evenly among the harnesses, at
# least 10 s each; FUZZ_SECONDS, when set, is the time of every harness.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-smoke: clang++ not found, fuzz smoke runs skipped"
  exit 0
fi

jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

shopt -s nullglob
harnesses=()
for h in build/fuzz/fuzz/fuzz_*; do
  [ -f "$h" ] && [ -x "$h" ] && harnesses+=("$h")
done
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz-smoke: no harnesses built"
  exit 0
fi

if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
else
  seconds=$(( ${FUZZ_TOTAL_SECONDS:-420} / ${#harnesses[@]} ))
  [ "$seconds" -ge 10 ] || seconds=10
fi

for h in "${harnesses[@]}"; do
  name=$(basename "$h")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  echo "fuzz-smoke: $name for ${seconds}s"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  # Memory and output limits: an input that makes a reader allocate or
  # write without bound fails the run (a file past 32 MiB: SIGXFSZ).
  if ! ( ulimit -f 65536; exec "$h" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -malloc_limit_mb=512 -max_len=65536 -print_final_stats=0 "${args[@]}" ) \
        >"build/fuzz/$name.log" 2>&1; then
    echo "fuzz-smoke: $name FAILED"
    tail -n 60 "build/fuzz/$name.log"
    exit 1
  fi
  tail -n 1 "build/fuzz/$name.log"
done
echo "fuzz-smoke: all harnesses passed"
