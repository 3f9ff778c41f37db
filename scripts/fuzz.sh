#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS] [TARGET...]
# Builds the libFuzzer targets with clang (in $VEMRA_FUZZ_BUILD_DIR, default build-fuzz) and
# fuzzes each for SECONDS (default 60) from its seed corpus in tests/fuzz/corpus/<target>.
# New inputs gather in build-fuzz/work/<target>/corpus and are kept between runs; crashing
# inputs are written there as crash-*. FUZZ_RUNS=N runs N inputs instead of a time limit;
# FUZZ_MAX_LEN=N caps the input size (default 4096); FUZZ_JOBS=N fuzzes that many at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMRA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(settings digest channel answer title playlist)
fi

cmake -S "$root/tests/fuzz/libfuzzer" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

limit=(-max_total_time="$seconds")
if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); fi

run_one() {
  local t="$1" work="$build/work/$1"
  mkdir -p "$work/corpus"
  "$build/fuzz_$t" -artifact_prefix="$work/" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-4096}" "${limit[@]}" \
    "$work/corpus" "$root/tests/fuzz/corpus/$t" >"$work/log" 2>&1
}

pids=() names=() failed=0
for t in "${targets[@]}"; do
  [ -x "$build/fuzz_$t" ] || { echo "fuzz: no target $t"; exit 2; }
  run_one "$t" &
  pids+=($!) names+=("$t")
  # keep at most FUZZ_JOBS fuzzers at work at once
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-$(nproc)}" ]; do wait -n || true; done
done
for i in "${!pids[@]}"; do
  t="${names[$i]}" log="$build/work/${names[$i]}/log"
  if wait "${pids[$i]}"; then status=ok; else status=CRASH; failed=1; fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  echo "fuzz: $t: $status, ${runs:-?} runs (log: $log)"
  if [ "$status" = CRASH ]; then grep -m3 -E "ERROR|SUMMARY|property failed|Test unit written" "$log" || true; fi
done
exit "$failed"
