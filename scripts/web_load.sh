#!/usr/bin/env bash
# scripts/web_load.sh [json|stream|all] [SECONDS]: the long forms of the web
# server's load tests, each for SECONDS (default 60) while 192 kHz audio runs
# through the program's pipe:
# - json (the default; tests/web/WebLoadTest.cpp): six WebSocket and forty
#   HTTP clients reading and writing "/json", twenty silent connections;
#   then twelve open WebSockets, more than the ten workers, beside which
#   another upgrade and the start page are served at once. Prints the reply
#   count, p50, p99 and the largest latency, the open descriptors and the
#   resident size before and after.
# - stream (tests/web/WebStreamLoadTest.cpp): eight browser sessions, each on
#   its own WebSocket, poll a page of 200 widgets every 50 ms while forty
#   clients poll "/json" over HTTP ("/json" p99 at most 500 ms); then twelve
#   streaming panels while the start page loads (within 1 s). Prints the
#   poll count, p50 and p99 of the polls and of the "/json" replies, the
#   slowest start page, the open descriptors and the resident size before
#   and after.
# - all: both, one after the other.
# Needs a built build/ (scripts/setup.sh).
set -euo pipefail
mode=json
case "${1:-}" in
  json|stream|all) mode="$1"; shift ;;
esac
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_BUILD:-$root/build}"
work="$(mktemp -d /tmp/velorin-web-load-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
filter=""
case "$mode" in
  json) filter='WebLoad.*' ;;
  stream) filter='WebStreamLoad.*' ;;
  all) filter='WebLoad.*:WebStreamLoad.*' ;;
esac
HOME="$work" XDG_CACHE_HOME="$build/tests/run/cache" VELORIN_WEB_LOAD_SECONDS="$seconds" \
  VELORIN_WEB_STREAM_LOAD_SECONDS="$seconds" "$build/tests/test_web" --gtest_filter="$filter"
