#!/usr/bin/python3
"""Band balance through the program: stages that split the signal into bands
must add the bands back up to the input where they do not act.

Pink noise at -45 dBFS (far below every threshold) runs through build/velorin
with one stage on; the output's spectrum over the input's, in third octaves
from 31.5 Hz to 16 kHz (Welch averages, numpy), must stay within 0.1 dB of
its value at 1 kHz. Cases: the advanced clipper at unity drive with its bass
protection on (the split of the bass band from the rest), and every
multiband container at ratio 1 for each compressor type and several band
counts.

    band_balance_test.py BUILD/velorin WORK_FOLDER
"""
import os
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

RATE = 44100
SECONDS = 8
LEVEL_DB = -45.0
TOLERANCE_DB = 0.1
CENTRES = [31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000,
           2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000]


def pink_noise():
    n = RATE * SECONDS
    white = np.random.default_rng(20261230).standard_normal((n, 2))
    spectrum = np.fft.rfft(white, axis=0)
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    f[0] = f[1]
    spectrum /= np.sqrt(f)[:, None]
    pink = np.fft.irfft(spectrum, n, axis=0)
    return pink * (10 ** (LEVEL_DB / 20) / np.sqrt(np.mean(pink ** 2)))


def write_wave(path, x):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(np.round(np.clip(x, -1, 1) * 32767).astype("<i2").tobytes())


def read_wave(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, 2) / 32768.0


def third_octaves(x):
    """Third-octave power (dB) of both channels' Welch spectrum, 2 s on."""
    seg = 8192
    x = x[2 * RATE:, :]
    k = len(x) // seg
    frames = x[: k * seg].reshape(k, seg, 2) * np.hanning(seg)[None, :, None]
    power = (np.abs(np.fft.rfft(frames, axis=1)) ** 2).mean(axis=(0, 2))
    f = np.fft.rfftfreq(seg, 1.0 / RATE)
    return np.array([10 * np.log10(power[(f >= c / 2 ** (1 / 6)) & (f < c * 2 ** (1 / 6))].mean())
                     for c in CENTRES])


def multiband_case(section, bands, kind):
    lines = [f"[{section}]", "Enabled=1", "Drive=1", f"Number of bands={bands}", f"Compressor Type={kind}"]
    for b in range(1, 10):
        lines += [f"Ratio band {b}=1", f"Threshold level band {b}=65536"]
    return "\n".join(lines) + "\n"


CASES = [("advanced clipper, unity drive, bass protection on",
          "[Common]\nExtra loudness=1\nExtra loudness - Enabled=1\n"
          "Extra loudness - Advanced Bass Protection=1\n")]
for container, section, kinds in (("Multiband 1", "Multiband Compressor 3", ("Old", "New", "Dynamic")),
                                  ("Multiband 2", "Multiband Compressor 5", ("New", "Dynamic", "Dynamic (Full)"))):
    for kind in kinds:
        for bands in (2, 3, 5, 9):
            CASES.append((f"{container}, {bands} bands, {kind}, ratio 1", multiband_case(section, bands, kind)))


def main():
    binary, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "pink.wav")
    write_wave(source, pink_noise())
    reference = third_octaves(read_wave(source))
    at1k = CENTRES.index(1000)

    def run(index):
        name, text = CASES[index]
        settings = os.path.join(work, f"case-{index}.vnx")
        out = os.path.join(work, f"case-{index}.wav")
        with open(settings, "w") as f:
            f.write(text)
        r = subprocess.run([binary, "-q", source, out, "-s", settings], capture_output=True, text=True)
        if r.returncode != 0 or "Settings:" in r.stderr:
            return name, None, f"exit {r.returncode}: {r.stderr.strip()[:300]}"
        d = third_octaves(read_wave(out)) - reference
        return name, d - d[at1k], ""

    failures = 0
    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        for name, d, error in pool.map(run, range(len(CASES))):
            if d is None:
                print(f"FAIL {name}: {error}")
                failures += 1
                continue
            worst = int(np.argmax(np.abs(d)))
            ok = abs(d[worst]) <= TOLERANCE_DB
            failures += 0 if ok else 1
            print(f"{'ok  ' if ok else 'FAIL'} {name}: largest deviation {d[worst]:+.2f} dB at {CENTRES[worst]:g} Hz")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
