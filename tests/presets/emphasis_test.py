#!/usr/bin/python3
"""The FM presets' audio file, behind the processing preset of their
emphasis, on music the tuning never used (unseen-jungle), as the README
says: with the stereo encoder on it leaves pre-emphasised; in mono (no
stereo, no RDS) the program limits the pre-emphasised signal and takes it
back to flat; the stream output preset leaves it flat.

Each output's tilt is read against the processing preset run alone (no FM
output): the mean gain of the 1/3-octave bands from 8 to 12.5 kHz minus
that of the bands from 500 Hz to 2 kHz (the report's balance measure,
third_octave_powers).

- Stereo: a 50 us pre-emphasis lifts 10 kHz 10.4 dB over 1 kHz (75 us:
  13.6 dB); the limiting that holds the emphasised peaks takes some of it
  back, so the tilt is above EMPHASISED_DB.
- Mono: the same limiting, without the emphasis: the stereo file's tilt
  minus the mono file's is the emphasis curve's own (1 + (2 pi f tau)^2 at
  the same bands' centres), within CURVE_DB.
- The stream output: within FLAT_DB.

    emphasis_test.py VELORIN DATA_FOLDER
"""
import os
import sys
import tempfile
import unittest
import wave
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
    os.environ.setdefault(_name, "1")
import numpy as np  # noqa: E402
from preset_sound import run, third_octave_powers  # noqa: E402

MUSIC = "unseen-jungle.wav"
EMPHASISED_DB = 5.0
CURVE_DB = 1.5
FLAT_DB = 1.5
LOW_BANDS = np.array([500, 630, 800, 1000, 1250, 1600, 2000], dtype=float)
HIGH_BANDS = np.array([8000, 10000, 12500], dtype=float)
PROCESSING = {50: "Processing/FM Pop 50us", 75: "Processing/FM Pop 75us"}
STEREO = {50: "Broadcasting/FM Stereo 50us", 75: "Broadcasting/FM Stereo 75us"}
MONO = {50: "Broadcasting/FM Mono 50us", 75: "Broadcasting/FM Mono 75us"}
STREAM = "Broadcasting/Stream Output No Pre-emphasis"  # behind the 50 us processing preset


def tilt_db(bands, reference):
    """The high bands' mean gain over the reference minus the low bands'."""
    gain = bands - reference
    return float(gain[len(LOW_BANDS):].mean() - gain[:len(LOW_BANDS)].mean())


def curve_tilt_db(microseconds):
    """The pre-emphasis curve's tilt over the same bands."""
    lift = 10 * np.log10(1.0 + (2 * np.pi * np.concatenate((LOW_BANDS, HIGH_BANDS)) * microseconds * 1e-6) ** 2)
    return float(lift[len(LOW_BANDS):].mean() - lift[:len(LOW_BANDS)].mean())


class FmPresetEmphasis(unittest.TestCase):
    def test_audio_file_emphasis(self):
        source = os.path.join(DATA, MUSIC)
        with wave.open(source) as w:
            rate = w.getframerate()
        requests = list(PROCESSING.values()) + list(STEREO.values()) + list(MONO.values()) + [STREAM]
        with tempfile.TemporaryDirectory(prefix="emphasis-") as scratch:
            def output(index_request):
                index, request = index_request
                samples = run(VELORIN, request, source, os.path.join(scratch, "out-%d.wav" % index))
                return third_octave_powers(samples, rate, np.concatenate((LOW_BANDS, HIGH_BANDS)))

            with ThreadPoolExecutor(max_workers=4) as pool:
                bands = dict(zip(requests, pool.map(output, enumerate(requests))))
        for tau in (50, 75):
            reference = bands[PROCESSING[tau]]
            stereo = tilt_db(bands[STEREO[tau]], reference)
            mono = tilt_db(bands[MONO[tau]], reference)
            curve = curve_tilt_db(tau)
            print("%d us: tilt of the stereo file %+.1f dB, of the mono file %+.1f dB, of the curve %+.1f dB"
                  % (tau, stereo, mono, curve))
            with self.subTest(preset=STEREO[tau]):
                self.assertGreater(stereo, EMPHASISED_DB, "%s leaves the file without its emphasis" % STEREO[tau])
            with self.subTest(preset=MONO[tau]):
                self.assertLess(abs(stereo - mono - curve), CURVE_DB,
                                "%s does not leave the file flat again (stereo minus mono %+.1f dB, the curve "
                                "%+.1f dB)" % (MONO[tau], stereo - mono, curve))
        stream = tilt_db(bands[STREAM], bands[PROCESSING[50]])
        print("%s: tilt %+.1f dB" % (STREAM, stream))
        self.assertLess(abs(stream), FLAT_DB, "%s does not leave the file flat" % STREAM)


if __name__ == "__main__":
    VELORIN, DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
