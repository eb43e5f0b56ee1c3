#!/usr/bin/python3
"""Start-up and live-latency check of the program as a whole (not a timed
test of the suite: the figures follow the machine's load).

  startup_latency.py [--runs N] [--seconds S] [--skip-pipe] velorin [more velorin ...]

For each program, N runs (alternated between the programs, so that the
load of a shared machine falls on all of them alike), each reported as the
median:
  -h           wall time and peak RSS of the help text (through /usr/bin/time);
  0.1 s file   wall time and peak RSS of a run over 0.1 s of music;
  paced pipe   `velorin -q - -` fed raw 16-bit PCM at real time in 10 ms
               writes: the time to the first output byte, and the delay of
               the audio, from the time each input sample was written to the
               time its processed sample came out. Which output sample
               belongs to which input sample is found by cross-correlation
               of the two signals (not assumed), so a program that shifted
               the audio in samples would show it.
The music is tests/data/music-a.wav.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MUSIC = os.path.join(ROOT, "tests", "data", "music-a.wav")
RATE = 44100
CHUNK_FRAMES = 441  # 10 ms


def read_music(seconds):
    with wave.open(MUSIC, "rb") as w:
        if w.getframerate() != RATE or w.getnchannels() != 2 or w.getsampwidth() != 2:
            sys.exit("the music must be 44.1 kHz 16-bit stereo")
        return w.readframes(int(seconds * RATE))


def timed_run(args, work):
    """Wall time (s) and peak RSS (MiB) of one run of args. The peak is
    taken by /usr/bin/time: a child spawned from this process would count
    this process's own memory (the kernel keeps the larger peak across the
    exec)."""
    peak_file = os.path.join(work, "peak")
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + args, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(args)}: exit {proc.returncode}")
    with open(peak_file) as f:
        return wall, int(f.read().split()[-1]) / 1024.0


def paced_pipe(velorin, pcm):
    """First-byte time and median delay (s) of a real-time paced pipe, and
    the sample shift the cross-correlation found."""
    proc = subprocess.Popen([velorin, "-q", "-", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=0)
    arrivals = []  # (output bytes so far, time)
    out = bytearray()

    def reader():
        fd = proc.stdout.fileno()
        while True:
            data = os.read(fd, 65536)
            if not data:
                break
            now = time.monotonic()
            out.extend(data)
            arrivals.append((len(out), now))

    thread = threading.Thread(target=reader)
    thread.start()
    chunk = 4 * CHUNK_FRAMES
    written = []  # (input bytes so far, time)
    t0 = time.monotonic()
    sent = 0
    k = 0
    try:
        while sent < len(pcm):
            pause = t0 + k * CHUNK_FRAMES / RATE - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            piece = pcm[sent:sent + chunk]
            proc.stdin.write(piece)
            sent += len(piece)
            written.append((sent, time.monotonic()))
            k += 1
    finally:
        proc.stdin.close()
    thread.join()
    proc.wait()
    if not arrivals:
        sys.exit(f"{velorin}: no output from the pipe")
    first_byte = arrivals[0][1] - t0

    # Which output sample holds which input sample: the lag of the highest
    # cross-correlation of the left channels (the processing may change the
    # level and the sound, not the timing).
    x = np.frombuffer(bytes(pcm), dtype="<i2")[0::2].astype(np.float64)
    y = np.frombuffer(bytes(out[: len(out) // 4 * 4]), dtype="<i2")[0::2].astype(np.float64)
    n = min(len(x), len(y))
    size = 1 << (2 * n - 1).bit_length()
    corr = np.fft.irfft(np.fft.rfft(y[:n], size) * np.conj(np.fft.rfft(x[:n], size)), size)
    lags = np.concatenate([np.arange(0, size // 2), np.arange(-size // 2, 0)])
    near = np.abs(lags) <= RATE  # within a second
    shift = int(lags[near][np.argmax(corr[near])])  # output frame j holds input frame j - shift

    # Every output frame's delay: the time its chunk came out less the time
    # the chunk holding its input frame was written (a sample that waits in
    # a buffer counts its wait).
    in_bytes = np.array([b for b, _ in written], dtype=np.int64)
    in_times = np.array([t for _, t in written])
    ends = np.array([b // 4 for b, _ in arrivals], dtype=np.int64)
    out_times = np.array([t for _, t in arrivals])
    frames = np.arange(ends[-1], dtype=np.int64)
    t_out = out_times[np.searchsorted(ends, frames, side="right")]
    source = frames - shift
    keep = (source >= RATE) & (4 * (source + 1) <= in_bytes[-1])  # the first second settles the pacing
    if not keep.any():
        sys.exit(f"{velorin}: too little output to time")
    t_in = in_times[np.searchsorted(in_bytes, 4 * (source[keep] + 1))]
    delays = t_out[keep] - t_in
    return first_byte, statistics.median(delays), shift


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=4.0, help="length of the paced pipe's music")
    parser.add_argument("--skip-pipe", action="store_true")
    parser.add_argument("programs", nargs="+")
    a = parser.parse_args()

    pcm = read_music(a.seconds)
    keys = ("help", "help_rss", "file", "file_rss", "first", "delay", "shift")
    results = {p: {k: [] for k in keys} for p in a.programs}
    with tempfile.TemporaryDirectory() as work:
        short_wav = os.path.join(work, "short.wav")
        with wave.open(short_wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(read_music(0.1))
        out_wav = os.path.join(work, "out.wav")
        for _ in range(a.runs):
            for p in a.programs:
                r = results[p]
                wall, rss = timed_run([p, "-h"], work)
                r["help"].append(wall)
                r["help_rss"].append(rss)
                wall, rss = timed_run([p, "-q", short_wav, out_wav], work)
                r["file"].append(wall)
                r["file_rss"].append(rss)
                if not a.skip_pipe:
                    first, delay, shift = paced_pipe(p, pcm)
                    r["first"].append(first)
                    r["delay"].append(delay)
                    r["shift"].append(shift)

    med = statistics.median
    print(f"medians of {a.runs} alternated runs")
    print(f"{'program':40} {'-h s':>7} {'-h MiB':>7} {'0.1s s':>7} {'0.1s MiB':>8} {'1st byte ms':>11} "
          f"{'delay ms':>9} {'shift':>6}")
    for p in a.programs:
        r = results[p]
        pipe = (f"{1000 * med(r['first']):11.1f} {1000 * med(r['delay']):9.1f} {int(med(r['shift'])):6d}"
                if r["first"] else f"{'-':>11} {'-':>9} {'-':>6}")
        print(f"{p[-40:]:40} {med(r['help']):7.3f} {med(r['help_rss']):7.1f} {med(r['file']):7.3f} "
              f"{med(r['file_rss']):8.1f} {pipe}")


if __name__ == "__main__":
    main()
