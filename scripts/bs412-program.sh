#!/usr/bin/env bash
# scripts/bs412-program.sh: the BS.412 power limiter through build/velorin on
# 180 s of looped music driven 6 dB into the level history, FM output with
# stereo and RDS on: every 60-second window of MPX power (pilot and RDS
# counted) stays at or under 0 dBr (+0.2 dB), measured independently of the
# limiter (the suite runs a short form). Build first (./test.sh or
# cmake --build build). BS412_SECONDS, BS412_DRIVE_DB and BS412_TARGET_DBR
# change the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
BS412_COMPOSITE="${BS412_COMPOSITE:-1}" /usr/bin/python3 "$root/scripts/bs412_program.py" "$root/build/velorin" "$root/tests/data" "$work" \
  "${BS412_SECONDS:-180}" "${BS412_DRIVE_DB:-6}" "${BS412_TARGET_DBR:-0}"
