#!/usr/bin/env bash
# scripts/tsan.sh: builds a tree with ThreadSanitizer (build-tsan/) and runs
# the tests that drive the frame path's threads under it: lanes against the
# collect step, the meters and display rings against their writers, the
# walkers writing settings while lanes run, the hole filler's channels, the
# lane-count comparisons. Fails on any report, also one from a program run
# that a test started (those go to files and are printed at the end).
#
#   scripts/tsan.sh [--long] [ctest -R pattern]
#   scripts/tsan.sh --program [cases]
#
# The default set takes a few minutes. --long runs every test of the
# programs that start threads (app, chain, clipping, dynamics, fm,
# framework, modules, walkers): about an hour and a half on three cores.
#
# --program builds the program itself under ThreadSanitizer and runs the
# determinism table over it, short (VELORIN_DETERMINISM_RUNS, default 1 run
# with the program's own lane choice and one inline, of
# VELORIN_DETERMINISM_SECONDS, default 2 s of music); cases: the table's
# names, comma-separated (default all), and "web-write": a run that sets
# values through "/json" while the program processes music from its input
# (scripts/tsan_web_write.py). Fails on any report of a run.
#
# VELORIN_TSAN_BUILD names another build folder; JOBS (default 3) the build
# and test jobs; TARGETS the build targets.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

long=0
program=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
elif [ "${1:-}" = "--program" ]; then
  program=1
  shift
fi

build="${VELORIN_TSAN_BUILD:-$VELORIN_ROOT/build-tsan}"
jobs="${JOBS:-3}"
short="MeterRingThreads|LaneInput|ClipperProgram\.OneAndFour|Bs412Program|FrameWork|CollectThread|BlockPath"
short+="|EqualiserThreads|ChainControlWiring|MultibandEndToEnd|Bs412MeterProgram\.TheMeteredMinute"
short+="|SpectralWorkerChannels|BandLimitProgram|RdsComposite\.LaneCounts|EqualiserCurveHandOver"
# The application's own threads: the in-process application and its statics
# (scheduler and web thread bodies), the autosave while the lanes run, the
# processor against its lanes, the settings saves and preset loads of program
# runs, the RDS encoder's threads in the multiplex runs.
short+="|^Application\.|^StaticSetup\.|^AutoSaveThreads\.|^PresetScheduler\.|^Processor\.|^ProcessorFramePath\."
short+="|^SettingsExport\.|^ProgramPresets\.|^MpxOutput\.|^RdsComposite\.EveryFeature"
if [ "$program" = 1 ]; then
  programs="test_app"
elif [ "$long" = 1 ]; then
  pattern="${1:-.}"
  programs="test_app test_chain test_clipping test_dynamics test_fm test_framework test_modules test_walkers"
else
  pattern="${1:-$short}"
  # The families' end-to-end tests sit beside their unit tests: the clipper's
  # in clipping, the multiband's in dynamics, RDS in fm.
  programs="test_app test_framework test_chain test_clipping test_dynamics test_fm test_modules test_walkers"
fi
# Tests that cannot pass under ThreadSanitizer, whatever the code does: its
# own background thread is counted with the process's threads.
skipped="ChainTeardown\.EndsAnIdleWorkerOfLaneZeroOnly|ChainTeardown\.RepeatedBuildsWithLaterLanesLeaveNoThread"
flags="-fsanitize=thread -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$VELORIN_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >&2
cmake --build "$build" --parallel "$jobs" --target ${TARGETS:-velorin $programs} >&2

reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$reports/report${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
cd "$build"
status=0
if [ "$program" = 1 ]; then
  # The table's runs start the TSan build of the program (the test program
  # of this build names it); their reports go to the files below.
  work="$(mktemp -d)"
  export XDG_CACHE_HOME="$work/cache"
  "$build/velorin" -h >/dev/null 2>&1 || true
  # "web-write" names the run that sets values through "/json" while the
  # program processes; the other names are the table's.
  cases="${1:-}"
  table="$(tr ',' '\n' <<<"$cases" | grep -vx 'web-write' | paste -sd, || true)"
  if [ -z "$cases" ] || [ -n "$table" ]; then
    (cd "$work" && VELORIN_DETERMINISM_RUNS="${VELORIN_DETERMINISM_RUNS:-1}" \
       VELORIN_DETERMINISM_SECONDS="${VELORIN_DETERMINISM_SECONDS:-2}" VELORIN_DETERMINISM_CASES="$table" \
       "$build/tests/test_app" --gtest_filter='DeterminismProgram.EveryRun*') || status=$?
  fi
  if [ -z "$cases" ] || tr ',' '\n' <<<"$cases" | grep -qx 'web-write'; then
    # FM, the lane clipper and the main dynamics on; the web server's worker
    # runs the walkers while the lanes and the collect step run.
    printf '%b' "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[Common]\nExtra loudness - Enabled=1\n" \
      "[Highs Exciter]\nHighs Exciter On=1\n[Multiband Compressor]\nEnabled=1\n[Pre Compressor]\nEnabled=1\n" \
      >"$work/web-write.vnx"
    HOME="$work" /usr/bin/python3 "$VELORIN_ROOT/scripts/tsan_web_write.py" "$build/velorin" "$work/web-write.vnx" \
      "$VELORIN_ROOT/tests/data/music-a.wav" "${VELORIN_DETERMINISM_SECONDS:-2}" "$work" || status=$?
  fi
  rm -rf "$work"
else
  ctest --output-on-failure --parallel "$jobs" --timeout 900 -R "$pattern" -E "$skipped" || status=$?
fi
if compgen -G "$reports/report.*" >/dev/null; then
  echo "ThreadSanitizer reports (one file per process):" >&2
  for f in "$reports"/report.*; do
    echo "== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit "$status"
