#!/bin/sh
# Prints the md5 of the program's output on music for a set of settings
# cases (factory, float output, bypass, four lanes, 48 kHz, FM with BS.412,
# RDS at 44.1 and 192 kHz, dehummer, the dynamics stages
# alone and with FM, BS.412 and four lanes, four presets). Run it before and after
# a change that must not alter any output and compare the two listings.
#   scripts/output-md5.sh [build] [input.wav]
set -e
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
in=$(cd "$(dirname "${2:-$here/tests/data/music-a.wav}")" && pwd)/$(basename "${2:-music-a.wav}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[Velorin Configuration]\nBypass Velorin=1\n' > bypass.vnx
printf '[Velorin Configuration]\nCPU threads=4\n' > lanes4.vnx
printf '[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[BS412]\nEnabled=1\n' > fmbs412.vnx
printf '[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nRDS PS=VELORIN\n' > rds.vnx
printf '[PNR]\nEnabled=1\n' > dehummer.vnx
for n in "Multiband Compressor" "Multiband Compressor 3" "Multiband Compressor 5" "Singleband Compressor" \
         "Singleband Compressor 2" "Post Agc Compressor" "Pre Compressor" "Final Limiter"; do
    printf '[%s]\nEnabled=1\n' "$n"
done > dynamics.vnx
printf '[Common]\nExtra loudness - Enabled=1\n' >> dynamics.vnx
cat dynamics.vnx fmbs412.vnx > dynamics-fm.vnx
printf '[Velorin Configuration]\nCPU threads=4\n' >> dynamics-fm.vnx
run() {
    name=$1; shift
    "$build/velorin" -q "$in" out.wav "$@" >/dev/null 2>&1 || { echo "$name: exit $?"; return; }
    echo "$name $(md5sum < out.wav | cut -d' ' -f1)"
}
run factory
run float32 -b 32f
run bypass -s bypass.vnx
run lanes4 -s lanes4.vnx
run rate48000 -r 48000
run fm-bs412 -s fmbs412.vnx
run rds44100 -s rds.vnx
run rds192000 -s rds.vnx -r 192000
run dehummer -s dehummer.vnx
run dynamics -s dynamics.vnx
run dynamics-fm-lanes4 -s dynamics-fm.vnx
run preset-dense -p "All/Adaptive Bass Monster Dense"
run preset-analog -p "Processing/Analog Warm Four Band"
run preset-speech -p "All/Speech Clear"
run preset-loud -p "Processing/Two Stage Loud"
