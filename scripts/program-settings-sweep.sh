#!/usr/bin/env bash
# The settings sweep through the program over every processing key of the
# settings export (scripts/settings_sweep.py): each key at its default and
# at another legal value, its stages on, five seconds of music; the table
# (section, key, class, reason) goes to docs/settings-sweep.tsv. The test
# suite runs a seeded sample of it. (scripts/settings-sweep.sh is the
# module-level sweep of hostile field values.)
#
#   scripts/program-settings-sweep.sh            # build/ and 15 parallel runs
#   VELORIN_SWEEP_JOBS=8 scripts/program-settings-sweep.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
cmake --build "$build" --parallel 6 --target velorin settings_rows >&2
exec /usr/bin/python3 "$root/scripts/settings_sweep.py" "$build/velorin" "$build/tests/settings_rows" \
  "$root/tests/data" --table "$root/docs/settings-sweep.tsv" --jobs "${VELORIN_SWEEP_JOBS:-15}"
