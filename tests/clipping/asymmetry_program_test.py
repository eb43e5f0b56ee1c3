#!/usr/bin/python3
"""The composite clipper's L-R asymmetry through the program, decoded here.

    asymmetry_program_test.py VELORIN DATA

"Processing/FM Pop 50us" with "Broadcasting/FM Composite Clipping 50us"
(their export), driven so that the composite clipper clips: the input 12 dB
up, the composite extra loudness at 1.2, the hard limit off. The multiplex
(--mpx, 1.0 = 75 kHz) is decoded from the format: the pilot's phase from its
projection on 19 kHz, the subcarrier at twice that phase, sum, difference
(sin 2phi) and quadrature (cos 2phi) low-passed to 15 kHz in the spectrum.

- Music (music-a): with the asymmetry on, the quadrature axis carries a
  signal within "Maximum level" (x full deviation) that grows with it (0.05,
  0.1, 0.3); off, it carries none. The multiplex keeps its peak limit and its
  53 .. 100 kHz band (within 1 dB). "Extra steps" 0 and 6 give two
  multiplexes. With "Hard limit output" on (after the composite clipper)
  the row takes the hard limiter's gain and the multiplex keeps its peak
  limit.
- Two tones (1 kHz left, 1.35 kHz right): what the decoder sees besides the
  tones and their harmonics in the audio band (the clipping's products) is
  lower with the asymmetry on at 0.05 than off: over both channels by more
  than 0.4 dB, in the left one by more than 0.5 dB.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from float_wav import read_wav, write_float_wav  # noqa: E402

# The settings edit and the hot drive of the composite rows' script.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from composite_rows import HOT, edited  # noqa: E402

RATE = 44100
SECONDS = 6
B = "BS412"
ON = (B, "Composite clipping - Allow L-R asymmetry")
LEVEL = (B, "Composite clipping - Allow L-R asymmetry - Maximum level")
STEPS = (B, "Composite clipping - Allow L-R asymmetry - Extra steps")
TONES = (1000.0, 1350.0)


def lowpass(x, rate, hz):
    s = np.fft.rfft(x)
    s[int(hz * len(x) / rate):] = 0.0
    return np.fft.irfft(s, len(x))


def band_power(x, rate, lo, hi):
    s = np.abs(np.fft.rfft(x)) ** 2
    f = np.arange(len(s)) * rate / len(x)
    return float(np.sum(s[(f >= lo) & (f < hi)])) / len(x) ** 2


class Multiplex:
    def __init__(self, path):
        self.raw = open(path, "rb").read()
        self.x = read_wav(path)[:, 0]
        self.rate = 4 * RATE
        t = np.arange(len(self.x)) / self.rate
        w = 2 * np.pi * 19000.0 * t
        phase = np.arctan2(np.dot(self.x, np.cos(w)), np.dot(self.x, np.sin(w)))
        theta = 2 * (w + phase)
        total = lowpass(self.x, self.rate, 15000.0)
        difference = lowpass(self.x * 2 * np.sin(theta), self.rate, 15000.0)
        self.q = lowpass(self.x * 2 * np.cos(theta), self.rate, 15000.0)
        self.left = (total + difference) / 2
        self.right = (total - difference) / 2
        # The transforms' wrap and the start: a second off each end.
        self.inner = slice(self.rate, len(self.x) - self.rate)

    def quadrature(self):
        q = self.q[self.inner]
        return float(np.max(np.abs(q))), float(np.sqrt(np.mean(q ** 2)))

    def products(self):
        """dB of the in-band power off the tones and their harmonics, per channel."""
        out = []
        for y, tone in ((self.left, TONES[0]), (self.right, TONES[1])):
            y = y[self.inner][::4]
            s = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
            f = np.arange(len(s)) * RATE / len(y)
            away = (f > 100.0) & (f < 15000.0)
            for k in range(1, 16):
                for h in TONES:
                    away &= np.abs(f - k * h) > 30.0
            out.append(10 * np.log10(np.sum(s[away]) / np.sum(s[np.abs(f - tone) < 30.0])))
        return out


def main():
    velorin, data = sys.argv[1], sys.argv[2]
    failures = []

    def check(ok, text):
        print(("ok   " if ok else "FAIL ") + text, flush=True)
        if not ok:
            failures.append(text)

    with tempfile.TemporaryDirectory(prefix="asymmetry-") as scratch:
        env = dict(os.environ, HOME=scratch)
        export = os.path.join(scratch, "export.vnx")
        subprocess.run([velorin, "-q", "-p", "Processing/FM Pop 50us", "-p",
                        "Broadcasting/FM Composite Clipping 50us", "-x", export], env=env, check=True)
        base = open(export).read()
        music = os.path.join(scratch, "music.wav")
        write_float_wav(music, read_wav(os.path.join(data, "music-a.wav"))[:SECONDS * RATE])
        tones = os.path.join(scratch, "tones.wav")
        t = np.arange(SECONDS * RATE) / RATE
        write_float_wav(tones, 0.25 * np.stack([np.sin(2 * np.pi * TONES[0] * t),
                                                np.sin(2 * np.pi * TONES[1] * t)], axis=1))

        def run(source, changes, tag):
            settings = os.path.join(scratch, tag + ".vnx")
            with open(settings, "w") as f:
                f.write(edited(base, {**HOT, **changes}))
            mpx = os.path.join(scratch, tag + "-mpx.wav")
            subprocess.run([velorin, "-q", source, os.devnull, "-s", settings, "--mpx", mpx], env=env,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return Multiplex(mpx)

        # Music: the quadrature axis, the peak and the band above 53 kHz.
        off = run(music, {}, "off")
        peak_off = float(np.max(np.abs(off.x)))
        rf_off = band_power(off.x, off.rate, 53000.0, 100000.0)
        q_peak, q_rms = off.quadrature()
        check(q_rms < 0.002, "off: quadrature axis %.4f rms (none)" % q_rms)
        levels = {}
        for level in ("0.05", "0.1", "0.3"):
            m = run(music, {ON: "1", LEVEL: level}, "on-" + level)
            q_peak, q_rms = m.quadrature()
            levels[level] = q_rms
            peak = float(np.max(np.abs(m.x)))
            rf = band_power(m.x, m.rate, 53000.0, 100000.0)
            check(q_peak <= 1.03 * float(level) and q_rms > 0.15 * float(level),
                  "on at %s: quadrature peak %.4f, %.4f rms" % (level, q_peak, q_rms))
            check(peak <= max(peak_off, 0.997) + 1e-4,
                  "on at %s: multiplex peak %.4f (off %.4f)" % (level, peak, peak_off))
            check(rf <= rf_off * 10 ** 0.1,
                  "on at %s: 53 .. 100 kHz %.2f dB from off" % (level, 10 * np.log10(rf / rf_off)))
        check(levels["0.05"] < levels["0.1"] < levels["0.3"],
              "the quadrature grows with the maximum level: %s" % levels)
        steps0 = run(music, {ON: "1", STEPS: "0"}, "steps-0")
        steps6 = run(music, {ON: "1", STEPS: "6"}, "steps-6")
        check(steps0.raw != steps6.raw and max(steps0.quadrature()[0], steps6.quadrature()[0]) <= 0.103,
              "extra steps 0 and 6: two multiplexes, each within the bound")

        # The hard limit on: it scales the programme after the row is made,
        # and the row with it; the multiplex keeps the limit it has with
        # the asymmetry off.
        hard = {("Common", "Hard limit output"): "1"}
        held_off = float(np.max(np.abs(run(music, hard, "hard-off").x)))
        held = run(music, {**hard, ON: "1", LEVEL: "0.3"}, "hard-on")
        held_peak = float(np.max(np.abs(held.x)))
        check(held_peak <= max(held_off, 0.997) + 1e-4 and held.quadrature()[0] <= 0.309,
              "hard limit on, at 0.3: multiplex peak %.4f (off %.4f), quadrature peak %.4f"
              % (held_peak, held_off, held.quadrature()[0]))

        # Two tones: the clipping's products in the decoded channels.
        plain = run(tones, {}, "tones-off").products()
        asym = run(tones, {ON: "1", LEVEL: "0.05"}, "tones-on").products()
        both = 10 * np.log10(sum(10 ** (a / 10) for a in asym) / sum(10 ** (p / 10) for p in plain))
        check(both < -0.4 and asym[0] < plain[0] - 0.5,
              "tones: products left %.2f / right %.2f dB with the asymmetry, %.2f / %.2f dB without"
              " (both channels %.2f dB)" % (asym[0], asym[1], plain[0], plain[1], both))
    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
