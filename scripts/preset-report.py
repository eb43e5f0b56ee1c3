#!/usr/bin/python3
"""Preset report: runs the factory presets through build/velorin on real music
at several input gains and measures the output with libebur128 (independent of
the program's own meter).

Per preset it prints the integrated loudness of the output at each input gain,
the spread of those loudnesses over the gains, the highest true peak and the
loudness range at 0 dB input, compares them with the targets table
(scripts/preset-targets.tsv) and lists every miss. With --markdown it writes
the table to docs/PRESETS.md.

    scripts/preset-report.py                       # every preset
    scripts/preset-report.py Processing/FM         # presets whose request starts so
    scripts/preset-report.py --markdown docs/PRESETS.md

Broadcasting presets run behind a processing preset of their emphasis
(Processing/FM Pop 50us or 75us), as on air. Exit code 1 when a target is
missed.
"""
import argparse
import ctypes
import ctypes.util
import fnmatch
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATEGORIES = ["All", "BIMP", "Repair", "Processing", "Broadcasting"]
GAINS_DB = [-20.0, -10.0, 0.0, 6.0]

# ---------------------------------------------------------------- libebur128

_lib = ctypes.CDLL(ctypes.util.find_library("ebur128") or "libebur128.so.1")
_lib.ebur128_init.restype = ctypes.c_void_p
_lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_lib.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
_lib.ebur128_add_frames_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_size_t]
_lib.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
_lib.ebur128_loudness_range.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
_lib.ebur128_true_peak.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_double)]
_MODE_I, _MODE_LRA, _MODE_TRUE_PEAK = 5, 11, 49


def measure(samples, rate):
    """Integrated loudness (LUFS), loudness range (LU) and true peak (dBTP) of
    interleaved stereo float samples at full scale 1.0."""
    state = ctypes.c_void_p(_lib.ebur128_init(2, rate, _MODE_I | _MODE_LRA | _MODE_TRUE_PEAK))
    data = np.ascontiguousarray(samples, dtype=np.float32)
    _lib.ebur128_add_frames_float(state, data.ctypes.data_as(ctypes.POINTER(ctypes.c_float)), len(data) // 2)
    integrated, lra = ctypes.c_double(), ctypes.c_double()
    _lib.ebur128_loudness_global(state, ctypes.byref(integrated))
    _lib.ebur128_loudness_range(state, ctypes.byref(lra))
    peak = 0.0
    for channel in range(2):
        p = ctypes.c_double()
        _lib.ebur128_true_peak(state, channel, ctypes.byref(p))
        peak = max(peak, p.value)
    _lib.ebur128_destroy(ctypes.byref(state))
    return integrated.value, lra.value, 20 * math.log10(peak) if peak > 0 else -math.inf


# ---------------------------------------------------------------------- WAV

def read_wav(path):
    """Interleaved stereo samples (float, full scale 1.0) and the rate."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            tag, channels, rate, _, _, bits = fmt
            if channels != 2:
                raise ValueError(path + ": not stereo")
            if tag == 3 and bits == 32:
                return np.frombuffer(body[:len(body) // 4 * 4], dtype="<f4").astype(np.float64), rate
            if bits == 16:
                return np.frombuffer(body[:len(body) // 2 * 2], dtype="<i2") / 32768.0, rate
            if bits == 24:
                raw = np.frombuffer(body[:len(body) // 3 * 3], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
                v = raw[:, 0] | raw[:, 1] << 8 | raw[:, 2] << 16
                return np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23), rate
            if bits == 32:
                return np.frombuffer(body, dtype="<i4") / 2147483648.0, rate
            raise ValueError(path + ": unsupported format")
        at += 8 + size + (size & 1)
    raise ValueError(path + ": no data chunk")


def write_float_wav(path, samples, rate):
    body = np.asarray(samples, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


# ------------------------------------------------------------------ presets

def factory_presets():
    """(category, name) of every preset file, in the program's table order."""
    presets = []
    for category in CATEGORIES:
        folder = os.path.join(ROOT, "presets", category)
        if os.path.isdir(folder):
            presets += [(category, f[:-4]) for f in sorted(os.listdir(folder)) if f.endswith(".vnx")]
    return presets


def preset_chain(category, name):
    """The -p requests that run a preset: a broadcasting preset behind a
    processing preset of its emphasis."""
    chain = []
    if category == "Broadcasting":
        chain.append("Processing/FM Pop 75us" if "75us" in name else "Processing/FM Pop 50us")
    chain.append(category + "/" + name)
    return chain


def read_targets(path):
    """Rows of (pattern, {figure: (low, high)}) from the targets table."""
    rows = []
    with open(path) as f:
        header = None
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            limits = {}
            for column, cell in zip(header[1:], cells[1:]):
                if cell.strip() in ("", "-"):
                    continue
                low, _, high = cell.partition("..")
                limits[column] = (float(low) if low.strip() else -math.inf, float(high) if high.strip() else math.inf)
            rows.append((cells[0], limits))
    return rows


def misses_of(request, figures, targets):
    misses = []
    for pattern, limits in targets:
        if not fnmatch.fnmatchcase(request, pattern):
            continue
        for column, (low, high) in limits.items():
            value = figures.get(column)
            if value is None or not (low <= value <= high):
                shown = "none" if value is None else "%.2f" % value
                misses.append("%s %s outside %s..%s (%s)" % (column, shown, low, high, pattern))
    return misses


# --------------------------------------------------------------------- runs

def run_preset(binary, chain, inputs, scratch, tag):
    """Output loudness, LRA and true peak per input gain; None when a run fails."""
    results = []
    for gain, path in inputs:
        out = os.path.join(scratch, "%s-%+d.wav" % (tag, int(gain)))
        args = [binary, "-q"]
        for request in chain:
            args += ["-p", request]
        args += ["-s", os.path.join(scratch, "inline.vnx"), path, out]
        run = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            return None, run.stderr.strip().splitlines()[-1:] or ["exit %d" % run.returncode]
        samples, rate = read_wav(out)
        os.remove(out)
        if not np.all(np.isfinite(samples)):
            return None, ["samples that are not finite"]
        results.append((gain,) + measure(samples, rate))
    return results, []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("prefix", nargs="*", help="only presets whose category/name starts with one of these")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velorin"))
    parser.add_argument("--music", nargs="+", default=[os.path.join(ROOT, "tests", "data", "music-a.wav"),
                                                        os.path.join(ROOT, "tests", "data", "music-b.wav")],
                        help="stereo WAV files, played one after the other")
    parser.add_argument("--seconds", type=float, default=0, help="use only this much of the music (0: all)")
    parser.add_argument("--targets", default=os.path.join(ROOT, "scripts", "preset-targets.tsv"))
    parser.add_argument("--markdown", help="write the table to this file (docs/PRESETS.md)")
    parser.add_argument("-j", "--jobs", type=int, default=4)
    options = parser.parse_args()

    pieces, rate = [], None
    for path in options.music:
        samples, r = read_wav(path)
        if rate not in (None, r):
            sys.exit("the music files differ in sample rate")
        rate = r
        pieces.append(samples)
    music = np.concatenate(pieces)
    if options.seconds > 0:
        music = music[:int(options.seconds * rate) * 2]
    targets = read_targets(options.targets)
    presets = [p for p in factory_presets()
               if not options.prefix or any((p[0] + "/" + p[1]).startswith(x) for x in options.prefix)]

    with tempfile.TemporaryDirectory(prefix="preset-report-") as scratch:
        # Inline processing (no lanes): the figures do not depend on the machine.
        with open(os.path.join(scratch, "inline.vnx"), "w") as f:
            f.write("[Velorin Configuration]\nCPU threads=0\n")
        inputs, input_figures = [], []
        for gain in GAINS_DB:
            scaled = music * 10 ** (gain / 20)
            path = os.path.join(scratch, "in%+d.wav" % int(gain))
            write_float_wav(path, scaled, rate)
            inputs.append((gain, path))
            input_figures.append((gain,) + measure(scaled, rate))

        def job(index):
            category, name = presets[index]
            return run_preset(options.binary, preset_chain(category, name), inputs, scratch, "p%d" % index)

        with ThreadPoolExecutor(options.jobs) as pool:
            outcomes = list(pool.map(job, range(len(presets))))

    seconds = len(music) / 2 / rate
    print("Input: %s, %.0f s; integrated loudness at %s dB: %s LUFS" % (
        ", ".join(os.path.basename(m) for m in options.music), seconds,
        "/".join("%+g" % g for g in GAINS_DB), " / ".join("%.1f" % f[1] for f in input_figures)))
    header = "%-52s %s %7s %7s %6s  %s" % ("preset", " ".join("%7s" % ("%+gdB" % g) for g in GAINS_DB),
                                           "spread", "TPmax", "LRA", "misses")
    print(header)
    rows, all_misses = [], 0
    for (category, name), (results, errors) in zip(presets, outcomes):
        request = category + "/" + name
        if results is None:
            print("%-52s run failed: %s" % (request, "; ".join(errors)))
            all_misses += 1
            rows.append((request, None, None, ["run failed"]))
            continue
        loudness = [r[1] for r in results]
        figures = {
            "spread": max(loudness) - min(loudness),
            "tp": max(r[3] for r in results),
            "lra": next(r[2] for r in results if r[0] == 0.0),
            "integrated": next(r[1] for r in results if r[0] == 0.0),
        }
        misses = misses_of(request, figures, targets)
        all_misses += len(misses)
        print("%-52s %s %7.2f %7.2f %6.2f  %s" % (request, " ".join("%7.2f" % l for l in loudness), figures["spread"],
                                                 figures["tp"], figures["lra"], "; ".join(misses)))
        rows.append((request, loudness, figures, misses))

    if options.markdown:
        with open(options.markdown, "w") as f:
            f.write("# Factory presets: measured figures\n\n")
            f.write("Made by `scripts/preset-report.py --markdown docs/PRESETS.md`; targets from "
                    "`scripts/preset-targets.tsv`. Input: %s (%.0f s of music), played at %s dB; its integrated "
                    "loudness %s LUFS. Loudness (LUFS), true peak (dBTP) and loudness range (LU) by libebur128; "
                    "spread is the highest output loudness minus the lowest over the input gains; LRA and "
                    "TP at 0 dB and over all gains. Broadcasting presets run behind Processing/FM Pop 50us or "
                    "75us; every run is inline (CPU threads=0).\n\n" % (
                        ", ".join(os.path.basename(m) for m in options.music), seconds,
                        ", ".join("%+g" % g for g in GAINS_DB), " / ".join("%.1f" % x[1] for x in input_figures)))
            f.write("| preset | " + " | ".join("out at %+g dB" % g for g in GAINS_DB) +
                    " | spread | TP max | LRA | misses |\n")
            f.write("|---|" + "---:|" * (len(GAINS_DB) + 3) + "---|\n")
            for request, loudness, figures, misses in rows:
                if loudness is None:
                    f.write("| %s |%s run failed |\n" % (request, " |" * (len(GAINS_DB) + 3)))
                    continue
                f.write("| %s | %s | %.1f | %.1f | %.1f | %s |\n" % (
                    request, " | ".join("%.1f" % l for l in loudness), figures["spread"], figures["tp"],
                    figures["lra"], "; ".join(misses) if misses else "none"))
            f.write("\n%d misses over %d presets.\n" % (all_misses, len(rows)))
    print("%d misses over %d presets" % (all_misses, len(rows)))
    return 1 if all_misses else 0


if __name__ == "__main__":
    sys.exit(main())
