#!/usr/bin/python3
"""The stage meters of the panel show what their stages measure while music
plays through the running program (build/velorin -w PORT - -), read back
through "/update" as the browser reads them: once with every owning stage
switched on by a settings file, where each meter must show a plausible
value that changes over the reads (and again for the stages switched on
through "/json" that cannot run beside those), and once with the default
settings, where the stages are off and each meter shows no level ("--") or
is not shown at all.

Usage: stage_meters_test.py VELORIN MUSIC.wav
"""
import os
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_meters_test import FAILURES, check, meter_bars, serve  # noqa: E402

# The stages on: the advanced clipper with its de-esser, the bass stages,
# the declipper, the hole filler detecting lossy coding, the Bass EQ, and
# BS.412 limiting with its hot compressor on the FM output.
STAGES_ON = """[Common]
Extra loudness - Enabled=1
Extra loudness - De-esser limit=60000
[FM Transmitter]
Enabled=1
Stereo encoder enabled=1
[BS412]
Enabled=1
Hot Compressor Enabled=1
[Bass Boost]
Enabled=1
[Bass Clipper]
Enabled=1
[Basspeltozer]
Enabled=1
[Declipper]
Enabled=1
[Delossifier]
Enabled=1
[True Bass]
Enabled=1
Sub Bass Boost Enabled=1
PEQ 30 Hz=12
PEQ 33 Hz=12
PEQ 36 Hz=12
PEQ 40 Hz=12
PEQ 44 Hz=12
PEQ 49 Hz=12
PEQ 53 Hz=12
PEQ 58 Hz=12
PEQ 64 Hz=12
PEQ 70 Hz=9
PEQ 77 Hz=9
PEQ 84 Hz=9
Threshold=1024
Compressor Effect strength=4
[Spectrum Bass Correction]
Enabled=1
Number of bands=4
Effect strength band 1=1
Effect strength band 2=1
Effect strength band 3=1
Max boost band 1=6
Max boost band 2=6
Max boost band 3=6
Max cut band 1=-6
Max cut band 2=-6
Max cut band 3=-6
"""
STAGES_OFF = "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n"

# Meter id, bars, what it shows, the plausible range of its values, and
# whether the values must change over the reads (the music is not lossy
# coded, so the lossy-coding detection keeps its score).
METERS = [
    (215, 2, "advanced clipper output (gain)", 0.05, 1.5, True),
    (213, 2, "advanced clipper bass clip", 0.0, 2.0, True),
    (214, 1, "de-esser (highs over its limit)", 0.001, 1.0001, True),
    (1125, 2, "Immersive Bass level", 0.0, 4.0, True),
    (1126, 2, "Bass Boost output level", 0.0001, 4.0, True),
    (1124, 2, "bass clipper output to input ratio", 0.05, 1.5, True),
    (1153, 2, "True Bass band 1 level", 0.0, 4.0, True),
    (1155, 2, "True Bass band 2 level", 0.0, 4.0, True),
    (182, 2, "Sub Bass Boost compressor gain", 0.01, 20.0, True),
    (173, 2, "Sub Bass Boost effect", 0.0, 20.0, True),
    (1132, 2, "declipper input and output peaks", 0.001, 4.0, True),
    (1041, 2, "BS.412 hot compressor gain", 0.01, 20.0, True),
    (1285, 1, "MPEG-ness", 0.0, 1.0001, False),
    (298, 2, "Bass EQ band 1 gain", 0.01, 20.0, True),
    (1608, 2, "Bass EQ band 2 gain", 0.01, 20.0, True),
]
# A second set of stages, switched on through "/json": the legacy AGC with
# the compressor after it, the old multiband and the old wideband
# compressor, Stereo Boost, Stereo Image and the stereo delay. The
# compressors may rest at unity gain, the stereo delay's input width at the
# top of its bar.
MORE_SWITCHES = {25: 1, 4952: "AGC 1", 1260: 1, 33: 1, 281: 1, 227: 1, 226: 1, 2800: 1}
MORE_METERS = [
    (10849, 2, "compressor after the AGC gain", 0.01, 1.0001, False),
    (10279, 2, "old wideband compressor gain", 0.01, 1.0001, False),
    (10024, 2, "old multiband band 1 gain", 0.01, 1.0001, True),
    (10273, 1, "Stereo Boost side share", 0.0, 1.0, True),
    (10651, 1, "Stereo Boost output side share", 0.0, 1.0, True),
    (10274, 1, "Stereo Image phase", 0.0, 1.0, True),
    (10655, 1, "Stereo Image output width", 0.0, 1.0, True),
    (10673, 1, "stereo delay input width", 0.0, 1.0, False),
    (10674, 1, "stereo delay extra stereo", 0.0, 1.0, True),
]


def readings(reads, pid, bars):
    """Per read: None when the meter is not shown, else its newest values."""
    out = []
    for r in reads:
        if pid not in r or not r[pid][0] & 1:
            out.append(None)
        else:
            out.append(meter_bars(r[pid][1], bars))
    return out


def main():
    binary, music = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with wave.open(music) as w:
        pcm = w.readframes(w.getnframes())
    ids = [m[0] for m in METERS]

    for settings, switches, meters, what in ((STAGES_ON, {}, METERS, "stages on"),
                                             (STAGES_OFF, MORE_SWITCHES, MORE_METERS, "more stages on")):
        reads = serve(binary, pcm, settings, switches, [m[0] for m in meters], what)
        for pid, bars, what, low, high, changes in meters:
            got = readings(reads, pid, bars)
            values = [v for v in got if v is not None]
            check(len(values) == len(reads) and all(low <= x <= high for v in values for x in v)
                  and (len({tuple(v) for v in values}) > 1 or not changes),
                  "%s (%d): shown, plausible%s while its stage runs %s"
                  % (what, pid, " and changing" if changes else "", [["%.4f" % x for x in v] for v in values]))

    ids += [m[0] for m in MORE_METERS]
    reads = serve(binary, pcm, STAGES_OFF, {}, ids, "stages off")
    for pid, bars, what, _, _, _ in METERS + MORE_METERS:
        got = readings(reads, pid, bars)
        check(all(v is None or all(x < 0.0 for x in v) for v in got),
              "%s (%d): no level while its stage is off %s" % (what, pid, got))
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
