#!/usr/bin/python3
"""Preset sound: the sound figures of presets on the calibration corpus, fast
enough to tune with (one process per run).

Per preset: the 1/3-octave balance of each music track at 0 dB (output minus
input, relative to 1 kHz: mean over 31.5-250 Hz and over 250-4,000 Hz; the
mean and the worst track), the output's loudness (the mean, lowest and
highest over the tracks), the loudness range kept (output over input, the
input's taken at most 20 LU; the least over the tracks) and true peak,
THD+N of -18 dBFS tones at 60 Hz, 1 kHz and 6 kHz, and on a drum track the
kicks' peak over body and the longest flat-topped run. A preset of a
category that levels (Processing, Broadcasting, or a settings file) runs
each track also as its -20, -10 and +6 dB copies (the copy spread: output
loudness highest minus lowest over the four copies) and as the report's
level-change file (music at 0 dB, music at -12 dB, the speech at the
track's loudness, music at +6 dB; the level-change spread of its
sections); both the widest over the tracks, and which track.

    scripts/preset-sound.py "Processing/FM Pop 50us" --music build/corpus/music-*.wav
    scripts/preset-sound.py mine.vnx --music ...       # a whole exported settings file instead
    scripts/preset-sound.py ... --json > runs.jsonl; scripts/preset-sound.py --from-json runs.jsonl \
        --markdown docs/PRESETS.md --keep              # the section from earlier runs, other rows kept

A request ending in .vnx runs that file with -s alone (export it whole with
-x first); a Broadcasting preset runs behind Processing/FM Pop 50us or 75us,
as in the report. The pictures (--png) can be drawn from --json lines of
earlier runs too (--from-json ... --png), so that the categories may be run
apart."""
import argparse
import json
import math
import os
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

# One thread per measuring process: the pool runs the processes side by side.
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_name, "1")
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preset_signals import measure, read_wav, thd_n_db, tone, varying_spread, write_float_wav  # noqa: E402
from preset_sound import (  # noqa: E402
    DRUM_SECONDS, DRUM_SETTLE, balance_db, delay_of, drum_hit, drum_track, flat_top_run, level_change_file,
    level_change_section, peak_over_body_db, run, write_sound_pngs)
from preset_signals import VARYING_SETTLE  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100
DRUM_LOUDNESS = -16.0  # LUFS: the drum track at a music excerpt's loudness
PNG_CATEGORIES = ("Processing", "Broadcasting")  # the categories with balance and drum pictures
# The corpus pictures' names (processing-corpus-balance.png, ...): the
# report's own pictures of its one excerpt keep the plain names.
PNG_SUFFIX = "-corpus"
# The categories whose presets level, run for the two spreads (Repair and
# All pass the level through).
LEVELLING_CATEGORIES = ("Processing", "Broadcasting")
COPY_GAINS_DB = [-20.0, -10.0, 0.0, 6.0]  # the copies of each track (0 dB: the music run itself)
# The aims for the two spreads over the corpus (LU).
COPY_SPREAD_AIM, LEVEL_CHANGE_SPREAD_AIM = 1.0, 2.0


def levels(request):
    """Whether a request's spreads are measured: a settings file, or a
    preset of a levelling category."""
    return request.endswith(".vnx") or request.split("/", 1)[0] in LEVELLING_CATEGORIES


def track_name(path):
    """A corpus track's short name: music-choral-nunc.wav -> choral-nunc."""
    name = os.path.basename(path)
    name = name[:-4] if name.endswith(".wav") else name
    return name[6:] if name.startswith("music-") else name


def job(args):
    binary, request, kind, source, scratch, tag, extra = args
    out = os.path.join(scratch, tag + ".wav")
    samples = run(binary, request, source, out)
    if kind == "music":
        reference, rate = read_wav(source)
        _, low, mid = balance_db(samples, reference, rate)
        loudness, lra, peak = measure(samples, rate)
        return {"low": low, "mid": mid, "lufs": loudness, "tp": peak, "lra": lra, "lra_in": measure(reference, rate)[1]}
    if kind == "copy":
        return {"lufs": measure(samples, RATE)[0]}
    if kind == "varying":
        spread, sections = varying_spread(samples, RATE, extra)
        return {"vspread": spread, "vlevels": sections}
    if kind.startswith("tone"):
        return {kind: thd_n_db(samples, RATE, float(kind[4:]))}
    if kind == "drums":
        reference, _ = read_wav(source)
        delay = delay_of(samples, reference)
        return {"drum_in": peak_over_body_db(reference, RATE, extra), "drum": peak_over_body_db(samples, RATE, extra,
                                                                                                  delay),
                "flat": flat_top_run(samples[2 * int(DRUM_SETTLE * RATE):]), "kick": drum_hit(samples, RATE, extra, delay)}
    raise ValueError(kind)


def add_spreads(figures, music, runs):
    """Adds the two spreads to a preset's figures from its music runs (the
    0 dB copies) and its spread runs (per track: the other copies in
    COPY_GAINS_DB's order, then the level-change file): per track in
    "tracks", and the widest with its track."""
    per = len(COPY_GAINS_DB)  # the copies but the 0 dB one, and the level-change file
    for m, track in enumerate(figures["tracks"]):
        mine = runs[m * per:(m + 1) * per]
        copies = [r["lufs"] for r in mine[:-1]]
        copies.insert(COPY_GAINS_DB.index(0.0), music[m]["lufs"])
        track.update({"copy_lufs": copies, "copy_spread": max(copies) - min(copies), "vspread": mine[-1]["vspread"],
                      "vlevels": mine[-1]["vlevels"]})
    for figure in ("copy_spread", "vspread"):
        widest = max(figures["tracks"], key=lambda t: t[figure])
        figures[figure], figures[figure + "_track"] = widest[figure], widest["track"]


# The loudness range kept: the output's LRA over the input's, the input's
# taken at most LRA_KEPT_INPUT_CAP_LU (as the report's "lra_kept").
LRA_KEPT_INPUT_CAP_LU = 20.0


def lra_kept(music):
    source = min(music["lra_in"], LRA_KEPT_INPUT_CAP_LU)
    return music["lra"] / source if source > 0 else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("request", nargs="*")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velorin"))
    parser.add_argument("--music", nargs="+")
    parser.add_argument("--speech", help="the speech of the level-change file (default: speech-en-gb.wav beside "
                                         "the first --music file)")
    parser.add_argument("-j", "--jobs", type=int, default=8)
    parser.add_argument("--json", action="store_true", help="one JSON line per preset")
    parser.add_argument("--markdown", help="write the figures as a section of this file (docs/PRESETS.md)")
    parser.add_argument("--png", help="write the balance charts and drum-hit pictures into this folder")
    parser.add_argument("--from-json", nargs="+", metavar="FILE",
                        help="run nothing: take the figures from the --json lines of earlier runs (the last line "
                             "of a preset wins)")
    parser.add_argument("--keep", action="store_true",
                        help="with --markdown: the section's rows of presets not given here stay")
    options = parser.parse_args()
    if options.from_json:
        found = {}
        for path in options.from_json:
            with open(path) as f:
                for line in f:
                    if line.strip():
                        row = json.loads(line)
                        found[row["request"]] = row
        if options.markdown:
            write_section(options.markdown, list(found.values()), len(next(iter(found.values()))["tracks"]),
                          options.keep)
        if options.png:
            write_pngs(options.png, list(found.values()))
        return 0
    if not options.request or not options.music:
        parser.error("the requests and --music are needed unless --from-json is given")
    spreads = any(levels(r) for r in options.request)
    speech_path = options.speech or os.path.join(os.path.dirname(os.path.abspath(options.music[0])), "speech-en-gb.wav")
    if spreads and not os.path.exists(speech_path):
        parser.error("no speech for the level-change file: %s (give --speech)" % speech_path)
    with tempfile.TemporaryDirectory(prefix="preset-sound-") as scratch:
        sources = {}
        for f in (60, 1000, 6000):
            sources["tone%d" % f] = os.path.join(scratch, "tone%d.wav" % f)
            write_float_wav(sources["tone%d" % f], tone(RATE, 10, f, -18), RATE)
        drums, kicks = drum_track(RATE, DRUM_SECONDS, DRUM_LOUDNESS, measure)
        kick_input = drum_hit(drums, RATE, kicks)
        sources["drums"] = os.path.join(scratch, "drums.wav")
        write_float_wav(sources["drums"], drums, RATE)
        if spreads:
            # Per track: its copies, and its level-change file with the
            # speech at the track's loudness (as the report's).
            speech, speech_rate = read_wav(speech_path)
            if speech_rate != RATE:
                parser.error("%s: %d Hz, not %d" % (speech_path, speech_rate, RATE))
            speech_loudness = measure(speech, RATE)[0]
            for m, path in enumerate(options.music):
                music, rate = read_wav(path)
                if rate != RATE:
                    parser.error("%s: %d Hz, not %d" % (path, rate, RATE))
                for gain in COPY_GAINS_DB:
                    if gain != 0.0:
                        sources[("copy", m, gain)] = os.path.join(scratch, "m%d%+d.wav" % (m, gain))
                        write_float_wav(sources[("copy", m, gain)], music * 10 ** (gain / 20), RATE)
                level = measure(music, RATE)[0]
                varying, section = level_change_file(music, speech * 10 ** ((level - speech_loudness) / 20), RATE,
                                                     len(music) / 2 / RATE)
                sources[("varying", m)] = (os.path.join(scratch, "m%d-varying.wav" % m), section)
                write_float_wav(sources[("varying", m)][0], varying, RATE)
        jobs, per = [], []
        for r, request in enumerate(options.request):
            start = len(jobs)
            for m, path in enumerate(options.music):
                jobs.append((options.binary, request, "music", path, scratch, "r%dm%d" % (r, m), None))
            for kind in ("tone60", "tone1000", "tone6000", "drums"):
                jobs.append((options.binary, request, kind, sources[kind], scratch, "r%d%s" % (r, kind), kicks))
            if levels(request):
                for m in range(len(options.music)):
                    for gain in COPY_GAINS_DB:
                        if gain != 0.0:
                            jobs.append((options.binary, request, "copy", sources[("copy", m, gain)], scratch,
                                         "r%dm%d%+d" % (r, m, gain), None))
                    path, section = sources[("varying", m)]
                    jobs.append((options.binary, request, "varying", path, scratch, "r%dm%dv" % (r, m), section))
            per.append(len(jobs) - start)
        with ProcessPoolExecutor(options.jobs) as pool:
            # Each preset's figures as soon as its runs are in (a run stopped
            # halfway keeps the --json lines of the presets it finished).
            outcomes = pool.map(job, jobs)
            rows = []
            tracks = len(options.music)
            for r, request in enumerate(options.request):
                mine = [next(outcomes) for _ in range(per[r])]
                music, rest = mine[:tracks], {k: v for d in mine[tracks:tracks + 4] for k, v in d.items()}
                spread_runs = mine[tracks + 4:]
                low = [m["low"] for m in music]
                mid = [m["mid"] for m in music]
                figures = {"request": request, "low": float(np.mean(low)), "low_worst": max(low, key=abs), "mid": float(np.mean(mid)), "mid_worst": max(mid, key=abs),
                           "lufs": float(np.mean([m["lufs"] for m in music])), "tp": max(m["tp"] for m in music),
                           "lufs_min": min(m["lufs"] for m in music), "lufs_max": max(m["lufs"] for m in music),
                           "lra_kept": min(lra_kept(m) for m in music),
                           "tracks": [{"track": track_name(p), "low": m["low"], "mid": m["mid"], "lufs": m["lufs"],
                                       "lra_kept": lra_kept(m)} for p, m in zip(options.music, music)], **rest}
                if spread_runs:
                    add_spreads(figures, music, spread_runs)
                rows.append(figures)
                if options.json:
                    print(json.dumps({k: ([float(x) for x in v] if k == "kick" else v) for k, v in figures.items()}), flush=True)
                else:
                    print("%-40s low %+5.1f (worst %+5.1f) mid %+5.1f (worst %+5.1f) LUFS %5.1f (%5.1f..%5.1f) LRA kept "
                          "%.2f TP %+5.1f thd60 %4.0f thd1k %4.0f thd6k %4.0f drum %4.1f (in %4.1f) flat %d" % (
                              request[-40:], figures["low"], figures["low_worst"], figures["mid"], figures["mid_worst"],
                              figures["lufs"], figures["lufs_min"], figures["lufs_max"], figures["lra_kept"], figures["tp"], figures["tone60"], figures["tone1000"], figures["tone6000"],
                              figures["drum"], figures["drum_in"], figures["flat"]))
                    if "copy_spread" in figures:
                        print("   copy spread %.2f (%s) level-change spread %.2f (%s)" % (
                            figures["copy_spread"], figures["copy_spread_track"], figures["vspread"],
                            figures["vspread_track"]))
                if not options.json:
                    print("   per track low:", " ".join("%+.1f" % x for x in low))
                    print("   per track LUFS:", " ".join("%.2f" % m["lufs"] for m in music),
                          " LRA kept:", " ".join("%.2f" % lra_kept(m) for m in music))
                    if "copy_spread" in figures:
                        print("   per track copy spread:", " ".join("%.2f" % t["copy_spread"] for t in figures["tracks"]),
                              " level-change spread:", " ".join("%.2f" % t["vspread"] for t in figures["tracks"]))


    if options.markdown:
        write_section(options.markdown, rows, len(options.music), options.keep)
    if options.png:
        write_pngs(options.png, rows, kick_input)
    return 0


# The pictures are written with a palette of at most PNG_COLOURS colours:
# matplotlib's full-colour files of the drum pictures were 240 kB.
PNG_COLOURS = 64


def shrink_png(path):
    from PIL import Image
    with Image.open(path) as picture:
        small = picture.convert("RGB").quantize(colors=PNG_COLOURS, method=Image.Quantize.MEDIANCUT)
    small.save(path, optimize=True)


def write_pngs(folder, rows, kick_input=None):
    """The balance charts and drum-hit pictures of the categories of `rows`;
    the input's kick is that of the drum track (made again when not given)."""
    if kick_input is None:
        drums, kicks = drum_track(RATE, DRUM_SECONDS, DRUM_LOUDNESS, measure)
        kick_input = drum_hit(drums, RATE, kicks)
    os.makedirs(folder, exist_ok=True)
    before = {f: os.path.getmtime(os.path.join(folder, f)) for f in os.listdir(folder)}
    write_sound_pngs(folder, [(f["request"], None, {
        "balance_low": f["low"], "balance_mid": f["mid"], "drum": f["drum"], "flat": f["flat"],
        "kick": list(f["kick"])}) for f in rows], kick_input, RATE, PNG_CATEGORIES, PNG_SUFFIX)
    for f in os.listdir(folder):
        if f.endswith(".png") and before.get(f) != os.path.getmtime(os.path.join(folder, f)):
            shrink_png(os.path.join(folder, f))


SECTION_START = "<!-- sound section: scripts/preset-sound.py --markdown -->"
SECTION_END = "<!-- end of the sound section -->"


SECTION_COLUMNS = ["preset", "bass", "bass worst", "mids", "mids worst", "LUFS", "LUFS lowest..highest", "LRA kept",
                   "TP", "THD+N 60", "THD+N 1k", "THD+N 6k", "drum", "flat", "copy spread", "level-change spread"]


def spread_cell(f, figure):
    """A spread's cell: the widest over the tracks and its track."""
    return "%.2f (%s)" % (f[figure], f[figure + "_track"]) if figure in f else "-"


def spread_of(cell):
    """The spread (LU) of a spread's cell, or None for "-"."""
    try:
        return float(cell.split()[0])
    except (ValueError, IndexError):
        return None


def aims_line(table):
    """The line under the table: the presets over either aim, with their
    figures."""
    over = []
    for request in sorted(table):
        cells = table[request]
        copy, change = spread_of(cells.get("copy spread", "-")), spread_of(cells.get("level-change spread", "-"))
        parts = []
        if copy is not None and copy > COPY_SPREAD_AIM:
            parts.append("copy " + cells["copy spread"])
        if change is not None and change > LEVEL_CHANGE_SPREAD_AIM:
            parts.append("level change " + cells["level-change spread"])
        if parts:
            over.append("%s: %s" % (request, ", ".join(parts)))
    measured = sum(1 for cells in table.values() if spread_of(cells.get("copy spread", "-")) is not None)
    head = "Over the aims on the corpus (copy spread above %.1f LU, level-change spread above %.1f LU), %d of " \
        "the %d presets measured: " % (COPY_SPREAD_AIM, LEVEL_CHANGE_SPREAD_AIM, len(over), measured)
    return head + ("; ".join(over) + "." if over else "none.")


def section_cells(f):
    """A preset's figures as {column: cell} of the section's table."""
    return {"preset": f["request"], "bass": "%+.1f" % f["low"], "bass worst": "%+.1f" % f["low_worst"],
            "mids": "%+.1f" % f["mid"], "mids worst": "%+.1f" % f["mid_worst"], "LUFS": "%.1f" % f["lufs"],
            "LUFS lowest..highest": "%.1f..%.1f" % (f["lufs_min"], f["lufs_max"]) if "lufs_min" in f else "-",
            "LRA kept": "%.2f" % f["lra_kept"] if "lra_kept" in f else "-", "TP": "%.1f" % f["tp"],
            "THD+N 60": "%.0f" % f["tone60"], "THD+N 1k": "%.0f" % f["tone1000"],
            "THD+N 6k": "%.0f" % f["tone6000"], "drum": "%.1f" % f["drum"], "flat": "%d" % f["flat"],
            "copy spread": spread_cell(f, "copy_spread"), "level-change spread": spread_cell(f, "vspread")}


def section_rows(text):
    """{preset: {column: cell}} of the table in the section of `text`."""
    if SECTION_START not in text or SECTION_END not in text:
        return {}
    header, rows = None, {}
    for line in text[text.index(SECTION_START):text.index(SECTION_END)].split("\n"):
        if not line.startswith("| "):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = cells
            continue
        rows[cells[0]] = dict(zip(header, cells))
    return rows


def write_section(path, rows, tracks, keep=False):
    """The figures as a markdown section of `path`, between SECTION_START
    and SECTION_END (replacing the section there, else at the end); with
    `keep`, the section's rows of presets not in `rows` stay (a column they
    lack shows "-")."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        text = ""
    table = section_rows(text) if keep else {}
    table.update({f["request"]: section_cells(f) for f in rows})
    drum_in = next((f["drum_in"] for f in rows if "drum_in" in f), float("nan"))
    lines = [SECTION_START, "", "## Sound on the calibration corpus", "",
             "Made by `scripts/preset-sound.py PRESETS... --music build/corpus/music-*.wav --markdown "
             "docs/PRESETS.md --png docs/presets` on %d excerpts of the corpus (scripts/preset-corpus.sh), each "
             "run alone at its own level (rows kept from earlier runs show \"-\" for the figures they lack). *bass* and *mids*: the 1/3-octave spectrum of the output minus that "
             "of the input, relative to 1 kHz, averaged over 31.5-250 Hz and 250-4,000 Hz, the mean over the "
             "tracks and the track furthest from 0 (dB); *LUFS* the mean loudness, its lowest and highest "
             "over the tracks, *LRA kept* the least over the tracks of the output's loudness range over the "
             "input's (the input's taken at most 20 LU) and *TP* the highest true peak over the tracks; THD+N of -18 dBFS tones; *drum* the kicks' peak over body on the drum "
             "track (the input's %.1f dB), *flat* its longest flat-topped run (samples). Levelling (the Processing and "
             "Broadcasting presets; the others show \"-\"), by the same meter (libebur128): *copy spread* each "
             "track run as its -20, -10, 0 and +6 dB copies, the output loudness highest minus lowest (LU), the "
             "widest over the tracks and which; *level-change spread* each track as the report's level-change file "
             "(music at 0 dB, music at -12 dB, the corpus's en-gb voice at the track's loudness, music at +6 dB; "
             "each a quarter of the track, at most %g s), the sections' loudness highest minus lowest, each read "
             "from %g s after its start, the widest over the tracks and which." % (
                 tracks, drum_in, level_change_section(math.inf), VARYING_SETTLE), "",
             *[line for category in PNG_CATEGORIES if any(r.startswith(category + "/") for r in table) for line in (
                 "![%s: bass and mid balance on the corpus](presets/%s%s-balance.png)" % (
                     category, category.lower(), PNG_SUFFIX), "",
                 "![%s: one kick in and out](presets/%s%s-drums.png)" % (category, category.lower(), PNG_SUFFIX),
                 "")],
             "| " + " | ".join(SECTION_COLUMNS) + " |", "|---|" + "---:|" * (len(SECTION_COLUMNS) - 1)]
    for request in sorted(table):
        lines.append("| " + " | ".join(table[request].get(c, "-") for c in SECTION_COLUMNS) + " |")
    lines += ["", aims_line(table), "", SECTION_END]
    section = "\n".join(lines)
    if SECTION_START in text and SECTION_END in text:
        text = text[:text.index(SECTION_START)] + section + text[text.index(SECTION_END) + len(SECTION_END):]
    else:
        text = text.rstrip("\n") + "\n\n" + section + "\n"
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
