#!/usr/bin/python3
"""The advanced clipper's limiter form through the program, measured here.

    limiter_form_program_test.py VELORIN

"Limit instead of clip" hands the streaming path's block to the chain's
final clipper, whose stages run their look-ahead limiter in place of the
clip. A quiet 1 kHz tone with a 50 ms burst 22 dB over full scale shows the
difference: both forms hold the burst at the ceiling, but the clip form
leaves the tone after the burst as it was, while the limiter's gain comes
back at its release speed ("Max limit release" lengthens or shortens the
dip). "Attenuate output" scales what the final clipper gives. Neither key
reaches the FM path, whose lane clipper has no limiter form, nor acts with
the limiter form off.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from float_wav import read_wav, write_float_wav  # noqa: E402

RATE = 44100


BURST_AT, BURST_LENGTH = 2.0, 0.05


def level_db(x, start, length):
    """RMS of the first channel over `length` seconds from `start`."""
    y = x[int(start * RATE):int((start + length) * RATE), 0]
    return 20 * np.log10(np.sqrt(np.mean(y ** 2)))


def dip_db(x):
    """How far the tone lies under its level before the burst, over the
    200 ms after it."""
    return level_db(x, 1.5, 0.4) - level_db(x, BURST_AT + BURST_LENGTH + 0.01, 0.2)


def recovered_db(x):
    """The tone's level 1 s after the burst against its level before."""
    return level_db(x, BURST_AT + 1.0, 0.5) - level_db(x, 1.5, 0.4)


def peak_db(x):
    return 20 * np.log10(np.abs(x[RATE:, 0]).max())


def rms(x):
    return np.sqrt(np.mean(x[RATE:5 * RATE, 0] ** 2))


def main():
    velorin = sys.argv[1]
    failures = []
    t = np.arange(6 * RATE) / RATE
    with tempfile.TemporaryDirectory(prefix="limiter-form-") as scratch:
        tone = os.path.join(scratch, "tone.wav")
        burst = (t >= BURST_AT) & (t < BURST_AT + BURST_LENGTH)
        write_float_wav(tone, 0.25 * np.sin(2 * np.pi * 1000 * t) + np.where(burst, 3.0 * np.sin(2 * np.pi * 200 * t), 0))

        def run(name, common, extra=""):
            settings = os.path.join(scratch, name + ".vnx")
            with open(settings, "w") as f:
                f.write("[Common]\nExtra loudness - Enabled=1\n" +
                        "".join("%s=%s\n" % kv for kv in common.items()) + extra)
            out = os.path.join(scratch, name + ".wav")
            subprocess.run([velorin, "-q", "-s", settings, tone, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out, "rb") as f:
                raw = f.read()
            return read_wav(out), raw

        def check(ok, text):
            print(("ok   " if ok else "FAIL ") + text)
            if not ok:
                failures.append(text)

        limiter = {"Extra loudness - Run as limiter": 1}
        release = "Extra loudness - Limit instead - Maximum limit release time"
        attenuation = {"Extra loudness - Limit instead - Attenuation": 0.9}
        clipped, clipped_raw = run("clip", {})
        # (form, keys, least dip, most dip in dB)
        for name, keys, low, high in (("clip form", {}, -0.1, 0.1),
                                      ("limiter form", limiter, 0.7, 1.6),
                                      ("limiter form, release 100 ms", dict(limiter, **{release: 100}), -0.1, 0.2),
                                      ("limiter form, release 2000 ms", dict(limiter, **{release: 2000}), 1.6, 4.0)):
            x = clipped if not keys else run(name.replace(" ", "-").replace(",", ""), keys)[0]
            d, r, p = dip_db(x), recovered_db(x), peak_db(x)
            check(low <= d <= high and abs(r) < 0.05 and p < 0.5,
                  "%s: the tone %.2f dB down after the burst (%.1f to %.1f), %.3f dB 1 s later, peak %.2f dBFS"
                  % (name, d, low, high, r, p))
        limited, _ = run("limiter-form", limiter)
        quieter, _ = run("limit-attenuated", dict(limiter, **attenuation))
        ratio = 20 * np.log10(rms(quieter) / rms(limited))
        check(abs(ratio - 20 * np.log10(0.9)) < 0.05,
              "\"Attenuate output\" 0.9 scales the limiter form's output by %.3f dB (-0.915 dB)" % ratio)
        _, attenuation_alone_raw = run("attenuation-alone", attenuation)
        check(attenuation_alone_raw == clipped_raw, "\"Attenuate output\" without the limiter form: the clip bytes")
        fm = "[FM Transmitter]\nEnabled=1\n"
        _, fm_clip_raw = run("fm-clip", {}, fm)
        _, fm_limit_raw = run("fm-limit", dict(limiter, **attenuation), fm)
        check(fm_limit_raw == fm_clip_raw, "on the FM path the limiter form and its attenuation leave the clip bytes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
