#!/usr/bin/env bash
# scripts/clip-history-soak.sh: the shared clip history test on a long run,
# four lanes on four threads over 2,000 blocks (or $1), compared bit for bit
# with the serial run (the suite runs 300), and every order of the stage's
# pre-steps over 1,000 blocks (or $2; the suite runs 40). Needs a built tree
# in build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
VELORIN_CLIP_SOAK_BLOCKS="${1:-2000}" VELORIN_CLIP_ROW_BLOCKS="${2:-1000}" \
    "$root/build/tests/test_clipping" --gtest_filter='ClipHistoryThreads.*:ClipPreStepRows.*'
