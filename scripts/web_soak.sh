#!/usr/bin/env bash
# scripts/web_soak.sh [SECONDS]: the browser panel polls the running program
# for SECONDS (default 600) in headless chromium while music plays; prints the
# tab's heap and DOM size and the web server threads' CPU every 30 s, then
# whether the tab's memory stayed flat and serving took under 5 % of one
# core (exit 1 when not). Needs a built build/ and the browser packages
# (scripts/setup.sh).
set -euo pipefail
seconds="${1:-600}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
XDG_CACHE_HOME="$build/tests/run/cache" /usr/bin/python3 "$root/scripts/web_soak.py" \
  "$build/velorin" "$root/tests/data/music-a.wav" "$seconds"
