#!/usr/bin/env bash
# scripts/determinism.sh [runs] [seconds] [cases]: the long form of the
# program's determinism table (tests/app/DeterminismProgramTest.cpp): every
# case of the table through build/velorin `runs` times (default 20) with its
# own lane choice and once with two lanes, on `seconds` (default 30) of music, the
# bytes of each case compared. cases: a comma-separated list of the table's
# names (default all of them).
#
# VELORIN_BUILD names another build folder (its velorin and tests/test_app);
# VELORIN_DETERMINISM_PROGRAM another program to run the table with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
export VELORIN_DETERMINISM_RUNS="${1:-20}"
export VELORIN_DETERMINISM_SECONDS="${2:-30}"
export VELORIN_DETERMINISM_CASES="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A cache folder of its own, as in the test suite (the program keeps
# estimated FFT plans and measures none).
export XDG_CACHE_HOME="$work/cache"
"$build/velorin" -h >/dev/null 2>&1 || true
cd "$work"
exec "$build/tests/test_app" \
  --gtest_filter='DeterminismProgram.*'
