#!/usr/bin/env bash
# scripts/debug-check.sh [build-folder]: builds the program in a Debug
# configuration (default build-debug-check/, the program alone: no tests, no
# benchmarks) and checks that it starts and ends cleanly: `-h`, a short
# file run (one second of tests/data/music-a.wav) with the defaults and with
# each of the bench's chains (bench/data/broadcast.vnx, everything.vnx), and
# the settings export (`-q -x`) must exit 0 and print no abort ("pure
# virtual method called", "terminate called", an assertion) on the way out.
# Too slow for the test suite: run it after changing start-up, shutdown or
# static data.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-debug-check}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF \
  "${launcher[@]}" >/dev/null
ninja -C "$build" -j "${JOBS:-4}" velorin >/dev/null

/usr/bin/python3 - "$root/tests/data/music-a.wav" "$work/in.wav" <<'PY'
import sys, wave
src = wave.open(sys.argv[1], "rb")
dst = wave.open(sys.argv[2], "wb")
dst.setparams(src.getparams())
dst.writeframes(src.readframes(src.getframerate()))
PY

faults=0
check() {
  local name="$1"
  shift
  local status=0
  # The work folder as home and cache: the runs save their settings there,
  # not in the caller's.
  (cd "$work" && HOME="$work" XDG_CACHE_HOME="$work/cache" "$build/velorin" "$@") >"$work/$name.out" 2>"$work/$name.err" || status=$?
  if [ "$status" -ne 0 ] || grep -qi 'pure virtual\|terminate called\|Assertion\|AddressSanitizer' "$work/$name.err"; then
    echo "debug-check: $name: exit $status" >&2
    tail -n 20 "$work/$name.err" >&2
    faults=$((faults + 1))
  else
    echo "debug-check: $name: exit 0"
  fi
}
check help -h
check file -q "$work/in.wav" "$work/out.wav"
for chain in broadcast everything; do
  cp "$root/bench/data/$chain.vnx" "$work/$chain.vnx"
  check "$chain" -q "$work/in.wav" "$work/$chain.wav" -s "$work/$chain.vnx"
done
check export -q -x "$work/export.txt"
exit $((faults > 0))
