"""The sound figures of the preset report (scripts/preset-report.py), of
scripts/preset-sound.py and of the suite's loud-preset test, measured with
numpy on the program's output: the 1/3-octave balance of music (output minus
input, relative to 1 kHz), the level-change file and its spread, a drum
track and its figures (peak over body of the kicks, the longest run of
flat-topped samples near the output's peak)."""
import math
import os
import subprocess

import numpy as np

from preset_signals import read_wav, varying_level

# 1/3-octave centres (Hz) of the two balance ranges, and the reference band.
LOW_BANDS = [31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250]
MID_BANDS = [250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000]
REFERENCE_BAND = 1000.0
BALANCE_SETTLE = 3.0      # seconds left out at the start of both files
BALANCE_SEGMENT = 32768   # FFT length of the averaged spectra (1.3 Hz at 44.1 kHz)


def chain_of(request):
    """The -p requests that run a preset: a broadcasting preset behind the
    processing preset of its emphasis, as the report runs it."""
    if request.startswith("Broadcasting/"):
        return ["Processing/FM Pop 75us" if "75us" in request else "Processing/FM Pop 50us", request]
    return [request]


def run(binary, request, source, out):
    """The program's output of one request (a preset, a broadcasting preset
    behind its processing preset, or a settings file) on source, through
    the file out, which is removed: its samples."""
    if request.endswith(".vnx"):
        args = [binary, "-q", "-s", request, source, out]
    else:
        args = [binary, "-q"] + [a for r in chain_of(request) for a in ("-p", r)] + [source, out]
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip()[-300:])
    samples, _ = read_wav(out)
    os.remove(out)
    return samples


def third_octave_powers(samples, rate, centres, settle=BALANCE_SETTLE):
    """Power (dB) per 1/3-octave band of interleaved stereo samples (both
    channels' spectra added), averaged over Hann-windowed segments with half
    overlap, from `settle` seconds on."""
    x = np.asarray(samples, dtype=np.float64)[2 * int(settle * rate):]
    left, right = x[0::2], x[1::2]
    n = BALANCE_SEGMENT
    if len(left) < n:
        raise ValueError("too short for the balance: %d samples" % len(left))
    window = np.hanning(n)
    power = np.zeros(n // 2 + 1)
    for at in range(0, len(left) - n + 1, n // 2):
        for channel in (left, right):
            power += np.abs(np.fft.rfft(channel[at:at + n] * window)) ** 2
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    out = []
    for fc in centres:
        band = (freqs >= fc * 2 ** (-1 / 6)) & (freqs < fc * 2 ** (1 / 6))
        out.append(10 * math.log10(max(float(power[band].sum()), 1e-30)))
    return np.array(out)


def balance_db(output, reference, rate):
    """Output minus input per 1/3-octave band, relative to the same at
    1 kHz: ({centre: dB}, mean over 31.5-250 Hz, mean over 250-4,000 Hz)."""
    centres = sorted(set(LOW_BANDS + MID_BANDS))
    diff = third_octave_powers(output, rate, centres) - third_octave_powers(reference, rate, centres)
    diff -= diff[centres.index(REFERENCE_BAND)]
    bands = dict(zip(centres, diff))
    return (bands, float(np.mean([bands[c] for c in LOW_BANDS])), float(np.mean([bands[c] for c in MID_BANDS])))


# ------------------------------------------------------------ level changes

def level_change_section(seconds):
    """The length (s) of each of the level-change file's four sections made
    from `seconds` of music: a quarter of it, at most 15 s."""
    return min(seconds, 60.0) / 4


def level_change_file(music, speech, rate, seconds):
    """The level-change file of the report (music at 0 dB, music at -12 dB,
    speech, music at +6 dB, one section each) from `seconds` of interleaved
    stereo music and a speech track at the music's loudness: (samples,
    section length in s)."""
    section = level_change_section(seconds)
    return varying_level(music, speech, rate, section), section


# ------------------------------------------------------------------ drums

DRUM_BEAT = 0.5        # seconds between hits: kick, snare, kick, ...
DRUM_SECONDS, DRUM_SETTLE = 20.0, 3.0  # the drum track's length, and the start left out of its figures
KICK_SECONDS = 0.45


def kick(rate, seed):
    """A kick drum: a click and a sine falling from 140 to 50 Hz under an
    exponential decay."""
    t = np.arange(int(KICK_SECONDS * rate)) / rate
    freq = 50 + 90 * np.exp(-t / 0.025)
    phase = 2 * np.pi * np.cumsum(freq) / rate
    body = np.sin(phase) * np.exp(-t / 0.07)
    click = np.random.default_rng(seed).standard_normal(len(t)) * np.exp(-t / 0.002) * 0.5
    return body + click


def snare(rate, seed):
    t = np.arange(int(0.3 * rate)) / rate
    noise = np.random.default_rng(seed).standard_normal(len(t)) * np.exp(-t / 0.05) * 0.35
    return noise + 0.5 * np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.06)


def drum_track(rate, seconds, loudness, measure):
    """Kicks and snares in turn every DRUM_BEAT seconds over a quiet pad
    (a chord of three sines 30 dB down), stereo, at the integrated loudness
    given (measured by `measure`, which returns loudness first). Returns the
    samples and the kicks' onsets (s)."""
    n = int(seconds * rate)
    mono = np.zeros(n)
    kicks = []
    for i, start in enumerate(np.arange(0.5, seconds - 0.5, DRUM_BEAT)):
        hit = kick(rate, i) if i % 2 == 0 else snare(rate, i)
        at = int(start * rate)
        mono[at:at + len(hit)] += hit[:n - at]
        if i % 2 == 0:
            kicks.append(float(start))
    t = np.arange(n) / rate
    mono += 10 ** (-30 / 20) * sum(np.sin(2 * np.pi * f * t) for f in (220.0, 277.2, 329.6)) / 3
    track = np.repeat(mono, 2)
    level = measure(track, rate)[0]
    return track * 10 ** ((loudness - level) / 20), kicks


def delay_of(output, reference):
    """The output's delay (samples) against the input, from the peak of
    their cross-correlation (left channels, FFT)."""
    a, b = np.asarray(reference[0::2]), np.asarray(output[0::2])
    n = 1 << int(math.ceil(math.log2(len(a) + len(b))))
    corr = np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)
    lag = int(np.argmax(corr[:len(b)]))
    return lag


def peak_over_body_db(samples, rate, onsets, delay=0, settle=3.0):
    """Median over the kicks after `settle` seconds of the peak (first
    15 ms) over the RMS of the body (40-200 ms after the onset), dB, both
    channels."""
    x = np.asarray(samples)
    figures = []
    for onset in onsets:
        if onset < settle:
            continue
        at = int(onset * rate) + delay
        head, body = x[2 * at:2 * (at + int(0.015 * rate))], x[2 * (at + int(0.04 * rate)):2 * (at + int(0.2 * rate))]
        if len(body) < 2 * int(0.16 * rate) - 2:
            continue
        figures.append(20 * math.log10(float(np.abs(head).max()) / math.sqrt(float(np.mean(body * body)))))
    return float(np.median(figures))


def flat_top_run(samples, near=0.9, tolerance=1e-4):
    """The longest run of consecutive samples of one channel with equal
    magnitude (within `tolerance` of the peak) at or above `near` of the
    output's peak: the square tops a hard clipper leaves."""
    x = np.abs(np.asarray(samples, dtype=np.float64))
    peak = float(x.max())
    longest = 0
    for channel in (x[0::2], x[1::2]):
        high = channel >= near * peak
        same = np.abs(np.diff(channel)) <= tolerance * peak
        flat = high[1:] & high[:-1] & same
        # Runs of True in `flat`: a run of k pairs is k + 1 samples.
        edges = np.diff(np.concatenate(([0], flat.astype(np.int8), [0])))
        starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
        if len(starts):
            longest = max(longest, int((ends - starts).max()) + 1)
    return longest


DRUM_PICTURE_AT, DRUM_PICTURE_SECONDS, DRUM_PICTURE_STEP = 10.0, 0.25, 4


def drum_hit(samples, rate, onsets, delay=0):
    """The left channel of one kick (the first after DRUM_PICTURE_AT
    seconds) from 10 ms before its onset, every DRUM_PICTURE_STEP-th sample,
    for the report's drum-hit pictures."""
    onset = next(o for o in onsets if o >= DRUM_PICTURE_AT)
    at = int((onset - 0.01) * rate) + delay
    x = np.asarray(samples[0::2])[at:at + int(DRUM_PICTURE_SECONDS * rate):DRUM_PICTURE_STEP]
    return [round(float(v), 4) for v in x]


def write_sound_pngs(folder, rows, kick_input, rate, categories=("Processing", "Broadcasting"), suffix=""):
    """Rows of ("Category/Name", anything, figures). Per category: a chart of the bass and mid balance of every preset,
    and a drum-hit picture (one kick of the drum track in and out of up to
    eight presets, those with the least and most peak over body first),
    as CATEGORY-balance.png and CATEGORY-drums.png (SUFFIX before the dash:
    the corpus section's pictures apart from the report's)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    for category in categories:
        mine = [r for r in rows if r[0].startswith(category + "/") and r[2] and "balance_low" in r[2]]
        if not mine:
            continue
        names = [r[0].split("/", 1)[1] for r in mine]
        fig, ax = plt.subplots(figsize=(11, max(3.0, 0.22 * len(mine) + 1.2)), dpi=100)
        y = np.arange(len(mine))
        ax.barh(y - 0.2, [r[2]["balance_low"] for r in mine], height=0.4, label="31.5-250 Hz")
        ax.barh(y + 0.2, [r[2]["balance_mid"] for r in mine], height=0.4, label="250-4,000 Hz")
        for edge in (-1.5, 1.5):
            ax.axvline(edge, color="black", linestyle=":", linewidth=1)
        ax.set_yticks(y)
        ax.set_yticklabels(names, fontsize=6)
        ax.invert_yaxis()
        ax.set_xlabel("output minus input, relative to 1 kHz (dB, 1/3-octave means, music at 0 dB)")
        ax.set_title("%s presets: bass and mid balance" % category)
        ax.grid(True, axis="x", alpha=0.3)
        ax.legend(fontsize=7)
        fig.tight_layout()
        fig.savefig(os.path.join(folder, category.lower() + suffix + "-balance.png"))
        plt.close(fig)
        hits = [r for r in mine if r[2].get("kick")]
        if not hits or not kick_input:
            continue
        hits.sort(key=lambda r: r[2]["drum"])
        chosen = hits if len(hits) <= 8 else hits[:4] + hits[-4:]
        fig, ax = plt.subplots(figsize=(11, 5), dpi=100)
        t = np.arange(len(kick_input)) * DRUM_PICTURE_STEP / rate * 1000 - 10
        ax.plot(t, kick_input, color="black", linewidth=1.5, label="input (%.1f dB)" % peak_of(kick_input))
        for r in chosen:
            k = r[2]["kick"]
            ax.plot(t[:len(k)], k, linewidth=0.8, label="%s (%.1f dB, flat %d)" % (
                r[0].split("/", 1)[1], r[2]["drum"], r[2]["flat"]))
        ax.set_xlabel("ms from the kick's onset")
        ax.set_ylabel("left channel (full scale 1.0)")
        ax.set_title("%s presets: one kick of the drum track (peak over body, longest flat top)" % category)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=6, loc="center left", bbox_to_anchor=(1.01, 0.5))
        fig.tight_layout()
        fig.savefig(os.path.join(folder, category.lower() + suffix + "-drums.png"))
        plt.close(fig)


def peak_of(kick):
    """The peak over body (dB) of a drum-hit excerpt (10 ms lead-in)."""
    x = np.asarray(kick)
    per_ms = len(x) / (DRUM_PICTURE_SECONDS * 1000)
    head = x[int(10 * per_ms):int(25 * per_ms)]
    body = x[int(50 * per_ms):int(210 * per_ms)]
    return 20 * math.log10(float(np.abs(head).max()) / math.sqrt(float(np.mean(body * body))))


def true_peak_db(samples, pad=4096, edge=2205):
    """The true peak (dBTP) of interleaved stereo samples by an 8x
    band-limited (FFT) interpolation of each channel of the whole file, with
    `pad` zero samples on each side; the first and last `edge` samples are
    left out, where the step from the padding's silence into a file cut
    in the music rings (a file's own edges, not the program's peaks)."""
    x = np.asarray(samples, dtype=np.float64)
    top = 0.0
    for channel in (x[0::2], x[1::2]):
        y = np.concatenate([np.zeros(pad), channel, np.zeros(pad)])
        up = np.abs(np.fft.irfft(np.fft.rfft(y), 8 * len(y)) * 8)[8 * (pad + edge):8 * (pad + len(channel) - edge)]
        top = max(top, float(up.max()))
    return 20 * math.log10(max(top, 1e-12))
