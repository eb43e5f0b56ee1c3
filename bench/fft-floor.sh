#!/usr/bin/env bash
# bench/fft-floor.sh [options] [settings.vnx ...]: the FFT floor of the
# program's chains, what their transforms alone cost, and the program's CPU
# time over it.
#
# Each settings file (default: broadcast.vnx and everything.vnx of the shared
# bench folder) runs once on `seconds` of music (music-a.wav looped) with
# bench/fft-count.c in front of FFTW (LD_PRELOAD), which counts the
# transforms by kind and size. Each size is priced with the benchmarks'
# figures on the program's own plans (VELORIN_BENCH_ESTIMATED=1):
# BM_FftForwardInverse (real, half of a forward and inverse),
# BM_FftPairComplexInverse (complex) and BM_DftForwardInverse (other
# lengths); sizes without a figure scale from the nearest by n log n. The
# floor is the sum in CPU seconds. Then the program runs `runs` times
# unpreloaded on each processor set and its CPU seconds (user + system,
# median) are set over the floor.
#
# Options:
#   -b build       build folder (default: build)
#   -p velorin     the program timed (default: the build's velorin; the
#                  counts always come from the program named here)
#   -s seconds     music length (default 60)
#   -c cpus        processor sets to time, comma-separated taskset lists
#                  joined with '/' (default "0/0-7"); "" times nothing
#   -n runs        timed runs each (default 3)
#   -k cpu         processor the pricing benchmarks run on (default 0)
#   -a other       also time this program (the one before a change), run for
#                  run alternated with the timed one, and print its figures
#                  and the pairs' CPU-time ratios (timed / other, median,
#                  least and most)
#   -C             list the callers of each size too (the ten most frequent,
#                  through addr2line)
#   -R             list instead the transforms whose input the same thread
#                  transformed at that size among its last 64 (spectra made
#                  twice), each with its caller and the first call's
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
program=""
seconds=60
cpus="0/0-7"
runs=3
priceCpu=0
callers=0
repeats=0
other=""
while getopts "b:p:s:c:n:k:a:CR" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    p) program="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    c) cpus="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    k) priceCpu="$OPTARG" ;;
    C) callers=1 ;;
    R) repeats=1 ;;
    a) other="$OPTARG" ;;
    *) sed -n '2,30p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
program="${program:-$build/velorin}"
bench="$build/bench/velorin_bench"
shared="$root/../shared/bench"
[ -d "$shared" ] || shared="/work/shared/bench"
if [ $# -eq 0 ]; then set -- "$shared/broadcast.vnx" "$shared/everything.vnx"; fi
for f in "$program" "$bench" ${other:+"$other"}; do
    [ -x "$f" ] || { echo "fft-floor: no $f (build it first)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -Wall -o "$work/fft-count.so" "$root/bench/fft-count.c" -ldl
input="$work/music.wav"
ffmpeg -v error -stream_loop -1 -i "$root/tests/data/music-a.wav" -t "$seconds" -c:a pcm_s16le "$input"

VELORIN_BENCH_ESTIMATED=1 taskset -c "$priceCpu" "$bench" \
    --benchmark_filter='BM_FftForwardInverse/|BM_FftPairComplexInverse/.*/1$|BM_DftForwardInverse/' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$work/prices.json" >/dev/null 2>"$work/bench.err" || {
    cat "$work/bench.err" >&2
    exit 1
}

for settings in "$@"; do
    name="$(basename "$settings" .vnx)"
    VELORIN_FFT_COUNT_OUT="$work/$name.counts" VELORIN_FFT_COUNT_CALLERS="$callers" \
        VELORIN_FFT_COUNT_REPEATS="$repeats" \
        LD_PRELOAD="$work/fft-count.so" "$program" -q "$input" "$work/out.wav" -s "$settings" </dev/null
    : >"$work/$name.times"
    IFS='/' read -ra sets <<<"$cpus"
    for set in "${sets[@]}"; do
        [ -n "$set" ] || continue
        for run in $(seq "$runs"); do
            /usr/bin/time -f "$set %U %S %e timed $run" -a -o "$work/$name.times" \
                taskset -c "$set" "$program" -q "$input" "$work/out.wav" -s "$settings" </dev/null
            [ -n "$other" ] || continue
            /usr/bin/time -f "$set %U %S %e other $run" -a -o "$work/$name.times" \
                taskset -c "$set" "$other" -q "$input" "$work/out.wav" -s "$settings" </dev/null
        done
    done
    /usr/bin/python3 - "$name" "$seconds" "$work/prices.json" "$work/$name.counts" "$work/$name.times" \
        "$callers$repeats" <<'EOF'
import collections, json, math, statistics, subprocess, sys

name, seconds, prices_path, counts_path, times_path, callers = sys.argv[1:]
seconds = float(seconds)
blocks = seconds * 44100 / 2048

# Seconds a transform, by kind and size.
real, complex_, dft = {}, {}, {}
for b in json.load(open(prices_path))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    t = b["cpu_time"] * unit
    parts = b["run_name"].split("/")
    if parts[0] == "BM_FftForwardInverse":
        real[1 << int(parts[1])] = t / 2
    elif parts[0] == "BM_FftPairComplexInverse":
        complex_[1 << int(parts[1])] = t
    elif parts[0] == "BM_DftForwardInverse":
        dft[int(parts[1])] = t / 2

def price(table, n):
    if n in table:
        return table[n], ""
    near = min(table, key=lambda m: abs(math.log(m) - math.log(max(n, 2))))
    scale = (n * math.log2(max(n, 2))) / (near * math.log2(near))
    return table[near] * scale, "*"

rows, callers_rows = [], []
plans_made, plan_ns = 0, 0
for line in open(counts_path):
    f = line.split()
    if f[0] == "plan":
        plans_made += int(f[4])
        plan_ns += int(f[5])
        continue
    if f[0] in ("caller", "repeat"):
        callers_rows.append((int(f[3]), f[1], int(f[2]), f[4:]))
        continue
    kind, n, howmany, count = f[0], int(f[1]), int(f[2]), int(f[3])
    table = complex_ if kind.endswith("c2c") else dft if kind.endswith("r2r") else real
    if n <= 0:
        rows.append((kind, n, howmany, count, 0.0, "?"))
        continue
    each, note = price(table, n)
    if kind.startswith("d"):
        each, note = each * 2, note + "d"  # double precision: twice the float figure
    rows.append((kind, n, howmany, count, each * howmany * count, note))

floor = sum(r[4] for r in rows)
total = sum(r[3] * r[2] for r in rows)
print(f"== {name}: {seconds:g} s of music, {blocks:.0f} blocks of 2,048 frames")
print(f"{'kind':6} {'n':>7} {'batch':>5} {'transforms':>12} {'a block':>9} {'CPU-s':>8}")
once = sum(1 for r in rows if r[3] <= 1)
for kind, n, howmany, count, cost, note in sorted(rows, key=lambda r: -r[4]):
    if count <= 1:
        continue
    print(f"{kind:6} {n:7d} {howmany:5d} {count:12,d} {count * howmany / blocks:9.1f} {cost:8.3f} {note}")
print(f"({once} kinds and sizes ran once: the specs' probe of +0 input when they are made)")
print(f"all    {'':7} {'':5} {total:12,d} {total / blocks:9.1f} {floor:8.3f}   (the floor)")
print("(* priced by n log n from the nearest size; d: twice the float figure)")
print(f"plans made: {plans_made}, {plan_ns / 1e6:.1f} ms in the planner")

times = collections.defaultdict(dict)
for line in open(times_path):
    f = line.split()
    if len(f) == 6 and not f[0].startswith("Command"):
        times[(f[0], f[4])][int(f[5])] = (float(f[1]) + float(f[2]), float(f[3]))
for (cpus, who), runs in times.items():
    cpu = statistics.median(r[0] for r in runs.values())
    wall = statistics.median(r[1] for r in runs.values())
    print(f"cpus {cpus:8} {who:5}: {cpu:7.2f} CPU-s, {wall:6.2f} s wall ({seconds / wall:5.1f}x real time), "
          f"{cpu / floor:5.2f}x the floor (median of {len(runs)})")
    if who == "timed" and (cpus, "other") in times:
        before = times[(cpus, "other")]
        ratios = sorted(runs[r][0] / before[r][0] for r in runs if r in before)
        if ratios:
            print(f"cpus {cpus:8} pairs: timed / other CPU time {statistics.median(ratios):.3f} "
                  f"({ratios[0]:.3f}-{ratios[-1]:.3f}, {len(ratios)} pairs)")

def symbol(frame):
    obj, _, off = frame.rpartition("+")
    try:
        out = subprocess.run(["addr2line", "-f", "-C", "-e", obj, off], capture_output=True, text=True).stdout
        return out.split("\n")[0].split("(")[0].replace("velorin::", "")[:60]
    except OSError:
        return frame

if callers.endswith("1"):
    print("-- spectra made twice (repeating call < its callers | first call < its callers)")
    for count, kind, n, frames in sorted(callers_rows, reverse=True)[:30]:
        names = [symbol(fr) for fr in frames]
        print(f"{kind:5} {n:6d} {count / blocks:7.2f} a block: " + " < ".join(names[:3]) + " | " +
              " < ".join(names[3:]))
elif callers == "10":
    by_size = collections.defaultdict(list)
    for count, kind, n, frames in callers_rows:
        by_size[(kind, n)].append((count, frames))
    for (kind, n), rows_ in sorted(by_size.items(), key=lambda kv: -sum(c for c, _ in kv[1])):
        print(f"-- callers of {kind} {n}")
        for count, frames in sorted(rows_, reverse=True)[:10]:
            names = [symbol(fr) for fr in frames]
            print(f"{count / blocks:9.1f} a block: " + " < ".join(names))
EOF
done
