#!/usr/bin/env bash
# scripts/codec-receiver-soak.sh: the outside receiver's music run over 60 s
# (or $1 seconds; the suite streams 12): the program streams music at 192 kHz
# with FM, stereo, RDS and RDS2 to a loopback listener, the receiver written
# from the stream format rebuilds the multiplex, which must match --mpx
# within 35 dB (mono and stereo, every second above 30 dB), its RDS reads
# back, and the run decodes again with 5 % of the data packets dropped and
# restored from redundancy; then the GPS stamping run over 90 s (or $2; the
# suite streams 50), stamps from a simulated NMEA source. Needs a built tree
# in build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$root/build/tests/run"
cd "$root/build/tests/run"
export XDG_CACHE_HOME="$root/build/tests/run/cache"
VELORIN_CODEC_SOAK_SECONDS="${1:-60}" \
    "$root/build/tests/test_codec" --gtest_filter='OutsideReceiver.MusicStreamRebuildsTheProgramsMultiplexAndItsRds'
VELORIN_GPS_SOAK_SECONDS="${2:-90}" \
    "$root/build/tests/test_codec" --gtest_filter='OutsideReceiver.GpsStampsAdvanceWithTheSampleClock'
