#!/usr/bin/python3
"""The output stage's switches through the program, measured here.

    output_stage_program_test.py VELORIN

- "Oversample limiters" with "Hard limit output": the hard limiter takes its
  gains from the 4x peaks, so a sine at a quarter of the sample rate at 45
  degrees (every sample at the peak / sqrt 2) leaves with its band-limited
  peak at or under full scale; without it, the samples are held and the
  peak between them is over.
- "Extra loudness - Forcibly remove DC component caused by Loudness": the
  advanced clipper driven hard on a tone whose peaks lean one way leaves a
  DC offset; the switch takes it away.
- "Extra loudness - Controlled Distortion Enabled": the clipper lets a
  full-drive 1 kHz tone distort more by its distortion curve (PER, never
  under "Base"); off, the bytes of the clipper without the key. The curve's
  points reach it: 12 dB up over the tone's harmonics, over the lowest
  base, the tone distorts more than with the flat curve.
- "True peak limit" on the factory chain: held at its ceiling; off, and on
  over music that stays under it, the output is the same as without the
  keys (the limiter's delay is taken out).
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from float_wav import read_wav, write_float_wav  # noqa: E402

RATE = 44100


def band_limited_peak_db(x):
    """8x FFT interpolation of the first channel after the first second,
    away from the ends."""
    y = x[RATE:, 0]
    up = np.abs(np.fft.irfft(np.fft.rfft(y), 8 * len(y)) * 8)
    return 20 * np.log10(up[8 * 2048:-8 * 2048].max())


def dc_dbfs(x):
    return 20 * np.log10(abs(x[RATE:, 0].mean()) + 1e-12)


def thd_db(x):
    """Harmonics 2..19 of 1 kHz against the fundamental, 3 s after the first
    second (Hann window, 20 Hz either side of each)."""
    y = x[RATE:4 * RATE - 1, 0]
    spectrum = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
    f = np.fft.rfftfreq(len(y), 1 / RATE)

    def band(centre):
        return np.sum(spectrum[(f > centre - 20) & (f < centre + 20)])
    return 10 * np.log10(sum(band(1000 * k) for k in range(2, 20)) / band(1000))


def main():
    velorin = sys.argv[1]
    failures = []
    t = np.arange(4 * RATE) / RATE
    with tempfile.TemporaryDirectory(prefix="output-stage-") as scratch:
        def run(name, source, keys):
            options = []
            if keys:
                options = ["-s", os.path.join(scratch, name + ".vnx")]
                with open(options[1], "w") as f:
                    f.write("[Common]\n" + "".join("%s=%s\n" % kv for kv in keys.items()))
            out = os.path.join(scratch, name + ".wav")
            subprocess.run([velorin, "-q"] + options + [source, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out, "rb") as f:
                raw = f.read()
            return read_wav(out), raw

        def check(ok, text):
            print(("ok   " if ok else "FAIL ") + text)
            if not ok:
                failures.append(text)

        quarter = os.path.join(scratch, "quarter.wav")
        write_float_wav(quarter, 2 * np.sqrt(2) * np.sin(2 * np.pi * RATE / 4 * t + np.pi / 4))
        plain, _ = run("plain", quarter, {"Hard limit output": 1, "Oversample limiters": 0})
        over, _ = run("oversampled", quarter, {"Hard limit output": 1, "Oversample limiters": 1})
        p, o = band_limited_peak_db(plain), band_limited_peak_db(over)
        check(p > 0.2, "plain hard limit: the quarter-rate sine peaks over full scale between samples (%.2f dBTP)" % p)
        check(o <= 0.0, "oversampled hard limit: the quarter-rate sine at or under full scale (%.2f dBTP)" % o)

        lean = os.path.join(scratch, "lean.wav")
        write_float_wav(lean, 1.5 * (np.sin(2 * np.pi * 100 * t) + 0.6 * np.cos(2 * np.pi * 200 * t)))
        clipped = {"Extra loudness - Enabled": 1, "Extra loudness": 2}
        kept, _ = run("dc-kept", lean, dict(clipped, **{
            "Extra loudness - Forcibly remove DC component caused by Loudness": 0}))
        removed, _ = run("dc-removed", lean, dict(clipped, **{
            "Extra loudness - Forcibly remove DC component caused by Loudness": 1}))
        k, r = dc_dbfs(kept), dc_dbfs(removed)
        check(k > -40.0, "the clipper leaves DC on a leaning tone (%.1f dBFS)" % k)
        check(r < -50.0, "DC removal takes it away (%.1f dBFS)" % r)

        tone = os.path.join(scratch, "tone.wav")
        write_float_wav(tone, np.sin(2 * np.pi * 1000 * t))
        drive = {"Extra loudness - Enabled": 1, "Extra loudness": 8, "Extra loudness - Controlled Distortion - Base": 3}
        _, plain_raw = run("drive", tone, drive)
        off, off_raw = run("distortion-off", tone, dict(drive, **{"Extra loudness - Controlled Distortion Enabled": 0}))
        on, _ = run("distortion-on", tone, dict(drive, **{"Extra loudness - Controlled Distortion Enabled": 1}))
        d0, d1 = thd_db(off), thd_db(on)
        check(off_raw == plain_raw, "controlled distortion off: the bytes of the clipper without it")
        check(d1 > d0 + 3.0, "controlled distortion on lets the clipper distort a full-drive 1 kHz tone more "
              "(THD %.1f -> %.1f dB)" % (d0, d1))
        # The curve's points over the tone's harmonics (2 to 19 kHz) 12 dB up,
        # over the lowest base: the tone distorts more than with the flat curve.
        low = dict(drive, **{"Extra loudness - Controlled Distortion Enabled": 1,
                             "Extra loudness - Controlled Distortion - Base": 0})
        export = os.path.join(scratch, "export.vnx")
        subprocess.run([velorin, "-q", "-x", export], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(export, encoding="utf-8", errors="replace") as f:
            points = [m.group(0) for m in (re.match(r"PER (\d+) Hz", line) for line in f)
                      if m and 1800 <= int(m.group(1)) <= 20000]
        check(len(points) > 20, "the export names the distortion curve's points (%d from 1.8 to 20 kHz)"
              % len(points))
        flat, _ = run("curve-flat", tone, low)
        raised, _ = run("curve-raised", tone, dict(low, **{p: 12 for p in points}))
        d2, d3 = thd_db(flat), thd_db(raised)
        check(d3 > d2 + 3.0, "the distortion curve 12 dB up over the harmonics lets the tone distort more than "
              "the flat curve (THD %.1f -> %.1f dB)" % (d2, d3))

        factory, factory_raw = run("factory", lean, {})
        _, off_raw = run("limit-off", lean, {"True peak limit": 0, "True peak ceiling": -3})
        limited, _ = run("limit-on", lean, {"True peak limit": 1, "True peak ceiling": -3})
        check(off_raw == factory_raw, "\"True peak limit\" off leaves the factory bytes")
        # A programme under the ceiling leaves the limiter as it came: its
        # delay is taken out with the processing delay.
        music = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data", "music-b.wav")
        _, music_raw = run("music", music, {})
        _, music_limited_raw = run("music-limited", music, {"True peak limit": 1, "True peak ceiling": 0})
        check(music_limited_raw == music_raw, "\"True peak limit\" at 0 dBTP on music under it: the factory bytes")
        f, l = band_limited_peak_db(factory), band_limited_peak_db(limited)
        check(f > -2.0 and l <= -3.0 + 0.1,
              "\"True peak limit\" at -3 dBTP holds the factory chain (%.2f -> %.2f dBTP)" % (f, l))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
