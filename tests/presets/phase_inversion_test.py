#!/usr/bin/python3
"""The "Phase Inversion Fix" preset turns an inverted channel back and leaves
clean programme as it is.

    phase_inversion_test.py VELORIN DATA_DIR

Inputs made here from music-a.wav of DATA_DIR: the music narrowed to a
near-mono feed (mid plus a fifth of the side, L/R correlation about 0.98,
the width of a mono-compatible pop mix) and its exact mono sum, each with
the right channel inverted, and the full-width music as it is. Each runs
once through the built-in preset (`-p`). The L/R correlation of the output
is measured here with numpy, independent of the program's meters:

- an inverted feed comes back to the correlation of its clean form within
  SETTLE_TOLERANCE in every second from SETTLED_FROM on (second by second
  against the same second of the clean form);
- clean programme leaves with the input's correlation and a
  signal-to-error against the input of at least MIN_SER_DB (the output is
  aligned to the input by cross-correlation first).
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
SETTLED_FROM = 8.0  # seconds: the fix waits 5 s of inverted input, then turns
SETTLE_TOLERANCE = 0.03
MIN_SER_DB = 60.0
PRESET = "Repair/Phase Inversion Fix"


def read_wave(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, 2).astype(np.float64) / 32768.0


def write_wave(path, x):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(np.round(np.clip(x, -1.0, 1.0) * 32767).astype("<i2").tobytes())


def correlation(x):
    a, b = x[:, 0], x[:, 1]
    return float(np.sum(a * b) / np.sqrt(np.sum(a * a) * np.sum(b * b) + 1e-30))


def aligned(reference, output):
    """The output moved back by its delay against the reference (the lag of
    the highest cross-correlation of the channel sums, under 0.5 s)."""
    a, b = reference.sum(axis=1), output.sum(axis=1)
    n = min(len(a), len(b))
    c = np.fft.irfft(np.fft.rfft(b[:n], 2 * n) * np.conj(np.fft.rfft(a[:n], 2 * n)))
    lag = int(np.argmax(c[: RATE // 2]))
    m = min(len(reference), len(output) - lag)
    return reference[:m], output[lag:lag + m]


def signal_to_error_db(reference, output):
    r, o = aligned(reference, output)
    r, o = r[RATE:], o[RATE:]
    return 10 * np.log10(np.sum(r * r) / max(np.sum((o - r) ** 2), 1e-30))


def inverted(x):
    y = x.copy()
    y[:, 1] = -y[:, 1]
    return y


def main():
    velorin, data_dir = sys.argv[1], sys.argv[2]
    music = read_wave(os.path.join(data_dir, "music-a.wav"))
    mid = (music[:, 0] + music[:, 1]) / 2
    side = (music[:, 0] - music[:, 1]) / 2
    narrow = np.stack([mid + 0.2 * side, mid - 0.2 * side], axis=1)
    mono = np.stack([mid, mid], axis=1)
    # (name, input, clean form, whether the input is inverted)
    cases = [("narrow music, right inverted", inverted(narrow), narrow, True),
             ("mono music, right inverted", inverted(mono), mono, True),
             ("narrow music, clean", narrow, narrow, False),
             ("full-width music, clean", music, music, False)]
    failures = []
    with tempfile.TemporaryDirectory(prefix="phase-inversion-") as scratch:
        for index, (name, x, clean, is_inverted) in enumerate(cases):
            source = os.path.join(scratch, "in%d.wav" % index)
            out = os.path.join(scratch, "out%d.wav" % index)
            write_wave(source, x)
            r = subprocess.run([velorin, "-q", "-p", PRESET, source, out], capture_output=True, text=True)
            if r.returncode != 0:
                failures.append("%s: exit %d: %s" % (name, r.returncode, r.stderr.strip()[:300]))
                continue
            y = read_wave(out)
            target = correlation(clean)
            if is_inverted:
                ref, got = aligned(clean, y)
                pairs = [(correlation(got[k * RATE:(k + 1) * RATE]), correlation(ref[k * RATE:(k + 1) * RATE]))
                         for k in range(int(SETTLED_FROM), len(got) // RATE)]
                print("%-30s output (clean) per second from %g s: %s" % (
                    name, SETTLED_FROM, " ".join("%.2f (%.2f)" % p for p in pairs)))
                worst = max(pairs, key=lambda p: abs(p[0] - p[1]))
                if abs(worst[0] - worst[1]) > SETTLE_TOLERANCE:
                    failures.append("%s: output correlation %.3f in a second from %g s, clean %.3f" % (
                        name, worst[0], SETTLED_FROM, worst[1]))
            else:
                got, ser = correlation(y), signal_to_error_db(clean, y)
                print("%-30s correlation %.3f (input %.3f), signal-to-error %.1f dB" % (name, got, target, ser))
                if abs(got - target) > 0.005 or ser < MIN_SER_DB:
                    failures.append("%s: correlation %.3f (input %.3f), signal-to-error %.1f dB (at least %g)" % (
                        name, got, target, ser, MIN_SER_DB))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
