#!/usr/bin/env bash
# scripts/bs412-program.sh: the BS.412 power limiter through build/velorin on
# 150 s of pink noise then music (the suite runs a short form): the output's
# 60-second MPX power stays at the target, and two and four lanes give the
# same bytes. Build first (./test.sh or cmake --build build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/scripts/bs412_program.py" "$root/build/velorin" "$root/tests/data" "$work" \
  "${BS412_SECONDS:-150}" "${BS412_NOISE_SECONDS:-45}"
