#!/usr/bin/env bash
# The Debian package as a user gets it: its desktop entry and AppStream
# metadata validate and lintian has no warning; installed with apt-get, the
# menu entry's command starts the installed program in a settings folder of its
# own under the user's configuration folder, in a real X server with a real
# sound server, where the keyboard is painted and Q sounds C4 and draws it. The
# package is removed afterwards, also when a check fails.
# Usage: deb.sh path/to/velorin_<version>_<arch>.deb, or the folder holding it
source "$(dirname "$0")/../e2e/common.bash"

DEB=$(realpath -m "${1:?usage: deb.sh path/to/velorin_<version>_<arch>.deb}")
if [ -d "$DEB" ]; then
  debs=("$DEB"/velorin_*.deb)
  [ ${#debs[@]} -eq 1 ] || fail "$DEB holds ${#debs[@]} velorin packages, expected one"
  DEB=${debs[0]}
fi
[ -f "$DEB" ] || fail "$DEB does not exist: build it with scripts/package-deb.sh"
need_tools dpkg-deb apt-get lintian desktop-file-validate appstreamcli
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"

# ---- What the package holds, checked before anything is installed.
mkdir -p "$WORK/tree"
dpkg-deb -x "$DEB" "$WORK/tree" || fail "dpkg-deb cannot unpack $DEB"
entries=("$WORK"/tree/usr/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "the package holds no single desktop entry"
DESKTOP_NAME=$(basename "${entries[0]}")
# Qt's Wayland plugin is recommended, never required: the X11 one always comes with Qt.
recommends=$(dpkg-deb -f "$DEB" Recommends)
[[ ", $recommends," == *", qt6-wayland,"* ]] && [[ $(dpkg-deb -f "$DEB" Depends) != *qt6-wayland* ]] ||
  fail "qt6-wayland is not recommended (Recommends: $recommends), or is a dependency"
out=$(desktop-file-validate --no-hints "${entries[0]}" 2>&1)
[ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
# No network: the validator would fetch the screenshot and CI may be offline.
appstreamcli validate-tree --no-net --strict "$WORK/tree" >"$WORK/appstream.log" 2>&1 ||
  fail "appstreamcli finds fault with the metadata (see appstream.log)"
# Tags of lower severity are explained in the README.
lintian --display-info --fail-on error,warning "$DEB" >"$WORK/lintian.log" 2>&1 ||
  fail "lintian warns about the package (see lintian.log)"
note "desktop entry, AppStream metadata and lintian: clean"

# ---- Installed as a user installs it. Other checks of this machine may be
# installing it at the same time.
exec 8>/tmp/velorin-package.lock
flock -w 300 8 || fail "another check held the package lock for 5 minutes"
WAS_INSTALLED=""
dpkg-query -W -f='${Status}' velorin 2>/dev/null | grep -q "install ok installed" && WAS_INSTALLED=1
remove_package() {
  # The program goes first, then the package, unless it was there before.
  [ -n "${PROGRAM_PID:-}" ] && running_child "$PROGRAM_PID" && kill "$PROGRAM_PID" 2>/dev/null && stop_pid "$PROGRAM_PID"
  if [ -z "$WAS_INSTALLED" ] && dpkg-query -W -f='${Status}' velorin 2>/dev/null | grep -q installed; then
    $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=120 velorin >"$WORK/remove.log" 2>&1 ||
      echo "FAIL: could not remove the velorin package (see $WORK/remove.log)" >&2
  fi
}
trap 'status=$?; remove_package; (exit $status); cleanup' EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=120 "$DEB" >"$WORK/install.log" 2>&1 || fail "apt-get install $DEB failed"
note "installed $(dpkg-query -W -f='${Package} ${Version}' velorin)"

DESKTOP=/usr/share/applications/$DESKTOP_NAME
ICON=$(sed -n 's/^Icon=//p' "$DESKTOP")
[ -f "/usr/share/icons/hicolor/48x48/apps/$ICON.png" ] || fail "no 48x48 icon '$ICON' in the hicolor theme"
# The command of the menu entry, without field codes.
LAUNCHER=$(sed -n 's/^Exec=//p' "$DESKTOP" | sed 's/ %[a-zA-Z]//g')
[ -x "$LAUNCHER" ] || fail "the menu entry's command '$LAUNCHER' is not an installed program"

# ---- Started from the menu: the settings folder is made under the user's
# configuration folder (here one that does not exist yet), and the program
# runs there; the font comes from the installed tree.
start_x -ardelay 30000
start_sound
CONFIG="$WORK/config/nested"
start_program "$LAUNCHER" XDG_CONFIG_HOME="$CONFIG"
[ "$(readlink "/proc/$PROGRAM_PID/exe")" = /usr/bin/velorin ] ||
  fail "the menu entry runs $(readlink "/proc/$PROGRAM_PID/exe"), not /usr/bin/velorin"
[ "$(readlink "/proc/$PROGRAM_PID/cwd")" = "$CONFIG/velorin" ] ||
  fail "the program runs in $(readlink "/proc/$PROGRAM_PID/cwd"), expected $CONFIG/velorin"

# ---- Q plays middle C: the key and its note turn blue, and C4 sounds.
C4=$(col_x 14)
HEAD="$((C4 - 4)),$((KT - 192 + 70 - 9)),$((C4 + KW + 4)),$((KT - 192 + 70 + 9))"
start_recording "$WORK/c4.raw"
sleep 0.2
key_down q
expect 5 "Q held: C4 key blue, note on the ledger line" \
  "px:$((C4 + KW / 3)),$((KT + 140))=0000FF" "count:$HEAD=0000FF>=15"
sleep 1
key_up q
sleep 0.3
stop_recording
expect 5 "Q released: C4 white again" "px:$((C4 + KW / 3)),$((KT + 140))=FFFFFF"
"$PY" "$E2E_DIR/e2e.py" pitch "$WORK/c4.raw" --rate 48000 --expect 261.63 --tolerance 0.02 ||
  fail "Q does not sound C4 at 261.63 Hz (recording: $WORK/c4.raw)"

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
PROGRAM_PID=""
echo "PASS"
