#!/usr/bin/env bash
# Installs the Debian packages a set needs, only those that are missing.
# Usage: scripts/deps.sh run|test|windows|package ...
set -euo pipefail

run_packages=(cmake g++ make pkg-config qt6-base-dev libfontconfig-dev libfluidsynth-dev libpulse-dev libpipewire-0.3-dev libdbus-1-dev librtmidi-dev
  fluid-soundfont-gm fonts-liberation)
# jackd1, not jackd2: jackd2 removes librtmidi-dev. clang with its runtime
# libraries builds the fuzz targets (libFuzzer). rtkit, polkitd and dbus-daemon:
# bench_heldnotes --user grants real-time scheduling the desktop way. weston
# (with XWayland, and Qt's Wayland plugin): the checks in a real compositor.
# openbox: an X11 window manager that decorates, as GNOME's and KDE's do
# through XWayland (mutter and KWin themselves take 250 and 180 MB: by hand);
# it is also the window manager of the checks of real input (stuck notes, the soak).
test_packages=(libgtest-dev libx11-dev libxtst6 xvfb xauth xdotool pulseaudio pulseaudio-utils python3 python3-numpy
  jackd1 libjack-dev clang libclang-rt-14-dev
  pipewire pipewire-pulse wireplumber pipewire-bin rtkit polkitd dbus-daemon
  weston xwayland qt6-wayland openbox)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xauth xdotool x11-apps x11-utils python3
  nsis)
# The Debian package: CPack's dependency computation (dpkg-shlibdeps, file) and its checks.
package_packages=(dpkg-dev file lintian desktop-file-utils appstream)

wanted=()
for set in "$@"; do
  case "$set" in
    run) wanted+=("${run_packages[@]}") ;;
    test) wanted+=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${package_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    package) wanted+=("${package_packages[@]}") ;;
    *) echo "deps.sh: unknown set '$set'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
