#!/usr/bin/env bash
# scripts/web_load.sh [SECONDS]: the long form of the web server's load test
# (tests/web/WebLoadTest.cpp): six WebSocket and forty HTTP clients reading
# and writing "/json", twenty silent connections, for SECONDS (default 60)
# while 192 kHz audio runs through the program's pipe; then ten WebSockets and
# an eleventh that must wait. Prints the reply count, p50, p99 and the
# largest latency, the open descriptors and the resident size before and
# after. Needs a built build/ (scripts/setup.sh).
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
work="$(mktemp -d /tmp/velorin-web-load-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
HOME="$work" XDG_CACHE_HOME="$build/tests/run/cache" VELORIN_WEB_LOAD_SECONDS="$seconds" \
  "$build/tests/test_web" --gtest_filter='WebLoad.*'
