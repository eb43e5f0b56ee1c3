#!/usr/bin/python3
"""Preset report: runs the factory presets through build/velorin and measures
the output independently of the program's own meter (libebur128 for loudness,
numpy for the rest).

Signals: real music (tests/data, looped to --seconds) and a synthetic speech
track (espeak-ng, two voices, at the music's loudness), each at input gains
of -20, -10, 0 and +6 dB; speech followed by music; steady tones of 60 Hz
and 1 kHz; a steady 1 kHz tone under 60 Hz bass bursts.

Per preset: output loudness per input gain and its spread (highest minus
lowest), integrated loudness, loudness range and true peak (over all gains);
the same spread and range on speech; the jump from speech to music; THD+N of
the two tones; the pumping of the steady tone under the bursts (peak to peak
of its level); for FM presets the highest 60-second MPX power against
BS.412's 0 dBr and the peak deviation of the multiplex the program writes
(--mpx), and the same over a 180-second run (the music looped): its highest
60-second window and peak deviation. A second music input changes its level
inside the file (sections at 0, -12 dB, speech, +6 dB), where a per-file
normaliser cannot level: the spread of the sections' loudness. The same
figures for three reference normalisers from ffmpeg on the same inputs (loudnorm in its dynamic mode, dynaudnorm with a limiter,
mcompand). The declip presets run on the music hard-clipped at -6 dBFS
(crest factor restored), the dehum presets on the music with 50 and 60 Hz
mains hum (drop of each harmonic, programme level). The figures are
compared with the targets table
(scripts/preset-targets.tsv); every miss is listed and the exit code is 1,
but for the misses the table's "expected" rows name (listed as expected,
with their reason at the end of the markdown).

    scripts/preset-report.py                        # every preset, full report
    scripts/preset-report.py Processing/FM          # presets whose request starts so
    scripts/preset-report.py --short --seconds 5    # music only (the test suite's run)
    scripts/preset-report.py --markdown docs/PRESETS.md --png docs/presets
    scripts/preset-report.py Broadcasting --png docs/presets --png-category Broadcasting  # one category's charts
    scripts/preset-report.py --results runs.jsonl ...  # keep each run's figures; a rerun resumes

With --results, each run's figures are appended to the file as the run ends,
keyed by the run (requests, input, lengths) and the texts of the presets it
loads; a later call with the same file takes the runs it finds there and runs
only the rest, so an interrupted report resumes and a changed preset runs
again. The key does not hold the program: after a rebuild that changes the
sound, start a new file.

Processing FM presets run in front of Broadcasting/FM Stereo 50us BS412 or
75us BS412 for the multiplex figures; Broadcasting presets run behind
Processing/FM Pop 50us or 75us, as on air.
"""
import argparse
import fnmatch
import hashlib
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import fcntl
import multiprocessing
from concurrent.futures import ProcessPoolExecutor

# One thread per measuring process: the pool runs the processes side by side.
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_name, "1")
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preset_signals import (  # noqa: E402 (preset-levels.py and the tests reach some through this module)
    VARYING_SETTLE, bass_bursts, clipped, crest_db, hum, hum_levels_db, measure, mpx_figures,
    part_loudness, pumping_db, read_wav, speech_track, thd_n_db, tone, varying_spread, write_float_wav)
from preset_sound import (  # noqa: E402
    DRUM_SECONDS, DRUM_SETTLE, balance_db, delay_of, drum_hit, drum_track, flat_top_run, level_change_file,
    level_change_section, peak_over_body_db, write_sound_pngs)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATEGORIES = ["All", "BIMP", "Repair", "Processing", "Broadcasting"]
SOUND_PNG_CATEGORIES = ("Processing", "Broadcasting")  # write_sound_pngs's pictures
GAINS_DB = [-20.0, -10.0, 0.0, 6.0]
# The reference normalisers: name and ffmpeg audio filter.
REFERENCES = [
    ("loudnorm dynamic", "loudnorm=I=-16:TP=-1.5:LRA=11"),
    ("dynaudnorm + limiter", "dynaudnorm=f=250:g=31:p=0.9,alimiter=limit=0.891:level=0"),
    ("mcompand", "mcompand"),
]


# ------------------------------------------------------------------ presets

def factory_presets():
    """(category, name) of every preset file, in the program's table order."""
    presets = []
    for category in CATEGORIES:
        folder = os.path.join(ROOT, "presets", category)
        if os.path.isdir(folder):
            presets += [(category, f[:-4]) for f in sorted(os.listdir(folder)) if f.endswith(".vnx")]
    return presets


def preset_text(category, name):
    with open(os.path.join(ROOT, "presets", category, name + ".vnx")) as f:
        return f.read()


def sound_text(text):
    """A preset's text without its description, which changes no sample: a
    run kept for --results stays valid when only the description changes."""
    return "".join(line for line in text.splitlines(True) if not line.startswith("Description="))


def preset_chain(category, name):
    """The -p requests that run a preset: a broadcasting preset behind a
    processing preset of its emphasis."""
    chain = []
    if category == "Broadcasting":
        chain.append("Processing/FM Pop 75us" if "75us" in name else "Processing/FM Pop 50us")
    chain.append(category + "/" + name)
    return chain


def mpx_chain(category, name):
    """The requests whose run writes a multiplex for the FM figures, or None:
    a processing FM preset in front of the FM stereo encoder with BS.412, a
    broadcasting preset that switches the FM transmitter on behind its
    processing preset."""
    if category == "Processing" and name.startswith("FM "):
        emphasis = "75us" if "75us" in name else "50us"
        return [category + "/" + name, "Broadcasting/FM Stereo %s BS412" % emphasis]
    if category == "Broadcasting" and "[FM Transmitter]\nEnabled=1" in preset_text(category, name):
        return preset_chain(category, name)
    return None


def read_targets(path):
    """Rows of (pattern, {figure: (low, high)}) from the targets table (its
    "expected" rows left out: read_expected_misses reads them)."""
    rows = []
    with open(path) as f:
        header = None
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line.startswith(EXPECTED_ROW):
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


# The short run's allowance on top of the targets: 5 s excerpts do not
# average the music as the full runs do (the AGC's residual on the louder
# first excerpt, the start of the slow AGCs: 3 s attack in a 5 s run).
SHORT_ALLOWANCE = {"spread": 0.75, "integrated": 1.5}
# The AGCs of 3 s attack (the classical, R128 exchange and leveller presets)
# are still coming down from their start in the louder excerpts after 5 s:
# 1.9 to 2.6 LU of spread there, 0.2 to 0.4 LU over 60 s.
SLOW_AGC_ATTACK_MS = 3000
SLOW_AGC_SHORT_ALLOWANCE = {"spread": 1.75, "integrated": 1.5}


def short_allowance(category, name):
    """The short run's allowance for a preset: more for the slow AGCs."""
    if category not in ("Processing", "Broadcasting"):
        return SHORT_ALLOWANCE
    for line in preset_text(category, name).split("\n"):
        if line.startswith("Attack (time to drop 86%% in ms)="):
            try:
                if float(line.split("=", 1)[1]) >= SLOW_AGC_ATTACK_MS:
                    return SLOW_AGC_SHORT_ALLOWANCE
            except ValueError:
                pass
    return SHORT_ALLOWANCE


# A row of the targets table that names an expected miss:
# "expected", a pattern over "Category/Name", the figures (comma-separated)
# and why no preset key meets them.
EXPECTED_ROW = "expected\t"


def read_expected_misses(path):
    """Rows of (pattern, {figure, ...}, why) of the targets table's expected
    misses."""
    rows = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.startswith(EXPECTED_ROW):
                continue
            cells = line.split("\t")
            if len(cells) != 4 or not cells[1] or not cells[3]:
                raise ValueError("%s: an expected miss needs a pattern, figures and why: %r" % (path, line))
            rows.append((cells[1], {c.strip() for c in cells[2].split(",") if c.strip()}, cells[3]))
    return rows


def miss_entries(request, figures, targets, allowance=None):
    """The targets a preset misses as (figure, text); a figure the run did
    not measure (the short run measures music only, and no LRA) is not
    checked."""
    allowance = allowance or {}
    misses = []
    for pattern, limits in targets:
        if not fnmatch.fnmatchcase(request, pattern):
            continue
        for column, (low, high) in limits.items():
            if column not in figures:
                continue
            value = figures[column]
            low, high = low - allowance.get(column, 0.0), high + allowance.get(column, 0.0)
            if value is None or not (low <= value <= high):
                shown = "none" if value is None else "%.2f" % value
                misses.append((column, "%s %s outside %s..%s (%s)" % (column, shown, low, high, pattern)))
    return misses


def misses_of(request, figures, targets, allowance=None):
    """The texts of the targets a preset misses (see miss_entries)."""
    return [text for _, text in miss_entries(request, figures, targets, allowance)]


def split_misses(request, entries, expected):
    """The misses of miss_entries split into (misses, expected misses): a
    miss is expected when an expected row's pattern matches the preset and
    names its figure."""
    misses, known = [], []
    for column, text in entries:
        if any(fnmatch.fnmatchcase(request, pattern) and column in names for pattern, names, _ in expected):
            known.append(text)
        else:
            misses.append(text)
    return misses, known


# --------------------------------------------------------------------- runs

def run_key(chain, kind, gain, options):
    """The text that names one run for --results: its requests with a hash
    of the preset texts they load (their descriptions left out), its input
    and its lengths."""
    texts = hashlib.sha256()
    for request in chain:
        if not request.startswith("ffmpeg:"):
            texts.update(sound_text(preset_text(*request.split("/", 1))).encode())
    return json.dumps([chain, texts.hexdigest()[:16], kind, gain, options.seconds, options.bs412_seconds,
                       [os.path.basename(m) for m in options.music]])


def load_results(path):
    """{key: figures} of the runs kept in a --results file (none when there
    is no file; a line cut short by an interrupted run is left out)."""
    kept = {}
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue
                kept[entry["key"]] = entry["figures"]
    return kept


class Runner:
    """Runs one input through a preset chain (build/velorin) or a reference
    filter (ffmpeg) and measures the output."""

    def __init__(self, binary, scratch, rate):
        self.binary, self.scratch, self.rate = binary, scratch, rate
        self.references = {}  # inputs some measures compare with: {name: samples}

    def output(self, chain, source, out, mpx=None):
        if chain[0].startswith("ffmpeg:"):
            args = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-af", chain[0][7:],
                    "-ar", str(self.rate), "-c:a", "pcm_f32le", out]
        else:
            args = [self.binary, "-q"]
            for request in chain:
                args += ["-p", request]
            # No -s: the program loads a settings file after the presets, and
            # a file without a section's keys moves some of them (older files'
            # values), so the presets run as they are.
            args += [source, out]
            if mpx:
                args += ["--mpx", mpx]
        run = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            raise RuntimeError((run.stderr.strip().splitlines() or ["exit %d" % run.returncode])[-1])
        samples, _ = read_wav(out)
        os.remove(out)
        if not np.all(np.isfinite(samples)):
            raise RuntimeError("samples that are not finite")
        return samples

    def job(self, chain, kind, source, tag, section=15.0):
        """The figures of one run: a dict of named values."""
        out = os.path.join(self.scratch, tag + ".wav")
        mpx = os.path.join(self.scratch, tag + "-mpx.wav") if kind in ("mpx", "mpx180") else None
        samples = self.output(chain, source, out, mpx)
        if kind in ("music", "speech", "music0"):
            loudness, lra, peak = measure(samples, self.rate)
            figures = {"loudness": loudness, "lra": lra, "tp": peak}
            if kind == "music0":
                figures.update(self.sound_figures(kind, samples))
            return figures
        if kind in ("tone6k", "drums"):
            return self.sound_figures(kind, samples)
        if kind == "jump":
            half = len(samples) / 2 / self.rate / 2
            return {"jump": part_loudness(samples, self.rate, half, 2 * half) -
                    part_loudness(samples, self.rate, 2.0, half)}
        if kind in ("tone60", "tone1k"):
            return {kind: thd_n_db(samples, self.rate, 60.0 if kind == "tone60" else 1000.0)}
        if kind == "pump":
            return {"pump": pumping_db(samples, self.rate)}
        if kind == "clipped":
            half = len(samples) // 4 * 2
            return {"crest_gain": crest_db(samples[half:]) - crest_db(self.references["clipped"][half:])}
        if kind in ("hum50", "hum60"):
            mains = 50.0 if kind == "hum50" else 60.0
            settle = len(samples) / 2 / self.rate / 2
            before = hum_levels_db(self.references[kind], self.rate, mains, settle)
            after = hum_levels_db(samples, self.rate, mains, settle)
            programme = part_loudness(samples, self.rate, settle, len(samples) / 2 / self.rate) - \
                part_loudness(self.references["music"], self.rate, settle, len(samples) / 2 / self.rate)
            return {kind + "_drop": min(b - a for b, a in zip(before, after)), kind + "_programme": programme}
        if kind == "varying":
            spread, levels = varying_spread(samples, self.rate, section)
            return {"vspread": spread, "vlevels": levels}
        if kind == "mpx":
            power, deviation = mpx_figures(mpx)
            os.remove(mpx)
            # No multiplex (FM mono has neither the stereo nor the RDS
            # encoder): the figures are not measured.
            return {} if power is None else {"mpx": power, "deviation": deviation}
        if kind == "mpx180":
            power, deviation = mpx_figures(mpx)
            os.remove(mpx)
            return {} if power is None else {"mpx180": power, "deviation180": deviation}
        raise ValueError(kind)


SOUND_KINDS = ("tone6k", "drums")  # the runs of the sound figures besides the music at 0 dB


def sound_figures(self, kind, samples):
    """The sound figures of a run: the balance of the music at 0 dB, THD+N
    at 6 kHz, and the drum track's peak over body and flat-top run."""
    if kind == "music0":
        _, low, mid = balance_db(samples, self.references["music"], self.rate)
        return {"balance_low": low, "balance_mid": mid}
    if kind == "tone6k":
        return {"thd6k": thd_n_db(samples, self.rate, 6000.0)}
    if kind == "drums":
        reference, onsets = self.references["drums"]
        delay = delay_of(samples, reference)
        return {"drum": peak_over_body_db(samples, self.rate, onsets, delay),
                "flat": flat_top_run(samples[2 * int(DRUM_SETTLE * self.rate):]),
                "kick": drum_hit(samples, self.rate, onsets, delay)}
    raise ValueError(kind)


Runner.sound_figures = sound_figures
def sound_figures_of(results):
    """The sound figures found in a preset's runs."""
    figures = {}
    for kind in ("music0",) + SOUND_KINDS:
        for name in ("balance_low", "balance_mid", "thd6k", "drum", "flat", "kick"):
            if name in results.get((kind, 0.0), {}):
                figures[name] = results[(kind, 0.0)][name]
    return figures


def figures_of(results, full):
    """The preset's figures from its runs ({(kind, gain): dict})."""
    at0 = ("music0", 0.0) if ("music0", 0.0) in results else ("music", 0.0)  # the short run has no balance
    music = [results[at0 if g == 0.0 else ("music", g)] for g in GAINS_DB]
    loudness = [r["loudness"] for r in music]
    figures = {
        "spread": max(loudness) - min(loudness),
        "tp": max(r["tp"] for r in music),
        "lra": results[at0]["lra"],
        "integrated": results[at0]["loudness"],
    }
    figures.update(sound_figures_of(results))
    if full:
        speech = [results[("speech", g)] for g in GAINS_DB]
        figures.update({
            "speech_spread": max(r["loudness"] for r in speech) - min(r["loudness"] for r in speech),
            "speech_lra": results[("speech", 0.0)]["lra"],
            "speech_integrated": results[("speech", 0.0)]["loudness"],
            "speech_tp": max(r["tp"] for r in speech),
            "jump": results[("jump", 0.0)]["jump"],
            "thd60": results[("tone60", 0.0)]["tone60"],
            "thd1k": results[("tone1k", 0.0)]["tone1k"],
            "pump": results[("pump", 0.0)]["pump"],
            "vspread": results[("varying", 0.0)]["vspread"],
        })
    for kind in ("mpx", "mpx180", "clipped", "hum50", "hum60"):
        if (kind, 0.0) in results:
            figures.update(results[(kind, 0.0)])
    return loudness, figures


def beats_references(figures, references, spread="spread"):
    """How many references the preset beats on spread (or on the spread of
    the level-changing input) at equal or lower true peak."""
    return sum(1 for r in references if figures[spread] < r[spread] and figures["tp"] <= r["tp"] + 0.05)


# ------------------------------------------------------------------ output

COLUMNS = [  # figure, heading, format
    ("spread", "spread", "%.1f"), ("integrated", "LUFS", "%.1f"), ("tp", "TP max", "%.1f"), ("lra", "LRA", "%.1f"),
    ("speech_spread", "speech spread", "%.1f"), ("speech_integrated", "speech LUFS", "%.1f"),
    ("speech_lra", "speech LRA", "%.1f"), ("jump", "jump", "%+.1f"),
    ("thd60", "THD+N 60", "%.0f"), ("thd1k", "THD+N 1k", "%.0f"), ("thd6k", "THD+N 6k", "%.0f"),
    ("balance_low", "bass 31-250", "%+.1f"), ("balance_mid", "mids 250-4k", "%+.1f"),
    ("drum", "drum peak/body", "%.1f"), ("flat", "kick flat-top", "%d"), ("pump", "pump", "%.1f"),
    ("vspread", "level-change spread", "%.1f"),
    ("mpx", "MPX dBr", "%+.2f"), ("deviation", "dev %", "%.0f"),
    ("mpx180", "MPX 180 s dBr", "%+.2f"), ("deviation180", "dev 180 s %", "%.0f"),
    ("beats", "refs beaten", "%d"), ("vbeats", "refs beaten on level changes", "%d"),
    ("crest_gain", "crest restored", "%+.1f"),
    ("hum50_drop", "hum 50 drop", "%.0f"), ("hum50_programme", "programme 50", "%+.1f"),
    ("hum60_drop", "hum 60 drop", "%.0f"), ("hum60_programme", "programme 60", "%+.1f"),
]


# ------------------------------------------------------ loudness range kept

# "lra_kept": the loudness range of the output (music at 0 dB) over that of
# the input music, the input's taken at most LRA_KEPT_INPUT_CAP_LU (a preset
# that keeps the range need not keep more than that of a wider input). 1.0
# keeps the range; a levelling AGC takes it down; above 1.0 the gain moves
# where the music does not (pumping). The input's range is measured once per
# input (libebur128, as every loudness figure here).
LRA_KEPT_INPUT_CAP_LU = 20.0
_input_lra = {}


def add_lra_kept(figures, music, rate):
    """Adds "lra_kept" to a preset's figures when its "lra" was measured."""
    key = (id(music), len(music), rate)
    if key not in _input_lra:
        _input_lra[key] = measure(music, rate)[1]
    source = min(_input_lra[key], LRA_KEPT_INPUT_CAP_LU)
    if figures.get("lra") is not None and source > 0:
        figures["lra_kept"] = figures["lra"] / source


COLUMNS.append(("lra_kept", "LRA kept", "%.2f"))


def cell(figures, column, fmt):
    value = figures.get(column)
    return "-" if value is None else fmt % value


# What the figures of some presets mean, as measured while they were tuned:
# (pattern over "Category/Name", or a tuple of them, note); written at the
# end of the markdown when a preset a pattern matches is in the report.
NOTES = [
    (("Processing/R128 *", "Processing/Streaming *", "Processing/Gentle Leveler", "Processing/FM Classical*"),
     "the -20 dB copy of the corpus's choral excerpt (music-choral-nunc: -37.5 LUFS, its first 38 s at -39 to "
     "-52 LUFS) lies under the AGC's gain ceiling (\"Drive\" 31.6, [Pre Compressor], +30 dB: the chain lifts R128 "
     "Exchange's input by at most 16.9 dB), and with the AGC alone it left 1.2 to 1.9 LU under its 0 dB copy "
     "(R128 Exchange 1.9, R128 Music 1.9, Streaming Music -14 / -16 / -18 LUFS 1.4 / 1.5 / 1.7, Streaming "
     "Classical 1.9, Streaming Dance 1.2, Gentle Leveler 1.7, FM Classical 1.7 LU). These presets switch on the "
     "Low Level Boost ([Low Level Boost], before the AGC), which lifts quiet programme by up to 12 dB (\"Boost "
     "audio max gain\" 4) and never attenuates, so the ceiling rises for quiet programme only. Over the corpus's "
     "11 excerpts, each run as its -20, -10, 0 and +6 dB copies and as a level-change file (the corpus's en-gb "
     "voice as its speech), before and after (the widest scaled-copy spread, the widest level-change spread, "
     "the pump, the least range kept): R128 Exchange (the boost's ratio 4) 1.98 / 2.67 LU / 5.1 dB / 0.24 and "
     "0.75 / 1.97 LU / 5.8 dB / 0.21; R128 Music 2.08 / 2.21 / 5.5 / 0.21 and 0.93 / 2.27 / 6.1 / 0.19; "
     "Streaming Music -14 / -16 / -18 LUFS 1.48 / 1.58 / 1.79 LU apart and 0.55 / 0.54 / 0.57 (level changes "
     "2.36 / 2.24 / 2.05 and 2.28 / 2.20 / 2.11 LU); Streaming Classical 2.04 / 2.35 / 4.9 and 0.75 / 2.02 / "
     "5.4; Streaming Dance 1.21 / 2.28 and 0.52 / 2.26; Gentle Leveler 1.78 / 2.08 and 0.79 / 2.19 (the "
     "orchestral elvish excerpt); FM Classical 50us / 75us (ratio 1.5) 1.73 / 1.71 LU apart and 0.85 / 0.83, "
     "the level-change file at most 2.99 and 2.71 LU (the choral piece; the electronic motion excerpt 2.08 and "
     "1.79 LU), the rock excerpt's range 2.2 / 2.1 and 2.1 / 2.0 LU. The tracks' loudness at 0 dB moved by "
     "0.05 LU at most. Tried: the boost's ratio 2 on R128 Exchange 0.88 / 2.19 LU / 5.6 dB, its maximum gain at "
     "2 or 2.8 0.93 and 0.87 LU; ratio 4 on Gentle Leveler 0.72 / 2.25 LU; ratio 2 on FM Classical 75us left the "
     "rock excerpt's range at 1.98 LU, under the 2 LU its row asks; the boost runs with its compatibility "
     "values (\"Legacy mode\" 1, \"Fix symmetry behavior\" 0), and with the current ones (0 and 1) R128 "
     "Exchange's choral copies came 0.60 LU apart but the pump rose to 6.2 dB. Before the boost: the pre amplifier "
     "(\"Pre amplifier\", [Common]) raises the AGC's ceiling by its own gain and the pump with it (R128 "
     "Exchange: +4 dB brought the choral copy within 1.0 LU with the pump at 6.4 dB, over the 6.1 dB the gentle "
     "presets keep); an AGC target (\"Maximum volume - Band 1\") 3 dB lower with the post amplifier 3 dB "
     "higher left the copy 1.4 to 1.5 LU under and the level-change file's -12 dB section 2.3 LU under the "
     "music around it. "
     "Since, the level-change file's low section on these streaming presets and Gentle Leveler was the speech "
     "(the en-gb voice at the music's loudness, which the chain also levels 1.4 to 1.9 LU under the music when"
     " it runs alone): the AGC's detector with an RMS window (\"RMS size (ms)\" 1, [Pre Compressor], stated with"
     " the \"Release Gate Speed follow RMS\" 0 it reads back with) lifts the speech by 0.6 to 0.8 LU and the "
     "music by 0.3, and the loudness presets' post amplifiers are calibrated again on the corpus. Before and "
     "after (the widest scaled-copy spread, the widest level-change spread, the pump, the least range kept): "
     "Streaming Music -14 LUFS 0.55 / 2.28 LU / 7.7 dB / 0.10 and 0.53 / 1.87 LU / 7.6 dB / 0.10; -16 LUFS "
     "0.54 / 2.20 / 7.4 / 0.11 and 0.53 / 1.84 / 7.5 / 0.12; -18 LUFS 0.57 / 2.11 / 7.9 / 0.14 and 0.55 / 1.84"
     " / 8.0 / 0.14; Streaming Dance 0.52 / 2.26 / 9.3 / 0.04 and 0.52 / 1.84 / 9.0 / 0.04; Gentle Leveler "
     "0.79 / 2.19 / 9.0 / 0.13 and 0.75 / 1.72 / 8.9 / 0.13 (0.3 to 0.4 LU louder). Tried on Streaming Music "
     "-14 LUFS (the orchestral battle excerpt alone, the speech under the music): no window 1.40 LU, 1 ms "
     "0.85, 2 ms 0.91, 5 ms 1.08, 20 ms 1.18, 40 ms 1.22; the side chain's BS.1770 bass correction off 1.26, "
     "its head correction off 1.26; the release gate at -36 or -60 dB moved nothing (2.27 and 2.28 LU on the "
     "level-change file). R128 Music (the speech 0.4 LU under the music alone, the file's opening section 1 to"
     " 1.7 LU over the rest): a 1 ms window 2.08 LU with the pump at 6.6 dB; 40 ms with a startup level of +18"
     " dB (\"Startup level\" 8) 0.39 / 1.92 / 4.7 / 0.19, but the suite's 5 s start run then left the -20 dB "
     "copy 5.5 LU under the +6 dB one (2.75 allowed), +3 dB passes it (2.4 LU) with the level-change file 2.08"
     " LU apart and 0.17 kept, so R128 Music keeps its AGC. Streaming Classical: a 1 ms window with +18 dB "
     "0.36 / 1.79 / 4.8 / 0.21 with the start run 8.8 LU apart, with +3 dB 2.16 LU; it keeps its AGC. FM "
     "Classical 50us (the -12 dB section low on every excerpt; measured again, the choral piece's level-change"
     " file 2.71 LU apart): a startup level of +18 dB 2.35 LU, with the release at 3 s 1.88 but the rock "
     "excerpt's range 1.54 LU (at 4 s 2.17 and 1.90 LU), the sudden drop protection (speedup 4 from -6 dB) "
     "2.32 with the range 1.55, the boost's maximum gain 8 2.27, the gate at -60 dB 2.56, a 40 ms window 3.08,"
     " a 1 ms window 3.47 LU: it keeps its AGC. "
     "A leveller that lifts a programme of -40 LUFS or less by more than 30 dB lifts its noise "
     "floor by as much; for a quiet file, the file mode (--r128) gives it its loudness with one gain."),
    ("Processing/*LUFS",
     'the presets that name a loudness, each run alone over every track of the calibration corpus at its own '
     'level (the music presets over its 11 music excerpts, the speech presets over its two espeak-ng voices; '
     "integrated loudness by libebur128, the report's meter). Every one leaves within 0.5 LU of its loudness on "
     'every track, R128 Speech at the edge: its two voices leave 1.0 LU apart (1.14 before its AGC read an RMS '
     "window and its Low Level Boost came on), which a level setting puts 0.50 LU either side of -23 LUFS.\n\n  | preset | tracks | lowest (LUFS) | "
     'highest (LUFS) | furthest from its loudness (LU) | within 0.5 LU |\n  |---|---:|---|---|---:|---|\n  | '
     'R128 Exchange -23 LUFS | 11 | -23.34 (music-electronic-motion) | -22.84 (music-pop-lincity) | 0.34 | '
     'yes |\n  | R128 Music -23 LUFS | 11 | -23.37 (music-acoustic-contemplations) | -22.81 (music-pop-lincity) '
     '| 0.37 | yes |\n  | R128 Speech -23 LUFS | 2 | -23.50 (speech-en-gb) | -22.50 (speech-en-us-f3) | 0.50 | '
     'yes |\n  | Streaming Classical -18 LUFS | 11 | -18.17 (music-orchestral-elvish) | -17.83 '
     '(music-pop-lincity) | 0.17 | yes |\n  | Streaming Dance -14 LUFS | 11 | -14.21 (music-rock-time-to-strike) '
     '| -13.79 (music-electronic-laboratory) | 0.21 | yes |\n  | Streaming Music -14 LUFS | 11 | -14.27 '
     '(music-acoustic-contemplations) | -13.73 (music-pop-lincity) | 0.27 | yes |\n  | Streaming Music -16 LUFS | 11 '
     '| -16.27 (music-acoustic-contemplations) | -15.73 (music-pop-lincity) | 0.27 | yes |\n  | Streaming Music -18 '
     'LUFS | 11 | -18.27 (music-acoustic-contemplations) | -17.73 (music-pop-lincity) | 0.27 | yes |\n  | '
     'Streaming Speech -16 LUFS | 2 | -16.44 (speech-en-gb) | -15.56 (speech-en-us-f3) | 0.44 | yes |\n  | '
     'Podcast Interview -19 LUFS | 2 | -19.41 (speech-en-gb) | -18.65 (speech-en-us-f3) | 0.41 | yes |\n  | '
     'Podcast Speech -16 LUFS | 2 | -16.34 (speech-en-gb) | -15.66 (speech-en-us-f3) | 0.34 | yes |\n  | '
     'Audiobook -18 LUFS | 2 | -18.20 (speech-en-gb) | -17.80 (speech-en-us-f3) | 0.20 | yes |'),
    ("Broadcasting/FM Composite Clipping*",
     "the multiplex peaks below full deviation because the Processing presets these presets are combined with "
     "switch on \"Hard limit output\" ([Common]): its last hard limiter holds left and right at 0.75 of full "
     "scale (the clipper's two asymmetry values are equal), so the multiplex is 75 % plus the pilot and RDS. The "
     "Broadcasting category does not hold that key, and switching it off lets the composite path run 1 to 4 % "
     "over full deviation on long runs with RDS, so the presets keep it as the Processing preset sets it until "
     "the composite path holds 100 % by itself. The loudness in the table is that of a run without an MPX "
     "output, where the RF bandwidth limiter leaves the audio at its \"Zezararoze output level (if no MPX "
     "output)\", which no preset sets: 1.4 LU under the FM stereo presets. With the multiplex written (`--mpx`, "
     "as on air) the audio leaves at -6.5 / -6.4 LUFS (50 / 75 us), -14.2 LUFS with BS.412 and -6.9 LUFS "
     "single-sideband: within 0.3 LU of the FM stereo presets, 0.7 LU single-sideband."),
    (("Processing/Voice DJ Punchy", "Processing/Voice Deep Radio", "Processing/Voice Phone-in Guest",
      "Processing/Voice Sports Commentator", "Processing/Voice Female Announcer",
      "Processing/Voice Male Announcer"),
     "on the corpus's level-change file the low section was the speech (the en-gb voice at the music's "
     "loudness; on DJ Punchy 0.9 to 2.5 LU under the music around it, on every excerpt). The AGC's detector now "
     "reads an RMS window (\"RMS size (ms)\" 1, [Pre Compressor], stated with the \"Release Gate Speed follow "
     "RMS\" 0 it reads back with) and the AGC a slower attack with a faster rise (attack 600 ms, release 400 ms "
     "in 10 dB; they had 300 / 700, 300 / 600 or 400 / 800 ms), which lift the speech by 0.6 to 1.2 LU on the "
     "two corpus voices alone. Over the corpus's 11 excerpts, before and after (the widest scaled-copy spread, "
     "the widest level-change spread, the report's pump, the least range kept, the loudness at 0 dB): DJ Punchy "
     "0.52 / 2.49 LU / 15.7 dB / 0.03 / -4.8 LUFS and 0.59 / 1.75 / 13.9 / 0.04 / -4.7; Deep Radio 0.45 / 2.28 "
     "/ 15.6 / 0.03 / -5.8 and 0.50 / 1.58 / 13.8 / 0.04 / -5.6; Phone-in Guest 0.62 / 2.35 / 13.8 / 0.03 / "
     "-6.1 and 0.67 / 1.76 / 12.5 / 0.03 / -5.8; Sports Commentator 0.53 / 2.27 / 13.9 / 0.03 / -5.9 and 0.59 / "
     "1.58 / 12.2 / 0.03 / -5.7; Female Announcer 0.80 / 2.43 / 13.4 / 0.04 / -7.7 and 0.81 / 1.52 / 12.9 / "
     "0.04 / -7.2; Male Announcer 0.76 / 2.35 / 14.4 / 0.03 / -7.9 and 0.76 / 1.49 / 13.8 / 0.04 / -7.5 (the "
     "report's jump from +1.2 to +1.4 LU down to +0.6 to +0.8). Tried (the orchestral elvish, jazz, minstrels "
     "and choral excerpts, then the first two; DJ Punchy unless named): the window alone 2.22 LU (Deep Radio "
     "2.01, Phone-in Guest 2.12, Sports Commentator 2.01, Female Announcer 2.04, Male Announcer 1.99), with the "
     "attack start speedup off 2.25, with release 400 ms 2.01, with attack 600 ms 2.02, attack 900 / release "
     "350 ms 1.61 and 1200 / 300 ms 1.53 (pump 13.2 and 12.6 dB; kept at 600 / 400, nearer the presets' own "
     "speeds). The window alone on Voice News Reader (copies 1.28 -> 1.53, level change 2.37 -> 3.12 LU), Voice "
     "Presenter Natural (1.23 -> 1.45, 2.40 -> 2.49), Two Stage Loud (level change 2.80 -> 2.63) and Vintage AM "
     "Sound (copies 1.20 -> 1.23, level change 3.02 -> 2.74): these keep their AGC."),
    (("Processing/Audiobook *", "Processing/Podcast *", "Processing/Streaming Speech *", "Processing/R128 Speech *",
      "Processing/Speech Clear", "Processing/DAB+ Talk", "Processing/FM News Talk *", "Processing/TV Programme Leveler"),
     "on the corpus the speech presets left the jazz excerpt's -20 dB copy 1.1 to 1.4 LU under its 0 dB copy (its "
     "quiet passages, -45 LUFS in, under the AGC's gain ceiling), and on the level-change file Audiobook, Podcast "
     "Speech and Streaming Speech left the jazz excerpt's +6 dB section lowest and its -12 dB section highest: "
     "their AGC's side chain lifts the presence band by 8 dB, so it reads bright music louder than its loudness "
     "(the output of the +6 dB section fell from -17.6 to -20.7 LUFS as its input rose from -14.9 to -11.9 LUFS). "
     "All four switch on the Low Level Boost ([Low Level Boost] Enabled 1, \"Fix symmetry behavior\" 0, \"Legacy "
     "mode\" 1, Ratio 2); Audiobook and Streaming Speech weight the presence band by +4 dB "
     "(scripts/preset-levels.py), their post amplifiers calibrated again on the corpus's two voices. Before and "
     "after (the widest scaled-copy spread, the widest level-change spread, the pump, the least range kept, the "
     "two voices' loudness): Audiobook -18 LUFS 1.24 / 2.59 LU / 4.3 dB / 0.12 / -18.19 and -17.88 LUFS and 0.77 "
     "/ 1.56 / 5.1 / 0.13 / -18.20 and -17.80; Podcast Interview -19 LUFS (the boost alone) 1.25 / 1.93 / 7.7 / "
     "0.09 / -19.40 and -18.60 and 0.30 / 1.93 / 7.9 / 0.08 / -19.41 and -18.65; Podcast Speech -16 LUFS (the "
     "boost alone) 1.27 / 2.04 / 7.3 / 0.08 / -16.31 and -15.69 and 0.58 / 2.05 / 7.5 / 0.09 / -16.36 and -15.73 "
     "(with +4 dB as well 0.53 / 1.38 / 8.7 / 0.08, but the music's bass 1.9 dB under the input's balance on the "
     "corpus, 1.5 with +8 dB, so it keeps +8 dB); Streaming Speech -16 "
     "LUFS 1.26 / 2.17 / 6.7 / 0.08 / -16.33 and -15.67 and 0.52 / 0.88 / 8.0 / 0.08 / -16.44 and -15.56. Tried on "
     "Audiobook (the jazz excerpt alone; copy spread, level-change spread): the AGC's RMS window (\"RMS size (ms)\" "
     "1) 1.50 / 2.97 LU (the speech 1.4 LU up, the +6 dB section still low), the release gate at -54 or -60 dB "
     "no change, the attack at 3 s 1.67 / 3.00, the release at 4 s 1.07 / 2.40, the side chain's curve off 1.20 "
     "LU apart but the pump at 12.4 dB, its BS.1770 weighting 3.55 LU, with the curve off as well 1.05 LU and "
     "8.9 dB; Podcast Interview with the presence at +4 dB 0.46 / 0.77 LU over the corpus but the least range "
     "kept 0.06 (from 0.09), so it keeps +8 dB. The others keep their AGC; on the jazz excerpt alone the boost "
     "brought their copies within 0.03 to 0.10 LU, with the level-change spread (before, with the boost and the "
     "RMS window, with the boost and +4 dB): R128 Speech 2.66 / 2.13 / 2.11 LU (the speech lowest), Speech Clear "
     "2.48 / 2.31 / 1.95, DAB+ Talk 2.60 / 2.13 / 2.08 (the pump at 14.1 dB; the curve off 2.43 LU, 19.6 dB), FM "
     "News Talk 50us 2.50 / 2.04 / 2.30, TV Programme Leveler 2.65 / 2.20 (its side chain has no presence band)."),
    (("Processing/Adaptive Bass Monster Dense", "Processing/Background Music", "Processing/Church Service",
      "Processing/Live Concert", "Processing/Low Bitrate Stream", "Processing/Film and Drama"),
     "the level-change file's low section on these presets was the speech (the en-gb voice at the music's "
     "loudness, 1.3 to 2.1 LU under the music around it; the widest on the orchestral elvish excerpt), and Film "
     "and Drama's -20 dB copies stayed under its AGC's ceiling (the choral piece 1.84 LU under its +6 dB copy). "
     "All six read the AGC's detector through an RMS window (\"RMS size (ms)\" 1, [Pre Compressor], stated with "
     "the \"Release Gate Speed follow RMS\" 0 it reads back with); Church Service, Background Music, Low Bitrate "
     "Stream and Live Concert also release faster (\"Release (time to rise 10 dB in ms)\" 3500 -> 2500, 2500 -> "
     "1850, 2000 -> 1450, 4000 -> 3500), and Film and Drama switches on the Low Level Boost (\"Legacy mode\" 1, "
     "\"Fix symmetry behavior\" 0, Ratio 1.3). Before and after on the corpus (the widest copy spread, the widest "
     "level-change spread, the pump, the least range kept, the mean loudness): Church Service 0.80 / 2.53 LU / "
     "9.9 dB / 0.105 / -9.38 LUFS and 0.74 / 1.81 LU / 10.1 dB / 0.090 / -8.86 LUFS; Background Music 0.68 / "
     "2.53 / 10.1 / 0.066 / -9.28 and 0.65 / 1.95 / 10.5 / 0.060 / -8.89 (at 2000 ms 2.01 LU with the drum "
     "track's flat tops 20 samples); Low Bitrate Stream 0.65 / 2.58 / 9.1 / 0.058 / -8.24 and 0.62 / 1.97 / 9.5 / "
     "0.048 / -7.83 (at 1600 ms 2.01 LU); "
     "Live Concert 0.84 / 2.43 / 9.3 / 0.160 / -10.37 and 0.79 / 1.92 / 9.1 / 0.149 / -9.89; Adaptive Bass Monster Dense 0.54 / 2.75 / "
     "9.0 / 0.037 / -4.72 and 0.55 / 2.40 / 8.5 / 0.037 / -4.56 (the bass 0.2 dB lower on the corpus and 0.6 dB "
     "on the report's rock excerpt, the kicks 1.5 -> 1.2 dB over body); Film and Drama 1.84 / 2.17 / 5.4 / "
     "0.144 / -11.82 and 0.85 / 1.84 / 5.9 / 0.146 / -11.38. Tried: the window alone, Church Service 2.07 LU, Background Music 2.15, Live "
     "Concert 2.06 (with the release at 3 s 1.73 LU but the orchestral battle excerpt's range kept 0.14), Low "
     "Bitrate Stream 2.14, Adaptive Bass Monster Dense 2.40 (with the release at 1.5 s 2.22 LU but the true "
     "peak at -1.60 dBTP, at the limit of its ceiling, so it keeps 2 s); Church Service's attack at 3 s or 1.2 s "
     "(2.08 and 2.11 LU, three excerpts); on Film and Drama the boost at ratio 2 with the window 0.77 / 1.86 LU "
     "with the pump at 6.29 dB (its maximum gain at 2.8: 6.36 dB), at ratio 1.5 0.79 / 1.85 LU with the pump at "
     "6.10 dB, on the 6.1 dB its row allows."),
    (("Processing/Community Radio", "Processing/HD Radio Digital", "Processing/FM Hot AC*", "Processing/FM Oldies*",
      "Processing/Worship Music", "Processing/DAB+ Music"),
     "the level-change file's low section on these loud presets was the speech (the en-gb voice at the "
     "music's loudness, 1.8 to 2.1 LU under the orchestral elvish excerpt's music around it) and the "
     "scaled copies' low one the choral excerpt's -20 dB copy. They read the AGC's detector over an RMS "
     "window (\"RMS size (ms)\" 1, [Pre Compressor], with the \"Release Gate Speed follow RMS\" 0 it reads "
     "back with) and switch on the Low Level Boost ([Low Level Boost], \"Legacy mode\" 1, \"Fix symmetry "
     "behavior\" 0) with ratio 2 and at most 6 dB (\"Boost audio max gain\" 2, half the 12 dB of the gentle "
     "presets, whose boost squared the kicks of the loud ones); Community Radio's AGC release is 1300 ms "
     "(from 1800) and FM Oldies' 1800 ms (from 2500). Before and after on the corpus (the widest "
     "scaled-copy spread, the widest level-change spread, the pump, the least range kept, the loudness): "
     "Community Radio 1.24 / 2.47 LU / 12.9 dB / 0.059 / -5.8 LUFS and 0.67 / 1.91 / 13.3 / 0.044 / -5.5; "
     "HD Radio Digital 1.35 / 2.34 / 7.8 / 0.086 / -5.8 and 0.75 / 1.96 / 8.0 / 0.079 / -5.5; FM Hot AC "
     "50us / 75us 1.10 / 2.31 and 2.33 / 8.7 / 0.046 / -5.5 and 0.61 / 1.89 and 1.93 / 8.3 / 0.043 / -5.3;"
     " FM Oldies 50us / 75us 1.12 and 1.11 / 2.50 and 2.51 / 8.6 / 0.055 / -6.0 and 0.63 / 1.91 and 1.95 /"
     " 9.1 / 0.043 / -5.7; Worship Music 1.11 / 2.40 / 8.7 / 0.056 / -5.8 and 0.64 / 1.98 / 9.1 / 0.057 / "
     "-5.6. The report's drum track (kicks' peak over body, longest flat top) went from 1.7 dB / 18 to 1.1"
     " / 14 (Community Radio), 2.0 / 11 to 1.4 / 22 (HD Radio Digital), 2.6 / 15 and 2.5 / 15 to 2.5 / 7 "
     "and 2.4 / 11 (FM Hot AC), 3.4 / 15 and 14 to 2.8 / 13 and 14 (FM Oldies), 2.2 / 43 to 1.8 / 23 "
     "(Worship Music); the rock excerpt's bass 0.5 to 0.7 dB lower. Tried: on FM Hot AC 50us the window "
     "alone 1.17 / 1.89 LU (the choral copy lower), the boost's maximum gain 1.4 0.81 LU; on Community "
     "Radio with the window and the boost the release at 1800 ms 2.14 LU, 2200 ms 2.26 on the elvish "
     "excerpt, the attack at 1300 ms 2.12; on FM Oldies 50us the release at 2000 ms 1.99 and 1600 ms 1.83 "
     "on that excerpt. DAB+ Music keeps its AGC: with the window and the boost (ratio 2, maximum 2) 0.70 /"
     " 1.84 LU but the report's drum track flat over 25 samples (18 before, 20 allowed), ratio 1.5 at most"
     " 1.5 0.85 / 1.81 LU and again 25 samples; on the corpus's drum track the maximum gain 1.4 24 "
     "samples, ratio 1.7 26, 1.2 29, the boost's current values (0 and 1) 23; the window alone 19 samples "
     "but the choral copy 1.38 LU apart (1.27 before)."),
    (("Processing/FM Rock *", "Processing/FM Sports *", "Processing/FM Country *"),
     "on the corpus's level-change file the low section was the speech (the en-gb voice at the music's "
     "loudness), 1.5 to 2.4 LU under the orchestral elvish excerpt around it. The AGC's detector takes an RMS "
     "window (\"RMS size (ms)\" 1, [Pre Compressor], stated with the \"Release Gate Speed follow RMS\" 0 it "
     "reads back with), which lifts that speech by 0.5 LU and the music by 0.1 to 0.25 (FM Pop 50us). Before "
     "and after (the widest scaled-copy spread, the widest level-change spread, the pump, the least range kept, "
     "the corpus's mean loudness): FM Rock 50us / 75us 0.94 / 2.09 and 2.13 LU / 7.1 dB / 0.04 / -4.6 LUFS and "
     "1.00 / 1.76 and 1.81 / 6.6 / 0.04 / -4.5; FM Sports 50us / 75us 0.52 / 2.06 and 2.21 / 8.6 / 0.04 / -4.8 "
     "and 0.51 / 1.76 and 1.95 / 7.7 / 0.04 / -4.7; FM Country 50us / 75us 0.65 / 2.37 and 2.38 / 8.5 / 0.05 / "
     "-6.1 and 0.65 / 1.93 and 1.95 / 8.3 / 0.05 / -5.9. On the report's drum track the kicks flat over 4 to 10 "
     "samples before and 4 to 7 after, their peak over body within 0.2 dB; true peak -1.6 dBTP at most. The "
     "window takes some bass: 0.2 to 0.3 dB less on the corpus, 0.5 to 0.6 dB less on the rock excerpt. FM Rock, "
     "which has no Low Level Boost, leaves the choral piece's copies 1.00 LU apart (0.94 before), at the aim. "
     "Tried: the same window on FM Pop 50us / 75us, 0.55 / 1.78 and 1.82 LU / 7.4 dB / 0.04 / -4.9 LUFS (from "
     "0.55 / 2.14 and 2.17 / 7.9 / 0.03 / -5.0), but Broadcasting/FM Composite Clipping 50us, which runs behind "
     "FM Pop 50us, then left the choral piece's level-change file 2.12 LU apart (1.82 before), the 75us one "
     "2.26 (2.02 before): FM Pop keeps its AGC."),
    (("Processing/Transparent Leveler",),
     "both of its spreads were the choral excerpt's: the -20 dB copy 2.08 LU under the 0 dB one and the "
     "level-change file's -12 dB section 2.76 LU under the music around it. It reads the AGC's detector over "
     "an RMS window (\"RMS size (ms)\" 1, [Pre Compressor], with \"Release Gate Speed follow RMS\" 0), "
     "switches on the Low Level Boost ([Low Level Boost], \"Legacy mode\" 1, \"Fix symmetry behavior\" 0) "
     "at ratio 1.5, its AGC release is 4500 ms (from 5000) and its post amplifier 0.75 (from 0.8). Before "
     "and after on the corpus (the widest scaled-copy spread, the widest level-change spread, the pump, the "
     "least range kept, the loudness at 0 dB): 2.08 / 2.76 LU / 5.2 dB / 0.248 / -14.29 to -13.47 LUFS and "
     "0.89 / 2.55 / 6.1 / 0.230 / -14.22 to -13.67; the drum track's kicks 8.5 dB over their body (from 9.9), "
     "flat over 10 samples. Tried: the boost at ratio 2 with the window 0.86 / 2.59 LU but a pump of 6.4 dB "
     "(6.6 with its maximum gain at 2), with the release at 4000 or 3000 ms as well 0.83 / 2.26 and 0.78 / "
     "1.89 LU, the pump 6.0 and 5.5 dB but the least range kept 0.215 and 0.19; the boost alone 0.95 / 2.46 "
     "LU with the range kept 0.20 (the window holds it up), with a release of 3500 ms 0.91 / 2.02; ratio 1.5 "
     "with a release of 4000 ms 0.87 / 2.35 LU, kept 0.219; the attack at 4000 ms 2.54 LU with a pump of "
     "6.9 dB; the AGC's gate level at 64 (from 128) changed nothing."),
    ("Processing/Speech Clear",
     "on the corpus the jazz excerpt's -20 dB copy came out 1.06 LU under its 0 dB copy and its level-change "
     "file's speech 2.48 LU under its -12 dB section (the AGC's side chain, presence band +8 dB, read that "
     "bright music too loud). With the Low Level Boost ([Low Level Boost] Enabled=1, \"Fix symmetry "
     "behavior\"=0, \"Legacy mode\"=1, Ratio=2) and the presence band at +4 dB (scripts/preset-levels.py's "
     "table), before and after (the widest scaled-copy spread, the widest level-change spread, the pump, the "
     "least range kept, the corpus's mean loudness): 1.06 / 2.49 LU / 6.9 dB / 0.12 / -11.3 LUFS to 0.38 / "
     "1.95 / 7.5 / 0.10 / -10.3. On the report's drum track the kicks flat over 6 samples (5 before), peak "
     "over body 8.1 dB (8.9); the 1 kHz tone's THD+N -73 dB (-83), the boost lifting the quiet tone into the "
     "limiter; the corpus's bass 0.4 dB lower; true peak -1.7 dBTP at most. The speech of the report comes "
     "out at -11.0 to -10.9 LUFS (-12.0 at 0 dB before) and the music 0.7 LU over it (1.0 before). Tried: DAB+ "
     "Talk with the same boost (maximum gain 2), the presence band at +4 dB and the AGC's RMS window, 1.01 / 2.61 "
     "LU / 14.1 dB / 0.06 to 0.49 / 1.81 / 13.7 / 0.04, but the corpus's drum track's kicks flat over 26 samples "
     "(10 before, 20 allowed): DAB+ Talk keeps its AGC."),
    (("Processing/Streaming Classical -18 LUFS", "Processing/Podcast Speech -16 LUFS",
      "Processing/Transparent Leveler", "Processing/R128 Music -23 LUFS", "Processing/FM Classical*",
      "Processing/FM Jazz Acoustic*"),
     "on the corpus's level-change file the gentle presets' widest spread was a quiet opening's: the AGC "
     "starts high and comes down slowly onto the choral excerpt's crescendo (its first section, input -30 to "
     "-21 LUFS, out 1 LU over the rest on Streaming Classical, 2.7 LU over the -12 dB section on FM Classical "
     "50us), with the speech the lowest section (1.0 LU under the music on Streaming Classical); on Podcast "
     "Speech the jazz excerpt's bright +6 dB section (its AGC's side chain, presence band +8 dB, read it too "
     "loud). Streaming Classical's AGC attacks in 2500 ms and rises in 4500 (from 3000 / 5000), Transparent "
     "Leveler's attacks in 2500 ms (from 3000), Podcast Speech weights the presence band by +7 dB "
     "(scripts/preset-levels.py); the loudness presets' post amplifiers calibrated again. Before and after on "
     "the corpus (the widest scaled-copy spread, the widest level-change spread, the pump, the least range "
     "kept, the loudness at 0 dB): Streaming Classical 0.75 / 2.02 LU / 5.35 dB / 0.187 / -18.15..-17.81 LUFS "
     "and 0.71 / 1.85 / 5.12 / 0.177 / -18.16..-17.83 (the report's rock excerpt 1.3 -> 1.2 LU of range); "
     "Podcast Speech 0.58 / 2.03 / 7.50 / 0.089 / the voices -16.36 and -15.73 and 0.57 / 1.61 / 7.77 / 0.080 / "
     "-16.34 and -15.66 (the corpus's bass -1.57 dB, -1.5 before); Transparent Leveler 0.89 / 2.55 / 6.08 / "
     "0.230 / -14.22..-13.67 and 0.88 / 2.39 / 5.86 / 0.221 / -14.38..-13.79 (the rock excerpt 1.7 -> 1.6 LU, "
     "kicks 8.7 dB over body, flat over 8 samples). Tried (the choral excerpt unless named): Streaming "
     "Classical the AGC's BS.1770 head correction off 2.43 LU (the opening higher still), the boost off 2.35, "
     "the RMS window alone 2.19 (the opening lifted with the speech), with the attack at 2000 ms 1.95 and the "
     "pump at 5.8 dB; Podcast Speech the presence band at +6 dB 1.35 LU but the least range kept 0.070, at "
     "+5 dB 1.13 on the jazz excerpt (its range kept 0.38 -> 0.24), the multiband, the singleband compressor, "
     "the boost or the extra loudness off moved the +6 dB section by under 0.1 LU against the rest (the AGC "
     "makes it); Transparent Leveler attack 2000 ms 2.23 LU with 0.210 kept, 2500 / release 4000 ms 2.21 "
     "(0.209), 2200 / 4000 2.12 (0.202). R128 Music keeps its AGC: attack 3500 ms with the RMS window 0.73 / "
     "1.77 / 5.79 / 0.176 over the corpus, but the report's rock excerpt kept 0.38 of its range (0.48 before, "
     "1.5 LU from 1.9); 3500 ms alone 2.06 LU (the orchestral battle excerpt) and the rock excerpt 0.38, "
     "4000 ms with the window 1.86 with the pump at 6.23 dB, 3000 ms alone 1.95 with 0.168 kept. FM Classical "
     "50us keeps its AGC (the -12 dB section low): the gate off 2.71 LU, the boost's release at 1300 ms 2.69, "
     "its threshold at -18 dB 2.70, the attack start speed-up on 2.76, the window at 1.5 dB 2.34 with 0.221 "
     "kept (0.244), the pre-AGC's relative threshold at 10 or 6 dB 2.72 and 2.33 with the rock excerpt's "
     "range 1.43 and 1.41 LU (2.08 before); FM Jazz Acoustic 50us (2.75 LU) the attack at 2000 ms 2.52 but the "
     "rock excerpt's range 1.99 LU, under the 2 LU its row asks, the release at 3000 ms 2.27 with the range "
     "1.87, the boost's maximum gain 8 2.56 with 0.234 kept (0.264)."),
    (("Processing/Two Stage Loud", "Processing/DAB+ Music", "Processing/DAB+ Talk",
      "Processing/Adaptive Bass Monster Dense"),
     "the level-change file's low section on these loud presets was the speech (the en-gb voice at the "
     "music's loudness, 2.2 to 2.8 LU under the jazz or orchestral elvish excerpt around it). Where it lost "
     "its level (Two Stage Loud, jazz excerpt): with the AGC off the speech left 1.6 LU under the music, "
     "with the AGC on and both five-band stages off 0.7 LU; the clipper, the bass boost and the equaliser "
     "moved the speech by under 0.1 LU and the AGC side chain's presence band at -4 or +4 dB by 0.2: the five-band stages' "
     "attack presses the speech's syllables more than the music. Two Stage Loud reads the AGC's detector over "
     "an RMS window (\"RMS size (ms)\" 1, \"Release Gate Speed follow RMS\" 0), its second five-band stage "
     "attacks five times slower (\"Attack multiplier\" 5, [Multiband Compressor 5]) and its clipper drive "
     "is 0.8 (from 0.95, which gives the kicks back what the louder drum track took); Adaptive Bass Monster "
     "Dense's five-band stage attacks at 3 (from 0.8) and its AGC rises 10 dB in 1500 ms (from 2000). DAB+ "
     "Music and DAB+ Talk take the window and the Low Level Boost (\"Legacy mode\" 1, \"Fix symmetry "
     "behavior\" 0, ratio 2, \"Boost audio max gain\" 2); what squared their kicks with the boost was the "
     "output's limiting behind the clipper: on DAB+ Music the output hard limiter (flat over 25 samples with "
     "it, 7 without), which is off, the post amplifier at 0.71 (from 0.89) in its place; on DAB+ Talk, which "
     "has none, the clipper (flat over 18 samples at 1.2, 5 at 0.9), whose drive is 0.9, the post amplifier "
     "at 1.0 (from 0.89). Before and after on the corpus (the widest scaled-copy spread, the widest "
     "level-change spread, the report's pump, the least range kept, the corpus's mean loudness; the report's "
     "drum track's kicks over body and longest flat top): Two Stage Loud 0.85 / 2.80 LU / 4.8 dB / 0.047 / "
     "-7.5 LUFS / 10.4 dB, 0 and 0.97 / 1.93 / 6.0 / 0.033 / -7.3 / 10.4, 2; DAB+ Music 1.27 / 2.27 / 8.2 / "
     "0.06 / -7.9 / 3.4, 18 and 0.77 / 1.67 / 6.3 / 0.11 / -7.9 / 4.4, 6 (the 1 kHz tone's THD+N -75 dB, -81 "
     "before); DAB+ Talk 1.01 / 2.61 / 12.6 / 0.060 / -7.0 / 1.7, 13 and 0.31 / 1.82 / 11.4 / 0.060 / -8.2 / "
     "2.1, 8 (the report's speech at -8.9 LUFS, -8.1 before; with the post amplifier at 1.1 -8.7 but flat over "
     "11 samples and the rock excerpt's bass 1.8 dB under); Adaptive Bass Monster Dense 0.54 / 2.40 / 8.5 / "
     "0.037 / -4.6 / 1.2, 10 and 0.55 / 1.96 / 8.4 / 0.037 / -4.4 / 1.1, 15. True peak -1.6 dBTP at most. "
     "Tried on Two Stage Loud with the window (jazz and elvish excerpts; level-change spread, kicks on the "
     "corpus's drum track): the release at 1000 or 600 ms 2.45 and 2.33 LU (kicks 9.7 and 9.3 dB: a faster "
     "rise makes the sparse drum track louder, 2 to 3 LU), the gate level at 512 2.49, the attack start "
     "speed-up off 2.59, the first stage's attack or release multiplier (2, 0.6) under 0.05 LU, the second "
     "stage's release multiplier 0.6 2.56, its attack at 2 2.28 (kicks 9.6 dB) and at 4 with the clipper at "
     "0.85 2.02, at 6 or 8 the kicks 9.5 and 9.3 dB. On Adaptive Bass Monster Dense (elvish): the stage's "
     "attack at 2 2.20 LU (flat over 27 samples), density 1.5 2.26, aggressiveness 1 2.38, the clipper at "
     "1.0 2.46, the AGC attack at 800 or 600 ms 2.50 and 2.59."),
    (("Processing/FM News Talk *", "Processing/R128 Speech *", "Processing/TV Programme Leveler"),
     "on the corpus's level-change file the low section was the speech on every excerpt (the en-gb voice at "
     "the music's loudness, 1.4 to 2.7 LU under the music around it, the widest on the jazz excerpt), and the "
     "speech loses most of it in the multiband compressor: with it off, FM News Talk 50us left the jazz and "
     "orchestral elvish files 1.91 and 0.91 LU apart (2.50 and 2.31 with it). All four read the AGC's "
     "detector over an RMS window (\"RMS size (ms)\" 1, [Pre Compressor], stated with the \"Release Gate "
     "Speed follow RMS\" 0 it reads back with) and rise faster (\"Release (time to rise 10 dB in ms)\": FM "
     "News Talk 1200 -> 600, R128 Speech 1500 -> 1100, TV Programme Leveler 1500 -> 1100 with its attack "
     "800 -> 1200 ms); R128 Speech and TV Programme Leveler switch on the Low Level Boost ([Low Level Boost] "
     "Enabled 1, \"Fix symmetry behavior\" 0, \"Legacy mode\" 1, Ratio 2), and R128 Speech's post amplifier "
     "is calibrated again (0.2105 -> 0.1887: the corpus's two voices at -23.50 and -22.50 LUFS, from -23.57 "
     "and -22.43). Before and after on the corpus (the widest scaled-copy spread, the widest level-change "
     "spread, the pump, the least range kept, the loudness at 0 dB): FM News Talk 50us 0.75 / 2.50 LU / 12.5 "
     "dB / 0.03 / -7.02 to -6.39 LUFS and 0.74 / 1.81 / 12.5 / 0.03 / -6.81 to -6.08; 75us 0.75 / 2.55 / "
     "12.5 / 0.03 / -7.11 to -6.40 and 0.74 / 1.94 / 12.5 / 0.03 / -6.89 to -6.09; R128 Speech 1.07 / 2.66 / "
     "6.9 / 0.09 / -22.40 to -21.68 and 0.33 / 1.89 / 7.5 / 0.08 / -22.81 to -22.04; TV Programme Leveler "
     "1.43 / 2.65 / 11.3 / 0.07 / -15.11 to -14.26 and 0.64 / 1.85 / 10.9 / 0.06 / -14.40 to -13.71. On the "
     "report's drum track the kicks flat over 11 / 16 / 37 / 63 samples before and 6 / 9 / 22 / 34 after, "
     "their peak over body 2.2 / 2.3 / 3.9 / 4.0 dB and 2.2 / 2.3 / 3.1 / 3.0; the 1 kHz tone's THD+N -77, "
     "-73 and -74 dB (-84, -78, -84 before), the boost and the faster rise lifting the quiet tone into the "
     "limiters; the report's range kept 0.14 / 0.12 / 0.19 / 0.20 and 0.09 / 0.09 / 0.17 / 0.15. Tried (FM "
     "News Talk 50us on four excerpts unless named): the side chain's presence band at +6, +4, +2 or 0 dB "
     "(from +8) lifted the music as much as the speech, 2.37 / 2.39 / 2.43 / 2.45 LU; the multiband's attack "
     "and release multipliers (0.5 to 1.4), aggressiveness, band-distance compensation and sudden-drop "
     "independence moved nothing, its density 0.8 or drive 1.4 2.70 LU on the jazz excerpt, its lowest band's "
     "output level 1.0 2.45; the window alone 2.11; with it the attack / release at 600 / 800 ms 1.93 (75us "
     "2.01), 900 / 800 1.85 with the pump at 11.9 dB, 1200 / 800 1.78 (kept at 600 ms, the description's "
     "fast attack). R128 Speech: the window alone 2.21 LU with the jazz copies 1.20 apart, with the release "
     "at 1000 or 700 ms 1.95 and 1.82 but the copies 1.33 and 1.44; with the boost and 1000 ms 1.84 LU but "
     "the range kept 0.07, 1200 ms 1.95. TV Programme Leveler with the window and the boost: the release at "
     "1100 or 800 ms 2.00 and 1.88 LU (pump 11.8 and 12.0 dB, kept 0.05 at 800), with the attack at 1200 ms "
     "and 800 ms 1.76 but kept 0.05."),
    (("Processing/Vintage AM Sound", "Processing/Voice News Reader", "Processing/Voice Presenter Natural"),
     "on the corpus's level-change file Vintage AM Sound left the speech (the en-gb voice at the music's "
     "loudness) 1.8 to 2.9 LU under the music around it, and its multiband stage made the gap (\"Drive\" 2.2, "
     "[Multiband Compressor 3]; with that stage off the sections came 0.6 LU apart); on the two voice presets "
     "the low section was the jazz excerpt's bright +6 dB section (the AGC's side chain, presence band +8 dB, "
     "read it too loud: on Voice Presenter Natural 2.4 LU under its -12 dB section) and the jazz excerpt's -20 "
     "dB copy stayed under the AGC's ceiling (1.2 to 1.3 LU under its 0 dB copy). All three switch on the Low "
     "Level Boost ([Low Level Boost] Enabled 1, \"Fix symmetry behavior\" 0, \"Legacy mode\" 1, Ratio 2). Vintage AM "
     "Sound also reads the AGC's detector over an RMS window (\"RMS size (ms)\" 1 with \"Release Gate Speed follow "
     "RMS\" 0), rises 10 dB in 400 ms (from 1000), boosts by at most 6 dB (\"Boost audio max gain\" 2) and drives "
     "its multiband by 1.2; Voice News Reader's AGC attack is 300 ms (from 600), its post amplifier 1.18 (from "
     "0.95); Voice Presenter Natural's side chain weights the presence band by +6 dB (scripts/preset-levels.py), "
     "its post amplifier 0.86 (from 0.92). Before and after on the corpus (the widest scaled-copy spread, the "
     "widest level-change spread, the report's pump, the least range kept, the loudness at 0 dB): Vintage AM "
     "Sound 1.20 / 3.02 LU / 12.5 dB / 0.025 / -5.0 LUFS and 0.72 / 1.58 / 12.5 / 0.045 / -6.7 (the bass 2.6 dB "
     "under the input's balance before and after, the report's drum track's kicks 2.8 dB over body, flat over 6 "
     "samples before and 13 after); Voice News Reader 1.28 / 2.37 / 8.0 / 0.095 / -18.0 and 0.53 / 1.91 / 9.4 / "
     "0.086 / -16.8 (the two corpus voices at -17.4 and -17.1 LUFS, -17.3 and -16.9 before, their crest factor "
     "18.8 dB from 17.6); Voice Presenter Natural 1.23 / 2.40 / 6.1 / 0.104 / -12.3 and 0.34 / 1.61 / 6.7 / "
     "0.093 / -12.3 (the voices at -13.2 and -12.2 LUFS as before, their crest factor 12.6 dB from 13.2; the "
     "bass 0.4 dB under the input's, 0.1 before). The 1 kHz tone's THD+N rises to -75 and -74 dB on the voice "
     "presets (-86 and -85), the boost lifting the quiet tone. Tried (the orchestral elvish and jazz excerpts; "
     "on Vintage AM Sound with the window, the 400 ms rise and the boost): those alone 0.52 / 2.30 LU on the "
     "corpus; the multiband's drive at 1.6 or 1.4 2.20 and 1.99 LU, with \"Extra loudness\" raised to keep the "
     "loudness (drive 1.2 with 1.8: 1.84 LU at -5.1 LUFS) the drum track's kicks flat over 22 to 37 samples and "
     "1.8 dB over body; \"Compressor Type\" Dynamic 2.02 LU (with 5 bands 1.85) with the kicks 1.5 dB over body; "
     "density 0.7 1.56 LU at -6.5 LUFS; the multiband's release multiplier 0.5 2.22, its attack multiplier 1.2 "
     "2.23; the side chain's curve off 2.32 LU with the pump at 15.9 dB; the post amplifier at 1.1 +0.1 LU (the "
     "final limiter holds the level). Voice News Reader (with the minstrels and motion excerpts): the RMS window "
     "lifts the speech, already the loudest section, by 1.2 LU (3.12 LU); the boost alone 2.27, with attack 400 "
     "ms 2.02; the presence band at +4 dB 1.87 (with the boost 1.79, and attack 400 ms 1.04 but the pump 10.4 dB "
     "and the speech 1.7 LU louder), at +6 dB with the boost 2.07; attack 1000 ms 2.39, release 700 ms 2.07. "
     "Voice Presenter Natural: the boost alone 2.34 LU, with attack 600 or 400 ms 2.06 and 2.18 (pump 7.6 and "
     "8.4 dB); the presence band at +4 dB with the boost 0.44 / 1.53 LU on the corpus but the least range kept "
     "0.078, with ratio 1.5 0.086."),
    (("Processing/FM Pop *", "Broadcasting/FM Composite Clipping*"),
     "on the corpus's level-change file FM Pop's low section was the speech (the en-gb voice at the music's "
     "loudness, 1.2 to 2.1 LU under the music around it, the widest on the orchestral elvish excerpt). FM Pop "
     "50us / 75us read the AGC's detector over an RMS window (\"RMS size (ms)\" 1, [Pre Compressor], with the "
     "\"Release Gate Speed follow RMS\" 0 it reads back with). Behind it the composite-clipping presets left the "
     "choral piece's level-change file wider (50us 2.12 LU, 75us 2.26): there the speech is the high section and "
     "the music the low one, and the level goes in the composite clipper's RF bandwidth limiter pass (50us, the "
     "sections at 0 dB, -12 dB, the speech, +6 dB: -6.60 / -7.53 / -5.41 / -6.80 LUFS; with the limiter off "
     "-3.96 / -5.28 / -5.18 / -4.32), not in its mask: the mask moved -6 or +6 dB 2.10 and 2.15 LU, its sides "
     "level at 36 dB, the improved Gaussian formula, the strict post filter off, the CPU keys and the legacy mode "
     "2.12 to 2.13. FM Composite Clipping 50us and 75us clip the low frequencies by the traditional method "
     "(\"Composite clipping - Not for low frequencies\" 1, [BS412]): -6.29 / -6.72 / -5.39 / -6.19 LUFS. Before "
     "and after (the widest scaled-copy spread, the widest level-change spread, the pump, the least range kept, "
     "the corpus's mean loudness): FM Pop 50us 0.55 / 2.14 LU / 7.9 dB / 0.032 / -4.99 LUFS and 0.55 / 1.78 / "
     "7.4 / 0.035 / -4.86; FM Pop 75us 0.55 / 2.17 / 7.9 / 0.032 / -4.99 and 0.55 / 1.82 / 7.4 / 0.035 / -4.86; "
     "FM Composite Clipping 50us 0.61 / 1.82 / 6.8 / 0.07 / -6.1 and 0.61 / 1.63 / 7.1 / 0.08 / -5.7; 75us 0.59 "
     "/ 2.02 / 6.5 / 0.09 / -5.7 and 0.61 / 1.88 / 6.8 / 0.09 / -5.3. FM Pop's bass 0.25 dB lower on the corpus "
     "and 0.6 dB on the report's rock excerpt; its kicks 2.8 dB over body, flat over 6 to 7 samples (8 before). "
     "Tried on the composite path: \"Use composite clipping\" 0 2.32 LU, the clipping strictness 0 2.12, "
     "Orvo's strictness 0 1.59, the high frequencies by the traditional method as well 2.27, L-R asymmetry 2.12, "
     "the FM lowpass at 16.4 kHz 2.12. FM Composite Clipping BS412 50us keeps its keys: its 3.91 LU (the "
     "choral piece: -14.63 / -15.05 / -12.41 / -16.32 LUFS) is the power limit at work: the mono speech carries "
     "less multiplex power than stereo music of its loudness and leaves 0.4 to 3.9 LU over the music, and the +6 dB "
     "music after it, the low section on 8 of the 11 excerpts, takes the 60-second power to 0 dBr; behind the "
     "windowed FM Pop 4.04 LU (the choral piece -14.59 / -15.01 / -12.41 / -16.46 LUFS), with the lows clipped "
     "the traditional way as well 4.10. FM Composite Clipping SSB 50us behind the windowed FM Pop: 0.62 / "
     "2.12 LU (the choral piece); it clips the lows the traditional way as well: 0.61 / 1.63 LU (the acoustic "
     "contemplations excerpt; the choral piece 1.32), the multiplex at 100 % deviation, its highest 60-second "
     "power on the rock excerpt +6.2 dBr, the audio at -6.9 LUFS with the multiplex written (-6.8 before)."),
    (("Broadcasting/FM Mono *",),
     "on the corpus's level-change file the mono presets leave the speech 2.0 LU under the music, against 0.7 to "
     "1.6 LU with FM Stereo (50us 2.13 LU, 75us 2.39). Without the stereo and RDS encoders the program limits the "
     "pre-emphasised signal and takes it back to flat, so the audio file and the multiplex leave flat (the "
     "multiplex is the file's mono sum at the composite rate), where the stereo presets' leave pre-emphasised: "
     "behind FM Pop 50us on the suite's speech excerpt (tests/data) the mono file is 0.6 / 3.4 / 4.5 dB under "
     "FM Pop alone at 1-2, 4-8 and 8-15 kHz and the stereo file 0.2 / 2.8 / 4.9 dB over it. What the limiting "
     "takes off the pre-emphasised highs (the speech's sibilance most) reads as loudness in the flat file: the "
     "speech 1.7 LU under FM Stereo's, the suite's music-b 0.2 LU. With \"Output is pre-emphasized\" 1 ([FM "
     "Transmitter]) the file and the multiplex leave pre-emphasised and the figures are FM Stereo's (50us 0.54 / 1.53 LU, 75us 0.52 / 1.70), but "
     "on the multiplex peak test's hostile programme the multiplex then sits at full deviation 1.8 % of the time "
     "(the inter-sample peaks of the emphasised highs at the composite rate; under 1 % on every other preset), so "
     "the presets keep the flat output and their descriptions say what they send."),
]


TRUE_PEAK_START = "<!-- true-peak section: tests/presets/true_peak_ceiling_test.py --markdown -->"
TRUE_PEAK_END = "<!-- end of the true-peak section -->"


def kept_true_peak_section(path):
    """The true-peak section another script writes into the report, kept
    over a new report."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return ""
    if TRUE_PEAK_START not in text or TRUE_PEAK_END not in text:
        return ""
    return text[text.index(TRUE_PEAK_START):text.index(TRUE_PEAK_END) + len(TRUE_PEAK_END)]


def kept_sound_section(path):
    """The corpus sound section scripts/preset-sound.py writes into the
    report, kept over a new report."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return ""
    start, end = "<!-- sound section: scripts/preset-sound.py --markdown -->", "<!-- end of the sound section -->"
    if start not in text or end not in text:
        return ""
    return text[text.index(start):text.index(end) + len(end)]


def corpus_note(music):
    """What the run's music is, when it comes from the calibration corpus
    (a folder scripts/preset-corpus.sh made, with its corpus.tsv)."""
    folders = {os.path.dirname(os.path.abspath(m)) for m in music}
    if len(folders) != 1:
        return ""
    folder = folders.pop()
    if not os.path.isfile(os.path.join(folder, "corpus.tsv")):
        return ""
    excerpts = sorted(f for f in os.listdir(folder) if f.startswith("music-") and f.endswith(".wav"))
    return ("This run's music is %s of the calibration corpus (scripts/preset-corpus.sh), %s, for the sections "
            "\"All\", \"Repair\", \"Processing\" and \"Broadcasting\" and the reference normalisers below; the "
            "sound section at the end is measured on %d excerpts of the corpus."
            % ("one excerpt" if len(music) == 1 else "%d excerpts" % len(music),
               ", ".join(os.path.basename(m) for m in music), len(excerpts)))


def write_markdown(path, rows, references, summary, info, timings, expected, music_note=""):
    kept = "\n\n".join(x for x in (kept_true_peak_section(path), kept_sound_section(path)) if x)
    with open(path, "w") as f:
        f.write("# Factory presets: measured figures\n\n")
        f.write("Made by `scripts/preset-report.py --markdown docs/PRESETS.md --png docs/presets`; targets from "
                "`scripts/preset-targets.tsv` (misses listed per preset). %s\n\n" % info)
        f.write("To change a key of a preset, export it whole (`build/velorin -p NAME -x mine.vnx`), edit "
                "the key and load the file with `-s mine.vnx` alone. A settings file loads on a reset that "
                "returns the compatibility settings it does not name (legacy modes, the older AGC and compressor "
                "types) to their values for older files, so a file holding only the changed key, given after "
                "`-p`, moves more than that key.\n\n")
        f.write("Figures: output loudness (LUFS) of the music at each input gain; *spread* the highest minus the "
                "lowest of them (LU); *LUFS* and *LRA* (loudness range, LU) at 0 dB; *TP max* the highest true "
                "peak over the gains (dBTP); the same spread, loudness at 0 dB and range on speech; *jump* the loudness of the "
                "music minus that of the speech before it in one run (LU); THD+N of a -18 dBFS tone at 60 Hz "
                "and 1 kHz (dB, from 5 to 9.5 s of 10 s, the fundamental fitted per 0.1 s); *pump* the peak-to-peak level (dB) of a steady 1 kHz tone "
                "under 60 Hz bass bursts; *level-change spread* the highest minus the lowest loudness of the "
                "sections of one file whose level changes (music at 0 dB, music at -12 dB, speech, music at "
                "+6 dB; %.0f s each, read from %.0f s after each start), where a normaliser of whole files cannot "
                "level; *MPX dBr* the highest 60-second multiplex power against BS.412's "
                "0 dBr, *dev %%* the peak deviation of the multiplex (100 %% = 75 kHz), over %.0f s of music "
                "and over a %.0f s run (*180 s*: the music looped, 1,201 windows); *refs beaten* how many "
                "of the three reference normalisers the preset beats on spread at equal or lower true peak, "
                "and on the level-change spread.\n\n" % timings)
        f.write("Sound figures: *bass 31-250* and *mids 250-4k* the 1/3-octave spectrum of the output of the "
                "music at 0 dB minus that of the input, relative to the same at 1 kHz, averaged over the bands "
                "from 31.5 to 250 Hz and from 250 to 4,000 Hz (dB, numpy's FFT from 3 s on); *THD+N 6k* as the "
                "others at 6 kHz; *drum peak/body* on a drum track the report makes (a kick and a snare in turn "
                "every 0.5 s over a quiet chord, at the music's loudness, %.0f s): per kick the peak of its first "
                "15 ms over the RMS of its body 40 to 200 ms after the onset, the median (dB); *kick flat-top* "
                "the longest run of samples of one channel of equal magnitude (within 1e-4 of the peak) at 90 %% "
                "of the output's peak or above: the square tops of hard clipping.\n\n" % DRUM_SECONDS)
        f.write("Repair figures: *crest restored* the crest factor (peak over RMS) of a declipper's output "
                "minus that of its input, the music at 0 dB hard-clipped at -6 dBFS (dB, second half); *hum "
                "50/60 drop* the least drop of the five mains harmonics (each -40 dBFS, added to the music at "
                "0 dB) through a dehummer, and *programme 50/60* the music's loudness out minus in over the "
                "same half (LU). Not measured here: clicks after the declipper, and the delossifier on lossy "
                "sources (the report has no encoder of its own).\n\n")
        f.write("Two input sets measure levelling. The *scaled-copy set* is the same music file at -20, -10, 0 "
                "and +6 dB, one run per copy (*spread*): each copy is a file of the same shape, only louder or "
                "quieter, so a normaliser that brings each file to one integrated loudness (loudnorm) gives "
                "every copy the same output, a spread of 0.0 LU that no processor riding the programme can "
                "beat. The *level-changing set* is one file whose level changes inside it (music at 0 dB, "
                "music at -12 dB, speech, music at +6 dB; *level-change spread*): there the file's own "
                "loudness range is the input's, and only a processor that follows the programme as it plays "
                "levels it (loudnorm keeps a range up to its LRA target of 11 LU, so the section 12 dB down "
                "stays down), which is what a broadcast processor does on air. A processing preset is compared with the three "
                "references on that set, at equal or lower true peak (*refs beaten on level changes*, "
                "target 3 for every processing preset); the scaled-copy comparison (*refs beaten*) is shown "
                "as well.\n\n")
        if music_note:
            f.write(music_note + "\n\n")
        f.write("## Per category\n\n| category | presets | spread (median / max) | LUFS at 0 dB (min .. max) "
                "| TP max | misses | expected misses |\n|---|---:|---:|---:|---:|---:|---:|\n")
        for line in summary:
            f.write(line + "\n")
        head = "| preset | " + " | ".join("%+g dB" % g for g in GAINS_DB) + " | " + \
               " | ".join(c[1] for c in COLUMNS) + " | misses |\n"
        rule = "|---|" + "---:|" * (len(GAINS_DB) + len(COLUMNS)) + "---|\n"
        f.write("\n## Reference normalisers (ffmpeg, same inputs)\n\n" + head + rule)
        for name, loudness, figures in references:
            f.write("| %s | %s | %s | - |\n" % (name, " | ".join("%.1f" % x for x in loudness),
                                               " | ".join(cell(figures, c, fmt) for c, _, fmt in COLUMNS)))
        category = None
        for request, loudness, figures, misses, known in rows:
            if request.split("/")[0] != category:
                category = request.split("/")[0]
                f.write("\n## %s\n\n![%s: output loudness against input gain](presets/%s.png)\n\n" % (
                    category, category, category.lower()))
                # The sound pictures are drawn for the categories write_sound_pngs draws.
                pictured = category in SOUND_PNG_CATEGORIES
                if pictured and any(r[0].startswith(category + "/") and r[2] and "balance_low" in r[2] for r in rows):
                    f.write("![%s: bass and mid balance](presets/%s-balance.png)\n\n" % (category, category.lower()))
                if pictured and any(r[0].startswith(category + "/") and r[2] and "kick" in r[2] for r in rows):
                    f.write("![%s: one kick in and out](presets/%s-drums.png)\n\n" % (category, category.lower()))
                f.write(head + rule)
            if loudness is None:
                f.write("| %s |%s %s |\n" % (request, " - |" * (len(GAINS_DB) + len(COLUMNS)), "; ".join(misses)))
                continue
            shown = "; ".join(misses + ["expected: " + k for k in known]) or "none"
            f.write("| %s | %s | %s | %s |\n" % (
                request.split("/", 1)[1], " | ".join("%.1f" % x for x in loudness),
                " | ".join(cell(figures, c, fmt) for c, _, fmt in COLUMNS), shown))
        notes = [(pattern, names, why) for pattern, names, why in expected
                 if any(r[4] and fnmatch.fnmatchcase(r[0], pattern) for r in rows)]
        if notes:
            f.write("\n## Expected misses (the targets table's \"expected\" rows)\n\n")
            for pattern, names, why in notes:
                f.write("- `%s` (%s): %s\n" % (pattern, ", ".join(sorted(names)), why))
        notes = [((pattern,) if isinstance(pattern, str) else pattern, text) for pattern, text in NOTES]
        notes = [(patterns, text) for patterns, text in notes
                 if any(fnmatch.fnmatchcase(r[0], p) for r in rows for p in patterns)]
        if notes:
            f.write("\n## Notes\n\n")
            for patterns, text in notes:
                f.write("- %s: %s\n" % (", ".join("`%s`" % p for p in patterns), text))
        if kept:
            f.write("\n" + kept + "\n")


def write_pngs(folder, rows, references):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    os.makedirs(folder, exist_ok=True)
    for category in CATEGORIES:
        mine = [r for r in rows if r[0].startswith(category + "/") and r[1] is not None]
        if not mine:
            continue
        fig, ax = plt.subplots(figsize=(11, 6.5), dpi=100)
        colours = plt.cm.tab20(np.linspace(0, 1, 20))
        for i, (request, loudness, *_) in enumerate(mine):
            ax.plot(GAINS_DB, loudness, marker="o", markersize=3, linewidth=1,
                    color=colours[i % 20], linestyle=["-", "--", ":"][i // 20 % 3], label=request.split("/", 1)[1])
        for (name, loudness, _), style in zip(references, ["-.", "--", ":"]):
            ax.plot(GAINS_DB, loudness, color="black", linewidth=2, alpha=0.6, linestyle=style, label=name)
        ax.set_xlabel("input gain (dB)")
        ax.set_ylabel("output loudness (LUFS, libebur128)")
        ax.set_title("%s presets: output loudness against input gain (music)" % category)
        ax.set_xticks(GAINS_DB)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=6, loc="center left", bbox_to_anchor=(1.01, 0.5), ncol=2 if len(mine) > 30 else 1)
        fig.tight_layout()
        fig.savefig(os.path.join(folder, category.lower() + ".png"))
        plt.close(fig)
        shrink_png(os.path.join(folder, category.lower() + ".png"))


# The charts are written with a palette of at most PNG_COLOURS colours: the
# full-colour chart of the Processing presets was 240 kB.
PNG_COLOURS = 64


def shrink_png(path):
    from PIL import Image
    with Image.open(path) as picture:
        small = picture.convert("RGB").quantize(colors=PNG_COLOURS, method=Image.Quantize.MEDIANCUT)
    small.save(path, optimize=True)


# -------------------------------------------------------------------- main

_POOL_STATE = None  # what the pool's forked processes read: set before the pool starts


def pool_work(number):
    """One run of the pool (in its own process): its figures, those kept in
    the --results file, or the error that stopped it."""
    jobs, runner, sources, section, options, kept = _POOL_STATE
    owner, chain, kind, gain = jobs[number]
    key = run_key(chain, kind, gain, options)
    if key in kept:
        return kept[key]
    if options.results_only:
        return RuntimeError("not in the results file")
    try:
        path = sources[("music", 0.0)] if kind in ("mpx", "music0") else sources[(kind, gain)]
        outcome = runner.job(chain, kind, path, "r%d" % number, section)
    except (RuntimeError, subprocess.SubprocessError, ValueError) as e:
        return e
    if options.results:
        with open(options.results, "a") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            f.write(json.dumps({"key": key, "figures": outcome}) + "\n")
    return outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("prefix", nargs="*", help="only presets whose category/name starts with one of these")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "velorin"))
    parser.add_argument("--music", nargs="+", default=[os.path.join(ROOT, "tests", "data", "music-a.wav"),
                                                        os.path.join(ROOT, "tests", "data", "music-b.wav")],
                        help="stereo WAV files, played one after the other (and looped to --seconds)")
    parser.add_argument("--seconds", type=float, default=60, help="length of the music runs")
    parser.add_argument("--short", action="store_true", help="music only, no references (the test suite's run)")
    parser.add_argument("--targets", default=os.path.join(ROOT, "scripts", "preset-targets.tsv"))
    parser.add_argument("--markdown", help="write the tables to this file (docs/PRESETS.md)")
    parser.add_argument("--png", help="write one chart per category into this folder (docs/presets)")
    parser.add_argument("--png-category", action="append", choices=CATEGORIES,
                        help="with --png: draw only this category's charts (repeatable), the others' files left "
                             "as they are, for a run of some of the presets")
    parser.add_argument("--bs412-seconds", type=float, default=180,
                        help="length of the second multiplex run of the FM presets (0: none)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--results", help="keep each run's figures in this file and take those found there")
    parser.add_argument("--results-only", action="store_true",
                        help="run nothing: report from the --results file (a run not found there fails)")
    options = parser.parse_args()
    full = not options.short

    pieces, rate = [], None
    for path in options.music:
        samples, r = read_wav(path)
        if rate not in (None, r):
            sys.exit("the music files differ in sample rate")
        rate = r
        pieces.append(samples)
    music = np.resize(np.concatenate(pieces), 2 * int(options.seconds * rate))
    targets = read_targets(options.targets)
    expected = read_expected_misses(options.targets)
    presets = [p for p in factory_presets()
               if not options.prefix or any((p[0] + "/" + p[1]).startswith(x) for x in options.prefix)]

    with tempfile.TemporaryDirectory(prefix="preset-report-") as scratch:
        runner = Runner(options.binary, scratch, rate)
        sources = {}

        def source(kind, gain, samples):
            path = os.path.join(scratch, "in-%s%+d.wav" % (kind, int(gain)))
            write_float_wav(path, samples * 10 ** (gain / 20), rate)
            sources[(kind, gain)] = path

        input_loudness = []
        for gain in GAINS_DB:
            source("music", gain, music)
            input_loudness.append(measure(music * 10 ** (gain / 20), rate)[0])
        if full:
            speech_seconds = min(options.seconds, 30.0)
            speech = np.resize(speech_track(rate, scratch, input_loudness[GAINS_DB.index(0.0)]),
                               2 * int(speech_seconds * rate))
            for gain in GAINS_DB:
                source("speech", gain, speech)
            half = 2 * int(15 * rate)
            source("jump", 0.0, np.concatenate([np.resize(speech, half), np.resize(music, half)]))
            source("tone60", 0.0, tone(rate, 10, 60, -18))
            source("tone1k", 0.0, tone(rate, 10, 1000, -18))
            source("pump", 0.0, bass_bursts(rate, 12))
            varying, section = level_change_file(music, speech, rate, options.seconds)
            source("varying", 0.0, varying)
            if options.bs412_seconds > 0:
                source("mpx180", 0.0, np.resize(music, 2 * int(options.bs412_seconds * rate)))
            runner.references["clipped"] = clipped(music)
            source("clipped", 0.0, runner.references["clipped"])
            source("tone6k", 0.0, tone(rate, 10, 6000, -18))
            drums, onsets = drum_track(rate, DRUM_SECONDS, input_loudness[GAINS_DB.index(0.0)], measure)
            runner.references["drums"] = (drums, onsets)
            source("drums", 0.0, drums)
            drum_input = peak_over_body_db(drums, rate, onsets)
            runner.references["kick"] = drum_hit(drums, rate, onsets)
            for mains in (50, 60):
                name = "hum%d" % mains
                runner.references[name] = music + hum(rate, len(music) // 2, mains)
                source(name, 0.0, runner.references[name])
        else:
            section, drum_input = 0.0, None
        runner.references["music"] = music

        # Every run is one job: (owner, chain, kind, gain).
        jobs = []
        for index, (category, name) in enumerate(presets):
            chain = preset_chain(category, name)
            jobs += [(index, chain, "music0" if full and g == 0.0 else "music", g) for g in GAINS_DB]
            if full and category in ("Processing", "Broadcasting"):
                jobs += [(index, chain, "speech", g) for g in GAINS_DB]
                jobs += [(index, chain, kind, 0.0) for kind in ("jump", "tone60", "tone1k", "pump", "varying")]
                jobs += [(index, chain, kind, 0.0) for kind in SOUND_KINDS]
                fm = mpx_chain(category, name)
                if fm:
                    jobs.append((index, fm, "mpx", 0.0))
                    if options.bs412_seconds > 0:
                        jobs.append((index, fm, "mpx180", 0.0))
            if full and category == "Repair" and name.startswith("Declip"):
                jobs.append((index, chain, "clipped", 0.0))
            if full and category == "Repair" and name.startswith("Dehum"):
                jobs += [(index, chain, "hum50", 0.0), (index, chain, "hum60", 0.0)]
        if full and shutil.which("ffmpeg"):
            for index, (name, filter_text) in enumerate(REFERENCES):
                chain = ["ffmpeg:" + filter_text]
                jobs += [(-1 - index, chain, "music0" if g == 0.0 else "music", g) for g in GAINS_DB]
                jobs += [(-1 - index, chain, "speech", g) for g in GAINS_DB]
                jobs += [(-1 - index, chain, kind, 0.0) for kind in ("jump", "tone60", "tone1k", "pump", "varying")]
                jobs += [(-1 - index, chain, kind, 0.0) for kind in SOUND_KINDS]
        # The long runs first, so that the pool ends together.
        jobs.sort(key=lambda j: (j[2] not in ("mpx180", "mpx", "music", "music0"), j[0]))

        # The runs go to a pool of processes (forked: they share the inputs
        # and the runner), each run measuring its own output.
        global _POOL_STATE
        _POOL_STATE = (jobs, runner, sources, section, options, load_results(options.results))
        with ProcessPoolExecutor(options.jobs, mp_context=multiprocessing.get_context("fork")) as pool:
            outcomes = list(pool.map(pool_work, range(len(jobs)), chunksize=1))

    kick_input = runner.references.get("kick")
    results = {}
    for (owner, _, kind, gain), outcome in zip(jobs, outcomes):
        results.setdefault(owner, {})[(kind, gain)] = outcome

    references = []
    for index, (name, _) in enumerate(REFERENCES):
        got = results.get(-1 - index)
        if got and not any(isinstance(v, Exception) for v in got.values()):
            loudness, figures = figures_of(got, True)
            references.append(("ref: " + name, loudness, figures))
    reference_figures = [r[2] for r in references]

    print("Input: %s looped to %.0f s; integrated loudness at %s dB: %s LUFS" % (
        ", ".join(os.path.basename(m) for m in options.music), options.seconds,
        "/".join("%+g" % g for g in GAINS_DB), " / ".join("%.1f" % x for x in input_loudness)))
    shown = [c for c in COLUMNS if full or c[0] in ("spread", "integrated", "tp", "lra")]
    print("%-48s %s %s  misses" % ("preset", " ".join("%6s" % ("%+gdB" % g) for g in GAINS_DB),
                                   " ".join("%7s" % c[1][:7] for c in shown)))
    for name, loudness, figures in references:
        print("%-48s %s %s" % (name, " ".join("%6.1f" % x for x in loudness),
                               " ".join("%7s" % cell(figures, c, fmt) for c, _, fmt in shown)))
    rows, all_misses, all_expected = [], 0, 0
    for index, (category, name) in enumerate(presets):
        request = category + "/" + name
        got = results.get(index, {})
        errors = [str(v) for v in got.values() if isinstance(v, Exception)]
        if errors:
            print("%-48s run failed: %s" % (request, errors[0]))
            all_misses += 1
            rows.append((request, None, None, ["run failed: " + errors[0]], []))
            continue
        loudness, figures = figures_of(got, full and category in ("Processing", "Broadcasting"))
        if full and category == "Processing":
            add_lra_kept(figures, music, rate)
        if full and category == "Processing" and len(reference_figures) == len(REFERENCES):
            figures["beats"] = beats_references(figures, reference_figures)
            figures["vbeats"] = beats_references(figures, reference_figures, "vspread")
        if not full:
            del figures["lra"]  # no loudness range over a few seconds
        misses, known = split_misses(
            request, miss_entries(request, figures, targets, None if full else short_allowance(category, name)),
            expected)
        all_misses += len(misses)
        all_expected += len(known)
        print("%-48s %s %s  %s" % (request[:48], " ".join("%6.1f" % x for x in loudness),
                                   " ".join("%7s" % cell(figures, c, fmt) for c, _, fmt in shown),
                                   "; ".join(misses + ["expected: " + k for k in known])))
        rows.append((request, loudness, figures, misses, known))

    summary = []
    for category in CATEGORIES:
        mine = [r for r in rows if r[0].startswith(category + "/")]
        measured = [r for r in mine if r[1] is not None]
        if not mine:
            continue
        spreads = sorted(r[2]["spread"] for r in measured)
        line = "| %s | %d | %.1f / %.1f | %.1f .. %.1f | %.1f | %d | %d |" % (
            category, len(mine), spreads[len(spreads) // 2] if spreads else math.nan, max(spreads, default=math.nan),
            min((r[2]["integrated"] for r in measured), default=math.nan),
            max((r[2]["integrated"] for r in measured), default=math.nan),
            max((r[2]["tp"] for r in measured), default=math.nan), sum(len(r[3]) for r in mine),
            sum(len(r[4]) for r in mine))
        summary.append(line)
        print(line)
    info = ("Input: %s looped to %.0f s of music; speech by espeak-ng (two voices, at the music's loudness, %.0f s); "
            "input gains %s dB, the music's integrated loudness %s LUFS%s. Every run is `build/velorin -q -p ... in.wav out.wav` (no settings file). %d misses (and %d expected, see the end) over "
            "%d presets." % (", ".join(os.path.basename(m) for m in options.music), options.seconds,
                             min(options.seconds, 30.0), ", ".join("%+g" % g for g in GAINS_DB),
                             " / ".join("%.1f" % x for x in input_loudness),
                             "" if drum_input is None else "; the drum track's kicks %.1f dB peak over body" % drum_input,
                             all_misses, all_expected, len(rows)))
    music_note = corpus_note(options.music)
    if options.markdown:
        write_markdown(options.markdown, rows, references, summary, info,
                       (level_change_section(options.seconds), VARYING_SETTLE, options.seconds, options.bs412_seconds),
                       expected, music_note)
    if options.png:
        drawn = options.png_category or CATEGORIES
        pictured = [r for r in rows if r[0].split("/", 1)[0] in drawn]
        write_pngs(options.png, pictured, references)
        sound_categories = [c for c in SOUND_PNG_CATEGORIES if c in drawn]
        pictures = [os.path.join(options.png, "%s-%s.png" % (c.lower(), kind))
                    for c in sound_categories for kind in ("balance", "drums")]
        before = {p: os.path.getmtime(p) if os.path.exists(p) else None for p in pictures}
        write_sound_pngs(options.png, pictured, kick_input, rate, sound_categories)
        for p in pictures:
            if os.path.exists(p) and os.path.getmtime(p) != before[p]:
                shrink_png(p)
    print("%d misses (and %d expected) over %d presets" % (all_misses, all_expected, len(rows)))
    return 1 if all_misses else 0


if __name__ == "__main__":
    sys.exit(main())
