#!/bin/sh
# Exact-output checks whose expected hashes depend on the FFT kernels this
# processor gets: run them on the development machine before and after a
# speed change (they are skipped in the plain suite).
set -e
build=${1:-build}
VELORIN_OUTPUT_HASHES=1 "$build/tests/test_modules" --gtest_filter='OutputHash.*'
