#!/usr/bin/python3
"""scripts/output-rms-diff.py before-folder after-folder [limit-dB]

Sets two programs' outputs of the same cases side by side (the WAV files of
scripts/output-md5.sh with VELORIN_OUTPUT_KEEP, or any two folders of WAVs
with the same names): for each case the RMS of the difference against the
RMS of the programme (the before output), in dB, and the largest difference
in full-scale units. Exits 1 when a case's difference is above limit-dB
(default -110) or the two files differ in length or format.

The WAV reader is its own (RIFF chunks, PCM 8/16/24/32-bit and 32/64-bit
float, WAVE_FORMAT_EXTENSIBLE), so the measurement does not rest on the
program's writer.
"""
import math
import os
import struct
import sys

import numpy as np


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE and len(body) >= 26:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3:
        x = np.frombuffer(samples, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
    elif tag == 1 and bits == 24:
        b = np.frombuffer(samples[:len(samples) // 3 * 3], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
    elif tag == 1 and bits in (8, 16, 32):
        if bits == 8:
            x = (np.frombuffer(samples, dtype=np.uint8).astype(np.float64) - 128.0) / 128.0
        else:
            x = np.frombuffer(samples, dtype=f"<i{bits // 8}").astype(np.float64) / float(1 << (bits - 1))
    else:
        raise ValueError(f"{path}: format {tag} with {bits} bits not read")
    return fmt, x.reshape(-1, channels)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    before, after = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else -110.0
    worst, failed = -math.inf, False
    print(f"{'case':28} {'programme dBFS':>14} {'difference dB':>14} {'largest':>10} {'changed':>8}")
    for name in sorted(os.listdir(before)):
        if not name.endswith(".wav"):
            continue
        other = os.path.join(after, name)
        if not os.path.exists(other):
            print(f"{name:28} missing in {after}")
            failed = True
            continue
        fa, a = read_wav(os.path.join(before, name))
        fb, b = read_wav(other)
        if fa != fb or a.shape != b.shape:
            print(f"{name:28} format or length differs: {fa} {a.shape} against {fb} {b.shape}")
            failed = True
            continue
        d = b - a
        programme = math.sqrt(float(np.mean(a * a))) if a.size else 0.0
        diff = math.sqrt(float(np.mean(d * d))) if d.size else 0.0
        db = 20 * math.log10(diff / programme) if diff > 0 and programme > 0 else -math.inf
        level = 20 * math.log10(programme) if programme > 0 else -math.inf
        changed = float(np.count_nonzero(d)) / d.size if d.size else 0.0
        print(f"{name[:-4]:28} {level:14.1f} {db:14.1f} {float(np.max(np.abs(d))) if d.size else 0:10.2e} "
              f"{100 * changed:7.3f}%")
        worst = max(worst, db)
        if db > limit:
            failed = True
    print(f"worst difference {worst:.1f} dB against the programme (limit {limit:g} dB)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
