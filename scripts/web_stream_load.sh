#!/usr/bin/env bash
# scripts/web_stream_load.sh [SECONDS]: the long form of the widget stream's
# load test (tests/web/WebStreamLoadTest.cpp): eight browser sessions, each
# on its own WebSocket, poll a page of 200 widgets every 50 ms for SECONDS
# (default 60) while 192 kHz audio runs through the program's pipe and plain
# "/json" requests are served beside them. Prints the poll count, p50 and
# p99 of the polls and of the "/json" replies, and the resident size before
# and after. Needs a built build/ (scripts/setup.sh).
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
work="$(mktemp -d /tmp/velorin-web-stream-load-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
HOME="$work" XDG_CACHE_HOME="$build/tests/run/cache" VELORIN_WEB_STREAM_LOAD_SECONDS="$seconds" \
  "$build/tests/test_web" --gtest_filter='WebStreamLoad.*'
