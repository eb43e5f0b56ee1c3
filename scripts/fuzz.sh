#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS [TARGET...]: builds the libFuzzer targets of
# fuzz/ in build-fuzz/ (clang with AddressSanitizer and UndefinedBehavior-
# Sanitizer) and runs each for SECONDS seconds, starting from its seed
# corpus fuzz/corpus/<target>. Targets: wave, settings_text, translation,
# preset_request, command_line, web_request (all when none is named).
#
# New inputs are kept in build-fuzz/corpus/<target>, failing ones in
# build-fuzz/crashes/<target>/ and each run's output in
# build-fuzz/fuzz-<target>.log (running a saved input again,
# build-fuzz/fuzz/fuzz_<target> FILE, shows every message). PARALLEL (default 1, at most 4) targets run
# at a time; JOBS (default 3) build jobs; RUNS (default: no limit) ends a
# target after that many executions, even before SECONDS. The targets
# build with Debian's clang as they are. Exits non-zero when a target
# crashed or broke one of its properties. Interesting new inputs can be
# copied into fuzz/corpus/<target> so that the test suite runs them too.
set -euo pipefail
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELORIN_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${JOBS:-3}"
parallel="${PARALLEL:-1}"
if [ "$parallel" -gt 4 ]; then parallel=4; fi
runs="${RUNS:-}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(wave settings_text translation preset_request command_line web_request)
fi

# The normal build's packages, then clang and its runtime (libFuzzer, the
# sanitizers).
source "$root/scripts/setup.sh"
VELORIN_PACKAGES+=(clang libclang-rt-14-dev)
install_missing_packages

# The field tables' compile-time row look-ups fold over every row of a
# table (several hundred): above clang's default nesting limit of 256.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
flags+=" -fbracket-depth=1024"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF -DVELORIN_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >&2
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}" >&2

export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_target() {
  local t="$1"
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  # The code under test reports bad input on standard error: closed for
  # the target (-close_fd_mask=2); libFuzzer and the sanitizers report on.
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" ${runs:+-runs="$runs"} -timeout=20 -rss_limit_mb=2048 -close_fd_mask=2 \
      -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" \
      "$build/corpus/$t" "$root/fuzz/corpus/$t" > "$build/fuzz-$t.log" 2>&1; then
    local count
    count=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$t.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $t: clean, $count executions (at most $seconds s)"
  else
    echo "fuzz $t: FAILED, see $build/fuzz-$t.log and $build/crashes/$t/"
    return 1
  fi
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit "$status"
