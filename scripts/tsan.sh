#!/usr/bin/env bash
# scripts/tsan.sh: builds a tree with ThreadSanitizer (build-tsan/) and runs
# the tests that drive the frame path's threads: lanes against the collect
# step, the meters and display rings against their writers, the lane-count
# comparisons. Fails on any report.
#
#   scripts/tsan.sh [ctest -R pattern]
#
# VELORIN_TSAN_BUILD names another build folder; JOBS (default 3) the build
# and test jobs; TARGETS the build targets (default: the program and the app,
# framework and chain test programs, which hold these tests).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

build="${VELORIN_TSAN_BUILD:-$VELORIN_ROOT/build-tsan}"
jobs="${JOBS:-3}"
pattern="${1:-MeterRingThreads|LaneInput|ClipperProgram\.OneAndFour|Bs412Program|FrameWork|CollectThread|BlockPath|EqualiserThreads}"
flags="-fsanitize=thread -fno-omit-frame-pointer"

cmake -S "$VELORIN_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >&2
cmake --build "$build" --parallel "$jobs" --target ${TARGETS:-velorin test_app test_framework test_chain} >&2

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 900 -R "$pattern"
