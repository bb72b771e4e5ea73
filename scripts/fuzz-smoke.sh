#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one briefly.
# FUZZ_SECONDS sets the time per harness (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-smoke: clang++ not found, fuzz smoke runs skipped"
  exit 0
fi

seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

shopt -s nullglob
harnesses=(build/fuzz/fuzz/fuzz_*)
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz-smoke: no harnesses built"
  exit 0
fi

for h in "${harnesses[@]}"; do
  [ -x "$h" ] || continue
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
