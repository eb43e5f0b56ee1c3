#!/usr/bin/env bash
# Every key of tests/data/settings-sweep-conditions.tsv (the keys that change
# the audio only in a condition of their page or signal) swept under the
# condition docs/settings-sweep.tsv names for it, five seconds of music; a
# key that no longer changes the output there fails. The test suite runs a
# seeded sample of the table (ProgramSettingsSweep.ConditionalKeysReachTheAudio).
#
#   scripts/conditional-settings-sweep.sh            # build/ and 4 parallel runs
#   VELORIN_SWEEP_JOBS=2 scripts/conditional-settings-sweep.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
cmake --build "$build" --parallel 4 --target velorin settings_rows >&2
table="$(mktemp --suffix=.tsv)"
trap 'rm -f "$table"' EXIT
nice /usr/bin/python3 "$root/scripts/settings_sweep.py" "$build/velorin" "$build/tests/settings_rows" \
  "$root/tests/data" --table "$table" --expect "$root/docs/settings-sweep.tsv" \
  --keys "$root/tests/data/settings-sweep-conditions.tsv" --jobs "${VELORIN_SWEEP_JOBS:-4}"
