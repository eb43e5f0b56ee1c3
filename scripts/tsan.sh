#!/usr/bin/env bash
# scripts/tsan.sh: builds a tree with ThreadSanitizer (build-tsan/) and runs
# the tests that drive the frame path's threads under it: lanes against the
# collect step, the meters and display rings against their writers, the
# walkers writing settings while lanes run, the hole filler's channels, the
# lane-count comparisons, the codec's threads. Fails on any report, also
# one from a program run that a test started (those go to files and are
# printed at the end).
#
#   scripts/tsan.sh [--long] [ctest -R pattern]
#   scripts/tsan.sh --program [cases]
#
# The default set: the tests above, the web server's tests (its threads in
# process and the program serving on loopback), the determinism table short
# (one run of each case and one with two lanes, on 2 s of music), then the
# program itself on 3 s of music with the bench's broadcast chain
# (bench/data/broadcast.vnx) and with every stage on
# (bench/data/everything.vnx), once with its own lane choice and once
# inline. It takes a few minutes once built. --long runs every test of the
# programs that start threads (app, chain, clipping, dynamics, fm,
# engine, modules, walkers): about an hour and a half on three cores.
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
# The codec's threads: its logger, the sender's queue and destination
# thread, their start signals and the bounded stop, the encoder thread.
short+="|^(CorvexLogger|CodecSemaphore|PacketSender|TrpSender|CorvexOutput|AudioSource|MpxCodecFeed)\."
short+="|^(CodecLogProgram|CodecProgram)\."
# The web server: its request worker and socket threads, the program
# serving pages and streams while it processes.
short+="|^(AllowList|HttpGetClient|HttpRoutes|JsonProtocol|ObjectsScript|PresetProgram|ServerGraphWorkspace)\."
short+="|^(ServerInProcess|StreamProgram|WebLoad|WebSocket|WebSocketFrames|WebStreamLoad|WidgetStream)\."
# The determinism table through the program (short: see below).
short+="|^DeterminismProgram\."
if [ "$program" = 1 ]; then
  programs="test_app"
elif [ "$long" = 1 ]; then
  pattern="${1:-.}"
  programs="test_app test_chain test_clipping test_dynamics test_fm test_core test_engine test_modules test_walkers"
else
  pattern="${1:-$short}"
  # The families' end-to-end tests sit beside their unit tests: the clipper's
  # in clipping, the multiband's in dynamics, RDS in fm.
  programs="test_app test_core test_engine test_chain test_clipping test_dynamics test_fm test_modules test_walkers"
  programs+=" test_codec test_web"
fi
# Tests that cannot pass under ThreadSanitizer, whatever the code does: its
# own background thread is counted with the process's threads.
skipped="ChainTeardown\.EndsAnIdleWorkerOfLaneZeroOnly|ChainTeardown\.RepeatedBuildsWithLaterLanesLeaveNoThread"
skipped+="|CorvexOutput\.RuntimeBuiltAndTornDownTwentyTimesLeavesNoThread"
# The program must keep up with three times real time, which it does not
# under ThreadSanitizer (its codec input overflows instead).
skipped+="|CodecLogProgram\.FullSenderQueueIsSaidOnceAndItsLossesCounted"
# Every factory preset through the program twice runs past its 300 s
# limit under ThreadSanitizer (the bench chains and the determinism table
# cover the program's threads); the two web load tests bound the growth of
# the resident memory, which counts the sanitizer's shadow memory too, and
# the reply time.
skipped+="|ProgramPresets\.EveryPresetGivesFiniteRepeatableAudio"
skipped+="|WebStreamLoad\.EightSessionsPollAPageWhileJsonIsServedAndAudioRuns"
skipped+="|WebLoad\.WebSocketAndHttpClientsWhileAudioRunsThroughThePipe"
flags="-fsanitize=thread -fno-omit-frame-pointer"
# -O1 with line tables only, as in scripts/sanitize.sh: every frame of a
# report keeps its file and line, at half the build time of -O2 -g.
optimise="-O1 -g1 -DNDEBUG"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$VELORIN_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >&2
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
  # The determinism table short, unless the caller asks for more.
  VELORIN_DETERMINISM_RUNS="${VELORIN_DETERMINISM_RUNS:-1}" \
    VELORIN_DETERMINISM_SECONDS="${VELORIN_DETERMINISM_SECONDS:-2}" \
    ctest --output-on-failure --parallel "$jobs" --timeout 900 -R "$pattern" -E "$skipped" || status=$?
  if [ "$long" = 0 ] && [ -z "${1:-}" ]; then
    # The program on 3 s of music with the bench's chains, with its own lane
    # choice and inline ("CPU threads=1"); each run must end with status 0.
    work="$(mktemp -d)"
    export XDG_CACHE_HOME="$work/cache"
    /usr/bin/python3 - "$VELORIN_ROOT/tests/data/music-a.wav" "$work/music.wav" 3 <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, fmt, pcm = 12, None, None
while at + 8 <= len(data):
    size = struct.unpack_from("<I", data, at + 4)[0]
    if data[at:at + 4] == b"fmt ":
        fmt = data[at + 8:at + 8 + size]
    elif data[at:at + 4] == b"data":
        pcm = data[at + 8:at + 8 + size]
    at += 8 + size + (size & 1)
channels, rate = struct.unpack_from("<HI", fmt, 2)
align = struct.unpack_from("<H", fmt, 12)[0]
pcm = pcm[:rate * align * int(sys.argv[3])]
with open(sys.argv[2], "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(pcm)) + b"WAVE")
    out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
    out.write(b"data" + struct.pack("<I", len(pcm)) + pcm)
PY
    for chain in broadcast everything; do
      cp "$VELORIN_ROOT/bench/data/$chain.vnx" "$work/$chain.vnx"
      printf '\n[Velorin Configuration]\nCPU threads=1\n' | cat "$work/$chain.vnx" - >"$work/$chain-inline.vnx"
      for settings in "$chain" "$chain-inline"; do
        echo "tsan.sh: the program with $settings.vnx" >&2
        (cd "$work" && HOME="$work" "$build/velorin" -q music.wav "$settings.wav" -s "$settings.vnx") || {
          echo "tsan.sh: the program with $settings.vnx failed" >&2
          status=1
        }
      done
    done
    rm -rf "$work"
  fi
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
