#!/usr/bin/python3
"""The levelling presets through the program on music they were never tuned
on: two orchestral excerpts (unseen-knolls, quiet strings rising to the full
orchestra; unseen-love-theme), each

- as four copies at -20, -10, 0 and +6 dB (looped to COPY_SECONDS, read
  from SETTLE_SECONDS): the copies come out within COPY_SPREAD_LU of each
  other;
- as a level-changing file (sections of SECTION_SECONDS: the music at 0 dB,
  at -12 dB, a speech excerpt at the music's loudness, the music at +6 dB,
  each read from the preset scripts' settle time after its start): the
  sections come out within LEVEL_CHANGE_SPREAD_LU of each other.

Loudness by libebur128 (BS.1770), not by the program's meters.

    levelling_test.py VELORIN DATA_FOLDER
"""
import os
import shutil
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
    os.environ.setdefault(_name, "1")
import numpy as np  # noqa: E402
from preset_signals import (  # noqa: E402
    measure, part_loudness, read_wav, varying_level, varying_spread, write_float_wav)
from preset_sound import run  # noqa: E402

# The presets whose levelling the corpus retune set (an RMS window in the
# AGC's detector, a faster rise, the low level boost, the side chain's
# presence band, a lighter multiband), of every kind: voice, speech, music
# levellers, loud, digital radio, character.
PRESETS = [
    "Processing/Voice DJ Punchy",
    "Processing/Voice News Reader",
    "Processing/Community Radio",
    "Processing/FM Oldies 50us",
    "Processing/DAB+ Music",
    "Processing/Background Music",
    "Processing/Church Service",
    "Processing/Streaming Speech -16 LUFS",
    "Processing/Podcast Interview -19 LUFS",
    "Processing/TV Programme Leveler",
    "Processing/Film and Drama",
    "Processing/Vintage AM Sound",
]
TRACKS = ["unseen-knolls.wav", "unseen-love-theme.wav"]
SPEECH = "speech-en-gb.wav"
COPY_GAINS_DB = (-20.0, -10.0, 0.0, 6.0)
COPY_SECONDS, SETTLE_SECONDS = 30.0, 3.0
SECTION_SECONDS = 15.0
COPY_SPREAD_LU = 1.0
LEVEL_CHANGE_SPREAD_LU = 2.0
RATE = 44100

BINARY, DATA = sys.argv[1], sys.argv[2]
del sys.argv[1:3]
RESULTS = {}


def setUpModule():
    scratch = tempfile.mkdtemp(prefix="levelling-")
    speech, speech_rate = read_wav(os.path.join(DATA, SPEECH))
    assert speech_rate == RATE
    speech_loudness = measure(speech, RATE)[0]
    inputs = {}
    for track in TRACKS:
        music, rate = read_wav(os.path.join(DATA, track))
        assert rate == RATE
        looped = np.resize(music, 2 * int(COPY_SECONDS * RATE))
        for gain in COPY_GAINS_DB:
            inputs[(track, gain)] = os.path.join(scratch, "%s%+d.wav" % (track, gain))
            write_float_wav(inputs[(track, gain)], looped * 10 ** (gain / 20), RATE)
        voice = speech * 10 ** ((measure(music, RATE)[0] - speech_loudness) / 20)
        inputs[(track, "level change")] = os.path.join(scratch, "%s-level-change.wav" % track)
        write_float_wav(inputs[(track, "level change")], varying_level(music, voice, RATE, SECTION_SECONDS), RATE)
    jobs = [(preset, key) for preset in PRESETS for key in inputs]

    def one(job):
        preset, key = job
        samples = run(BINARY, preset, inputs[key], os.path.join(scratch, "%d.wav" % jobs.index(job)))
        if key[1] == "level change":
            return job, varying_spread(samples, RATE, SECTION_SECONDS)
        return job, part_loudness(samples, RATE, SETTLE_SECONDS, COPY_SECONDS)

    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for (preset, (track, what)), figure in pool.map(one, jobs):
            RESULTS.setdefault((preset, track), {})[what] = figure
    shutil.rmtree(scratch)
    for (preset, track), f in sorted(RESULTS.items()):
        copies = [f[g] for g in COPY_GAINS_DB]
        spread, sections = f["level change"]
        print("%-36s %-22s copies %s (%.2f LU)  level change %s (%.2f LU)" % (
            preset, track, " ".join("%.2f" % c for c in copies), max(copies) - min(copies),
            " ".join("%.2f" % s for s in sections), spread), file=sys.stderr)


class LevellingPresets(unittest.TestCase):
    def test_scaled_copies_come_out_within_one_lu(self):
        for (preset, track), f in RESULTS.items():
            with self.subTest(preset=preset, track=track):
                copies = [f[g] for g in COPY_GAINS_DB]
                self.assertLessEqual(max(copies) - min(copies), COPY_SPREAD_LU,
                                     "copies at %s dB: %s LUFS" % (
                                         ", ".join("%+g" % g for g in COPY_GAINS_DB),
                                         ", ".join("%.2f" % c for c in copies)))

    def test_level_changes_come_out_within_two_lu(self):
        for (preset, track), f in RESULTS.items():
            with self.subTest(preset=preset, track=track):
                spread, sections = f["level change"]
                self.assertLessEqual(spread, LEVEL_CHANGE_SPREAD_LU,
                                     "sections (music 0, -12 dB, speech, music +6 dB): %s LUFS" % ", ".join(
                                         "%.2f" % s for s in sections))


if __name__ == "__main__":
    unittest.main()
