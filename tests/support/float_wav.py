"""WAV files for the Python program tests, written from the format: 32-bit
float stereo out, 16-bit or 32-bit float in (as floats of full scale 1)."""
import struct

import numpy as np


def write_float_wav(path, x, rate=44100):
    """x: mono (both channels get it) or frames x 2."""
    x = np.asarray(x)
    if x.ndim == 1:
        x = np.stack([x, x], axis=1)
    data = x.astype("<f4").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, 2, rate, rate * 8, 8, 32))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            x = np.frombuffer(body, "<f4").astype(float) if fmt[0] == 3 else np.frombuffer(body, "<i2") / 32768.0
            return x.reshape(-1, fmt[1])
        pos += 8 + size + (size & 1)
    raise SystemExit(path + ": no data chunk")
