#!/usr/bin/env bash
# ./test.sh: sets up, builds everything and runs every test through ctest.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages
build_velorin
cd "$VELORIN_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
