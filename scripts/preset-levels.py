#!/usr/bin/python3
"""Preset levels: writes the level keys of the factory presets (presets/*/*.vnx)
from one table, and calibrates the output level of the presets whose name
gives a loudness ("... -16 LUFS") by measurement.

The .vnx files stay the source the build embeds; this script only sets the
keys the table below names, in place, each at its sorted position in its
section, and leaves every other line as it is.

    scripts/preset-levels.py               # write the table's keys
    scripts/preset-levels.py --calibrate   # and set "Post amplifier" of the
                                           # loudness presets by measurement

Level design, shared by every processing preset:
- The AGC ("Pre Compressor") rides the programme with Drive 31.6 (+30 dB, its
  whole gain range): it lifts a quiet source and holds a loud one at its
  target, so the output no longer follows the input gain. Its release gate
  ("Gate level" 128, -48 dB) only holds the gain in near silence: at the
  factory -36 dB it held quiet programme (music or speech 20 dB down) 1 to
  1.8 LU under the rest. The preset's own
  AGC speeds, multiband drive, density and clipper drive keep its character.
- "Post amplifier" (after the final limiter) sets the integrated loudness of
  the presets that name one. The calibration measures the output at 0 dB
  input with libebur128 (scripts/preset-report.py's meter) and scales the
  post amplifier until the loudness is within 0.1 LU of the name's.
"""
import argparse
import fnmatch
import math
import os
import re
import subprocess
import sys
import tempfile
import importlib.util

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (pattern over "Category/Name", {(section, key): value}); every row that
# matches a preset applies, later rows over earlier ones.
LEVEL_TABLE = [
    # "Gate level" is stored in the detector the adaptive AGC's band 2 shares,
    # so the preset names that key too.
    ("Processing/*", {("Pre Compressor", "Drive"): "31.6", ("Pre Compressor", "Gate level"): "128",
                      ("Pre Compressor", "Adaptive - Input gate slowdown band 2"): "128"}),
    # The FM output builds its multiplex behind the advanced clipper: every FM
    # preset has it on (the classical ones at their own gentle drive).
    ("Processing/FM *", {("Common", "Extra loudness - Enabled"): "1",
                         ("Preset info", "Contains Advanced Clipper settings"): "1"}),
    ("Processing/FM Classical *", {("Common", "Extra loudness"): "0.8"}),
]

LOUDNESS_IN_NAME = re.compile(r"(-\d+(?:\.\d+)?) LUFS$")


def preset_files():
    for category in ("All", "BIMP", "Repair", "Processing", "Broadcasting"):
        folder = os.path.join(ROOT, "presets", category)
        if os.path.isdir(folder):
            for f in sorted(os.listdir(folder)):
                if f.endswith(".vnx"):
                    yield category + "/" + f[:-4], os.path.join(folder, f)


def set_key(text, section, key, value):
    """The settings text with key=value in [section], replacing the key's line
    or inserting it at its sorted place; the section is added before
    [Preset info] when missing."""
    lines = text.split("\n")
    start = next((i for i, l in enumerate(lines) if l == "[" + section + "]"), None)
    if start is None:
        info = next((i for i, l in enumerate(lines) if l == "[Preset info]"), len(lines))
        lines[info:info] = ["[" + section + "]", key + "=" + value]
        return "\n".join(lines)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    while end > start + 1 and lines[end - 1] == "":
        end -= 1
    at = end
    for i in range(start + 1, end):
        name = lines[i].split("=", 1)[0]
        if name == key:
            lines[i] = key + "=" + value
            return "\n".join(lines)
        if name > key and at == end:
            at = i
    lines.insert(at, key + "=" + value)
    return "\n".join(lines)


def get_key(text, section, key):
    inside = False
    for line in text.split("\n"):
        if line.startswith("["):
            inside = line == "[" + section + "]"
        elif inside and line.startswith(key + "="):
            return line.split("=", 1)[1]
    return None


def write_table(presets):
    changed = 0
    for request, path in presets:
        with open(path) as f:
            text = f.read()
        new = text
        for pattern, keys in LEVEL_TABLE:
            if fnmatch.fnmatchcase(request, pattern):
                for (section, key), value in keys.items():
                    new = set_key(new, section, key, value)
        if new != text:
            with open(path, "w") as f:
                f.write(new)
            changed += 1
    return changed


def report_module():
    spec = importlib.util.spec_from_file_location("preset_report", os.path.join(ROOT, "scripts", "preset-report.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def calibrate(presets, binary, music_paths):
    import numpy as np
    report = report_module()
    music = np.concatenate([report.read_wav(p)[0] for p in music_paths])
    rate = report.read_wav(music_paths[0])[1]
    with tempfile.TemporaryDirectory(prefix="preset-levels-") as scratch:
        source = os.path.join(scratch, "in.wav")
        report.write_float_wav(source, music, rate)
        for request, path in presets:
            found = LOUDNESS_IN_NAME.search(request)
            if not found or not request.startswith("Processing/"):
                continue
            target = float(found.group(1))
            for _ in range(4):
                with open(path) as f:
                    text = f.read()
                post = float(get_key(text, "Common", "Post amplifier") or 1)
                out = os.path.join(scratch, "out.wav")
                subprocess.run([binary, "-q", "-s", path, source, out], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                loudness, _, peak = report.measure(report.read_wav(out)[0], rate)
                error = target - loudness
                print("%-50s %6.2f LUFS  %6.2f dBTP  post amplifier %.4g" % (request, loudness, peak, post))
                if abs(error) < 0.1:
                    break
                post = round(post * 10 ** (error / 20), 3)
                with open(path, "w") as f:
                    f.write(set_key(text, "Common", "Post amplifier", "%g" % post))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("prefix", nargs="*", help="only presets whose category/name starts with one of these")
    parser.add_argument("--calibrate", action="store_true")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velorin"))
    parser.add_argument("--music", nargs="+", default=[os.path.join(ROOT, "tests", "data", "music-a.wav"),
                                                        os.path.join(ROOT, "tests", "data", "music-b.wav")])
    options = parser.parse_args()
    presets = [p for p in preset_files() if not options.prefix or any(p[0].startswith(x) for x in options.prefix)]
    print("%d preset files changed by the table" % write_table(presets))
    if options.calibrate:
        calibrate(presets, options.binary, options.music)
    return 0


if __name__ == "__main__":
    sys.exit(main())
