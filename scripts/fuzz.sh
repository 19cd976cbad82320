#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for a short while, seeded from the
# corpus in tests/fuzz/corpus/<target>. New inputs go to a scratch folder, so
# the tree's corpus only grows by hand (copy an interesting input in).
# Usage: scripts/fuzz.sh [seconds per target, default 15]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
seconds="${1:-15}"
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVELORIN_FUZZ=ON -DVELORIN_TESTS=OFF >/dev/null
fi
cmake -S . -B build-fuzz >/dev/null # picks up a fuzz target that became buildable
targets=(midi_input_fuzz soundfont_view_fuzz)
grep -q ReadSettings app/app.h && targets+=(settings_fuzz)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
scratch="$(mktemp -d /tmp/velorin-fuzz-corpus.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  corpus="$here/tests/fuzz/corpus/${target%_fuzz}"
  mkdir -p "$scratch/$target"
  echo "Fuzzing $target for $seconds s"
  # Qt and FontConfig keep caches for the life of the process: leaks are not the question here.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=0 \
    "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$scratch/" -print_final_stats=1 "$scratch/$target" "$corpus" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|INFO: seed corpus)|ERROR|SUMMARY|runtime error' || true
  # A crash leaves its input in the scratch folder: keep it where it can be read.
  if ls "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/oom-* >/dev/null 2>&1; then
    mkdir -p build-fuzz/artifacts
    cp "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/oom-* build-fuzz/artifacts/ 2>/dev/null || true
    echo "fuzz.sh: $target failed; inputs in build-fuzz/artifacts" >&2
    exit 1
  fi
done
