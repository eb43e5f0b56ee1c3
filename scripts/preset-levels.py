#!/usr/bin/python3
"""Preset levels: writes the level keys of the factory presets (presets/*/*.vnx)
from one table, and calibrates the output level of the presets whose name
gives a loudness ("... -16 LUFS") by measurement.

The .vnx files stay the source the build embeds; this script only sets the
keys the table below names, in place, each at its sorted position in its
section, and leaves every other line as it is.

    scripts/preset-levels.py               # write the table's keys
    scripts/preset-levels.py --calibrate   # and set "Post amplifier" of the
                                           # loudness presets by measurement
    scripts/preset-levels.py --ceiling     # and report the true peak of the
                                           # processing presets against their
                                           # ceiling

Level design, shared by every processing preset:
- The AGC ("Pre Compressor") rides the programme with Drive 31.6 (+30 dB, its
  whole gain range): it lifts a quiet source and holds a loud one at its
  target, so the output no longer follows the input gain. Its release gate
  ("Gate level" 128, -48 dB) only holds the gain in near silence: at the
  factory -36 dB it held quiet programme (music or speech 20 dB down) 1 to
  1.8 LU under the rest. The preset's own
  AGC speeds, multiband drive, density and clipper drive keep its character.
- The speech presets' AGC side chain weights the presence band (+8 dB from
  1.5 kHz; +4 dB on Audiobook, Streaming Speech and Speech Clear, +6 dB on
  Voice Presenter Natural and +7 dB on Podcast Speech, whose AGC read bright
  music louder at +8), so that speech and music leave at about the same
  loudness.
- "Post amplifier" (after the final limiter) sets the integrated loudness of
  the presets that name one. The calibration runs each track of --music
  (the speech presets each of --speech, else speech by espeak-ng) at 0 dB
  input, measures the output with libebur128 (scripts/preset-report.py's
  meter) and scales the post amplifier until the middle of the lowest and
  highest track loudness is within 0.05 LU of the name's:

      scripts/preset-corpus.sh
      scripts/preset-levels.py Processing/R128 Processing/Streaming --calibrate \
          --music build/corpus/music-*.wav --speech build/corpus/speech-*.wav
- Every processing preset holds its audio output at or under
  PEAK_CEILING_DBTP by limiting: "True peak limit" on with "True peak
  ceiling" at PEAK_CEILING_DBTP, the output's last step (after the post
  amplifier, outside the multiplex, so the FM presets' deviation and MPX
  power stay as they are). The limiter reads the peaks between the samples
  at eight points per sample and holds them on any input, so the ceiling
  no longer depends on the music it was measured on. "Post amplifier"
  keeps the level the earlier calibration gave it (the presets' loudness
  stays). The ceiling is under the loudness normaliser's -1.5 dBTP
  (loudnorm TP=-1.5, the report's first reference), so that the presets
  are compared with the references at equal or lower true peak.
- The presets that clip with the advanced clipper remove the DC the
  asymmetric clipping leaves ("Extra loudness - Forcibly remove DC
  component caused by Loudness").
- The ceiling step (--ceiling) measures the true peak of the music (looped
  to 60 s, as in the report) at 0 and +6 dB input (libebur128) and reports
  it against the ceiling; it changes no file.
"""
import argparse
import fnmatch
import math
import os
import re
import subprocess
import sys
import tempfile
import importlib.util

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (pattern over "Category/Name", {(section, key): value}); every row that
# matches a preset applies, later rows over earlier ones.
PEAK_CEILING_DBTP = -1.7

LEVEL_TABLE = [
    # The audio output's true-peak ceiling, held by limiting, and the DC the
    # advanced clipper's asymmetric clipping leaves taken out.
    ("Processing/*", {("Common", "True peak limit"): "1", ("Common", "True peak ceiling"): "%g" % PEAK_CEILING_DBTP,
                      ("Common", "Extra loudness - Forcibly remove DC component caused by Loudness"): "1"}),
    # "Gate level" is stored in the detector the adaptive AGC's band 2 shares,
    # so the preset names that key too.
    ("Processing/*", {("Pre Compressor", "Drive"): "31.6", ("Pre Compressor", "Gate level"): "128",
                      ("Pre Compressor", "Adaptive - Input gate slowdown band 2"): "128"}),
    # The FM output builds its multiplex behind the advanced clipper: every FM
    # preset has it on (the classical ones at their own gentle drive).
    ("Processing/FM *", {("Common", "Extra loudness - Enabled"): "1",
                         ("Preset info", "Contains Advanced Clipper settings"): "1"}),
    # The classical presets clip gently: at 0.8 a steady 1 kHz tone moved by
    # 8.2 dB under the bass bursts, at 0.6 by 4.1 dB (and 2.4 LU quieter).
    ("Processing/FM Classical *", {("Common", "Extra loudness"): "0.6"}),
    # CHR and dance hold no second multiband (Multiband Compressor 5, taken
    # out of their files): with it a steady 60 Hz tone left with THD+N
    # -27.7 dB, without it -30.6 dB (its drive, density, limiters and mix
    # did not move it).
    # Sports without the wideband compressor (Singleband Compressor 2, ratio
    # 4): with it a steady 60 Hz tone left with THD+N -28.7 dB, without it
    # -30.5 dB.
    ("Processing/FM Sports *", {("Singleband Compressor 2", "Enabled"): "0"}),
    # R128 speech rides slower: speech then music jumped by 2.18 LU at an
    # AGC attack of 800 ms, 1.86 LU at 2000 ms.
    ("Processing/R128 Speech *", {("Pre Compressor", "Attack (time to drop 86%% in ms)"): "2000"}),
    # DAB+ talk clips like the FM talk preset: speech then music jumped by
    # 2.16 LU without the advanced clipper, 1.70 LU with it at 1.2; at 0.9,
    # with its low level boost on, the drum track's kicks flat over 5
    # samples (18 at 1.2).
    ("Processing/DAB+ Talk", {("Common", "Extra loudness - Enabled"): "1", ("Common", "Extra loudness"): "0.9",
                              ("Preset info", "Contains Advanced Clipper settings"): "1"}),
    # The classical AGCs ride without the attack speed-up and the low-CPU
    # detector, which follow a 60 Hz tone into the gain: THD+N of a 60 Hz
    # tone -33.6 dB with them, -43 dB without.
    ("Processing/*Classical *", {("Pre Compressor", "Speedup start of attack"): "0",
                                 ("Pre Compressor", "Low CPU"): "0"}),
    # Their output high-pass is the minimum-phase one. The phase-linear one
    # is a gain per bin of 2048-point blocks (at 44.1 kHz, 30 Hz: bin 1 x
    # 0.607, bin 0 x 0.0607, every other bin 1): the part of a 60 Hz tone
    # (bin 2.8) that leaks into bins 0 and 1 is taken away block by block,
    # which returns as sidebands of the block rate (21.5 Hz) at
    # 60 - 2 x 21.5 = 17 Hz and 3 x 21.5 - 60 = 4.6 Hz: THD+N -58.5 dB with
    # every other stage off, -76 dB with the minimum-phase one. That is the
    # filter as designed ("Always phase linear - causes artifacts at lower
    # latency values"), not a fault of its blocks.
    ("Processing/*Classical *", {("Output Filter", "Highpass filter linearity"): "No"}),
    # Soft AC and jazz keep 2 LU of loudness range or more: less multiband
    # density (over 60 s of music at 0 dB, Soft AC at 0.7: 1.75 LU, at 0.5:
    # 2.34 LU; jazz at 0.8: 1.98 LU, at 0.6: 2.55 LU).
    ("Processing/FM Soft AC *", {("Multiband Compressor 3", "Density"): "0.5"}),
    ("Processing/FM Jazz *", {("Multiband Compressor 3", "Density"): "0.6"}),
]

# The speech presets: their AGC reads its level through a side chain that
# weights the presence band as loudness does, and their loudness is set on
# speech. With the plain side chain synthetic speech came out 2.5-3.4 LU
# louder than music at the same input loudness (the AGC reads RMS, speech
# carries its energy where the loudness weighting lifts it).
SPEECH_PRESETS = ["Processing/Podcast *", "Processing/Audiobook *", "Processing/Voice *", "Processing/R128 Speech *",
                  "Processing/Speech Clear", "Processing/Streaming Speech *", "Processing/DAB+ Talk",
                  "Processing/FM News Talk *"]
# The side chain's curve points from 700 Hz up: +8 dB from 1.5 kHz, rising
# on a log scale from 0 dB at 700 Hz.
SIDE_CHAIN_POINTS = [
    706, 727, 750, 773, 797, 821, 847, 873, 900, 928, 956, 986, 1016, 1048, 1080, 1113, 1148, 1183, 1220, 1257,
    1296, 1336, 1377, 1420, 1464, 1509, 1555, 1603, 1653, 1704, 1757, 1811, 1867, 1924, 1984, 2045, 2108, 2173,
    2240, 2309, 2381, 2454, 2530, 2608, 2689, 2772, 2857, 2945, 3036, 3130, 3227, 3326, 3429, 3535, 3644, 3756,
    3872, 3992, 4115, 4242, 4373, 4508, 4647, 4791, 4939, 5091, 5248, 5410, 5577, 5749, 5927, 6110, 6298, 6493,
    6693, 6900, 7113, 7333, 7559, 7792, 8033, 8281, 8536, 8800, 9072, 9352, 9640, 9938, 10245, 10561, 10887,
    11223, 11570, 11927, 12295, 12674, 13066, 13469, 13885, 14313, 14755, 15211, 15680, 16164, 16663, 17178,
    17708, 18255, 18818, 19399, 19998, 20615, 21252, 21908, 22584, 23281,
]
PRESENCE_DB = 8.0


def presence_side_chain(presence_db=PRESENCE_DB):
    keys = {("Pre Compressor", "Peq On"): "1"}
    for f in SIDE_CHAIN_POINTS:
        db = presence_db if f >= 1500 else presence_db * math.log(f / 700) / math.log(1500 / 700)
        keys[("Pre Compressor", "PEQ %d Hz" % f)] = "%g" % round(db, 1)
    return keys


LEVEL_TABLE += [(pattern, presence_side_chain()) for pattern in SPEECH_PRESETS]
# Audiobook, Streaming Speech and Speech Clear weight it by half (+4 dB):
# at +8 dB the AGC read bright music louder than its loudness and the
# level-change file's sections left up to 2.6 LU apart (the jazz excerpt's
# bright +6 dB section lowest), at +4 dB at most 1.6 LU (Speech Clear, with
# its low-level boost, 1.95). Podcast Speech does not go as far: at +4 dB
# its music's bass left 1.9 dB under the input's balance on the corpus (1.5
# at +8).
LEVEL_TABLE += [(pattern, presence_side_chain(PRESENCE_DB / 2)) for pattern in (
    "Processing/Audiobook *", "Processing/Streaming Speech *", "Processing/Speech Clear")]
# Podcast Speech at +7 dB: the jazz excerpt's bright +6 dB section of the
# level-change file left 1.6 LU under the rest (2.0 at +8 dB); +6 dB took
# the least loudness range kept on the corpus from 0.089 to 0.070.
LEVEL_TABLE += [("Processing/Podcast Speech *", presence_side_chain(PRESENCE_DB - 1))]
# Voice Presenter Natural weights it by three quarters (+6 dB): at +8 dB
# the jazz excerpt's bright +6 dB section left 2.4 LU under its -12 dB one,
# at +4 dB the music's range kept fell by 0.026.
LEVEL_TABLE += [("Processing/Voice Presenter Natural", presence_side_chain(PRESENCE_DB * 3 / 4))]

# Bass bursts must not pump the programme: the AGC reads its level through
# a side chain 9 dB down (the most the curve takes) below 85 Hz. A steady
# 1 kHz tone under 60 Hz bursts 18 dB above it (the report's pumping
# signal) dropped 15 dB under each burst with the plain side chain (FM Pop
# 50us: 18 dB peak to peak), 10 dB with the cut; the rest is the output
# limiting. The AGC keeps one band: a bass band of its own took pumping
# down to 8 dB, but it lifted a steady 60 Hz tone into the output's hard
# limit (THD+N -28 dB against the FM presets' -30 dB) and, with two bands,
# the AGC ran out of gain on music 20 dB down (Streaming Music -16 LUFS:
# spread 1.3 LU).
BASS_CUT_POINTS = [10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                   35, 36, 37, 38, 39, 40, 42, 43, 44, 46, 47, 49, 50, 52, 53, 55, 57, 58, 60, 62, 64, 66, 68, 70, 72,
                   74, 77, 79, 81]
BASS_CUT_DB = -9.0


def bass_insensitive_agc():
    keys = {("Pre Compressor", "Peq On"): "1", ("Pre Compressor", "Number of AGC2 bands"): "1"}
    for f in BASS_CUT_POINTS:
        keys[("Pre Compressor", "PEQ %d Hz" % f)] = "%g" % BASS_CUT_DB
    return keys


LEVEL_TABLE.insert(1, ("Processing/*", bass_insensitive_agc()))

# The loud formats (the FM music and talk presets, DAB+, HD Radio, the loud
# and bass presets, AM and the community and stream presets built like
# them): clean loud bass. Measured on the corpus (scripts/preset-corpus.sh,
# scripts/preset-sound.py) with FM Pop 50us.
LOUD_PRESETS = ["Processing/FM *", "Processing/DAB+ *", "Processing/HD Radio Digital", "Processing/Loud and Proud",
                "Processing/Two Stage Loud", "Processing/Adaptive Bass Monster *", "Processing/Analog Warm Four Band",
                "Processing/Vintage AM Sound", "Processing/Community Radio", "Processing/Low Bitrate Stream",
                "Processing/Voice DJ Punchy"]
# No output hard limiter: it held the output at 0.75 of full scale behind the
# clipper, a gain that follows each peak within a few samples, so a steady
# 60 Hz tone came out with THD+N -31 dB (-43 dB without it) and the kicks
# with flat tops; the true-peak limit at the end holds the peaks instead
# (the output 0.9 LU louder).
LEVEL_TABLE += [(pattern, {("Common", "Hard limit output"): "0"}) for pattern in LOUD_PRESETS]
# Except where the true-peak limit alone leaves a file that starts at full
# level over its ceiling: the output is cut from the processing delay on, so
# the first kept samples follow the filters' lead-in, which the limit saw and
# the file does not hold; played after silence they read 0.1 to 0.25 dB over
# the ceiling (tests/presets/true_peak_ceiling_test.py, its first section).
# DAB+ Music leaves it off: with its low level boost on the hard limiter
# squared the kicks (flat over 25 samples, 7 without it), and the true-peak
# limit now takes a file's first and last frames as a start from and an end
# into silence.
HARD_LIMITED_LOUD_PRESETS = ["Processing/Loud and Proud", "Processing/Low Bitrate Stream", "Processing/Two Stage Loud"]
# And the FM presets: the multiplex is taken before the true-peak limit, so
# without the hard limiter the stereo encoder's last safety held 2.3 to 3.7 %
# of the multiplex's samples at full deviation behind FM Pop 50us
# (MpxPeak.HostileProgrammeNeverTakesTheMultiplexOverFullDeviation, under 1 %
# with it).
HARD_LIMITED_LOUD_PRESETS += ["Processing/FM *"]
LEVEL_TABLE += [(pattern, {("Common", "Hard limit output"): "1"}) for pattern in HARD_LIMITED_LOUD_PRESETS]
# The lowest multiband band's output level (dB) of the loud presets that
# left the bass short: the mean 31.5-250 Hz balance over the corpus (output
# minus input relative to 1 kHz), FM Pop 50us -1.6 dB, FM Dance 50us -3.4
# dB, came from the AGC and the multiband holding the bass down; 2 dB more on
# the lowest band gave FM Pop 50us 0.7 dB more bass over the corpus (the
# clipper behind takes the rest), so each preset gets about three times its
# shortfall, at most 4 dB.
LOW_BAND_DB = {
    "FM Pop 50us": 3.5, "FM Pop 75us": 3.5, "FM Rock 50us": 4, "FM Rock 75us": 4, "FM Dance 50us": 4,
    "FM Dance 75us": 4, "FM CHR Top 40 50us": 4, "FM CHR Top 40 75us": 4, "FM Urban 50us": 4, "FM Urban 75us": 4,
    "FM Sports 50us": 4, "FM Sports 75us": 4, "FM News Talk 50us": 3, "FM News Talk 75us": 3,
    "FM Hot AC 50us": 2.5, "FM Hot AC 75us": 2.5, "FM Country 50us": 1.36, "FM Country 75us": 1.36,
    "FM Oldies 50us": 1.3, "FM Oldies 75us": 1.36, "DAB+ Talk": 2, "DAB+ Music": 0.5, "HD Radio Digital": 1,
    "Community Radio": 1,
    "Adaptive Bass Monster Dense": 4, "Loud and Proud": 4, "Two Stage Loud": 6,
}
LEVEL_TABLE += [("Processing/" + name, {("Multiband Compressor 3", "Output Level band 1"): "%.3g" % 10 ** (db / 20)})
                for name, db in LOW_BAND_DB.items()]
# The clipper's strict bass clipping level of the country, oldies and talk
# presets and DAB+ Music: at 0.91 the bass rode up to the clipper's full
# scale and the output hard limiter behind it (0.75) took every kick and a
# 60 Hz tone down within a few samples. At 0.70 the clipper holds the bass
# near that level itself (over the corpus: FM Country 50us THD+N of a
# -18 dBFS 60 Hz tone -30.4 -> -36.1 dB, the drum track's kicks flat over
# 47 -> 26 samples; FM News Talk 50us -28.8 -> -36.1 dB, 27 -> 11 samples;
# at 0.65 FM Country's bass went 0.2 dB lower and its tone back to -35.7
# dB); the lowest band's level above gives back the bass the clipper takes
# (FM Country and FM Oldies 75us 0.36 dB more, FM Oldies 50us 0.3 dB
# more). The gentle presets (classical, jazz, Soft AC) keep 0.91: at 0.70
# their figures moved by 0.1 dB at most, their bass stays under it.
# The talk presets at 0.68: FM News Talk 75us's kicks flat over 16 samples
# (21 at 0.70), the tone at -37.1 dB (-36.1), the bass 0.03 dB lower.
STRICT_BASS_LEVELS = {"Processing/FM Country *": "0.7", "Processing/FM Oldies *": "0.7",
                      "Processing/FM News Talk *": "0.68", "Processing/DAB+ Music": "0.7"}
STRICT_BASS_KEY = ("Common", "Extra loudness - New Bass Protection - Strict clipping - Never dynamically raise bass "
                   "level above")
LEVEL_TABLE += [(pattern, {STRICT_BASS_KEY: level}) for pattern, level in STRICT_BASS_LEVELS.items()]
# DAB+ Music clips in the advanced clipper: without it the output hard
# limiter was the only peak control, which held each kick at 0.75 of full
# scale (flat tops over 76 samples on the corpus, a 60 Hz tone at -32.7 dB);
# with the clipper at 0.9 the kicks are flat over 19 samples, the tone at
# -44 dB and the output 0.3 LU quieter (at 1.0: 0.1 LU louder, but the kicks
# 0.05 dB less over their body).
LEVEL_TABLE += [("Processing/DAB+ Music", {("Common", "Extra loudness - Enabled"): "1",
                                           ("Common", "Extra loudness"): "0.9",
                                           ("Preset info", "Contains Advanced Clipper settings"): "1"})]
# The music presets that name a loudness read it as the meter does: their
# AGC side chain takes the BS.1770 weighting before the level (its head
# shelf; the streaming ones its bass high-pass too, the slow AGCs of the
# R128 and classical presets keep their own bass cut alone). With the
# weighted RMS alone the same preset left tracks of other spectra up to
# 0.9 LU apart (Streaming Music -14 LUFS over the 11 corpus excerpts and
# the three test files: -14.77 to -12.87 LUFS; R128 Exchange -23.52 to
# -22.35); with the weighting 0.6 LU (R128 Exchange with the bass high-pass
# as well: 1.2 LU, music-a 0.9 LU louder than music-b).
LOUDNESS_MUSIC_PRESETS = ["Processing/R128 Exchange *", "Processing/R128 Music *", "Processing/Streaming Classical *",
                          "Processing/Streaming Dance *", "Processing/Streaming Music *"]
LEVEL_TABLE += [(pattern, {("Pre Compressor", "Use ITU-BS.1770 Head"): "1",
                           ("Pre Compressor", "Use ITU-BS.1770 Bass"): "1" if "Streaming " in pattern and
                           "Classical" not in pattern else "0"}) for pattern in LOUDNESS_MUSIC_PRESETS]

LOUDNESS_IN_NAME = re.compile(r"(-\d+(?:\.\d+)?) LUFS$")


def preset_files():
    for category in ("All", "BIMP", "Repair", "Processing", "Broadcasting"):
        folder = os.path.join(ROOT, "presets", category)
        if os.path.isdir(folder):
            for f in sorted(os.listdir(folder)):
                if f.endswith(".vnx"):
                    yield category + "/" + f[:-4], os.path.join(folder, f)


def set_key(text, section, key, value):
    """The settings text with key=value in [section], replacing the key's line
    or inserting it at its sorted place; the section is added before
    [Preset info] when missing."""
    lines = text.split("\n")
    start = next((i for i, l in enumerate(lines) if l == "[" + section + "]"), None)
    if start is None:
        info = next((i for i, l in enumerate(lines) if l == "[Preset info]"), len(lines))
        lines[info:info] = ["[" + section + "]", key + "=" + value]
        return "\n".join(lines)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    while end > start + 1 and lines[end - 1] == "":
        end -= 1
    at = end
    for i in range(start + 1, end):
        name = lines[i].split("=", 1)[0]
        if name == key:
            lines[i] = key + "=" + value
            return "\n".join(lines)
        if name > key and at == end:
            at = i
    lines.insert(at, key + "=" + value)
    return "\n".join(lines)


def get_key(text, section, key):
    inside = False
    for line in text.split("\n"):
        if line.startswith("["):
            inside = line == "[" + section + "]"
        elif inside and line.startswith(key + "="):
            return line.split("=", 1)[1]
    return None


def write_table(presets):
    changed = 0
    for request, path in presets:
        with open(path) as f:
            text = f.read()
        new = text
        for pattern, keys in LEVEL_TABLE:
            if fnmatch.fnmatchcase(request, pattern):
                for (section, key), value in keys.items():
                    new = set_key(new, section, key, value)
        if new != text:
            with open(path, "w") as f:
                f.write(new)
            changed += 1
    return changed


def report_module():
    spec = importlib.util.spec_from_file_location("preset_report", os.path.join(ROOT, "scripts", "preset-report.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The calibration sets the middle of the per-track loudness on the target:
# the presets' AGCs read a weighted RMS, not the loudness, so tracks of
# other spectra and dynamics leave a few tenths of an LU apart (on the 11
# corpus excerpts of scripts/preset-corpus.sh, Streaming Music -14 LUFS from
# -13.68 to -12.87 LUFS, the speech presets 0.9 to 1.1 LU apart between the
# two voices). A calibration on one file (the two 15 s test excerpts one
# after the other, where the AGC still comes down from its start at full
# gain for the first seconds) left the corpus 0.3 to 1.1 LU over the target.
CALIBRATION_TOLERANCE_LU = 0.05


def calibrate(presets, binary, music_paths, speech_paths=None, jobs=3):
    """Sets "Post amplifier" of the presets that name a loudness so that the
    middle of the lowest and highest output loudness over the tracks (each
    file its own run at 0 dB; speech presets on the speech files, else on
    the synthetic speech at the music's loudness) is the name's."""
    import numpy as np
    from concurrent.futures import ThreadPoolExecutor
    report = report_module()
    rate = report.read_wav(music_paths[0])[1]
    with tempfile.TemporaryDirectory(prefix="preset-levels-") as scratch:
        music_sources = list(music_paths)
        if speech_paths:
            speech_sources = list(speech_paths)
        else:
            music = np.concatenate([report.read_wav(p)[0] for p in music_paths])
            speech_sources = [os.path.join(scratch, "speech.wav")]
            speech = report.speech_track(rate, scratch, report.measure(music, rate)[0])
            report.write_float_wav(speech_sources[0], np.resize(speech, 2 * int(30 * rate)), rate)

        def loudness_of(job):
            index, path, source = job
            out = os.path.join(scratch, "out%d.wav" % index)
            subprocess.run([binary, "-q", "-s", path, source, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            figures = report.measure(report.read_wav(out)[0], rate)
            os.remove(out)
            return figures

        for request, path in presets:
            found = LOUDNESS_IN_NAME.search(request)
            if not found or not request.startswith("Processing/"):
                continue
            target = float(found.group(1))
            on_speech = any(fnmatch.fnmatchcase(request, p) for p in SPEECH_PRESETS)
            sources = speech_sources if on_speech else music_sources
            for _ in range(4):
                with open(path) as f:
                    text = f.read()
                post = float(get_key(text, "Common", "Post amplifier") or 1)
                with ThreadPoolExecutor(jobs) as pool:
                    figures = list(pool.map(loudness_of, [(i, path, s) for i, s in enumerate(sources)]))
                levels = [f[0] for f in figures]
                middle = (min(levels) + max(levels)) / 2
                error = target - middle
                print("%-50s %6.2f..%6.2f LUFS  %6.2f dBTP  post amplifier %.4g  (%s, %d tracks)" % (
                    request, min(levels), max(levels), max(f[2] for f in figures), post,
                    "speech" if on_speech else "music", len(sources)))
                if abs(error) < CALIBRATION_TOLERANCE_LU:
                    break
                post = round(post * 10 ** (error / 20), 4)
                with open(path, "w") as f:
                    f.write(set_key(text, "Common", "Post amplifier", "%g" % post))


def ceiling(presets, binary, music_paths):
    """Reports the true peak (music at 0 and +6 dB) of the processing
    presets against their ceiling; the limiter holds it."""
    import numpy as np
    from concurrent.futures import ThreadPoolExecutor
    report = report_module()
    music = np.concatenate([report.read_wav(p)[0] for p in music_paths])
    rate = report.read_wav(music_paths[0])[1]
    # The report's music: the files looped to 60 s (its second pass peaked
    # up to 0.9 dB above the first in FM Urban).
    music = np.resize(music, 2 * int(60 * rate))
    chosen = [(r, p) for r, p in presets if r.startswith("Processing/")]
    with tempfile.TemporaryDirectory(prefix="preset-levels-") as scratch:
        sources = []
        for gain in (0.0, 6.0):
            sources.append(os.path.join(scratch, "in%+d.wav" % gain))
            report.write_float_wav(sources[-1], music * 10 ** (gain / 20), rate)

        def peak(job):
            index, (request, path), source = job
            out = os.path.join(scratch, "out%d-%s" % (index, os.path.basename(source)))
            subprocess.run([binary, "-q", "-p", request, source, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            value = report.measure(report.read_wav(out)[0], rate)[2]
            os.remove(out)
            return value

        jobs = [(i, preset, source) for i, preset in enumerate(chosen) for source in sources]
        with ThreadPoolExecutor(3) as pool:
            peaks = list(pool.map(peak, jobs))
    over = 0
    for i, (request, path) in enumerate(chosen):
        top = max(peaks[2 * i], peaks[2 * i + 1])
        with open(path) as f:
            text = f.read()
        limit = float(get_key(text, "Common", "True peak ceiling") or 0)
        on = get_key(text, "Common", "True peak limit") == "1"
        miss = not on or top > limit + 0.1
        over += miss
        print("%-50s %6.2f dBTP  ceiling %s%s" % (request, top, "%.1f dBTP" % limit if on else "off",
                                                  "  OVER" if miss else ""))
    return over


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("prefix", nargs="*", help="only presets whose category/name starts with one of these")
    parser.add_argument("--calibrate", action="store_true")
    parser.add_argument("--ceiling", action="store_true",
                        help="report the true peak of the processing presets against their ceiling")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velorin"))
    parser.add_argument("--music", nargs="+", default=[os.path.join(ROOT, "tests", "data", "music-a.wav"),
                                                        os.path.join(ROOT, "tests", "data", "music-b.wav")])
    parser.add_argument("--speech", nargs="+",
                        help="speech files for the speech presets' calibration (else espeak-ng speech)")
    parser.add_argument("-j", "--jobs", type=int, default=3, help="runs at once in the calibration")
    options = parser.parse_args()
    presets = [p for p in preset_files() if not options.prefix or any(p[0].startswith(x) for x in options.prefix)]
    print("%d preset files changed by the table" % write_table(presets))
    if options.calibrate:
        calibrate(presets, options.binary, options.music, options.speech, options.jobs)
    if options.ceiling and ceiling(presets, options.binary, options.music):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
