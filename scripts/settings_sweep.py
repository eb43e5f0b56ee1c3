#!/usr/bin/python3
"""The settings sweep through the program.

Every processing key of the settings export (`velorin -x`) runs on five
seconds of music (--seconds) twice: once with the key at its default and once at
another legal value from its row (the value STEP_VALUES of the tables names
for it, if any), each time with its stage and the stages it needs switched
on, the rest of the file the same. Each key is sorted:

  audio      the output bytes change
  elsewhere  its effect lies outside the program output (configuration,
             codec, RDS and composite output, display), with the reason
  listed     on the reviewed list of rows without a field
             (tests/data/unbound-keys.tsv) or of keys known to leave this
             run unchanged (scripts/settings_sweep_inert.tsv; "Section/*"
             lists the unchanged keys of a whole section, "Section/Prefix*"
             the unchanged keys that start with Prefix), with the reason
  excluded   the file would hold a combination with a known crash that is
             being mended (see KNOWN_CRASHES)
  FAIL       the key should change the audio and does not
  ERROR      the program did not end with 0, or wrote samples that are not
             finite

A curve is swept point by point: each point of the curve ("PEQ 1000 Hz")
is moved by 6 dB, the rest of the curve left at the export's values.

A stage, variant or condition of the tables (settings_sweep_tables.py)
that sets a key the export does not hold stops the sweep before any run:
the program would ignore it, and the retry would run without its control.

The table (section, key, class, reason) is written to --table (with
--update, only the swept keys' rows of that table are replaced).

With --expect TABLE (the committed docs/settings-sweep.tsv) the sample is
drawn from the table itself, --per-group keys of each section, of each class
of the table and of each kind of row (bool, enum, int, float, curve, ...);
a key the table marks "audio" is run under the condition its reason names
and fails when it no longer changes the output; a sampled listed key is run
again with its conditions (reported, not failed, when it changes the output
now: its reason is to be reviewed). With --keys as well, the file's keys
are run instead of the sample, each of them marked "audio" in the table
(--keys-sample: a seeded sample of them; --keys-always: those whose reason
holds a text, e.g. "band input", or one of the texts when repeated, besides
the sample; --keys-stepped: those STEP_VALUES moves, besides the sample).

A band key of a band section may name the band input in its condition:
the music 6 dB down with noise pulses confined to that band (band_excerpt),
written once into the work folder when a run first needs it. A condition
may also name the antiphase inputs (seven seconds, past the phase-inversion
fix's trigger time), the band-limited one (the music as a codec leaves
it, in 32-bit float), the talker over the music 30 dB down, the music's
samples as a 48 kHz file or the quiet music with one side 12 dB lower,
written at the start with the other inputs.

  scripts/settings_sweep.py BUILD/velorin BUILD/tests/settings_rows DATA --table out.tsv          # every key
  scripts/settings_sweep.py ... --sample 300 --seed 49 --sections Declipper,PNR --fail-sections Declipper,PNR
  scripts/settings_sweep.py ... --sample 200 --processing --rerun-listed --seconds 10 --seed 5   # a fresh look
  scripts/settings_sweep.py ... --table recheck.tsv --recheck "to review" --only-recheck   # listed keys again
  scripts/settings_sweep.py ... --table t.tsv --expect docs/settings-sweep.tsv --per-group 1 --seed 7
  scripts/settings_sweep.py ... --table t.tsv --expect docs/settings-sweep.tsv \
      --keys tests/data/settings-sweep-conditions.tsv
"""
import argparse
import concurrent.futures
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# random_settings_sweep.py reaches CONFIG_SECTIONS and KNOWN_CRASHES through this module.
from settings_sweep_tables import (CONDITIONS, CONFIG_SECTIONS, ELSEWHERE_PATTERNS, EXTRA_STAGES,  # noqa: E402
                                   KNOWN_CRASHES, STEP_VALUES, VARIANTS, VARIES, band_variants)

SWITCH = re.compile(r'(^|[ \-])(Enabled|enabled|On)$')


def parse_settings(text):
    sections, order, current = {}, [], None
    for line in text.splitlines():
        line = line.rstrip('\r')
        if line.startswith('[') and line.endswith(']'):
            current = line[1:-1]
            if current not in sections:
                sections[current] = {}
                order.append(current)
        elif current is not None and '=' in line:
            k, v = line.split('=', 1)
            sections[current][k] = v
    return sections, order


def load_rows(tool):
    rows = {}
    out = subprocess.run([tool], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        f = line.split('\t')
        if len(f) < 8:
            continue
        section, key, cls, lo, hi, options, reach, pid = f[:8]
        rows[(section, key)] = {'cls': cls, 'lo': float(lo), 'hi': float(hi),
                                'options': options.split('\x1f') if options else [], 'reach': reach, 'id': pid}
    return rows


def load_tsv(path):
    table = {}
    if os.path.exists(path):
        for line in open(path, encoding='utf-8'):
            if line.startswith('#') or not line.strip():
                continue
            f = line.rstrip('\n').split('\t')
            if len(f) >= 3:
                table[f[0]] = (f[1], f[2])
            elif len(f) == 2:
                table[f[0]] = ('listed', f[1])
    return table


# How far the sweep moves one point of a curve: a clearly audible step.
CURVE_STEP_DB = 6.0


def listed_reason(inert, section, key):
    """The reason of the inert list for a key (its own row, or the longest
    "Section/Prefix*" row it matches), or None. "Section/*" is applied after
    the run, to keys that left the output unchanged."""
    name = '%s/%s' % (section, key)
    if name in inert:
        return inert[name]
    best = None
    for entry in inert:
        if entry.endswith('*') and entry != '%s/*' % section and name.startswith(entry[:-1]):
            if best is None or len(entry) > len(best):
                best = entry
    return inert[best] if best else None


def load_expected(path):
    """The committed sweep table: {(section, key): (class, reason)}."""
    table = {}
    for line in open(path, encoding='utf-8'):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) >= 4:
            table[(f[0], f[1])] = (f[2], f[3])
    return table


def stratified_sample(expected, rows, per_group, seed):
    """per_group keys of each section, of each (section, class) of the table
    and of each (section, kind of row), seeded."""
    rng = random.Random(seed)
    groups = {}
    for (s, k), (cls, _) in sorted(expected.items()):
        if (s, k) not in rows:
            continue
        for g in (('section', s), ('class', s, cls), ('row', s, rows[(s, k)]['cls'])):
            groups.setdefault(g, []).append((s, k))
    chosen = set()
    for g in sorted(groups):
        members = [x for x in groups[g] if x not in chosen]
        taken = len(groups[g]) - len(members)
        chosen.update(rng.sample(members, max(0, min(per_group - taken, len(members)))))
    return chosen


def elsewhere_reason(section, key):
    """Why a key's effect lies outside the program output (a configuration
    section, or a row of ELSEWHERE_PATTERNS), or None for a processing key."""
    reason = next((why for s, pattern, why in ELSEWHERE_PATTERNS if s == section and pattern.search(key)), None)
    return reason or CONFIG_SECTIONS.get(section)


def condition_label(reason):
    """The condition an "audio" reason names ("0 -> 1 with LABEL"), '' for
    none."""
    m = re.match(r'^.*? -> .*? with (.*)$', reason)
    return m.group(1) if m else ''


def other_value(row, value, rng_step=1):
    cls = row['cls']
    if cls == 'bool':
        return '0' if value not in ('0', '') else '1'
    if cls == 'enum':
        # The last option, or the first when the value is the last.
        opts = row['options']
        if len(opts) < 2:
            return None
        return opts[0] if value == opts[-1] else opts[-1]
    if cls == 'curve':
        try:
            now = float(value)
        except ValueError:
            now = 0.0
        v = now + CURVE_STEP_DB if now + CURVE_STEP_DB <= row['hi'] else now - CURVE_STEP_DB
        return '%.6g' % v
    if cls in ('int', 'float'):
        lo, hi = row['lo'], row['hi']
        if not hi > lo:
            return None
        try:
            now = float(value.split()[0])
        except (ValueError, IndexError):
            now = lo
        # The farther of the two points at 10 % and 90 % of the range.
        near, far = lo + (hi - lo) * 0.1, lo + (hi - lo) * 0.9
        v = near if abs(near - now) > abs(far - now) else far
        if cls == 'int':
            v = int(round(v))
            if v == int(round(now)):
                v = int(lo) if v != int(lo) else int(hi)
            return str(v)
        return '%.6g' % v
    return None


def step_value(section, key):
    """The value STEP_VALUES names for a key, or None."""
    return next((v for s, pattern, v in STEP_VALUES if s == section and pattern.search(key)), None)


def bad_step_values(sections, rows):
    """The keys STEP_VALUES moves to a value that is not another legal one
    of their row ((section, key, value) of each)."""
    out = []
    for s, kv in sections.items():
        for k, default in kv.items():
            v = step_value(s, k)
            if v is None or (s, k) not in rows:
                continue
            row = rows[(s, k)]
            try:
                legal = row['lo'] <= float(v) <= row['hi'] and float(v) != float(default)
            except ValueError:
                legal = v in row['options'] and v != default
            if not legal:
                out.append((s, k, v))
    return out


def stage_lines(sections, section, key):
    """The switches the key needs: every switch of its section (a key named
    "... Enabled", "... enabled" or "... On" that is off in the export),
    then the table's extra stages."""
    lines = {}
    for k, v in sections.get(section, {}).items():
        if k != key and SWITCH.search(k) and v == '0':
            lines.setdefault(section, {})[k] = '1'
    if key.startswith('Parametric equalizer') and 'Use parametric equalizer' in sections.get(section, {}):
        lines.setdefault(section, {})['Use parametric equalizer'] = '1'
    extra = ''
    for s, prefix, text in EXTRA_STAGES:
        if s == section and key.startswith(prefix):
            extra += text
    extra_sections, _ = parse_settings(extra)
    for s, kv in extra_sections.items():
        for k, v in kv.items():
            if not (s == section and k == key):
                lines.setdefault(s, {})[k] = v
    # A switch of a known crash combination stays off unless the key is
    # its own or one of its stage's keys.
    for _, combo in KNOWN_CRASHES:
        if all(lines.get(s, {}).get(k) == v or (s == section and k == key) for s, k, v in combo):
            for s, k, _ in combo:
                prefix = SWITCH.sub('', k).rstrip(' -')
                if not (s == section and (k == key or (prefix and key.startswith(prefix)))):
                    lines.get(s, {}).pop(k, None)
                    break
    return lines


# The codec's destination hosts: a sweep never sends a packet off the
# machine, nor asks a name resolver. Any host these keys would get is
# replaced by the loopback address before a file is written.
CODEC_HOST_KEYS = re.compile(r'^(Quandor Corvex IP \d+|RIST advanced URL \d+)$')
NUMERIC_LOOPBACK = re.compile(r'^(127(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}|::1|\[::1\])$')
LOOPBACK_URL = 'rist://127.0.0.1:8854'


def url_host(url):
    """The host of a URL ("rist://host:port?..."), '' when there is none."""
    rest = url.split('://', 1)[1] if '://' in url else url
    rest = rest.split('?', 1)[0].split('&', 1)[0].split('/', 1)[0].lstrip('@')
    if rest.startswith('['):
        return rest[:rest.find(']') + 1] if ']' in rest else rest
    return rest.rsplit(':', 1)[0] if rest.count(':') == 1 else rest


def loopback_host(key, value):
    """True when a codec host key's value keeps the traffic on loopback."""
    if value == '':
        return True
    host = url_host(value) if key.startswith('RIST advanced URL') else value
    return bool(NUMERIC_LOOPBACK.match(host))


def keep_hosts_on_loopback(lines):
    for section, kv in lines.items():
        for k, v in kv.items():
            if CODEC_HOST_KEYS.match(k) and not loopback_host(k, v):
                kv[k] = LOOPBACK_URL if k.startswith('RIST advanced URL') else '127.0.0.1'


def settings_text(lines):
    keep_hosts_on_loopback(lines)
    out = []
    for s, kv in lines.items():
        out.append('[%s]' % s)
        out.extend('%s=%s' % (k, v) for k, v in kv.items())
    return '\n'.join(out) + '\n'


def crash_combination(lines):
    for name, combo in KNOWN_CRASHES:
        if all(lines.get(s, {}).get(k) == v for s, k, v in combo):
            return name
    return None


# Sections that need a signal their stage acts on: clipped peaks for the
# declipper, a hum for the dehummer.
SECTION_INPUTS = {'Declipper': 'clipped', 'PNR': 'hum'}


def speech_excerpt(path, seconds=5.0, rate=44100):
    """Seconds (five unless told) of a synthetic talker, the same on both channels:
    syllables of a voiced vowel (110 Hz and its harmonics up to 1.5 kHz),
    each followed by a hiss of sibilance (noise above 5 kHz) and a pause."""
    rng = random.Random(49)
    n = int(seconds * rate)
    x = [0.0] * n
    i, syllable, last_in, last_diff = 0, 0, 0.0, 0.0
    vowel, hiss, pause = int(0.20 * rate), int(0.09 * rate), int(0.07 * rate)
    while i < n:
        f0 = 110.0 * (1.0 + 0.08 * math.sin(syllable * 1.7))
        for j in range(min(vowel, n - i)):
            t = j / rate
            x[i + j] = 6000.0 * math.sin(math.pi * j / vowel) * sum(
                math.sin(2 * math.pi * f0 * k * t) / k for k in range(1, 14))
        i += vowel
        for j in range(min(hiss, max(n - i, 0))):
            w = rng.uniform(-1.0, 1.0)
            d, last_in = w - last_in, w
            e, last_diff = d - last_diff, d
            x[i + j] = 3000.0 * math.sin(math.pi * j / hiss) * e
        i += hiss + pause
        syllable += 1
    out = wave.open(path, 'wb')
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(b''.join(struct.pack('<hh', v, v) for v in (max(-32768, min(32767, int(round(y)))) for y in x)))
    out.close()


# The loud bursts of the 'burst' input: the music 20 dB down, and every
# BURST_PERIOD_S seconds (the first BURST_START_S in) BURST_LENGTH_S of white
# noise at 0 dBFS (uniform up to 32,767, the same on both channels, seeded):
# a sudden rise in every band, the top ones too, which the music never
# gives.
BURST_QUIET = 0.1
BURST_START_S, BURST_PERIOD_S, BURST_LENGTH_S = 1.0, 2.0, 0.2


def burst_frames(frames, rate):
    """{frame: sample} of the bursts of the 'burst' input over frames."""
    rng = random.Random(20)
    out = {}
    start, length, period = int(BURST_START_S * rate), int(BURST_LENGTH_S * rate), int(BURST_PERIOD_S * rate)
    while start < frames:
        for f in range(start, min(start + length, frames)):
            out[f] = rng.uniform(-32767.0, 32767.0)
        start += period
    return out


def music_excerpt(data, path, seconds=5.0, kind='music'):
    """Seconds (five unless told) of music-a.wav (16-bit stereo); 'clipped' drives it 3
    times into a hard clip at 30,000, 'hum' adds a 50 Hz hum with five
    harmonics at about -36 dBFS, 'quiet' is the music 30 dB down, 'drop'
    the music that falls suddenly by 30 dB at half its length, 'burst' the
    music 20 dB down with a burst of noise at 0 dBFS every two seconds (see
    BURST_PERIOD_S), 'quiet-lopsided' the music 30 dB down with its right
    channel 12 dB further down, 'mono' the mid of both channels on both; 'antiphase'
    the mid on the left and inverted on the right, 'antiphase-quieter' the
    same with the right 4 dB down (both at least ANTIPHASE_SECONDS long);
    'speech' is speech_excerpt, 'speech-bed' the talker over the music 30 dB
    down (a stereo bed under a mono voice), 'rate48' the music's samples
    written as a 48 kHz file (its top octave reaches 24 kHz), 'lossy'
    lossy_excerpt."""
    if kind == 'speech':
        speech_excerpt(path, seconds)
        return
    if kind == 'speech-bed':
        speech_bed_excerpt(data, path, seconds)
        return
    if kind == 'lossy':
        lossy_excerpt(data, path, seconds)
        return
    if kind.startswith('antiphase'):
        seconds = max(seconds, ANTIPHASE_SECONDS)
    src = wave.open(os.path.join(data, 'music-a.wav'))
    rate, count = src.getframerate(), int(seconds * src.getframerate())
    frames = src.readframes(count)
    if kind not in ('music', 'rate48'):
        x = list(struct.unpack('<%dh' % (len(frames) // 2), frames))
        source = list(x)
        bursts = burst_frames(len(x) // src.getnchannels(), rate) if kind == 'burst' else None
        for i in range(len(x)):
            if kind == 'burst':
                v = bursts.get(i // src.getnchannels(), x[i] * BURST_QUIET)
            elif kind == 'clipped':
                v = max(-30000, min(30000, 3 * x[i]))
            elif kind == 'quiet':
                v = x[i] * 0.031622777
            elif kind == 'quiet-lopsided':
                v = x[i] * 0.031622777 * (0.25118864 if i % 2 else 1.0)
            elif kind == 'drop':
                v = x[i] * (0.031622777 if i >= len(x) // 4 * 2 else 1.0)
            elif kind == 'mono':
                v = 0.5 * (source[i - i % 2] + source[i - i % 2 + 1])
            elif kind.startswith('antiphase'):
                v = 0.5 * (source[i - i % 2] + source[i - i % 2 + 1])
                if i % 2:
                    v *= -ANTIPHASE_QUIETER if kind == 'antiphase-quieter' else -1.0
            else:
                t = (i // 2) / rate
                v = x[i] + sum(520.0 / k * math.sin(2 * math.pi * 50 * k * t + 0.3 * k) for k in range(1, 6))
            x[i] = max(-32768, min(32767, int(round(v))))
        frames = struct.pack('<%dh' % len(x), *x)
    out = wave.open(path, 'wb')
    out.setnchannels(src.getnchannels())
    out.setsampwidth(src.getsampwidth())
    out.setframerate(48000 if kind == 'rate48' else rate)
    out.writeframes(frames)
    out.close()


# The stereo bed under the talker of 'speech-bed': the music 30 dB down.
SPEECH_BED_GAIN = 0.031622777


def speech_bed_excerpt(data, path, seconds=5.0):
    """The synthetic talker (speech_excerpt) with the music 30 dB down added:
    the voice on both channels, the bed's left and right apart."""
    speech_excerpt(path, seconds)
    voice = wave.open(path)
    n = voice.getnframes()
    x = struct.unpack('<%dh' % (2 * n), voice.readframes(n))
    voice.close()
    src = wave.open(os.path.join(data, 'music-a.wav'))
    m = src.readframes(n)
    bed = struct.unpack('<%dh' % (len(m) // 2), m) + (0,) * (2 * n - len(m) // 2)
    out = wave.open(path, 'wb')
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(44100)
    out.writeframes(struct.pack('<%dh' % (2 * n), *(max(-32768, min(32767, int(round(a + SPEECH_BED_GAIN * b))))
                                                   for a, b in zip(x, bed))))
    out.close()


# The antiphase inputs run past the phase-inversion fix's trigger time (5 s)
# and its ramp; the quieter form's right channel is inverted 4 dB down, a
# measured phase offset of 2g / (1 + g) x 180 = 139 degrees, between the
# sensitivities 126 and 155.
ANTIPHASE_SECONDS = 7.0
ANTIPHASE_QUIETER = 0.630957344

# The lossy input: the music through a steep low-pass as a codec leaves it,
# every bin above a cutoff cleared in frames of LOSSY_FRAME samples (sine
# windows, half overlap), the cutoff drawn per frame within LOSSY_SPREAD_HZ
# of LOSSY_CUTOFF_HZ (a codec's top band moves with its bit allocation),
# written as 32-bit float so that no rounding noise refills the top.
LOSSY_CUTOFF_HZ, LOSSY_SPREAD_HZ, LOSSY_FRAME = 16000.0, 500.0, 2048


def lossy_excerpt(data, path, seconds=5.0):
    import numpy
    src = wave.open(os.path.join(data, 'music-a.wav'))
    rate = src.getframerate()
    x = numpy.frombuffer(src.readframes(int(seconds * rate)), '<i2').astype(numpy.float64).reshape(-1, 2) / 32768.0
    n, hop = LOSSY_FRAME, LOSSY_FRAME // 2
    window = numpy.sin(numpy.pi * (numpy.arange(n) + 0.5) / n)
    freq = numpy.fft.rfftfreq(n, 1.0 / rate)
    padded = numpy.vstack([numpy.zeros((hop, 2)), x, numpy.zeros((n, 2))])
    out = numpy.zeros_like(padded)
    rng = random.Random(16)
    for at in range(0, len(padded) - n + 1, hop):
        cutoff = LOSSY_CUTOFF_HZ + rng.uniform(-LOSSY_SPREAD_HZ, LOSSY_SPREAD_HZ)
        for c in range(2):
            spectrum = numpy.fft.rfft(window * padded[at:at + n, c])
            spectrum[freq > cutoff] = 0.0
            out[at:at + n, c] += window * numpy.fft.irfft(spectrum, n)
    body = out[hop:hop + len(x)].astype('<f4').tobytes()
    fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(body)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(body)) + body)


# The band input of a band key (kind "band SECTION|N" or "band SECTION|N|FORM",
# see the tables' band_input_kind): the music 6 dB down plus noise confined
# to band N of the section with nine bands (from the band's frequency, its
# lower edge in the export, to the next band's; band 9 up to 20 kHz), in
# pulses with BAND_RAMP_S ramps, its RMS at full level BAND_LEVEL (about
# -15 dBFS) on the left and half that on the right (the channels' band levels
# differ by 6 dB): each pulse lifts the band past its thresholds and each
# pause drops it, where the music alone leaves the upper bands far below
# them. BAND_PULSES gives each form's pulses (start, length in seconds
# within its period, level): the plain form 0.3 s on and 0.2 s off; 'gaps'
# two such pulses, a pause of 1.2 s (past a hold of a second) and a pulse
# that steps up from 24 dB down; 'long' over the whole five seconds five
# plain pulses, a pause of 1.2 s, a step from 24 dB down and two more
# pulses; 'speech' the pulses of 'gaps' on the
# synthetic talker (speech_excerpt) instead of the music, its pauses silent
# where the noise pauses too. The noise is seeded by the band, filtered by two
# band-pass sections tuned to the band's geometric centre.
BAND_MUSIC = 0.5
BAND_LEVEL = 5800.0
BAND_RIGHT = 0.5
BAND_PULSES = {'': (0.5, ((0.0, 0.3, 1.0),)),
               'gaps': (2.5, ((0.0, 0.3, 1.0), (0.5, 0.3, 1.0), (2.0, 0.2, 0.063), (2.2, 0.3, 1.0)))}
BAND_PULSES['long'] = (5.0, tuple((0.5 * i, 0.3, 1.0) for i in range(5)) + (
    (3.7, 0.2, 0.063), (3.9, 0.3, 1.0), (4.4, 0.3, 1.0)))
BAND_PULSES['speech'] = BAND_PULSES['gaps']
BAND_RAMP_S = 0.005
BAND_TOP_HZ = 20000.0


def band_edges(sections, section, band):
    """(lower, upper) Hz of a band of the section with nine bands, from the
    export's band frequencies (each band's lower edge)."""
    kv = sections[section]
    lo = float(kv['Center frequency band %d' % band])
    hi = float(kv['Center frequency band %d' % (band + 1)]) if band < 9 else BAND_TOP_HZ
    return lo, max(hi, lo * 1.1)


def band_noise(frames, rate, lo, hi, seed, form=''):
    """frames samples of seeded noise band-passed to lo .. hi Hz, pulsed as
    BAND_PULSES[form] gives, its RMS at full level BAND_LEVEL."""
    rng = random.Random(seed)
    centre = math.sqrt(lo * hi)
    w0 = 2 * math.pi * centre / rate
    alpha = math.sin(w0) / (2 * (centre / (hi - lo)))
    a0 = 1 + alpha
    b0, b2, a1, a2 = alpha / a0, -alpha / a0, -2 * math.cos(w0) / a0, (1 - alpha) / a0
    y = [rng.uniform(-1.0, 1.0) for _ in range(frames)]
    for _ in range(2):
        x1 = x2 = y1 = y2 = 0.0
        for i in range(frames):
            x0 = y[i]
            v = b0 * x0 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x0, y1, v
            y[i] = v
    seconds, pattern = BAND_PULSES[form]
    period, ramp = int(seconds * rate), int(BAND_RAMP_S * rate)
    pulses = [(int(start * rate), int((start + length) * rate), level) for start, length, level in pattern]
    gains = []
    for i in range(frames):
        p = i % period
        g, level = next(((min(1.0, (p - a) / ramp, (b - p) / ramp), level) for a, b, level in pulses if a <= p < b),
                        (0.0, 0.0))
        gains.append(level * (0.5 - 0.5 * math.cos(math.pi * g)))
    energy = sum(v * v for v, g in zip(y, gains) if g == 1.0)
    count = sum(1 for g in gains if g == 1.0)
    scale = BAND_LEVEL / math.sqrt(energy / count) if energy > 0 else 0.0
    return [v * g * scale for v, g in zip(y, gains)]


def band_excerpt(data, path, sections, section, band, seconds=5.0, form=''):
    """The band input of band `band` of a section in a form of BAND_PULSES."""
    if form == 'speech':
        speech_excerpt(path, seconds)
    src = wave.open(path if form == 'speech' else os.path.join(data, 'music-a.wav'))
    rate, channels = src.getframerate(), src.getnchannels()
    frames = src.readframes(int(seconds * rate))
    x = struct.unpack('<%dh' % (len(frames) // 2), frames)
    lo, hi = band_edges(sections, section, band)
    noise = band_noise(len(x) // channels, rate, lo, hi, seed=1000 * band + sum(map(ord, section)), form=form)
    out = [max(-32768, min(32767, int(round(BAND_MUSIC * v + noise[i // channels] *
                                            (BAND_RIGHT if i % channels else 1.0)))))
           for i, v in enumerate(x)]
    w = wave.open(path, 'wb')
    w.setnchannels(channels)
    w.setsampwidth(src.getsampwidth())
    w.setframerate(rate)
    w.writeframes(struct.pack('<%dh' % len(out), *out))
    w.close()


class Inputs(dict):
    """The input files by kind, in the work folder: the music_excerpt kinds
    written at the start, a band input written once when a run first needs
    it (its band's edges from the export, set as sections)."""

    def __init__(self, data, work, seconds):
        super().__init__()
        self.data, self.work, self.seconds, self.sections = data, work, seconds, None
        self.lock = threading.Lock()

    def __missing__(self, kind):
        m = re.match(r'^band (.+)\|(\d)(?:\|(gaps|long|speech))?$', kind)
        if not m or self.sections is None:
            raise KeyError(kind)
        with self.lock:
            if not dict.__contains__(self, kind):
                form = m.group(3) or ''
                path = os.path.join(self.work, 'input-band-%s-%s%s.wav' % (
                    re.sub(r'\W+', '-', m.group(1)), m.group(2), '-' + form if form else ''))
                band_excerpt(self.data, path, self.sections, m.group(1), int(m.group(2)), self.seconds, form)
                self[kind] = path
            return dict.__getitem__(self, kind)


def unset_retry_keys(sections):
    """The keys the stages, variants and conditions of the tables set that
    the export does not hold ((section, key, where) of each), so that a
    retry never runs with a misspelt key the program ignores."""
    out = []

    def check(text, where):
        state, _ = parse_settings(text)
        for s, kv in state.items():
            out.extend((s, k, where) for k in kv if k not in sections.get(s, {}))
    for s, prefix, text in EXTRA_STAGES:
        check(text, 'the stages of [%s] %s*' % (s, prefix))
    for entry in VARIANTS:
        check(entry[2], 'the variant "%s"' % entry[1])
    for entry in CONDITIONS:
        check(entry[3], 'the condition "%s"' % entry[2])
    for s in sections:
        for k in sections[s]:
            for label, text, _ in band_variants(s, k):
                check(text, 'the band retry "%s" of %s' % (label, k))
    return sorted(set(out))


def run_program(binary, music, text, work, timeout=120):
    """Output bytes of one run (None with the reason on failure)."""
    home = tempfile.mkdtemp(dir=work)
    vnx, out = os.path.join(home, 's.vnx'), os.path.join(home, 'o.wav')
    with open(vnx, 'w') as f:
        f.write(text)
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.environ.get('XDG_CACHE_HOME', os.path.join(work, 'cache')))
    try:
        r = subprocess.run([binary, '-q', music, out, '-s', vnx], env=env, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        shutil.rmtree(home, ignore_errors=True)
        return None, 'hang: no end within %d s' % timeout
    data = open(out, 'rb').read() if os.path.exists(out) else b''
    shutil.rmtree(home, ignore_errors=True)
    if r.returncode != 0:
        return None, 'exit %d: %s' % (r.returncode, r.stderr.decode(errors='replace').strip().splitlines()[-1:])
    return data, None


def key_files(sections, section, key, default, other, lines):
    """The two settings texts of a key: its stage switches over its whole
    section at the export's values, the key at its default, and the same
    with the key at the other value. The first text is shared by every key
    of the section with the same switches."""
    base = {section: dict(sections[section])}
    for s, kv in lines.items():
        base.setdefault(s, {}).update(kv)
    base[section][key] = default
    changed = {s: dict(kv) for s, kv in base.items()}
    changed[section][key] = other
    return settings_text(base), settings_text(changed)


def in_condition(binary, inputs, work, sections, s, k, default, other, lines, want=None, holding=''):
    """The key again in each matching condition of CONDITIONS (only the one
    labelled want, when given, and only those whose label holds the text
    holding): its class and reason where the output changes there, else
    None."""
    for section, pattern, label, text, kind in CONDITIONS:
        if section != s or not pattern.search(k) or (want is not None and label != want):
            continue
        if holding not in label:
            continue
        state, _ = parse_settings(text)
        varied = {x: dict(kv) for x, kv in lines.items()}
        for x, kv in state.items():
            varied.setdefault(x, {}).update({kk: vv for kk, vv in kv.items() if not (x == s and kk == k)})
        a, b = key_files(sections, s, k, default, other, varied)
        first, err = run_program(binary, inputs[kind], a, work)
        second, err2 = (None, None) if err else run_program(binary, inputs[kind], b, work)
        if err or err2:
            return 'ERROR', 'with %s: %s' % (label, err or err2)
        if first != second:
            return 'audio', '%s -> %s with %s' % (default, other, label)
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('velorin')
    ap.add_argument('rows_tool')
    ap.add_argument('data')
    ap.add_argument('--table', required=True)
    ap.add_argument('--work', default=None)
    ap.add_argument('--jobs', type=int, default=min(15, os.cpu_count() or 2))
    ap.add_argument('--sample', type=int, default=0, help='a seeded sample of this many keys (0: every key)')
    ap.add_argument('--processing', action='store_true',
                    help='with --sample: draw it from the processing keys only (not those of a configuration '
                         'section or with their effect elsewhere)')
    ap.add_argument('--rerun-listed', action='store_true',
                    help='the chosen keys of scripts/settings_sweep_inert.tsv run again: one that leaves the output '
                         'unchanged keeps its listed reason, one that changes it is audio and reported')
    ap.add_argument('--seconds', type=float, default=5.0, help='the length of the music the keys run on')
    ap.add_argument('--seed', type=int, default=49)
    ap.add_argument('--sections', default='', help='comma-separated sections swept whole besides the sample')
    ap.add_argument('--recheck', default='',
                    help='keys of scripts/settings_sweep_inert.tsv whose reason holds this text run again '
                         'instead of being listed')
    ap.add_argument('--only-recheck', action='store_true', help='with --recheck: run only those keys')
    ap.add_argument('--raw', action='store_true',
                    help='a listed key that still leaves the output unchanged stays FAIL, not its listed reason')
    ap.add_argument('--keys', default=None, help='a file of section<TAB>key lines: only those keys are swept')
    ap.add_argument('--keys-sample', type=int, default=0,
                    help='with --keys: a sample of this many of its keys, seeded with --seed (0: all of them)')
    ap.add_argument('--keys-always', action='append', default=[],
                    help='with --keys-sample and --expect: the keys whose reason in the table holds this text '
                         '(e.g. "band input"; repeated: any of the texts) run besides the sample')
    ap.add_argument('--keys-stepped', action='store_true',
                    help='with --keys-sample: the keys STEP_VALUES moves to a value of their own run besides '
                         'the sample')
    ap.add_argument('--confirm-audio', action='store_true',
                    help='a key that changed the output counts as audio only when its first file, run again, '
                         'gives the same bytes as before')
    ap.add_argument('--expect', default=None,
                    help='the committed sweep table: sample each section, class and kind of row from it, and fail '
                         'where a key it marks audio no longer changes the output')
    ap.add_argument('--per-group', type=int, default=1, help='with --expect: keys drawn per group')
    ap.add_argument('--retries', default='',
                    help='a key that leaves the output unchanged is tried again only in the variants and '
                         'conditions whose label holds this text (e.g. "12 dB up": the louder input alone)')
    ap.add_argument('--update', action='store_true',
                    help='replace only the swept keys\' rows of the --table file, keeping the others')
    ap.add_argument('--fail-sections', default=None,
                    help='sections whose FAIL keys fail the run (default: every section)')
    ap.add_argument('--write-only', default=None,
                    help='a folder: write the settings files the sweep would run there and run nothing')
    args = ap.parse_args()

    work = args.work or tempfile.mkdtemp(prefix='settings-sweep-')
    os.makedirs(work, exist_ok=True)
    inputs = Inputs(args.data, work, args.seconds)
    for kind in ('music', 'clipped', 'hum', 'quiet', 'quiet-lopsided', 'drop', 'burst', 'mono', 'speech', 'speech-bed', 'rate48',
                 'antiphase', 'antiphase-quieter', 'lossy'):
        inputs[kind] = os.path.join(work, 'input-%s.wav' % kind)
        music_excerpt(args.data, inputs[kind], seconds=args.seconds, kind=kind)
    # The FFT plans are measured once, before the runs share them.
    os.environ.setdefault('XDG_CACHE_HOME', os.path.join(work, 'cache'))
    home = tempfile.mkdtemp(dir=work)
    subprocess.run([args.velorin, '-h'], env=dict(os.environ, HOME=home), capture_output=True)
    export = os.path.join(home, 'export.vnx')
    subprocess.run([args.velorin, '-q', '-x', export], env=dict(os.environ, HOME=home), capture_output=True, check=True)
    sections, order = parse_settings(open(export, encoding='utf-8', errors='replace').read())
    inputs.sections = sections
    rows = load_rows(args.rows_tool)
    unset = unset_retry_keys(sections)
    if unset:
        for s, k, where in unset[:10]:
            print('[%s] %s, set by %s, is not an exported key' % (s, k, where))
        print('%d keys the retries set are not exported' % len(unset))
        return 1
    bad_steps = bad_step_values(sections, rows)
    if bad_steps:
        for s, k, v in bad_steps:
            print('[%s] %s: the step value %s is not another legal value of its row' % (s, k, v))
        return 1
    unbound = load_tsv(os.path.join(ROOT, 'tests', 'data', 'unbound-keys.tsv'))
    inert = load_tsv(os.path.join(HERE, 'settings_sweep_inert.tsv'))

    keys = [(s, k) for s in order for k in sections[s] if (s, k) in rows]
    chosen = set()
    named = set(x for x in args.sections.split(',') if x)
    expected = load_expected(args.expect) if args.expect else None
    sampled = set()
    if expected is not None:
        missing = [(s, k) for s, k in keys if (s, k) not in expected]
        if missing:
            print('%d exported keys have no row in %s, e.g. [%s] %s: run scripts/program-settings-sweep.sh'
                  % (len(missing), args.expect, missing[0][0], missing[0][1]))
            return 1
        if args.keys:
            # The keys of the file, each under the condition the table names.
            chosen.update(keys)
        else:
            sampled = stratified_sample(expected, rows, args.per_group, args.seed)
            chosen.update(sampled)
            chosen.update((s, k) for s, k in keys if s in named)
    elif args.sample:
        rng = random.Random(args.seed)
        pool = [(s, k) for s, k in keys if not args.processing or not elsewhere_reason(s, k)]
        chosen.update(rng.sample(pool, min(args.sample, len(pool))))
        chosen.update((s, k) for s, k in keys if s in named)
    else:
        chosen.update(keys)
    if args.keys:
        wanted = sorted(set(tuple(line.rstrip('\n').split('\t')[:2]) for line in open(args.keys, encoding='utf-8')
                            if '\t' in line and not line.startswith('#')))
        unknown = [x for x in wanted if x not in rows or x[0] not in sections or x[1] not in sections[x[0]]]
        if unknown:
            print('%d keys of %s are not exported, e.g. [%s] %s'
                  % (len(unknown), args.keys, unknown[0][0], unknown[0][1]))
            return 1
        if expected is not None:
            # A key the table does not mark audio, or one on the inert list
            # (which the sweep would list without running), checks nothing.
            loose = [x for x in wanted if expected[x][0] != 'audio' or listed_reason(inert, *x) is not None]
            if loose:
                print('%d keys of %s are not marked audio in %s or are on the inert list, e.g. [%s] %s: %s %s'
                      % (len(loose), args.keys, args.expect, loose[0][0], loose[0][1], *expected[loose[0]]))
                return 1
        if args.keys_sample:
            # The keys whose audio reason holds --keys-always run besides the
            # sample, the sample drawn from the others.
            always = [x for x in wanted if (expected is not None and
                                            any(text in expected[x][1] for text in args.keys_always)) or
                      (args.keys_stepped and step_value(*x) is not None)]
            rest = [x for x in wanted if x not in always]
            wanted = always + random.Random(args.seed).sample(rest, min(args.keys_sample, len(rest)))
        chosen &= set(wanted)

    table, jobs = [], []
    for s, k in keys:
        if (s, k) not in chosen:
            continue
        row = rows[(s, k)]
        name = '%s/%s' % (s, k)
        reason = elsewhere_reason(s, k)
        if reason:
            table.append((s, k, 'elsewhere', reason))
            continue
        # A curve's points reach the processing through the rule that copies
        # them into the curve record: they are run like any other key.
        if row['reach'] == 'none' and not (row['cls'] == 'curve' and unbound.get(row['id'], ('',))[0] == 'curve'):
            kind, why = unbound.get(row['id'], ('FAIL', 'no field and not on tests/data/unbound-keys.tsv'))
            table.append((s, k, 'listed' if kind != 'FAIL' else 'FAIL', '%s: %s' % (kind, why)))
            continue
        listed = listed_reason(inert, s, k)
        recheck = bool(args.recheck) and listed is not None and args.recheck in listed[1]
        if listed is not None and ((s, k) in sampled or args.rerun_listed):
            recheck = True
        if args.only_recheck and not recheck:
            continue
        if listed is not None and not recheck:
            table.append((s, k, 'listed', listed[1]))
            continue
        default = sections[s][k]
        other = step_value(s, k) or other_value(row, default)
        if other is None:
            table.append((s, k, 'listed', 'no other legal value in its row (%s)' % row['cls']))
            continue
        lines = stage_lines(sections, s, k)
        probe = {x: dict(kv) for x, kv in lines.items()}
        probe.setdefault(s, {})[k] = other
        crash = crash_combination(probe)
        if crash:
            table.append((s, k, 'excluded', 'known crash being mended: %s' % crash))
            continue
        jobs.append(((s, k), (args.velorin, None, work, s, k, default, other, lines)))

    if args.write_only:
        os.makedirs(args.write_only, exist_ok=True)
        for n, (_, (binary, music_, work_, s, k, default, other, lines)) in enumerate(jobs):
            for suffix, text in zip('ab', key_files(sections, s, k, default, other, lines)):
                with open(os.path.join(args.write_only, 'key-%05d-%s.vnx' % (n, suffix)), 'w') as f:
                    f.write(text)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
        return 0

    baselines = {}
    for _, (binary, music_, work_, s, k, default, other, lines) in jobs:
        a, b = key_files(sections, s, k, default, other, lines)
        baselines.setdefault((SECTION_INPUTS.get(s, 'music'), a), None)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        outputs = dict(zip(baselines, pool.map(lambda t: run_program(args.velorin, inputs[t[0]], t[1], work), baselines)))

        def same_again(music, text, first):
            again, err = run_program(args.velorin, music, text, work)
            return err is None and again == first

        def variant(job):
            (s, k), (binary, music_, work_, s_, k_, default, other, lines) = job
            a, b = key_files(sections, s, k, default, other, lines)
            kind = SECTION_INPUTS.get(s, 'music')
            base, err = outputs[(kind, a)]
            if err:
                return (s, k), ('ERROR', 'with %s=%s: %s' % (k, default, err))
            out, err = run_program(args.velorin, inputs[kind], b, work)
            if err:
                return (s, k), ('ERROR', 'with %s=%s: %s' % (k, other, err))
            if out != base:
                if args.confirm_audio and not same_again(inputs[kind], a, base):
                    return (s, k), ('listed', VARIES)
                return (s, k), ('audio', '%s -> %s' % (default, other))
            # A key the committed table marks audio under a condition is run
            # under that condition only.
            want = None
            if expected is not None and expected.get((s, k), ('', ''))[0] == 'audio':
                want = condition_label(expected[(s, k)][1])
                if not want:
                    return (s, k), ('FAIL', 'no output byte changes from %s to %s' % (default, other))
                # A condition the tables no longer name: every one is tried.
                known = [label for label, _, _ in band_variants(s, k)] + [v[1] for v in VARIANTS if v[0] == s] + [
                    c[2] for c in CONDITIONS if c[0] == s and c[1].search(k)]
                if want not in known:
                    want = None
            # A multiband compressor's band key first with its band compressing
            # (the section's variants with the factory thresholds rarely move it).
            for entry in [(s, label, text, k, kind_) for label, text, kind_ in band_variants(s, k)] + VARIANTS:
                section, label, text = entry[:3]
                source = inputs[entry[4] or kind] if len(entry) > 4 else inputs[kind]
                if section != s or (len(entry) > 3 and not k.startswith(entry[3])):
                    continue
                if (want is not None and label != want) or args.retries not in label:
                    continue
                style, _ = parse_settings(text)
                varied = {x: dict(kv) for x, kv in lines.items()}
                for x, kv in style.items():
                    varied.setdefault(x, {}).update({kk: vv for kk, vv in kv.items() if not (x == s and kk == k)})
                va, vb = key_files(sections, s, k, default, other, varied)
                first, err = run_program(args.velorin, source, va, work)
                second, err2 = (None, None) if err else run_program(args.velorin, source, vb, work)
                if err or err2:
                    return (s, k), ('ERROR', 'with %s: %s' % (text.strip().replace('\n', ' '), err or err2))
                if first != second:
                    if args.confirm_audio and not same_again(source, va, first):
                        return (s, k), ('listed', VARIES + ' (with %s)' % label)
                    return (s, k), ('audio', '%s -> %s with %s' % (default, other, label))
            found = in_condition(args.velorin, inputs, work, sections, s, k, default, other, lines, want,
                                 args.retries)
            if found:
                return (s, k), found
            return (s, k), ('FAIL', 'no output byte changes from %s to %s' % (default, other))

        results = []
        for n, result in enumerate(pool.map(variant, jobs), 1):
            results.append(result)
            if n % 250 == 0:
                print('%d of %d keys' % (n, len(jobs)), file=sys.stderr, flush=True)
    notes = []
    for (s, k), (cls, why) in results:
        # A section listed as a whole ("Section/*") lists the keys that
        # left its output unchanged.
        listed = listed_reason(inert, s, k)
        if cls == 'FAIL' and listed is not None and not args.raw:
            cls, why = 'listed', listed[1]
        elif cls == 'FAIL' and '%s/*' % s in inert and not args.raw:
            cls, why = 'listed', inert['%s/*' % s][1]
        elif cls == 'audio' and listed is not None and (expected is not None or args.rerun_listed):
            notes.append('NOTE: [%s] %s is listed ("%s") but changes the output now: %s' % (s, k, listed[1], why))
            if not args.rerun_listed:
                cls, why = 'listed', listed[1]
        if expected is not None and expected.get((s, k), ('', ''))[0] == 'audio' and cls != 'audio' and cls != 'ERROR':
            cls, why = 'FAIL', 'marked audio (%s) but %s' % (expected[(s, k)][1], why)
        table.append((s, k, cls, why))
    print('%d runs: %d shared baselines, %d keys' % (len(baselines) + len(jobs), len(baselines), len(jobs)))

    table.sort()
    if args.update and os.path.exists(args.table):
        swept = set((s, k) for s, k, _, _ in table)
        kept = [(s, k, cls, why) for (s, k), (cls, why) in load_expected(args.table).items() if (s, k) not in swept]
        table = sorted(table + kept)
    with open(args.table, 'w', encoding='utf-8') as f:
        f.write('# section\tkey\tclass\treason\n')
        for s, k, cls, why in table:
            f.write('%s\t%s\t%s\t%s\n' % (s, k, cls, why.replace('\t', ' ')))

    counts = {}
    for s, _, cls, _ in table:
        counts.setdefault(s, {}).setdefault(cls, 0)
        counts[s][cls] += 1
    classes = ['audio', 'elsewhere', 'listed', 'excluded', 'FAIL', 'ERROR']
    print('%-40s %s' % ('section', ' '.join('%9s' % c for c in classes)))
    for s in sorted(counts):
        print('%-40s %s' % (s, ' '.join('%9d' % counts[s].get(c, 0) for c in classes)))
    print('%-40s %s' % ('all', ' '.join('%9d' % sum(c.get(x, 0) for c in counts.values()) for x in classes)))

    fail_sections = None if args.fail_sections is None else set(x for x in args.fail_sections.split(',') if x)
    bad = [(s, k, cls, why) for s, k, cls, why in table
           if cls == 'ERROR' or (cls == 'FAIL' and (fail_sections is None or s in fail_sections))]
    if expected is not None:
        # A key the table marks audio that no longer changes the output fails
        # in any section; a key the table already holds as FAIL fails only
        # the full sweep, which lists it.
        was = lambda s, k: expected.get((s, k), ('',))[0]
        bad = [(s, k, cls, why) for s, k, cls, why in table
               if cls == 'ERROR' or (cls == 'FAIL' and was(s, k) != 'FAIL' and
                                     (was(s, k) == 'audio' or fail_sections is None or s in fail_sections))]
    for s, k, cls, why in bad:
        print('%s: [%s] %s: %s' % (cls, s, k, why))
    for line in notes:
        print(line)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
