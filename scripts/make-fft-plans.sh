#!/usr/bin/env bash
# scripts/make-fft-plans.sh [SETTINGS.vnx ...]: measures the FFT plans of
# the program's transforms on this machine and writes them to
# platform/FftFixedPlans.txt, the fixed plans the FFT kit builds in. Runs
# the output-md5 list's cases, every factory preset and the given settings
# files over the first seconds of tests/data/music-a.wav, each with its plans measured (FFTW's
# patient planner, no buffered plans); the plans of one run serve the
# next. Every output byte of the program follows these plans: run it only
# to change them, on an otherwise idle machine, then rebuild and take the
# new output hashes (see bench/NOTES.md). The machine's FFTW version and
# SIMD code are part of the plans: machines whose FFTW refuses them run
# FFTW's estimated plans.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ninja -C "$root/build" velorin velorin-fft-plans >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
state="$work/wisdom"
wrapper="$work/velorin"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/build/velorin-fft-plans" "$state" >"$wrapper"
chmod +x "$wrapper"
# The first 4 s of the music: every transform a run makes is planned in
# its first blocks.
input="$work/in.wav"
/usr/bin/python3 - "$root/tests/data/music-a.wav" "$input" <<'EOF'
import sys, wave
src = wave.open(sys.argv[1], "rb")
dst = wave.open(sys.argv[2], "wb")
dst.setparams(src.getparams())
dst.writeframes(src.readframes(4 * src.getframerate()))
EOF

"$root/scripts/output-md5.sh" "$wrapper" "$input" >/dev/null
# The preset list ends with a non-zero exit (no preset was named).
presets="$("$root/build/velorin" -p All 2>&1 || true)"
sed -n 's/^  All\///p' <<<"$presets" | while IFS= read -r preset; do
    "$wrapper" -q "$input" "$work/out.wav" -p "All/$preset" >/dev/null 2>&1
done
for settings in "$@"; do
    "$wrapper" -q "$input" "$work/out.wav" -s "$settings" --mpx "$work/mpx.wav" >/dev/null
done
# The single-precision part: the program makes no double-precision specs.
/usr/bin/python3 - "$state" "$root/platform/FftFixedPlans.txt" <<'EOF'
import sys
text = open(sys.argv[1], encoding="ascii").read()
# The store's machine line, then the single- and double-precision wisdom.
single = text.split("\n", 1)[1].split("\x1e")[0]
assert single.startswith("(fftw-") and " fftwf_wisdom " in single.splitlines()[0]
open(sys.argv[2], "w", encoding="ascii").write(single.rstrip("\n") + "\n")
EOF
echo "platform/FftFixedPlans.txt: $(($(wc -l <"$root/platform/FftFixedPlans.txt") - 2)) plans"
