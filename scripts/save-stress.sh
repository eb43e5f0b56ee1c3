#!/usr/bin/env bash
# scripts/save-stress.sh [SAVES] [KILLS]: the long run of the settings-save
# stress tests (the suite runs them short). Two processes save one settings
# file SAVES times each (default 1000) while a third reads it: every read
# must find a whole version, the file must never be missing and no save may
# fail. Then savers are killed with SIGKILL at KILLS random moments (default
# 1000) while another one keeps saving: after each kill the path must hold
# one whole version.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages
if [ ! -f "$VELORIN_ROOT/build/build.ninja" ]; then
  cmake -S "$VELORIN_ROOT" -B "$VELORIN_ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$VELORIN_ROOT/build" --parallel "${JOBS:-3}" --target test_settings >&2
VELORIN_SAVE_STRESS_SAVES="${1:-1000}" VELORIN_SAVE_STRESS_KILLS="${2:-1000}" \
  "$VELORIN_ROOT/build/tests/test_settings" \
  --gtest_filter='AtomicFileSave.ConcurrentSaversAndAReaderSeeWholeVersions:AtomicFileSave.SaversKilledAtRandomMomentsLeaveAWholeVersion'
