#!/usr/bin/env bash
# velorin --version and --help answer with one line and end without a window,
# so without a display; any other argument starts the program as usual.
# Usage: command_line.sh /path/to/velorin VERSION
set -uo pipefail
velorin=${1:?usage: command_line.sh /path/to/velorin VERSION}
version=${2:?usage: command_line.sh /path/to/velorin VERSION}
failed=0

# No display at all: had the program started Qt, it could not have answered.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$velorin" "$@" 2>/dev/null; }

# arguments | the one line expected
cases=(
  "--version|Velorin $version"
  "--help|Usage: velorin *"
  "-x --version more|Velorin $version"
  "file.mid --help|Usage: velorin *"
)
for c in "${cases[@]}"; do
  args=${c%%|*} want=${c#*|}
  # shellcheck disable=SC2086 # the arguments are split on purpose
  out=$(run $args)
  status=$?
  lines=$(printf '%s\n' "$out" | wc -l)
  # shellcheck disable=SC2053 # the expected line may be a pattern
  if [ "$status" -ne 0 ] || [ "$lines" -ne 1 ] || [[ $out != $want ]]; then
    echo "FAIL: velorin $args: exit $status, output '$out'; expected exit 0 and one line '$want'" >&2
    failed=1
  fi
done

# Not an option it knows: it tries to open its window, which fails without a display.
out=$(run --versions)
status=$?
if [ "$status" -eq 0 ] || [ -n "$out" ]; then
  echo "FAIL: velorin --versions answered ('$out', exit $status) instead of starting" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
