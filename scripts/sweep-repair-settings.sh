#!/usr/bin/env bash
# The repair modules' settings sweep at full length (about 50 blocks of music
# per field, then two seconds of the defaults) under AddressSanitizer and
# UndefinedBehaviorSanitizer (float-to-integer overflow included), in a tree
# of its own (build-sweep/, or VELORIN_SWEEP_BUILD) so that it leaves
# scripts/sanitize.sh's build-asan/ alone. The suite runs a short sweep.
# Usage: scripts/sweep-repair-settings.sh [build jobs, default 3]
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages
jobs="${1:-3}"
sanitizers="address,undefined,float-cast-overflow"
build_dir="${VELORIN_SWEEP_BUILD:-$VELORIN_ROOT/build-sweep}"
cmake -S "$VELORIN_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=$sanitizers -fno-omit-frame-pointer -fno-sanitize-recover=$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" >&2
cmake --build "$build_dir" --parallel "$jobs" --target test_modules >&2
cd "$build_dir/tests/run" 2>/dev/null || cd "$build_dir/tests"
VELORIN_SWEEP_BLOCKS=8 "$build_dir/tests/test_modules" --gtest_filter='RepairSettingsSweep.*:Declipper*:Dequantizer*:Delossifier*:Dehummer*'
