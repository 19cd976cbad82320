#!/usr/bin/env bash
# Builds the Debian package build-package/velorin_<version>_<arch>.deb with
# CPack: the program compiled with Debian's hardening flags and without the
# tests (GoogleTest hidden, as on a machine with only the run command's
# packages), its dependencies computed from the shared libraries it links.
# Install it with: sudo apt-get install ./build-package/velorin_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build-package"
bash "$here/scripts/deps.sh" run package

# Configure again every time: cheap, and a build folder from before GoogleTest
# was hidden would otherwise keep its tests.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out" -j"$(nproc)"
rm -f "$out"/velorin_*.deb
(cd "$out" && cpack -G DEB >/dev/null) || { echo "package-deb.sh: cpack failed (details in $out/_CPack_Packages)" >&2; exit 1; }
echo "Built $(ls "$out"/velorin_*.deb)"
