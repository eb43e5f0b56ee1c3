"""The sound figures of the preset report (scripts/preset-report.py) and of
the suite's loud-preset test, measured with numpy on the program's output:
the 1/3-octave balance of music (output minus input, relative to 1 kHz), a
drum track and its figures (peak over body of the kicks, the longest run of
flat-topped samples near the output's peak)."""
import math

import numpy as np

# 1/3-octave centres (Hz) of the two balance ranges, and the reference band.
LOW_BANDS = [31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250]
MID_BANDS = [250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000]
REFERENCE_BAND = 1000.0
BALANCE_SETTLE = 3.0      # seconds left out at the start of both files
BALANCE_SEGMENT = 32768   # FFT length of the averaged spectra (1.3 Hz at 44.1 kHz)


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


# ------------------------------------------------------------------ drums

DRUM_BEAT = 0.5        # seconds between hits: kick, snare, kick, ...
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
