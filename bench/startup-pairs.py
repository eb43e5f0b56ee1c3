#!/usr/bin/python3
"""Start-up and short-run wall times of two programs in alternated pairs.

  startup-pairs.py [--runs N] [--long file.wav] new old

Each run times, for new then old (the order swapped every run, so neither
always goes first on a shared machine): `-h`, a 0.1 s file (music-a.wav's
first tenth of a second) and, with --long, a pass-through of that file
(`-q long out.wav`, default settings). Printed per case: the median wall of
each program and the median, least and most of the pairs' ratios new/old.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MUSIC = os.path.join(ROOT, "tests", "data", "music-a.wav")


def wall(cmd):
    t0 = time.monotonic()
    subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    return time.monotonic() - t0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--long", default="")
    parser.add_argument("new")
    parser.add_argument("old")
    a = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        short = os.path.join(work, "short.wav")
        with wave.open(MUSIC, "rb") as r, wave.open(short, "wb") as w:
            w.setnchannels(r.getnchannels())
            w.setsampwidth(r.getsampwidth())
            w.setframerate(r.getframerate())
            w.writeframes(r.readframes(r.getframerate() // 10))
        out = os.path.join(work, "out.wav")
        cases = [("-h", ["-h"]), ("0.1 s file", ["-q", short, out])]
        if a.long:
            cases.append((os.path.basename(a.long), ["-q", a.long, out]))
        times = {(c, p): [] for c, _ in cases for p in (a.new, a.old)}
        for run in range(a.runs):
            order = (a.new, a.old) if run % 2 == 0 else (a.old, a.new)
            for name, args in cases:
                for p in order:
                    times[(name, p)].append(wall([p] + args))

    med = statistics.median
    print(f"medians of {a.runs} alternated pairs (wall seconds)")
    print(f"{'case':<16} {'new':>8} {'old':>8} {'new/old':>8} {'least':>6} {'most':>6}")
    for name, _ in cases:
        n, o = times[(name, a.new)], times[(name, a.old)]
        ratios = [x / y for x, y in zip(n, o)]
        print(f"{name:<16} {med(n):8.4f} {med(o):8.4f} {med(ratios):8.3f} {min(ratios):6.2f} {max(ratios):6.2f}")


if __name__ == "__main__":
    main()
