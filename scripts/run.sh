#!/usr/bin/env bash
# Builds Velorin and starts it. Settings (Velorin.ini) go to the current directory.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh" run
bash "$here/scripts/build.sh" velorin
exec "$here/build/velorin" "$@"
