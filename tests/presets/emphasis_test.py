#!/usr/bin/python3
"""The FM presets' audio file, behind the processing preset of their
emphasis, on music the tuning never used (unseen-jungle), as the README
says: with the stereo encoder on it leaves pre-emphasised; in mono (no
stereo, no RDS) the program limits the pre-emphasised signal and takes it
back to flat; the stream output preset leaves it flat.

Each output's tilt is read against the processing preset run alone (no FM
output): the 8-12 kHz band's gain minus the 0.5-2 kHz band's, from numpy
FFTs of the two outputs.

- Stereo: a 50 us pre-emphasis lifts 10 kHz 10.4 dB over 1 kHz (75 us:
  13.6 dB); the limiting that holds the emphasised peaks takes some of it
  back, so the tilt is above EMPHASISED_DB.
- Mono: the same limiting, without the emphasis: the stereo file's tilt
  minus the mono file's is the emphasis curve's own (1 + (2 pi f tau)^2
  over the two bands, weighted by the processing preset's spectrum),
  within CURVE_DB.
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
from preset_sound import run  # noqa: E402

MUSIC = "unseen-jungle.wav"
SETTLE_SECONDS = 3
SEGMENT = 8192
EMPHASISED_DB = 5.0
CURVE_DB = 1.5
FLAT_DB = 1.5
LOW_BAND, HIGH_BAND = (500.0, 2000.0), (8000.0, 12000.0)
PROCESSING = {50: "Processing/FM Pop 50us", 75: "Processing/FM Pop 75us"}
STEREO = {50: "Broadcasting/FM Stereo 50us", 75: "Broadcasting/FM Stereo 75us"}
MONO = {50: "Broadcasting/FM Mono 50us", 75: "Broadcasting/FM Mono 75us"}
STREAM = "Broadcasting/Stream Output No Pre-emphasis"  # behind the 50 us processing preset


def spectrum(samples, rate):
    """Power spectrum of both channels (Hann-windowed segments, half
    overlap, from SETTLE_SECONDS on) and its frequencies."""
    x = np.asarray(samples, dtype=np.float64)[2 * SETTLE_SECONDS * rate:].reshape(-1, 2)
    window = np.hanning(SEGMENT)[:, None]
    power = np.zeros(SEGMENT // 2 + 1)
    for start in range(0, len(x) - SEGMENT + 1, SEGMENT // 2):
        power += (np.abs(np.fft.rfft(x[start:start + SEGMENT] * window, axis=0)) ** 2).sum(axis=1)
    return power, np.fft.rfftfreq(SEGMENT, 1.0 / rate)


def band_db(power, f, band, weight=None):
    inside = (f >= band[0]) & (f < band[1])
    w = np.ones(inside.sum()) if weight is None else weight[inside]
    return 10 * np.log10(float((power[inside] * w).sum()))


def tilt_db(power, reference, f):
    """The high band's gain over the reference minus the low band's."""
    return (band_db(power, f, HIGH_BAND) - band_db(reference, f, HIGH_BAND)) - (
        band_db(power, f, LOW_BAND) - band_db(reference, f, LOW_BAND))


def curve_tilt_db(reference, f, microseconds):
    """The pre-emphasis curve's tilt over the two bands on the reference's
    spectrum."""
    lift = 1.0 + (2 * np.pi * f * microseconds * 1e-6) ** 2
    return (band_db(reference, f, HIGH_BAND, lift) - band_db(reference, f, HIGH_BAND)) - (
        band_db(reference, f, LOW_BAND, lift) - band_db(reference, f, LOW_BAND))


class FmPresetEmphasis(unittest.TestCase):
    def test_audio_file_emphasis(self):
        source = os.path.join(DATA, MUSIC)
        with wave.open(source) as w:
            rate = w.getframerate()
        requests = list(PROCESSING.values()) + list(STEREO.values()) + list(MONO.values()) + [STREAM]
        with tempfile.TemporaryDirectory(prefix="emphasis-") as scratch:
            def output(index_request):
                index, request = index_request
                return spectrum(run(VELORIN, request, source, os.path.join(scratch, "out-%d.wav" % index)), rate)

            with ThreadPoolExecutor(max_workers=4) as pool:
                spectra = dict(zip(requests, pool.map(output, enumerate(requests))))
        f = spectra[STREAM][1]
        power = {request: p for request, (p, _) in spectra.items()}
        for tau in (50, 75):
            reference = power[PROCESSING[tau]]
            stereo = tilt_db(power[STEREO[tau]], reference, f)
            mono = tilt_db(power[MONO[tau]], reference, f)
            curve = curve_tilt_db(reference, f, tau)
            print("%d us: tilt of the stereo file %+.1f dB, of the mono file %+.1f dB, of the curve %+.1f dB"
                  % (tau, stereo, mono, curve))
            with self.subTest(preset=STEREO[tau]):
                self.assertGreater(stereo, EMPHASISED_DB, "%s leaves the file without its emphasis" % STEREO[tau])
            with self.subTest(preset=MONO[tau]):
                self.assertLess(abs(stereo - mono - curve), CURVE_DB,
                                "%s does not leave the file flat again (stereo minus mono %+.1f dB, the curve "
                                "%+.1f dB)" % (MONO[tau], stereo - mono, curve))
        stream = tilt_db(power[STREAM], power[PROCESSING[50]], f)
        print("%s: tilt %+.1f dB" % (STREAM, stream))
        self.assertLess(abs(stream), FLAT_DB, "%s does not leave the file flat" % STREAM)


if __name__ == "__main__":
    VELORIN, DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
