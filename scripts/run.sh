#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMRA_BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" -DVEMRA_TESTS=OFF
if [ -x "$build/app/vemra-ramo" ]; then
  exec "$build/app/vemra-ramo" "$@"
fi
echo "Built the libraries. There is no main window yet, so there is nothing to start."
