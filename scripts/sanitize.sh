#!/usr/bin/env bash
# scripts/sanitize.sh: builds a second tree (build-asan/) with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test
# suite there; fails on any failed or skipped test. Run it before closing
# an issue.
#
#   scripts/sanitize.sh [ctest arguments...]
#
# VELORIN_ASAN_BUILD names another build folder; JOBS (default 3) the build
# and test jobs, TEST_JOBS (default JOBS) the test jobs alone; TARGETS the
# build targets (default all: with fewer, give the ctest arguments that pick
# their tests). ccache, when installed, keeps a rebuild short.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

build="${VELORIN_ASAN_BUILD:-$VELORIN_ROOT/build-asan}"
jobs="${JOBS:-3}"
test_jobs="${TEST_JOBS:-$jobs}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Undefined behaviour stops the test at once (halt_on_error below); the
# checks stay recoverable only so that scripts/ubsan.supp can name the one
# false report.
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
# -O1 with line tables only: the sanitizers' usual level, with the file and
# line of every frame of a report, and half the build time of -O2 -g (the
# gain-loop kernel files take minutes each at -O2 under the sanitizers).
optimise="-O1 -g1 -DNDEBUG"

cmake -S "$VELORIN_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >&2
cmake --build "$build" --parallel "$jobs" ${TARGETS:+--target $TARGETS} >&2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$VELORIN_ROOT/scripts/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

cd "$build"
log="$build/sanitize-ctest.log"
# Tests that start and stop many threads with large buffers run several
# times slower under the sanitizers; they run after the others, one at a
# time, so that their own time limits hold on a busy machine.
serial='FrameWorkLifecycle\.SevenLanesStartAndStopAHundredTimes'
status=0
{
  ctest --output-on-failure --parallel "$test_jobs" --timeout 900 -E "$serial" "$@" || status=$?
  # The serial tests when the arguments choose them (a second -R would
  # replace the caller's, not narrow it). grep reads the whole list: with
  # -q it would stop at the match, ctest would die of the closed pipe and
  # pipefail would make the test look unchosen.
  if ctest -N "$@" | grep -E "Test +#[0-9]+: ($serial)\$" >/dev/null; then
    ctest --output-on-failure --timeout 900 -R "$serial" || status=$?
  fi
  exit "$status"
} 2>&1 | tee "$log" || status=$?
# StartUpChild.BuildTime only runs inside StartUp.BuildsQuicklyAndSilently
# and skips itself when ctest starts it alone; the allocation-failure test
# needs the C library's allocator, which the sanitizer replaces; the output
# hash tests run only when VELORIN_OUTPUT_HASHES is set
# (scripts/output-hashes.sh); the presets' sound report is disabled in a
# sanitizer build (tests/CMakeLists.txt: it judges the sound, and every
# preset runs through the program in the app tests).
allowed='StartUpChild\.BuildTime|LimiterSteps\.LimiterAllocationFailure|OutputHash\.'
allowed+='|PresetReport\.ShortRunMeetsTheTargets'
# The dehummer's and composite clipper's allocation-failure tests skip
# themselves: the sanitizers own the allocator and the address space.
allowed+='|DehummerStep\.MissingHistory|CompositeClipperStorage\.AFailedAllocation'
# The bass boost's whole-range sine check (every float of its argument
# range, about 25 s in a release build) is disabled in every build; the
# suite runs its sampled form.
allowed+='|BassBoost\.FourLaneSineIsTheLibrarysSineOverTheWholeRange'
if grep -E '\*\*\*Skipped|\*\*\*Not Run' "$log" | grep -Evq "$allowed"; then
  echo "sanitize.sh: some tests were skipped or not run:" >&2
  grep -E '\*\*\*Skipped|\*\*\*Not Run' "$log" | grep -Ev "$allowed" >&2
  status=1
fi
exit "$status"
