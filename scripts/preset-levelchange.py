#!/usr/bin/python3
"""Level-change figures of one preset file on the calibration corpus, fast
enough to tune a levelling preset's AGC with (edit the file, or give --set,
and run again: no rebuild).

Per music excerpt: the spread of the output loudness over the copies at
-20, -10, 0 and +6 dB; the spread of the level-change file (the excerpt at
0 dB, at -12 dB, the speech, the excerpt at +6 dB, each section read from
3 s after its start, as scripts/preset-report.py builds and reads it) and
its lowest and highest section; the loudness at 0 dB; the loudness range
kept (output range at 0 dB over the input's, the input's taken at most
20 LU); the highest true peak over the copies and the level-change file.
Per preset: the pump (the report's steady 1 kHz tone under 60 Hz bursts)
and, with --thd60, THD+N of the report's -18 dBFS 60 Hz tone.

The speech is the corpus's en-gb voice, brought to the excerpt's own
loudness (as the report brings its speech to the music's).

    scripts/preset-levelchange.py -s "presets/Processing/Gentle Leveler.vnx"
    scripts/preset-levelchange.py -s FILE --set "[Pre Compressor]Release (time to rise 10 dB in ms)=2500"
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_name, "1")
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preset_signals import (  # noqa: E402
    VARYING_GAINS, bass_bursts, measure, pumping_db, read_wav, thd_n_db, tone, varying_level, varying_spread,
    write_float_wav)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAINS_DB = [-20.0, -10.0, 0.0, 6.0]   # the report's copies
SECONDS = 60.0                        # the report's music length
LRA_CAP_LU = 20.0                     # the report's cap on the input's range
SECTION_NAMES = ["%s %+g" % (kind, gain) for kind, gain in VARYING_GAINS]


def apply_settings(text, settings):
    """The preset's text with "[Section]Key=Value" settings put in (a key
    not there is added at the end of its section, a section not there at the
    end of the file)."""
    lines = text.splitlines()
    for setting in settings:
        match = re.fullmatch(r"\[([^\]]+)\]([^=]+)=(.*)", setting)
        if not match:
            sys.exit("--set wants [Section]Key=Value: " + setting)
        section, key, value = match.groups()
        start = next((i for i, line in enumerate(lines) if line.strip() == "[%s]" % section), None)
        if start is None:
            lines += ["[%s]" % section, "%s=%s" % (key, value)]
            continue
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
        at = next((i for i in range(start + 1, end) if lines[i].split("=", 1)[0] == key), None)
        if at is None:
            lines.insert(end, "%s=%s" % (key, value))
        else:
            lines[at] = "%s=%s" % (key, value)
    return "\n".join(lines) + "\n"


def run(binary, preset, source, out):
    subprocess.run([binary, "-q", source, out, "-s", preset], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    samples, _ = read_wav(out)
    os.remove(out)
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-s", "--preset", required=True, help="the preset file (.vnx)")
    parser.add_argument("--set", action="append", default=[], metavar="[SECTION]KEY=VALUE",
                        help="a key to change in a copy of the preset (repeatable)")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velorin"))
    parser.add_argument("--corpus", default=os.path.join(ROOT, "build", "corpus"))
    parser.add_argument("--music", nargs="*", help="only these excerpts (names or parts of names)")
    parser.add_argument("--speech", default="speech-en-gb.wav")
    parser.add_argument("--thd60", action="store_true", help="also THD+N of the 60 Hz tone")
    parser.add_argument("-j", "--jobs", type=int, default=6)
    parser.add_argument("--json", action="store_true", help="one JSON line per excerpt and one for the preset")
    options = parser.parse_args()
    if options.jobs > 6:
        sys.exit("at most -j 6 on this machine")

    music_files = sorted(f for f in os.listdir(options.corpus) if f.startswith("music-") and f.endswith(".wav"))
    if options.music:
        music_files = [f for f in music_files if any(m in f for m in options.music)]
    speech, rate = read_wav(os.path.join(options.corpus, options.speech))

    with tempfile.TemporaryDirectory(prefix="preset-levelchange-") as scratch:
        with open(options.preset, encoding="utf-8") as f:
            text = f.read()
        preset = os.path.join(scratch, "preset.vnx")
        with open(preset, "w", encoding="utf-8") as f:
            f.write(apply_settings(text, options.set))

        jobs, inputs = [], {}
        for index, name in enumerate(music_files):
            samples, r = read_wav(os.path.join(options.corpus, name))
            if r != rate:
                sys.exit(name + ": another sample rate than the speech's")
            music = np.resize(samples, 2 * int(SECONDS * rate))
            loudness, lra, _ = measure(music, rate)
            inputs[name] = (loudness, lra)
            for gain in GAINS_DB:
                path = os.path.join(scratch, "in%d%+d.wav" % (index, int(gain)))
                write_float_wav(path, music * 10 ** (gain / 20), rate)
                jobs.append((name, "copy", gain, path))
            voice = speech * 10 ** ((loudness - measure(speech, rate)[0]) / 20)
            path = os.path.join(scratch, "in%d-varying.wav" % index)
            write_float_wav(path, varying_level(music, voice, rate, SECONDS / 4), rate)
            jobs.append((name, "varying", 0.0, path))
        path = os.path.join(scratch, "pump.wav")
        write_float_wav(path, bass_bursts(rate, 12), rate)
        jobs.append(("", "pump", 0.0, path))
        if options.thd60:
            path = os.path.join(scratch, "tone60.wav")
            write_float_wav(path, tone(rate, 10, 60, -18), rate)
            jobs.append(("", "tone60", 0.0, path))

        def work(job):
            name, kind, gain, source = job
            samples = run(options.binary, preset, source, source[:-4] + "-out.wav")
            if kind == "copy":
                return job, measure(samples, rate)
            if kind == "varying":
                return job, (varying_spread(samples, rate, SECONDS / 4), measure(samples, rate)[2])
            if kind == "pump":
                return job, pumping_db(samples, rate)
            return job, thd_n_db(samples, rate, 60.0)

        with ThreadPoolExecutor(options.jobs) as pool:
            results = list(pool.map(work, jobs))

    per = {name: {"copies": {}} for name in music_files}
    preset_figures = {}
    for (name, kind, gain, _), value in results:
        if kind == "copy":
            per[name]["copies"][gain] = value
        elif kind == "varying":
            per[name]["varying"] = value
        else:
            preset_figures[kind] = value

    rows = []
    for name in music_files:
        copies = per[name]["copies"]
        (vspread, levels), vpeak = per[name]["varying"]
        loudness = [copies[g][0] for g in GAINS_DB]
        input_loudness, input_lra = inputs[name]
        rows.append({
            "music": name[len("music-"):-len(".wav")],
            "spread": max(loudness) - min(loudness),
            "low_copy": GAINS_DB[int(np.argmin(loudness))],
            "vspread": vspread,
            "vlevels": levels,
            "low": SECTION_NAMES[int(np.argmin(levels))],
            "high": SECTION_NAMES[int(np.argmax(levels))],
            "integrated": copies[0.0][0],
            "lra": copies[0.0][1],
            "lra_kept": copies[0.0][1] / min(input_lra, LRA_CAP_LU) if input_lra > 0 else None,
            "tp": max(max(copies[g][2] for g in GAINS_DB), vpeak),
        })
    summary = {
        "preset": options.preset, "set": options.set,
        "spread": max(r["spread"] for r in rows), "vspread": max(r["vspread"] for r in rows),
        "vspread_music": max(rows, key=lambda r: r["vspread"])["music"],
        "integrated_low": min(r["integrated"] for r in rows), "integrated_high": max(r["integrated"] for r in rows),
        "lra_kept": min(r["lra_kept"] for r in rows if r["lra_kept"] is not None),
        "tp": max(r["tp"] for r in rows),
    }
    summary.update(preset_figures)

    if options.json:
        for row in rows:
            print(json.dumps(row))
        print(json.dumps(summary))
        return
    print("%-26s %6s %5s %6s %-10s %-10s %28s %7s %5s %5s %6s" % (
        "excerpt", "copies", "low", "change", "low", "high", "sections (LUFS)", "0 dB", "LRA", "kept", "TP"))
    for r in rows:
        print("%-26s %6.2f %+5.0f %6.2f %-10s %-10s %28s %7.2f %5.2f %5.2f %6.2f" % (
            r["music"], r["spread"], r["low_copy"], r["vspread"], r["low"], r["high"],
            " ".join("%6.2f" % v for v in r["vlevels"]), r["integrated"], r["lra"], r["lra_kept"], r["tp"]))
    line = "widest: copies %.2f, level change %.2f (%s); 0 dB %.2f..%.2f LUFS; least kept %.2f; TP %.2f" % (
        summary["spread"], summary["vspread"], summary["vspread_music"], summary["integrated_low"],
        summary["integrated_high"], summary["lra_kept"], summary["tp"])
    line += "; pump %.2f dB" % summary["pump"]
    if "tone60" in summary:
        line += "; THD+N 60 Hz %.1f dB" % summary["tone60"]
    print(line)


if __name__ == "__main__":
    main()
