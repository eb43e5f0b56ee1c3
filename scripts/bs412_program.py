#!/usr/bin/python3
"""The BS.412 power limiter through the program: pink noise, then the two
music files looped, driven into the level history, 32-bit float WAV in and
out. Checks that the 60-second MPX power of the output, computed here as the
sliding mean of (0.5 (L + R))^2 + (0.35355338 (L - R))^2, stays at its
target from second 60 on, and that two lane counts give the same bytes.

    bs412_program.py <velorin> <data folder> <work folder> [seconds] [noise seconds]
"""
import array
import math
import os
import random
import struct
import subprocess
import sys

RATE = 44100
HEADROOM = 0.15
TARGET = 1.0 - HEADROOM * 0.045          # of full scale, 0.99325 at 0.15
SETTINGS = ("[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nPre-emphasize=0\n"
            "[BS412]\nEnabled=1\nHeadroom=%g\nInput amplification=1.995262315\n" % HEADROOM)


def data_chunk(path):
    """The bytes of a WAV file's data chunk."""
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if cid == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise SystemExit("no data chunk in " + path)


def wav_frames(path):
    """Interleaved samples of a 16-bit stereo WAV file at +-1."""
    return [s / 32768.0 for s in array.array("h", data_chunk(path))]


def pink_noise(frames, rms, seed):
    """Two independent channels of pink noise (Kellet's filter), RMS `rms`."""
    rng = random.Random(seed)
    out = array.array("f", bytes(8 * frames))
    for c in range(2):
        b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0
        values = []
        for _ in range(frames):
            w = rng.uniform(-1.0, 1.0)
            b0 = 0.99886 * b0 + w * 0.0555179
            b1 = 0.99332 * b1 + w * 0.0750759
            b2 = 0.96900 * b2 + w * 0.1538520
            b3 = 0.86650 * b3 + w * 0.3104856
            b4 = 0.55000 * b4 + w * 0.5329522
            b5 = -0.7616 * b5 - w * 0.0168980
            values.append(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362)
            b6 = w * 0.115926
        scale = rms / math.sqrt(sum(v * v for v in values) / frames)
        for i, v in enumerate(values):
            out[2 * i + c] = v * scale
    return out


def write_float_wav(path, samples):
    body = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    return array.array("f", data_chunk(path))


def run(velorin, source, target, settings, threads):
    with open(settings, "w") as f:
        f.write(SETTINGS + "[Velorin Configuration]\nCPU threads=%d\n" % threads)
    subprocess.run([velorin, source, target, "-s", settings, "-q"], check=True, stderr=subprocess.DEVNULL)
    return open(target, "rb").read()


def sliding_power_db(samples, window):
    """Largest 60-second MPX power (dB of full scale) over the windows that
    end at or after one minute, and the last window's."""
    frames = len(samples) // 2
    cumulative = [0.0] * (frames + 1)
    total = 0.0
    for i in range(frames):
        l, r = samples[2 * i], samples[2 * i + 1]
        m, s = 0.5 * (l + r), 0.35355338 * (l - r)
        total += m * m + s * s
        cumulative[i + 1] = total
    worst = -math.inf
    for end in range(window, frames + 1, RATE // 10):
        worst = max(worst, (cumulative[end] - cumulative[end - window]) / window)
    last = (cumulative[frames] - cumulative[frames - window]) / window
    return 10.0 * math.log10(max(worst, 1e-30)), 10.0 * math.log10(max(last, 1e-30))


def main():
    velorin, data, work = sys.argv[1], sys.argv[2], sys.argv[3]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 150.0
    noise_seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 45.0
    os.makedirs(work, exist_ok=True)
    frames = int(seconds * RATE)
    noise = pink_noise(int(noise_seconds * RATE), 0.25, 412)
    music = wav_frames(os.path.join(data, "music-a.wav")) + wav_frames(os.path.join(data, "music-b.wav"))
    samples = array.array("f", noise)
    while len(samples) < 2 * frames:
        samples.extend(music[: 2 * frames - len(samples)])
    source = os.path.join(work, "bs412-in.wav")
    write_float_wav(source, samples)

    four = run(velorin, source, os.path.join(work, "bs412-out-4.wav"), os.path.join(work, "bs412-4.vnx"), 4)
    two = run(velorin, source, os.path.join(work, "bs412-out-2.wav"), os.path.join(work, "bs412-2.vnx"), 2)
    failures = []
    if two != four:
        failures.append("two and four lanes give different outputs")
    out = read_float_wav(os.path.join(work, "bs412-out-4.wav"))
    inside, _ = sliding_power_db(samples, min(60 * RATE, frames))
    worst, last = sliding_power_db(out, min(60 * RATE, frames))
    target_db = 20.0 * math.log10(TARGET)
    print("input power %.2f dB, output: highest %.2f dB, last %.2f dB, target %.2f dB"
          % (inside, worst, last, target_db))
    if worst > target_db + 0.5:
        failures.append("the 60-second power exceeds the target by %.2f dB" % (worst - target_db))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
