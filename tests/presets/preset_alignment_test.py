#!/usr/bin/python3
"""A file run's output lines up with its input for CPU and processing preset pairs.

    preset_alignment_test.py VELORIN DATA_DIR

The file driver drops the program's stated latency from the front of the
output, so output sample n must line up with input sample n whatever the
block size and lane count the CPU preset asks for. Each pair of the table
runs over music-a.wav and over a click train made here, and is measured by
cross-correlation written here:

- the music above 1 kHz and every click of the train must sit at lag 0
  (the clicks within a few samples: the clipper reshapes them);
- the bass (60-120 Hz) must sit where the bandpass high-pass puts it: at 0
  when that high-pass is phase linear, and at the group delay of the
  recursive Chebyshev high-pass when it is not (the "Auto" linearity takes
  the recursive one at blocks of 1,024 samples or fewer, "No" always). The
  recursive filter is designed here from its coefficient rule and run over
  the input with scipy, so a stage delay left out of (or counted twice in)
  the stated latency shows as a lag away from the reference in every band.
"""
import os
import re
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy.signal import sosfilt

RATE = 44100
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAX_LAG = 4096

# CPU preset, processing preset, which high-pass the run takes.
PAIRS = [
    (None, None, "none"),
    ("All/Live Low Latency", None, "none"),
    ("All/Live Low Latency", "Processing/FM Pop 50us", "recursive"),
    ("All/Live Low Latency", "Processing/DAB+ Music", "recursive"),
    ("All/Live Low Latency", "Processing/FM Rock 75us", "recursive"),
    (None, "Processing/FM Pop 50us", "linear"),
    ("All/File Processing", "Processing/FM Pop 50us", "linear"),
    ("All/Multicore Throughput", "Processing/DAB+ Music", "linear"),
    ("All/Single Core", "Processing/FM Rock 75us", "linear"),
    (None, "Processing/FM Classical 50us", "recursive"),
]


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise SystemExit("%s: 16-bit stereo WAV expected" % path)
        frames = w.readframes(w.getnframes())
    return np.frombuffer(frames, dtype="<i2").astype(np.float64).reshape(-1, 2).mean(axis=1)


def write_wav(path, mono):
    data = np.repeat(np.clip(mono, -32768, 32767).astype("<i2")[:, None], 2, axis=1)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def click_train():
    x = np.zeros(RATE * 6)
    positions = list(range(RATE // 4, len(x) - RATE // 4, RATE // 2))
    x[positions] = 20000.0
    return x, positions


def band_lag(a, b, lo, hi):
    """The lag of b behind a (samples) by the peak of their cross-correlation in a band."""
    n = min(len(a), len(b))
    size = 1 << int(np.ceil(np.log2(2 * n)))
    f = np.fft.rfftfreq(size, 1.0 / RATE)
    mask = (f >= lo) & (f < hi)
    c = np.fft.irfft(np.fft.rfft(b[:n], size) * np.conj(np.fft.rfft(a[:n], size)) * mask, size)
    window = np.concatenate([c[-MAX_LAG:], c[:MAX_LAG]])
    return int(np.argmax(window)) - MAX_LAG


def recursive_high_pass(cutoff, order):
    """Chebyshev type I high-pass, 0.1 dB ripple, on the 44.1 kHz design grid."""
    g = max(5 * int(cutoff * 0.2 + 0.5), 5) if cutoff < 100 else 10 * int(cutoff * 0.1 + 0.5)
    step = 5 if cutoff < 100 else 10
    edge = 1.01 * g + step / 5.0
    e = np.sqrt(10 ** 0.01 - 1)
    a = np.arcsinh(1 / e) / order
    sections = []
    gain = 1.0
    for k in range(1, order // 2 + 1):
        t = (2 * k - 1) * np.pi / (2 * order)
        p = -np.sinh(a) * np.sin(t) + 1j * np.cosh(a) * np.cos(t)
        w = abs(p)
        q = w / (2 * abs(p.real))
        kk = np.tan(np.pi * edge / RATE) / w
        d = 1 + kk / q + kk * kk
        a1 = 2 * (kk * kk - 1) / d
        a2 = (1 - kk / q + kk * kk) / d
        gain *= (1 - a1 + a2) / 4
        sections.append([1.0, -2.0, 1.0, 1.0, a1, a2])
    sos = np.array(sections)
    sos[0, :3] *= gain
    return sos


def preset_high_pass(preset):
    with open(os.path.join(ROOT, "presets", preset + ".vnx"), encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^\[Output Filter\]\n(.*?)(?=^\[|\Z)", text, re.M | re.S)
    body = section.group(1) if section else ""
    cutoff = re.search(r"^Highpass filter=([\d.]+)$", body, re.M)
    order = re.search(r"^Non-phase-linear highpass filter order=(\d+)$", body, re.M)
    return float(cutoff.group(1)) if cutoff else 30.0, int(order.group(1)) if order else 6


def run(velorin, infile, outfile, cpu, processing):
    args = [velorin, "-q", infile, outfile]
    for preset in (cpu, processing):
        if preset:
            args += ["-p", preset]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_wav(outfile)


def check(velorin, music_path, music, clicks_path, positions, work, row):
    cpu, processing, high_pass = row
    name = "%s + %s" % (cpu or "no CPU preset", processing or "factory")
    tag = re.sub(r"\W+", "-", name)
    faults = []
    out = run(velorin, music_path, os.path.join(work, tag + "-music.wav"), cpu, processing)
    if len(out) != len(music):
        faults.append("%d output frames for %d input frames" % (len(out), len(music)))
    top = band_lag(music, out, 1000, 16000)
    if abs(top) > 2:
        faults.append("music above 1 kHz %d samples late" % top)
    bass = band_lag(music, out, 60, 120)
    if high_pass == "recursive":
        filtered = sosfilt(recursive_high_pass(*preset_high_pass(processing)), music)
        expected = band_lag(music, filtered, 60, 120)
    else:
        expected = 0
    if abs(bass - expected) > 12:
        faults.append("bass %d samples late, the %s high-pass puts it at %d" % (bass, high_pass, expected))
    out = run(velorin, clicks_path, os.path.join(work, tag + "-clicks.wav"), cpu, processing)
    late = [int(np.argmax(np.abs(np.diff(out[p - 2048:p + 2048])))) + 1 - 2048 for p in positions]
    if max(abs(x) for x in late) > 10:
        faults.append("clicks late by %s" % late)
    return name, top, bass, expected, faults


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    velorin, data = sys.argv[1], sys.argv[2]
    music_path = os.path.join(data, "music-a.wav")
    music = read_wav(music_path)
    with tempfile.TemporaryDirectory() as work:
        clicks, positions = click_train()
        clicks_path = os.path.join(work, "clicks.wav")
        write_wav(clicks_path, clicks)
        with ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda r: check(velorin, music_path, music, clicks_path, positions, work, r),
                                    PAIRS))
    failed = 0
    for name, top, bass, expected, faults in results:
        print("%-52s above 1 kHz %+d, bass %+d (reference %+d)%s" %
              (name, top, bass, expected, "" if not faults else ": " + "; ".join(faults)))
        failed += bool(faults)
    if failed:
        print("%d of %d pairs misaligned" % (failed, len(results)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
