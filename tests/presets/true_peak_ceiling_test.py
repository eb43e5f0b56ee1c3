#!/usr/bin/python3
"""Every processing preset holds its true-peak ceiling on hostile programme.

    true_peak_ceiling_test.py VELORIN DATA_DIR [PRESET_PREFIX ...] [--markdown docs/PRESETS.md]

One input file of hostile sections, made here: 0 dBFS square waves at 50 Hz
and 1 kHz, a sine at a quarter of the sample rate at 45 degrees (every
sample at full scale, the peaks between them at +3 dBTP), pink noise clipped
at full scale, kick drums peaking at +6 dBFS (float input), a 20 Hz-20 kHz
sweep at 0 dBFS, the two music files of DATA_DIR in forms the level
calibration never saw (time-reversed, +12 dB, the right channel inverted),
and the music of DATA_DIR the presets were never tuned on (unseen-*.wav), as
it is and 6 dB hot. Besides that file, the unseen music's first seconds
each as a file of their own, which starts at full level on its first
sample and stops at full level on its last: the player reconstructs
silence before and after it, so the steps into the first samples and out
of the last have peaks of their own.
Each processing preset runs over the file once (and over each start file); the true peak of each
section of the output, by an 8x band-limited (FFT) interpolation written
here, must be at or under the preset's "True peak ceiling" + 0.1 dB, and
the preset must have "True peak limit" on. With --markdown the figures
replace the true-peak section of the report (between its two markers).
"""
import os
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from float_wav import read_wav as read_output, write_float_wav  # noqa: E402

RATE = 44100
SECTION = 0.75  # seconds
START = 3.0  # seconds of the files that start at full level
TOLERANCE_DB = 0.1
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_wav(path):
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
        width = w.getsampwidth()
    if width != 2:
        raise SystemExit("%s: 16-bit WAV expected" % path)
    return np.frombuffer(frames, dtype="<i2").astype(np.float64).reshape(-1, 2) / 32768.0


def stereo(mono):
    return np.stack([mono, mono], axis=1)


def hostile_sections(data_dir):
    n = int(SECTION * RATE)
    t = np.arange(n) / RATE
    rng = np.random.default_rng(7)
    sections = []
    for f in (50.0, 1000.0):
        sections.append(("square %g Hz" % f, stereo(np.where(np.sin(2 * np.pi * f * t) >= 0, 1.0, -1.0))))
    sections.append(("fs/4 sine at 45 degrees", stereo(np.sqrt(2) * np.sin(2 * np.pi * (RATE / 4) * t + np.pi / 4))))
    white = rng.standard_normal((n, 2))
    # Pink by 1/sqrt(f) in frequency, then clipped at full scale 10 dB hot.
    spectrum = np.fft.rfft(white, axis=0)
    f = np.fft.rfftfreq(n, 1 / RATE)
    spectrum[1:] /= np.sqrt(f[1:, None])
    spectrum[0] = 0
    pink = np.fft.irfft(spectrum, n, axis=0)
    pink *= 3.16 / np.max(np.abs(pink)) * 3
    sections.append(("clipped pink noise", np.clip(pink, -1.0, 1.0)))
    kick = np.zeros(n)
    beat = int(0.5 * RATE)
    tk = np.arange(int(0.3 * RATE)) / RATE
    hit = np.sin(2 * np.pi * (50 * tk + 60 * (1 - np.exp(-tk * 30)) / 30)) * np.exp(-tk * 12)
    for start in range(0, n - len(hit), beat):
        kick[start:start + len(hit)] += hit
    sections.append(("kick drums at +6 dBFS", stereo(2.0 * kick / np.max(np.abs(kick)))))
    sweep = np.sin(2 * np.pi * 20 * SECTION / np.log(1000) * (np.exp(t / SECTION * np.log(1000)) - 1))
    sections.append(("sweep 20 Hz-20 kHz at 0 dBFS", stereo(sweep)))
    for name in ("music-a.wav", "music-b.wav"):
        music = read_wav(os.path.join(data_dir, name))[::-1][: 2 * n] * 10 ** (12 / 20)
        music[:, 1] *= -1
        sections.append(("%s reversed, +12 dB" % name, music))
    # Music the presets were never tuned on, as it is and 6 dB hot.
    for name in sorted(e for e in os.listdir(data_dir) if e.startswith("unseen-") and e.endswith(".wav")):
        music = read_wav(os.path.join(data_dir, name))[: 2 * n]
        sections.append(("%s" % name, music))
        sections.append(("%s, +6 dB" % name, music * 10 ** (6 / 20)))
    return sections


def start_files(data_dir):
    """The unseen music's first START seconds, each a file that begins at
    full level."""
    files = []
    for name in sorted(e for e in os.listdir(data_dir) if e.startswith("unseen-") and e.endswith(".wav")):
        files.append(("%s from its first sample" % name, read_wav(os.path.join(data_dir, name))[: int(START * RATE)]))
    return files


def band_limited_magnitude(x):
    """The magnitude of the band-limited signal at 8 points per sample, the
    highest of the channels (FFT interpolation of each channel of the whole
    file, 4096 zero samples on each side)."""
    pad = 4096
    top = None
    for c in range(x.shape[1]):
        y = np.concatenate([np.zeros(pad), x[:, c], np.zeros(pad)])
        up = np.abs(np.fft.irfft(np.fft.rfft(y), 8 * len(y)) * 8)[8 * pad:8 * (pad + len(x))]
        top = up if top is None else np.maximum(top, up)
    return top


def section_peak_db(x, a, b):
    """The true peak of samples a..b of x: the section with 4096 samples of
    its surroundings on each side is interpolated (one section at a time, so
    that eight presets at once stay within a few hundred MB)."""
    context = 4096
    lo, hi = max(0, a - context), min(len(x), b + context)
    magnitude = band_limited_magnitude(x[lo:hi])
    return 20 * np.log10(max(float(np.max(magnitude[8 * (a - lo):8 * (b - lo)])), 1e-12))


def preset_keys(path):
    keys = {}
    section = None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                section = line[1:-1]
            elif "=" in line:
                k, v = line.split("=", 1)
                keys[(section, k)] = v
    return keys


MARK_START = "<!-- true-peak section: tests/presets/true_peak_ceiling_test.py --markdown -->"
MARK_END = "<!-- end of the true-peak section -->"


def write_section(path, results, sections):
    lines = [MARK_START, "## True peak on hostile programme", "",
             "Every processing preset over one file of hostile sections the level calibration never saw, each %g s "
             "(the music twice that) at 44.1 kHz: %s. True peak by an 8x band-limited (FFT) interpolation of the output; the limit is "
             "the preset's \"True peak ceiling\" + 0.1 dB. Made by `tests/presets/true_peak_ceiling_test.py "
             "build/velorin tests/data --markdown docs/PRESETS.md` (the suite runs it without the option)."
             % (SECTION, "; ".join(name for name, _ in sections)), "",
             "| preset | ceiling (dBTP) | highest (dBTP) | on |", "|---|---|---|---|"]
    for preset, peaks, _, ceiling in results:
        if peaks:
            worst = max(peaks, key=lambda p: p[1])
            lines.append("| %s | %.1f | %.2f | %s |" % (preset, ceiling, worst[1], worst[0]))
    lines += ["", MARK_END]
    with open(path) as f:
        text = f.read()
    block = "\n".join(lines)
    if MARK_START in text and MARK_END in text:
        text = text[:text.index(MARK_START)] + block + text[text.index(MARK_END) + len(MARK_END):]
    else:
        text = text.rstrip("\n") + "\n\n" + block + "\n"
    with open(path, "w") as f:
        f.write(text)


def main():
    args = sys.argv[1:]
    markdown = None
    if "--markdown" in args:
        at = args.index("--markdown")
        markdown = args[at + 1]
        del args[at:at + 2]
    velorin, data_dir = args[0], args[1]
    prefixes = args[2:]
    folder = os.path.join(ROOT, "presets", "Processing")
    presets = sorted(p[:-4] for p in os.listdir(folder) if p.endswith(".vnx"))
    presets = [p for p in presets if not prefixes or any(p.startswith(x) for x in prefixes)]
    sections = hostile_sections(data_dir)
    # A fifth of a second of silence between sections, so that each one's peak
    # is its own.
    gap = np.zeros((int(0.2 * RATE), 2))
    parts, bounds, at = [], [], 0
    for name, x in sections:
        parts += [x, gap]
        bounds.append((name, at, at + len(x)))
        at += len(x) + len(gap)
    source = np.concatenate(parts)
    failures = []
    starts = start_files(data_dir)
    with tempfile.TemporaryDirectory(prefix="true-peak-") as scratch:
        src = os.path.join(scratch, "in.wav")
        write_float_wav(src, source)
        start_paths = []
        for i, (name, x) in enumerate(starts):
            start_paths.append((name, os.path.join(scratch, "start%d.wav" % i)))
            write_float_wav(start_paths[-1][1], x)

        def run(preset):
            peaks = []
            for path, bounds_of in [(src, bounds)] + [(path, None) for _, path in start_paths]:
                out = os.path.join(scratch, preset + ".wav")
                done = subprocess.run([velorin, "-q", "-p", "Processing/" + preset, path, out],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if done.returncode != 0:
                    return preset, None, done.stderr.decode(errors="replace")
                output = read_output(out)
                os.remove(out)
                if bounds_of is None:
                    # The whole file, with silence before and after it.
                    name = next(n for n, p in start_paths if p == path)
                    peaks.append((name, section_peak_db(output, 0, len(output))))
                else:
                    peaks += [(name, section_peak_db(output, a, b)) for name, a, b in bounds_of]
            return preset, peaks, ""

        with ThreadPoolExecutor(os.cpu_count() and min(8, os.cpu_count()) or 2) as pool:
            results = list(pool.map(run, presets))
    table = []
    for preset, peaks, error in results:
        keys = preset_keys(os.path.join(folder, preset + ".vnx"))
        if peaks is None:
            failures.append("%s: the program failed: %s" % (preset, error.strip()))
            continue
        if keys.get(("Common", "True peak limit")) != "1":
            failures.append("%s: \"True peak limit\" is not on" % preset)
            continue
        ceiling = float(keys.get(("Common", "True peak ceiling"), "-1"))
        table.append((preset, peaks, error, ceiling))
        worst = max(peaks, key=lambda p: p[1])
        print("%-36s ceiling %5.1f dBTP  highest %6.2f dBTP (%s)" % (preset, ceiling, worst[1], worst[0]))
        for name, peak in peaks:
            if peak > ceiling + TOLERANCE_DB:
                failures.append("%s: %s peaks at %.2f dBTP over its ceiling %.1f dBTP" % (preset, name, peak, ceiling))
    for f in failures:
        print("FAIL " + f)
    if markdown:
        write_section(markdown, table, sections + starts)
    print("%d presets, %d sections each, %d failures" % (len(results), len(sections), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
