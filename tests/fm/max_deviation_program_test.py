#!/usr/bin/python3
"""BS.412's "Max MPX deviation" through the program, measured here.

    max_deviation_program_test.py VELORIN DATA

With the FM output and BS.412 on, the clipper lanes scale the block into the
clipper by 75 kHz over the deviation and back out again, so the clipped
programme peaks at deviation / 75 kHz of full scale: music driven 6 dB into
the clipper leaves at -1.94 dB for 60 kHz and -6.02 dB for 37.5 kHz, while
the BS.412 power limit keeps its level. 75 kHz, the factory value, gives the
bytes of a file without the key.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from float_wav import read_wav, write_float_wav  # noqa: E402

RATE = 44100


def main():
    velorin, data = sys.argv[1], sys.argv[2]
    failures = []

    def check(ok, text):
        print(("ok   " if ok else "FAIL ") + text)
        if not ok:
            failures.append(text)

    with tempfile.TemporaryDirectory(prefix="max-deviation-") as scratch:
        music = os.path.join(scratch, "music.wav")
        write_float_wav(music, 2.0 * read_wav(os.path.join(data, "music-a.wav"))[:10 * RATE])
        base = "[FM Transmitter]\nEnabled=1\n[BS412]\nBS412 Enabled=1\n[Common]\nExtra loudness - Enabled=1\n"

        def run(name, extra):
            settings = os.path.join(scratch, name + ".vnx")
            with open(settings, "w") as f:
                f.write(base + extra)
            out = os.path.join(scratch, name + ".wav")
            subprocess.run([velorin, "-q", "-s", settings, music, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out, "rb") as f:
                raw = f.read()
            y = read_wav(out)[2 * RATE:]
            return 20 * np.log10(np.abs(y).max()), 20 * np.log10(np.sqrt(np.mean(y ** 2))), raw

        peak0, level0, raw0 = run("without", "")
        for deviation in (75, 60, 37.5):
            peak, level, raw = run("dev-%s" % deviation, "[BS412]\nMax MPX deviation=%s\n" % deviation)
            want = peak0 + 20 * np.log10(deviation / 75.0)
            check(abs(peak - want) < 0.1 and abs(level - level0) < 0.5,
                  "%s kHz: peak %.2f dBFS (%.2f wanted), level %.2f dB (%.2f without the key)"
                  % (deviation, peak, want, level, level0))
            if deviation == 75:
                check(raw == raw0, "75 kHz: the bytes of the file without the key")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
