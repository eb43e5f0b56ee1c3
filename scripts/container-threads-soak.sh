#!/usr/bin/env bash
# scripts/container-threads-soak.sh: builds the dynamics test program with
# ThreadSanitizer in a second tree (build-tsan/) and runs the multiband
# containers with channel 1 on a worker thread over many blocks (10^5 by
# default), band engines and AGC engines, comparing every block with the
# inline run. Fails on any report or difference.
#
#   scripts/container-threads-soak.sh [blocks]
#
# VELORIN_TSAN_BUILD names another build folder; JOBS (default 3) the build jobs.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

build="${VELORIN_TSAN_BUILD:-$VELORIN_ROOT/build-tsan}"
jobs="${JOBS:-3}"
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$VELORIN_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORIN_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >&2
cmake --build "$build" --parallel "$jobs" --target test_dynamics >&2

export TSAN_OPTIONS="halt_on_error=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export VELORIN_CONTAINER_SOAK_BLOCKS="${1:-100000}"
"$build/tests/test_dynamics" --gtest_filter='ContainerThreads.*:MultibandDynamics.ChannelOneOnTheWorker*:BandEnginePair.*'
