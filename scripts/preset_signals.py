"""The signals and measurements of the preset report (scripts/preset-report.py):
loudness, loudness range and true peak by libebur128, WAV reading and writing,
resampling, the test signals (speech by espeak-ng, tones, bass bursts, the
varying-level track, clipped music, hum) and the figures taken from the
program's output (THD+N, pumping, the multiplex power and peak, crest factor,
hum levels, loudness of a part)."""
import ctypes
import ctypes.util
import math
import os
import struct
import subprocess

import numpy as np

REFERENCE_POWER = (19.0 / 75.0) ** 2 / 2.0   # BS.412's 0 dBr, multiplex 1.0 = 75 kHz deviation
SPEECH_TEXT = [
    ("en-gb", "Good evening. Here is the news at six o'clock. The city council met this afternoon to discuss "
              "the new budget for public transport, schools and the harbour. Members agreed to spend more on "
              "buses in the northern districts, and to repair the old bridge before the winter."),
    ("en-us+f3", "And now the weather. A cold front moves in from the west tonight, with rain spreading to all "
                 "areas by the morning. Tomorrow stays cloudy and windy, with highs of eight degrees. "
                 "The weekend looks brighter, with sunshine and light winds on Saturday."),
]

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

def read_wav(path, channels_wanted=2):
    """Interleaved samples (float, full scale 1.0) and the rate; the file must
    have `channels_wanted` channels."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    at, fmt, fmt_body = 12, None, b""
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            fmt, fmt_body = struct.unpack("<HHIIHH", body[:16]), body
        elif cid == b"data":
            tag, channels, rate, _, _, bits = fmt
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the format is the subformat's first two bytes
                tag = struct.unpack("<H", fmt_body[24:26])[0]
            if channels != channels_wanted:
                raise ValueError(path + ": %d channels, not %d" % (channels, channels_wanted))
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



# ------------------------------------------------------------------ signals

def resample(x, rate_in, rate_out):
    """A mono signal at another rate: band-limited doubling when the rates
    are 1:2, else linear interpolation."""
    if rate_out == rate_in:
        return x
    if rate_out == 2 * rate_in:
        spectrum = np.zeros(len(x) + 1, dtype=complex)
        spectrum[:len(x) // 2 + 1] = np.fft.rfft(x)
        return np.fft.irfft(spectrum, 2 * len(x)) * 2.0
    t = np.arange(int(len(x) * rate_out / rate_in)) * (rate_in / rate_out)
    return np.interp(t, np.arange(len(x)), x)


def stereo(mono):
    return np.repeat(np.asarray(mono, dtype=np.float64), 2)


def speech_track(rate, scratch, loudness):
    """The two speakers of SPEECH_TEXT one after the other (0.7 s apart), as
    stereo at `rate`, at the integrated loudness given."""
    pieces = []
    for i, (voice, text) in enumerate(SPEECH_TEXT):
        path = os.path.join(scratch, "voice%d.wav" % i)
        subprocess.run(["espeak-ng", "-v", voice, "-s", "165", "-w", path, text], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        samples, voice_rate = read_wav(path, 1)
        pieces += [resample(samples, voice_rate, rate), np.zeros(int(0.7 * rate))]
    track = stereo(np.concatenate(pieces))
    level = measure(track, rate)[0]
    return track * 10 ** ((loudness - level) / 20)


def tone(rate, seconds, freq, db):
    t = np.arange(int(seconds * rate)) / rate
    return stereo(10 ** (db / 20) * np.sin(2 * np.pi * freq * t))


def bass_bursts(rate, seconds):
    """A steady 1 kHz tone at -24 dBFS under 60 Hz bursts at -6 dBFS, 0.3 s
    long every 2 s, with 10 ms raised-cosine edges."""
    n = int(seconds * rate)
    t = np.arange(n) / rate
    gate = np.zeros(n)
    edge = int(0.01 * rate)
    ramp = 0.5 - 0.5 * np.cos(np.pi * np.arange(edge) / edge)
    burst = np.concatenate([ramp, np.ones(int(0.3 * rate) - 2 * edge), ramp[::-1]])
    for start in range(int(1.0 * rate), n - len(burst), int(2.0 * rate)):
        gate[start:start + len(burst)] = burst
    return stereo(10 ** (-24 / 20) * np.sin(2 * np.pi * 1000 * t) + 10 ** (-6 / 20) * gate * np.sin(2 * np.pi * 60 * t))


# The level-changing input: sections of music at 0 dB, music at -12 dB,
# speech at 0 dB and music at +6 dB, each VARYING_SECTION seconds; the
# loudness of each is read from VARYING_SETTLE seconds after its start.
VARYING_GAINS = [("music", 0.0), ("music", -12.0), ("speech", 0.0), ("music", 6.0)]
VARYING_SETTLE = 3.0


def varying_level(music, speech, rate, section):
    n = 2 * int(section * rate)
    parts, offset = [], 0
    for kind, gain in VARYING_GAINS:
        source = music if kind == "music" else speech
        piece = np.resize(np.roll(source, -offset), n) if kind == "music" else np.resize(source, n)
        if kind == "music":
            offset += n
        parts.append(piece * 10 ** (gain / 20))
    return np.concatenate(parts)


def varying_spread(samples, rate, section):
    levels = [part_loudness(samples, rate, i * section + VARYING_SETTLE, (i + 1) * section)
              for i in range(len(VARYING_GAINS))]
    return max(levels) - min(levels), levels


# ---------------------------------------------------------------- measures

# The end of a file is left out of the tone measures: where the input stops,
# a linear-phase filter's output already answers the stop (the output
# filter's 30 Hz high-pass: the last 45 ms of a 60 Hz tone off by up to 10 %,
# THD+N -44 dB over the second half with them, -58 dB without).
TONE_END_SKIP = 0.5


# The fundamental is fitted per block of THD_BLOCK seconds, as an
# analyser's notch of about 10 Hz: a gain that still moves (a slow AGC
# settling on the tone: 3 s attack, 5 s release) is not distortion.
THD_BLOCK = 0.1


def thd_n_db(samples, rate, freq):
    """THD+N of a tone (left channel, second half less the last
    TONE_END_SKIP seconds): everything but the fundamental against the
    fundamental, in dB; the fundamental's amplitude and phase fitted per
    block of THD_BLOCK seconds."""
    x = samples[0::2]
    start = len(x) // 2
    x = x[start:len(x) - int(TONE_END_SKIP * rate)]
    block = int(THD_BLOCK * rate)
    rest_energy = fundamental_energy = 0.0
    for at in range(0, len(x) - block + 1, block):
        t = (start + at + np.arange(block)) / rate
        piece = x[at:at + block]
        basis = np.stack([np.sin(2 * np.pi * freq * t), np.cos(2 * np.pi * freq * t), np.ones_like(t)], axis=1)
        coefficients = np.linalg.lstsq(basis, piece, rcond=None)[0]
        fundamental = basis[:, :2] @ coefficients[:2]
        rest = piece - basis @ coefficients
        rest_energy += float(np.sum(rest * rest))
        fundamental_energy += float(np.sum(fundamental ** 2))
    return 10 * math.log10(max(rest_energy, 1e-30) / max(fundamental_energy, 1e-30))


def moving_average(x, width):
    c = np.concatenate(([0], np.cumsum(x)))
    return (c[width:] - c[:-width]) / width


def pumping_db(samples, rate, settle=3.0):
    """Peak to peak (dB) of the 1 kHz tone's level (20 ms lock-in) after the
    first `settle` seconds."""
    x = samples[0::2]
    t = np.arange(len(x)) / rate
    width = int(0.02 * rate)
    z = moving_average(x * np.cos(2 * np.pi * 1000 * t), width) + 1j * moving_average(
        x * np.sin(2 * np.pi * 1000 * t), width)
    level = 20 * np.log10(np.maximum(2 * np.abs(z[int(settle * rate):]), 1e-9))
    return float(level.max() - level.min())


def mpx_figures(path):
    """Highest MPX power over the 60-second windows (shorter when the file
    is: its length less a second), one every 0.1 s, in dBr; and the peak
    deviation in percent. A run of 180 s holds 1,201 such windows."""
    mpx, rate = read_wav(path, 1)
    if rate <= 0 or len(mpx) < 2 * rate:
        return None, None  # no multiplex (the FM output needs the advanced clipper)
    window = int(min(60.0, len(mpx) / rate - 1.0) * rate)
    c = np.concatenate(([0.0], np.cumsum(mpx * mpx)))
    starts = np.arange(0, len(mpx) - window + 1, int(0.1 * rate))
    power = (c[starts + window] - c[starts]) / window
    return 10 * math.log10(max(float(power.max()), 1e-30) / REFERENCE_POWER), 100.0 * float(np.abs(mpx).max())


# Repair inputs. Clipped: the music at 0 dB hard-clipped at -6 dBFS. Hum:
# the music at 0 dB with mains hum (fundamental and four harmonics, each
# -40 dBFS) at 50 or 60 Hz.
CLIP_LEVEL_DB = -6.0
HUM_HARMONICS = 5
HUM_LEVEL_DB = -40.0


def clipped(music):
    level = 10 ** (CLIP_LEVEL_DB / 20)
    return np.clip(music, -level, level)


def hum(rate, n, mains):
    t = np.arange(n) / rate
    return stereo(sum(10 ** (HUM_LEVEL_DB / 20) * np.sin(2 * np.pi * mains * h * t + h)
                      for h in range(1, HUM_HARMONICS + 1)))


def crest_db(samples):
    """Peak over RMS (dB), both channels."""
    return 20 * math.log10(float(np.abs(samples).max()) / math.sqrt(float(np.mean(samples * samples))))


def hum_levels_db(samples, rate, mains, start):
    """Amplitude (dBFS) of each hum harmonic in the left channel from `start`
    seconds on, fitted per second (so that a gain that moves does not count)."""
    x = samples[0::2]
    levels = []
    for h in range(1, HUM_HARMONICS + 1):
        energy, count = 0.0, 0
        for at in range(int(start * rate), len(x) - rate + 1, rate):
            t = (at + np.arange(rate)) / rate
            basis = np.stack([np.sin(2 * np.pi * mains * h * t), np.cos(2 * np.pi * mains * h * t)], axis=1)
            c = np.linalg.lstsq(basis, x[at:at + rate], rcond=None)[0]
            energy += float(c @ c)
            count += 1
        levels.append(10 * math.log10(max(energy / max(count, 1), 1e-30)))
    return levels


def part_loudness(samples, rate, start, end):
    return measure(samples[int(start * rate) * 2:int(end * rate) * 2], rate)[0]
