#!/usr/bin/env bash
# Cross-builds the Windows program with Debian's mingw-w64: build-windows/velorin.exe,
# with the music font and its licence beside it (the program loads the font by
# bare file name), the smoke test's probe.exe, and with NSIS the installer
# velorin-<version>-setup.exe. Quick when nothing changed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build-windows"
bash "$here/scripts/deps.sh" windows

# Configure once; the source globs re-run cmake by themselves when files come or go.
if [ ! -f "$out/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$here/scripts/windows" -B "$out" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$here/scripts/windows/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$out" -j"$(nproc)"

for f in MAESTRO_.TTF OFL.txt; do
  if [ -f "$here/fonts/$f" ]; then
    cp -p -u "$here/fonts/$f" "$out/$f"
  else
    echo "build-windows.sh: fonts/$f is missing; velorin.exe will start without its music font" >&2
  fi
done

# The installer (packaging/windows/velorin.nsi), when anything it holds changed.
version=$(head -n 1 "$here/packaging/version.txt")
setup="$out/velorin-$version-setup.exe"
nsi="$here/packaging/windows/velorin.nsi"
inputs=("$out/velorin.exe" "$out/MAESTRO_.TTF" "$out/OFL.txt" "$nsi" "$here/app/resources/velorin.ico")
if [ ! -f "$setup" ] || [ -n "$(find "${inputs[@]}" -newer "$setup" 2>/dev/null)" ]; then
  makensis -V2 -DVERSION="$version" -DSOURCE="$out" -DICON="$here/app/resources/velorin.ico" \
    -DOUTFILE="$setup" "$nsi"
fi
echo "Built $out/velorin.exe and $setup"
