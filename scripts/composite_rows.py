#!/usr/bin/python3
"""The composite clipper's rows on the multiplex, decoded here.

Each row of the [BS412] composite clipping runs at its export value and at
another value behind "Processing/FM Pop 50us" and "Broadcasting/FM
Composite Clipping 50us" (their export, edited), on the first seconds of
music, in each drive condition below, with the multiplex written by --mpx.
The multiplex is decoded by this script, not by the program: the pilot's
phase from its projection on 19 kHz, the stereo subcarrier at twice that
phase, sum and difference low-passed to 15 kHz in the spectrum, then
left = (sum + difference) / 2 and right = (sum - difference) / 2.

The first row, the clipper's own switch, shows what the decoder sees of the
clipping. For each row and condition it prints whether the multiplex bytes differ,
the multiplex peak (100 % = 75 kHz), the decoded channels' peak and the
largest change of the decoded channels between the two values, in dB
below their peak (or "none").

  scripts/composite_rows.py build/velorin tests/data/music-a.wav [--seconds 10]
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

B = 'BS412'
ROWS = [
    # The control: the composite clipper itself, which the decoded channels
    # show (a row that leaves them the same does so with the clipper on).
    ('Use composite clipping', '0'),
    ('Composite clipping - Allow L-R asymmetry', '1'),
    ('Composite clipping - Allow L-R asymmetry - Extra steps', '6'),
    ('Composite clipping - Allow L-R asymmetry - Maximum level', '0.3'),
    ('Composite clipping - Extra loudness - Clipping strictness', '2'),
    ('Composite clipping - Use oversampling during pre-clipping', '1'),
]
def with_hot(more):
    return {**HOT, **more}


# The processing presets' hard limit holds the programme at 84 % deviation,
# under the clipper's ceiling: off, with the input 12 dB up and the extra
# drive, the composite clipper clips.
HOT = {('Common', 'Pre amplifier'): '4', (B, 'Compposite clipping - Extra loudness'): '1.2',
       ('Common', 'Hard limit output'): '0'}
CONDITIONS = [
    ('the presets as they are', {}),
    ('the input 12 dB up, the composite extra loudness at 1.2, the hard limit off', HOT),
    ('as before, the L-R asymmetry on', with_hot({(B, 'Composite clipping - Allow L-R asymmetry'): '1'})),
    ('as before, the L-R asymmetry and the demodulated-peak clipping on',
     with_hot({(B, 'Composite clipping - Allow L-R asymmetry'): '1',
               (B, 'Composite clipper - Clip demodulated peaks'): '1'})),
    ('as before, the L-R asymmetry and the oversampled pre-clipping on',
     with_hot({(B, 'Composite clipping - Allow L-R asymmetry'): '1',
               (B, 'Composite clipping - Use oversampling during pre-clipping'): '1'})),
    ('as before, the low frequencies not composite clipped',
     with_hot({(B, 'Composite clipping - Not for low frequencies'): '1'})),
]
PILOT_HZ = 19000.0
AUDIO_HZ = 15000.0


def edited(text, changes):
    """The settings text with the (section, key) values of changes."""
    out, section = [], None
    for line in text.split('\n'):
        m = re.match(r'^\[(.*)\]$', line)
        if m:
            section = m.group(1)
        elif '=' in line and (section, line.split('=', 1)[0]) in changes:
            line = '%s=%s' % (line.split('=', 1)[0], changes[(section, line.split('=', 1)[0])])
        out.append(line)
    return '\n'.join(out)


def read_float_wav(path):
    """(rate, samples) of a mono 32-bit float WAV."""
    data = open(path, 'rb').read()
    at, rate, samples = 12, 0, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if tag == b'fmt ':
            rate = struct.unpack('<I', data[at + 12:at + 16])[0]
        elif tag == b'data':
            samples = np.frombuffer(data[at + 8:at + 8 + size], dtype='<f4').astype(np.float64)
        at += 8 + size + (size & 1)
    return rate, samples


def lowpass(x, rate, hz):
    spectrum = np.fft.rfft(x)
    spectrum[int(hz * len(x) / rate):] = 0.0
    return np.fft.irfft(spectrum, len(x))


def decode(path):
    """(multiplex peak, left, right) of a multiplex file."""
    rate, mpx = read_float_wav(path)
    t = np.arange(len(mpx)) / rate
    # The pilot's phase over the whole file (the encoder holds it steady).
    c = np.dot(mpx, np.cos(2 * np.pi * PILOT_HZ * t))
    s = np.dot(mpx, np.sin(2 * np.pi * PILOT_HZ * t))
    phase = np.arctan2(c, s)  # pilot ~ sin(w t + phase)
    total = lowpass(mpx, rate, AUDIO_HZ)
    # The subcarrier sin(2 (w t + phase)) up to its sign: take the product
    # with it and with its quadrature and keep the stronger one.
    carrier = 2 * np.sin(2 * (2 * np.pi * PILOT_HZ * t + phase))
    quadrature = 2 * np.cos(2 * (2 * np.pi * PILOT_HZ * t + phase))
    a, b = lowpass(mpx * carrier, rate, AUDIO_HZ), lowpass(mpx * quadrature, rate, AUDIO_HZ)
    difference = a if np.dot(a, a) >= np.dot(b, b) else b
    return float(np.max(np.abs(mpx))), (total + difference) / 2, (total - difference) / 2


def cut_music(source, path, seconds):
    src = wave.open(source)
    frames = src.readframes(int(seconds * src.getframerate()))
    out = wave.open(path, 'wb')
    out.setnchannels(src.getnchannels())
    out.setsampwidth(src.getsampwidth())
    out.setframerate(src.getframerate())
    out.writeframes(frames)
    out.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('velorin')
    ap.add_argument('music')
    ap.add_argument('--seconds', type=float, default=10.0)
    args = ap.parse_args()
    work = tempfile.mkdtemp()
    env = dict(os.environ, HOME=work)
    try:
        music = os.path.join(work, 'music.wav')
        cut_music(args.music, music, args.seconds)
        export = os.path.join(work, 'export.vnx')
        subprocess.run([args.velorin, '-q', '-p', 'Processing/FM Pop 50us', '-p',
                        'Broadcasting/FM Composite Clipping 50us', '-x', export], env=env, check=True)
        base = open(export).read()
        values = {}
        section = None
        for line in base.split('\n'):
            m = re.match(r'^\[(.*)\]$', line)
            if m:
                section = m.group(1)
            elif '=' in line:
                values[(section, line.split('=', 1)[0])] = line.split('=', 1)[1].split(' [')[0]

        def run(changes, tag):
            vnx, mpx = os.path.join(work, tag + '.vnx'), os.path.join(work, tag + '.wav')
            with open(vnx, 'w') as f:
                f.write(edited(base, changes))
            subprocess.run([args.velorin, '-q', music, '/dev/null', '-s', vnx, '--mpx', mpx], env=env, check=True,
                           capture_output=True)
            return mpx

        for label, condition in CONDITIONS:
            print('%s:' % label)
            first = run(condition, 'a')
            peak, left, right = decode(first)
            top = max(np.max(np.abs(left)), np.max(np.abs(right)))
            for key, other in ROWS:
                now = condition.get((B, key), values[(B, key)])
                if now == other:  # the condition sets it: back to the export's value
                    other = values[(B, key)]
                second = run({**condition, (B, key): other}, 'b')
                same = open(first, 'rb').read() == open(second, 'rb').read()
                _, left2, right2 = decode(second)
                change = max(np.max(np.abs(left2 - left)), np.max(np.abs(right2 - right)))
                print('  %-58s %s -> %s: multiplex %s, peak %.1f %%, decoded peak %.3f, change %s' % (
                    key, now, other, 'the same' if same else 'changed', 100 * peak, top,
                    'none' if change == 0 else '%.1f dB below the peak' % (20 * np.log10(top / change))), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
