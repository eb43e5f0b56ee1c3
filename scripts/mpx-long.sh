#!/usr/bin/env bash
# scripts/mpx-long.sh: the FM multiplex signal tests on a minute of music at
# 192 kHz, half of it from each test file (the suite runs them on a few
# seconds); the RDS test also reassembles the whole RDS2 logo. Build first
# (./test.sh or cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/../build"
export VELORIN_MPX_SECONDS="${VELORIN_MPX_SECONDS:-60}"
./tests/test_fm --gtest_filter='MpxPeak.*'
./tests/test_app --gtest_filter='MpxOutput.Music*:RdsComposite.Every*'
