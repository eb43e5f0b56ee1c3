#!/usr/bin/env bash
# ./run.sh IN OUT [options]: sets up, builds if needed, then processes IN into OUT.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages
build_velorin --target velorin
exec "$VELORIN_ROOT/build/velorin" "$@"
