#!/usr/bin/env bash
# The menu entry's launcher: it starts the program in $XDG_CONFIG_HOME/velorin,
# made when missing, with ~/.config in place of an unset, empty or relative
# XDG_CONFIG_HOME (which the XDG rules say to ignore), and finds the program
# relative to itself. A folder it cannot make is reported, and nothing starts.
# Usage: launcher.sh path/to/velorin-launch (as configured into the build folder)
set -uo pipefail
launcher=$(realpath -m "${1:?usage: launcher.sh path/to/velorin-launch}")
[ -f "$launcher" ] || { echo "FAIL: $launcher does not exist" >&2; exit 1; }
work=$(mktemp -d /tmp/velorin-launcher.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failed=0

# An installed tree whose program says where it runs and with what arguments.
mkdir -p "$work/tree/libexec/velorin" "$work/tree/bin" "$work/home"
cp "$launcher" "$work/tree/libexec/velorin/velorin-launch"
chmod +x "$work/tree/libexec/velorin/velorin-launch"
printf '#!/bin/sh\necho "$(pwd) $*"\n' >"$work/tree/bin/velorin"
chmod +x "$work/tree/bin/velorin"
# Through a symbolic link, as a desktop may hold one.
ln -s "$work/tree/libexec/velorin/velorin-launch" "$work/link"

# XDG_CONFIG_HOME ("-" for unset) | expected folder
cases=(
  "$work/config/a|$work/config/a/velorin"
  "-|$work/home/.config/velorin"
  "|$work/home/.config/velorin"
  "relative/config|$work/home/.config/velorin"
)
for c in "${cases[@]}"; do
  xdg=${c%%|*} want=${c#*|}
  env=(HOME="$work/home")
  [ "$xdg" = "-" ] || env+=(XDG_CONFIG_HOME="$xdg")
  out=$(cd "$work" && env -u XDG_CONFIG_HOME "${env[@]}" "$work/link" --help 2>&1)
  if [ "$out" != "$want --help" ] || [ ! -d "$want" ]; then
    echo "FAIL: XDG_CONFIG_HOME=$xdg: the program ran as '$out', expected in $want with its arguments" >&2
    failed=1
  fi
done

# A folder that cannot be made: a message, a failure, and no program.
mkdir -p "$work/locked"
chmod a-w "$work/locked"
if [ "$(id -u)" -ne 0 ]; then
  out=$(env XDG_CONFIG_HOME="$work/locked/config" HOME="$work/home" "$work/link" 2>&1)
  status=$?
  if [ "$status" -eq 0 ] || [[ $out != *"cannot use $work/locked/config/velorin"* ]]; then
    echo "FAIL: an unusable folder gave exit $status and '$out'" >&2
    failed=1
  fi
fi
# (root may write anywhere; a file in the way stops root too)
touch "$work/file"
out=$(env XDG_CONFIG_HOME="$work/file" HOME="$work/home" "$work/link" 2>&1)
status=$?
if [ "$status" -eq 0 ] || [[ $out != *"cannot use $work/file/velorin"* ]]; then
  echo "FAIL: a file in the folder's place gave exit $status and '$out'" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
