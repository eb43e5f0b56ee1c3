#!/usr/bin/env bash
# The random settings sweep (scripts/random_settings_sweep.py) in the build
# with the address and undefined behaviour sanitizers (build-sanitize/):
# 1,000 settings files of 20 random legal values each, their stages on,
# five seconds of music; no crash, hang, sanitizer report or sample that is
# not finite. The test suite runs 30 files with the normal build. The
# arguments go to the sweep: --seed, --seconds, --wild (values out of range
# and not numbers too). VELORIN_SANITIZE_BUILD may name the build of
# scripts/sanitize.sh (VELORIN_ASAN_BUILD), whose checks recover: a report
# there fails the file all the same.
#
#   scripts/random-settings-sweep.sh
#   VELORIN_RANDOM_FILES=200 scripts/random-settings-sweep.sh
#   scripts/random-settings-sweep.sh --first 251   # continue a stopped sweep
#   scripts/random-settings-sweep.sh --seed 7 --seconds 10 --wild 0.3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_SANITIZE_BUILD:-$root/build-sanitize}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >&2
fi
cmake --build "$build" --parallel 3 --target velorin settings_rows >&2
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:suppressions=$root/scripts/ubsan.supp \
  exec /usr/bin/python3 "$root/scripts/random_settings_sweep.py" "$build/velorin" "$build/tests/settings_rows" \
  "$root/tests/data" --files "${VELORIN_RANDOM_FILES:-1000}" --jobs "${VELORIN_SWEEP_JOBS:-8}" \
  --timeout 900 --keep "$build/random-sweep-failures" "$@"
