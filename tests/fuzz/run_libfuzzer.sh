#!/usr/bin/env bash
# run_libfuzzer.sh BINARY WORKDIR SEEDS [libFuzzer options...]
# Fuzzes from the committed seeds without writing into them: new inputs go to WORKDIR, which
# starts empty each time; a crashing input is kept there as crash-* for a look afterwards.
set -euo pipefail
bin="$1" work="$2" seeds="$3"
shift 3
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$bin" -artifact_prefix="$work/" -print_final_stats=1 "$@" "$work/corpus" "$seeds"
