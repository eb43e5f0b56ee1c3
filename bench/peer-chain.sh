#!/usr/bin/env bash
# bench/peer-chain.sh [options]: the program's broadcast chain against two
# general-purpose audio tools doing comparable work on the same music.
#
# Three jobs, each on `seconds` of music (music-a.wav looped, 44.1 kHz 16-bit
# stereo), each pinned with taskset to every processor set, `runs` times,
# run for run alternated (so the load of a shared machine falls on all three
# alike):
#   velorin   build/velorin -q in.wav out.wav -s broadcast.vnx (the shared
#             bench folder's broadcast chain)
#   ffmpeg    a ten-filter chain: highpass, three equalizer bands,
#             a wideband acompressor, a two-band acrossover split with an
#             acompressor on each band, amix back together, alimiter
#             (-threads 1 -filter_threads N, N = the set's processor count)
#   sox       a five-band mcompand (crossovers at 100, 400, 1600 and 6400 Hz)
# Printed: the median wall and CPU (user + system) seconds of each job on
# each set, times real time (seconds / wall), and velorin's wall over each
# tool's (medians of the run-for-run ratios).
#
# Options:
#   -b build    build folder (default: build)
#   -s seconds  music length (default 60)
#   -c cpus     processor sets, comma-separated taskset lists joined with '/'
#               (default "0/0-7")
#   -n runs     runs of each job on each set (default 5)
#   -f file     the velorin settings file (default: broadcast.vnx)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
seconds=60
cpus="0/0-7"
runs=5
shared="$root/../shared/bench"
[ -d "$shared" ] || shared="/work/shared/bench"
settings="$shared/broadcast.vnx"
while getopts "b:s:c:n:f:" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    c) cpus="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    f) settings="$OPTARG" ;;
    *) sed -n '2,26p' "$0" >&2; exit 2 ;;
    esac
done
program="$build/velorin"
for tool in ffmpeg sox; do
    command -v "$tool" >/dev/null || { echo "peer-chain: no $tool (apt-get install $tool)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "peer-chain: no $program (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
input="$work/music.wav"
ffmpeg -nostdin -v error -stream_loop -1 -i "$root/tests/data/music-a.wav" -t "$seconds" -ar 44100 -ac 2 \
    -c:a pcm_s16le "$input" </dev/null

graph="highpass=f=30,"
graph+="equalizer=f=80:t=q:w=1:g=3,equalizer=f=2500:t=q:w=1.5:g=-2,equalizer=f=10000:t=q:w=1:g=2,"
graph+="acompressor=threshold=0.125:ratio=3:attack=20:release=250,"
graph+="acrossover=split=250[lo][hi];"
graph+="[lo]acompressor=threshold=0.1:ratio=4:attack=30:release=300[lc];"
graph+="[hi]acompressor=threshold=0.1:ratio=3:attack=5:release=100[hc];"
graph+="[lc][hc]amix=inputs=2:normalize=0,alimiter=limit=0.9:attack=5:release=50"

runJob() {  # job set run
    local job="$1" set="$2" run="$3" n
    n="$(taskset -c "$set" nproc)"
    case "$job" in
    velorin)
        /usr/bin/time -f "$job $set %U %S %e $run" -a -o "$work/times" \
            taskset -c "$set" "$program" -q "$input" "$work/velorin.wav" -s "$settings" </dev/null ;;
    ffmpeg)
        /usr/bin/time -f "$job $set %U %S %e $run" -a -o "$work/times" \
            taskset -c "$set" ffmpeg -nostdin -v error -y -threads 1 -filter_threads "$n" -i "$input" \
            -filter_complex "$graph" -c:a pcm_s16le "$work/ffmpeg.wav" ;;
    sox)
        /usr/bin/time -f "$job $set %U %S %e $run" -a -o "$work/times" \
            taskset -c "$set" sox -q "$input" "$work/sox.wav" mcompand \
            "0.005,0.1 -47,-40,-34,-34,-17,-33" 100 \
            "0.003,0.05 -47,-40,-34,-34,-17,-33" 400 \
            "0.000625,0.0125 -47,-40,-34,-34,-15,-33" 1600 \
            "0.0001,0.025 -47,-40,-34,-34,-31,-31,-0,-30" 6400 \
            "0,0.025 -38,-31,-28,-28,-0,-25" gain -3 </dev/null ;;
    esac
}

: >"$work/times"
IFS='/' read -ra sets <<<"$cpus"
for set in "${sets[@]}"; do
    [ -n "$set" ] || continue
    for run in $(seq "$runs"); do
        for job in velorin ffmpeg sox; do runJob "$job" "$set" "$run"; done
    done
done

/usr/bin/python3 - "$seconds" "$work/times" <<'EOF'
import collections, statistics, sys

seconds = float(sys.argv[1])
rows = collections.defaultdict(dict)
for line in open(sys.argv[2]):
    f = line.split()
    if len(f) != 6:
        continue
    job, cpus, user, system, wall, run = f
    rows[(cpus, job)][run] = (float(user) + float(system), float(wall))
sets = sorted({k[0] for k in rows}, key=lambda s: (len(s), s))
print(f"{'cpus':<6} {'job':<8} {'wall s':>8} {'x real':>7} {'cpu s':>7} {'velorin/job wall':>17}")
for cpus in sets:
    mine = rows.get((cpus, "velorin"), {})
    for job in ("velorin", "ffmpeg", "sox"):
        r = rows.get((cpus, job))
        if not r:
            continue
        wall = statistics.median(v[1] for v in r.values())
        cpu = statistics.median(v[0] for v in r.values())
        ratios = [mine[k][1] / v[1] for k, v in r.items() if k in mine and v[1] > 0]
        ratio = f"{statistics.median(ratios):.3f} ({min(ratios):.2f}-{max(ratios):.2f})" if job != "velorin" and ratios else ""
        print(f"{cpus:<6} {job:<8} {wall:8.3f} {seconds / wall:7.1f} {cpu:7.2f} {ratio:>17}")
EOF
