#!/usr/bin/env bash
# The full settings sweep of the filter, band and stereo modules: every
# field of their settings blocks at hostile values for 50 blocks, then two
# seconds at the defaults, in a build with the address and undefined
# behaviour sanitizers (build-sanitize/, its own folder). The test suite
# runs a short form of the same sweep.
#
#   scripts/settings-sweep.sh            # 50 blocks per value
#   VELORIN_SWEEP_BLOCKS=200 scripts/settings-sweep.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_SANITIZE_BUILD:-$root/build-sanitize}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >&2
fi
cmake --build "$build" --parallel 3 --target test_modules >&2
mkdir -p "$build/tests/run"
cd "$build/tests/run"
VELORIN_SWEEP_BLOCKS="${VELORIN_SWEEP_BLOCKS:-50}" UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/tests/test_modules" --gtest_filter='SettingsSweep*'
