#!/usr/bin/env bash
# Builds Velorin with its tests and runs every test: the layer's and the
# program's tests headless, then the end-to-end checks in a real X server.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh" test
bash "$here/scripts/build.sh"
if [ -x "$here/scripts/build-windows.sh" ] || [ -f "$here/scripts/build-windows.sh" ]; then
  bash "$here/scripts/build-windows.sh"
fi
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
