#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMRA_BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" -DVEMRA_TESTS=ON
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
