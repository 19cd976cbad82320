#!/usr/bin/env bash
# velorin --version and --help answer with one line and end without a window,
# so without a display; any other argument starts the program as usual.
# Usage: command_line.sh /path/to/velorin VERSION
set -uo pipefail
velorin=$(realpath "${1:?usage: command_line.sh /path/to/velorin VERSION}")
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

# Not an option it knows: it tries to open its window, which fails without a
# display (or with one that does not answer): one line of its own on standard
# error, exit code 1, not Qt's page about its plugins and an abort.
for display in "" ":4077"; do
  if [ -n "$display" ]; then where=(DISPLAY="$display"); else where=(-u DISPLAY); fi
  err=$(env -u WAYLAND_DISPLAY "${where[@]}" QT_QPA_PLATFORM=xcb timeout 10 "$velorin" --versions 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ] ||
    [[ $err != "Velorin: cannot open its window: "* ]]; then
    echo "FAIL: velorin --versions with DISPLAY='$display': exit $status, said '$err';" \
      "expected exit 1 and one line 'Velorin: cannot open its window: ...'" >&2
    failed=1
  fi
done

# The same on a Wayland desktop where the compositor is gone or cannot be
# reached: libwayland and Qt's plugin say nothing of their own.
runtime=$(mktemp -d)
wayland_cases=(
  "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=velorin-no-such-compositor XDG_RUNTIME_DIR=$runtime"
  "-u XDG_RUNTIME_DIR QT_QPA_PLATFORM=wayland"
  "-u QT_QPA_PLATFORM WAYLAND_DISPLAY=velorin-no-such-compositor XDG_RUNTIME_DIR=$runtime"
)
for c in "${wayland_cases[@]}"; do
  # shellcheck disable=SC2086 # the settings are split on purpose
  err=$(env -u DISPLAY $c timeout 10 "$velorin" --versions 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ] ||
    [[ $err != "Velorin: cannot open its window: "* ]]; then
    echo "FAIL: velorin --versions with $c: exit $status, said '$err';" \
      "expected exit 1 and one line 'Velorin: cannot open its window: ...'" >&2
    failed=1
  fi
done
rmdir "$runtime"

# Started where no session set XDG_RUNTIME_DIR (su, a container): Qt's warning
# about it is not shown; only the program's own notices are (the sound server).
err=$(cd "$(mktemp -d)" && env -u XDG_RUNTIME_DIR -u DISPLAY QT_QPA_PLATFORM=offscreen \
  PULSE_SERVER=unix:/nonexistent/velorin-pulse JACK_DEFAULT_SERVER=velorin-no-such-server \
  timeout 3 "$velorin" 2>&1 >/dev/null)
if printf '%s\n' "$err" | grep -v '^Velorin: ' | grep -q .; then
  echo "FAIL: started without XDG_RUNTIME_DIR, velorin said more than its notices: '$err'" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
