#!/usr/bin/env bash
# Builds Velorin with its tests and runs every test: the layer's and the
# program's tests headless, the end-to-end checks in a real X server with a
# real sound server, the Debian package installed and started, the Windows
# build under Wine; then the headless tests once more under the address and
# undefined-behaviour sanitizers.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/deps.sh test
# The run command may have configured build/ before GoogleTest was installed:
# configure again with the tests required, so that they are never left out.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORIN_TESTS=ON -DVELORIN_TESTS_REQUIRED=ON >/dev/null
bash scripts/build.sh
# The Debian package, which ctest installs and starts. It is built with
# GoogleTest hidden, as the run command installs none: so it also proves that
# the program configures and builds without it, as on a fresh machine.
bash scripts/package-deb.sh
bash scripts/build-windows.sh

(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 300)

if [ ! -f build-sanitize/CMakeCache.txt ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELORIN_SANITIZE=ON -DVELORIN_WINDOWS_SMOKE=OFF
fi
cmake --build build-sanitize -j"$(nproc)"
# The recordings through a sound server judge timing, which the sanitizers
# slow down; the end-to-end checks ran above on the real program.
(cd build-sanitize &&
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -E '^(e2e_|PulseNullSink|ThroughServer)')

# The layer's MIDI calls from several threads (MIDI input brings a second one)
# and the synthesizer's threads, under the thread sanitizer. Only the layer's
# test binary is built here. The JACK port tests are left out: libjack and
# RtMidi are not built for the sanitizer, and their lock-free ring buffers and
# cancelled client threads read as races.
if [ ! -f build-tsan/CMakeCache.txt ]; then
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORIN_SANITIZE_THREAD=ON -DVELORIN_WINDOWS_SMOKE=OFF >/dev/null
fi
cmake --build build-tsan -j"$(nproc)" --target test_platform_winmm
(cd build-tsan &&
  TSAN_OPTIONS=halt_on_error=1 \
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -E '(^JackPorts[.]|_NOT_BUILT|^e2e_|^windows_)')


# The fuzz targets (MIDI input, soundfont views; the settings reader once the program has one)
# for 15 s each from the corpus in tests/fuzz/corpus: a clang build of the
# program and the layer in build-fuzz/ (about 3 min of processor time once).
bash scripts/fuzz.sh 15
