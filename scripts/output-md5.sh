#!/usr/bin/env bash
# scripts/output-md5.sh [velorin] [input.wav]: the md5 of the program's
# output for a set of settings cases (factory, float output, bypass, four
# lanes, 48 kHz, FM with BS.412, RDS at 44.1 and 192 kHz, dehummer on and
# learning, the highs generator, hole filler and bass exciter on,
# brilliance, delossifier, old multiband, the three-band AGC with its
# separate stage, the dynamics stages alone and with FM, BS.412 and four
# lanes, and four presets). Run it with the program before and after a speed change:
# the two lists must be equal. Lane counts 2, 4 and 7 are also checked to
# give the same bytes as each other (file processing gives a one-lane CPU
# preference more lanes on a machine with two or more processors; inline
# and one-lane runs are compared in the app tests).
#
# VELORIN_OUTPUT_KEEP=folder keeps each case's output there as <case>.wav
# (for scripts/output-rms-diff.py, which sets two programs' outputs side by
# side).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
velorin="${1:-$root/build/velorin}"
input="${2:-$root/tests/data/music-a.wav}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

settings() { printf '%b' "$2" >"$work/$1.vnx"; echo "$work/$1.vnx"; }

run() {
    local name="$1"
    shift
    "$velorin" -q "$@" "$work/out.wav" >/dev/null 2>"$work/err" || {
        echo "$name: exit $?" >&2
        cat "$work/err" >&2
        exit 1
    }
    printf '%-24s %s\n' "$name" "$(md5sum <"$work/out.wav" | cut -d' ' -f1)"
    if [ -n "${VELORIN_OUTPUT_KEEP:-}" ]; then
        mkdir -p "$VELORIN_OUTPUT_KEEP"
        cp "$work/out.wav" "$VELORIN_OUTPUT_KEEP/${name// /-}.wav"
    fi
}

lanes() { settings "lanes$1" "[Velorin Configuration]\nCPU threads=$1\n"; }

fm="[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nPre-emphasize=0\n"
rds="[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nRDS signal volume=4\n"
resampled="$work/in192.wav"
/usr/bin/python3 - "$input" "$resampled" <<'EOF'
import sys, wave
# 192 kHz header over the same samples: the processor runs at that rate.
src = wave.open(sys.argv[1], "rb")
dst = wave.open(sys.argv[2], "wb")
dst.setnchannels(src.getnchannels())
dst.setsampwidth(src.getsampwidth())
dst.setframerate(192000)
dst.writeframes(src.readframes(src.getnframes()))
EOF

# The same samples as a 32-bit float WAV: float in, float out (a -b that
# contradicts a WAV's own format is refused).
floatin="$work/in-float.wav"
/usr/bin/python3 - "$input" "$floatin" <<'EOF'
import struct, sys, wave
src = wave.open(sys.argv[1], "rb")
frames = src.readframes(src.getnframes())
samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
data = struct.pack("<%df" % len(samples), *(v / 32768.0 for v in samples))
channels, rate = src.getnchannels(), src.getframerate()
fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
with open(sys.argv[2], "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
    out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
EOF

run factory "$input"
run float32 "$floatin"
run bypass "$input" -s "$(settings bypass '[Velorin Configuration]\nBypass Velorin=1\n')"
run lanes4 "$input" -s "$(lanes 4)"
run rate48000 "$input" -r 48000
run fm-bs412 "$input" -s "$(settings fmbs412 "$fm[BS412]\nEnabled=1\nHeadroom=0.15\n")"
run rds-44k1 "$input" -s "$(settings rds "$rds")"
run rds-192k "$resampled" -s "$work/rds.vnx"
run dehummer "$input" -s "$(settings pnr '[PNR]\nEnabled=1\n')"
run spectral-workers "$input" -s "$(settings spectral "[Bass Exciter]\nBass Exciter On=1\n[Highs Exciter]\nHighs Exciter On=1\n[Delossifier]\nEnabled=1\nSpectral hole filler - Enabled=1\n")"
run dehummer-learning "$input" -s "$(settings pnrlearn '[PNR]\nEnabled=1\nContinuous learning=1\n')"
run brilliance "$input" -s "$(settings brilliance '[Brightness]\nBrilliance On=1\n')"
run delossifier "$input" -s "$(settings delossifier '[Delossifier]\nEnabled=1\n')"
run old-multiband "$input" -s "$(settings oldmb '[Multiband Compressor]\nEnabled=1\n')"
run agc-3-bands-separate "$input" -s "$(settings agc3 '[Pre Compressor]\nEnabled=1\nAGC Type=AGC 1\nNumber of AGC bands=3\nNew style bass AGC=1\nNew style highs AGC=1\n')"
dynamics=""
for n in "Multiband Compressor" "Multiband Compressor 3" "Multiband Compressor 5" "Singleband Compressor" \
         "Singleband Compressor 2" "Post Agc Compressor" "Pre Compressor" "Final Limiter"; do
    dynamics="$dynamics[$n]\nEnabled=1\n"
done
dynamics="$dynamics[Common]\nExtra loudness - Enabled=1\n"
run dynamics "$input" -s "$(settings dynamics "$dynamics")"
run dynamics-fm-lanes4 "$input" -s "$(settings dynamicsfm "$dynamics$fm[BS412]\nEnabled=1\nHeadroom=0.15\n[Velorin Configuration]\nCPU threads=4\n")"
for preset in "Adaptive Bass Monster Dense" "Analog Warm Four Band" "Speech Clear" "Two Stage Loud"; do
    run "preset ${preset%% *}" "$input" -p "All/$preset"
done

# Lane counts give the same bytes.
reference=""
for n in 2 4 7; do
    sum="$(run "lanes$n" "$input" -s "$(lanes "$n")" | awk '{print $2}')"
    if [ -z "$reference" ]; then
        reference="$sum"
    elif [ "$sum" != "$reference" ]; then
        echo "lanes $n differ: $sum vs $reference" >&2
        exit 1
    fi
done
echo "lanes 2 4 7 equal      $reference"
