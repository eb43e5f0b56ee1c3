#!/usr/bin/env bash
# The long form of the spectral worker's settings sweep: every field at
# hostile values for 50 blocks each, then two seconds at the defaults beside
# a fresh worker, in the address and undefined behaviour sanitizer build
# (build-sanitize/). The suite runs one block per value.
#
#   scripts/spectral-sweep.sh
#   VELORIN_SWEEP_BLOCKS=200 scripts/spectral-sweep.sh
#   VELORIN_SANITIZE_BUILD=build scripts/spectral-sweep.sh   # plain build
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
  "$build/tests/test_modules" --gtest_filter='SpectralWorkerSweep.*'
