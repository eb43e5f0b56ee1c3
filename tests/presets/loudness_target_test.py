#!/usr/bin/python3
"""The presets that name a loudness leave at it on music and speech they were
never calibrated on, and the ones that promise to keep the loudness range
keep it.

    loudness_target_test.py VELORIN DATA_DIR

Each preset runs (`-p`, the built-in preset) over each input file of
DATA_DIR at its own level, looped to LOOP_SECONDS (as long as a programme
item, so that the first seconds, where an AGC comes down from its start at
full gain, weigh as they do on air). The output's integrated loudness and
loudness range are measured by libebur128 (scripts/preset_signals.py,
through ctypes; independent of the program's own meter). The integrated
loudness must lie within TOLERANCE_LU of the loudness in the preset's name.
A preset whose description says it keeps the loudness range or the
dynamics must leave at least LRA_KEPT of the input's range (the input's
taken at most 20 LU). A preset whose description states the range speech
leaves it at ("speech leaves at -9.6 to -8.7 LUFS") runs over the speech
excerpt and must leave within TOLERANCE_LU of that range.
"""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from preset_signals import measure, read_wav  # noqa: E402 (libebur128 through ctypes, the WAV reader)

TOLERANCE_LU = 0.5
LRA_KEPT = 0.6
LRA_INPUT_CAP_LU = 20.0
LOOP_SECONDS = 40
MUSIC = ["music-a.wav", "music-b.wav", "unseen-jungle.wav"]
SPEECH = ["speech-en-gb.wav"]
# (preset, inputs)
CASES = [
    ("R128 Exchange -23 LUFS", MUSIC),
    ("Streaming Music -14 LUFS", MUSIC),
    ("Streaming Classical -18 LUFS", MUSIC),
    ("Podcast Speech -16 LUFS", SPEECH),
]
STATED_SPEECH = re.compile(r"speech leaves at (-\d+(?:\.\d+)?) to (-\d+(?:\.\d+)?) LUFS")
KEEPS_RANGE = re.compile(r"(loudness range|dynamics) kept|keeps the (loudness range|dynamics)", re.IGNORECASE)


def loudness(samples, rate):
    """Integrated loudness (LUFS) and loudness range (LU)."""
    return measure(samples, rate)[:2]


def write_wav16(path, samples, rate):
    """Stereo 16-bit PCM (the inputs are 16-bit, so a loop of them is exact)."""
    body = np.round(np.asarray(samples) * 32768.0).clip(-32768, 32767).astype("<i2").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def description(preset):
    with open(os.path.join(ROOT, "presets", "Processing", preset + ".vnx")) as f:
        for line in f:
            if line.startswith("Description="):
                return line.split("=", 1)[1].strip()
    return ""


def stated_speech_presets():
    """{preset: (lowest, highest)} of the processing presets whose description
    states the loudness range speech leaves at."""
    found = {}
    folder = os.path.join(ROOT, "presets", "Processing")
    for file in sorted(os.listdir(folder)):
        if file.endswith(".vnx"):
            stated = STATED_SPEECH.search(description(file[:-len(".vnx")]))
            if stated:
                found[file[:-len(".vnx")]] = (float(stated.group(1)), float(stated.group(2)))
    return found


def main():
    velorin, data_dir = sys.argv[1], sys.argv[2]
    stated = stated_speech_presets()
    jobs = [(preset, name) for preset, inputs in CASES for name in inputs]
    jobs += [(preset, name) for preset in stated for name in SPEECH]
    with tempfile.TemporaryDirectory(prefix="loudness-target-") as scratch:
        sources = {}
        for name in sorted({name for _, name in jobs}):
            samples, rate = read_wav(os.path.join(data_dir, name))
            looped = np.resize(samples, 2 * LOOP_SECONDS * rate)
            sources[name] = (os.path.join(scratch, name), loudness(looped, rate))
            write_wav16(sources[name][0], looped, rate)

        def run(job):
            index, (preset, name) = job
            out = os.path.join(scratch, "out%d.wav" % index)
            subprocess.run([velorin, "-q", "-p", "Processing/" + preset, sources[name][0], out],
                           check=True, stdout=subprocess.DEVNULL)
            return loudness(*read_wav(out))

        with ThreadPoolExecutor(4) as pool:
            outcomes = list(pool.map(run, enumerate(jobs)))
    failures = []
    for (preset, name), (integrated, lra) in zip(jobs, outcomes):
        source_integrated, source_lra = sources[name][1]
        if preset in stated:
            low, high = stated[preset]
            print("%-30s %-18s in %6.2f LUFS  out %6.2f LUFS (stated %g to %g)" % (
                preset, name, source_integrated, integrated, low, high))
            if not low - TOLERANCE_LU <= integrated <= high + TOLERANCE_LU:
                failures.append("%s on %s: %.2f LUFS, not within %.1f LU of the stated %g to %g LUFS" % (
                    preset, name, integrated, TOLERANCE_LU, low, high))
            continue
        target = float(re.search(r"(-\d+(?:\.\d+)?) LUFS$", preset).group(1))
        kept = lra / min(source_lra, LRA_INPUT_CAP_LU) if source_lra > 0 else math.inf
        keeps = bool(KEEPS_RANGE.search(description(preset)))
        print("%-30s %-18s in %6.2f LUFS LRA %4.1f  out %6.2f LUFS LRA %4.1f (kept %.2f%s)" % (
            preset, name, source_integrated, source_lra, integrated, lra, kept, ", promised" if keeps else ""))
        if abs(integrated - target) > TOLERANCE_LU:
            failures.append("%s on %s: %.2f LUFS, not within %.1f LU of %g" % (
                preset, name, integrated, TOLERANCE_LU, target))
        if keeps and kept < LRA_KEPT:
            failures.append("%s on %s: keeps %.0f %% of the loudness range (%.1f of %.1f LU), promises to keep it" % (
                preset, name, 100 * kept, lra, source_lra))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
