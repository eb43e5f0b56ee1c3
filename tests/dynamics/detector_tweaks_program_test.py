#!/usr/bin/python3
"""The Digital type's detector tweaks through the program, measured here on
the music: the RMS block of the two single-band compressors and of the
multiband compressor's bands (group "rms", the default), the peak
smoothing and bass smoothing of the two single-band compressors ("peak")
and the RMS block of Natural Dynamics' bands ("natural-dynamics").

    detector_tweaks_program_test.py VELORIN MUSIC_WAV [GROUP]

Each compressor runs the Digital type ("Compressor Type=Old") with its
threshold low enough to work on the music (the one after the AGC with the
AGC on, the multiband one at Drive 8 with its keys in each of five bands). Its gain track is measured from
the output over the input (the RMS of 5 ms frames, the program's delay
found by cross-correlation), and the keys are checked for the direction
their captions promise: a longer "RMS block size" (with an RMS detection
type) averages the level over more of the waveform, so the gain follows the
waveform less (its fast movement about its 21 ms mean falls) and, the
average of peaky music staying lower, reduces less. A longer "Peak
smoothing" (with the detection type "Peak") holds the level up between the
peaks, so the compressor reduces more; a "Smoothing bass power" holds the
bass that much longer, and a higher "Peak bass detection" holds more of the
music so: both reduce more.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

FRAME = 220  # 5 ms at 44.1 kHz
SECONDS = 8


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = (int.from_bytes(body[0:2], "little"), int.from_bytes(body[2:4], "little"))
        elif tag == b"data":
            x = np.frombuffer(body, "<f4").astype(float) if fmt[0] == 3 else np.frombuffer(body, "<i2") / 32768.0
            return x.reshape(-1, fmt[1])
        pos += 8 + size + (size & 1)
    raise SystemExit(path + ": no data chunk")


class Runner:
    def __init__(self, velorin, music, work):
        self.velorin, self.music, self.work = velorin, music, work
        self.count = 0
        x = read_wav(music)
        self.input = x[:SECONDS * 44100].mean(axis=1)

    def run(self, text):
        self.count += 1
        vnx = os.path.join(self.work, "s%d.vnx" % self.count)
        out = os.path.join(self.work, "o%d.wav" % self.count)
        with open(vnx, "w") as f:
            f.write(text)
        subprocess.run([self.velorin, "-q", self.music, out, "-s", vnx], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return read_wav(out).mean(axis=1)

    def gain_track(self, y, frame=FRAME):
        """The output's gain over the input per frame (dB), of the frames
        where the input is within 30 dB of its loudest frame."""
        x = self.input
        n = len(x)
        y = np.concatenate([y, np.zeros(max(0, n + 4410 - len(y)))])
        # The program's delay: the lag of the cross-correlation's peak over
        # the first 0.1 s of lags.
        spec = np.fft.rfft(y[:n + 4410], 2 * (n + 4410)) * np.conj(np.fft.rfft(x, 2 * (n + 4410)))
        lag = int(np.argmax(np.fft.irfft(spec)[:4410]))
        y = y[lag:lag + n]
        frames = n // frame
        px = (x[:frames * frame].reshape(frames, frame) ** 2).mean(axis=1)
        py = (y[:frames * frame].reshape(frames, frame) ** 2).mean(axis=1)
        loud = px > px.max() * 1e-3
        loud[:8820 // frame] = False  # the first 0.2 s: the stages settling
        g = 10 * np.log10(np.maximum(py, 1e-20) / np.maximum(px, 1e-20))
        return g, loud


def ripple(g, loud):
    """The gain's fast movement: its RMS about its 21 ms moving mean (dB)."""
    slow = np.convolve(g, np.ones(21) / 21, mode="same")
    return float(np.sqrt(np.mean((g - slow)[loud] ** 2)))


# Each compressor with the Digital type, its threshold low, and its band
# count (0: a key of the whole compressor; else the key of bands 1 to N).
COMPRESSORS = [
    # (The compressor after the AGC runs with the AGC.)
    ("Post Agc Compressor", "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 1\n[Post Agc Compressor]\nEnabled=1\n"
     "Compressor Type=Old\nRelative threshold level=0.25\nFeedback=0\n", 0),
    ("Singleband Compressor 2",
     "[Singleband Compressor 2]\nEnabled=1\nCompressor Type=Old\nThreshold level=1024\n", 0),
    ("Multiband Compressor 3",
     "[Multiband Compressor 3]\nEnabled=1\nCompressor Type=Old\nNumber of bands=5\nDrive=8\n" +
     "".join("Threshold level band %d=1024\n" % b for b in range(1, 6)), 5),
]
RMS = {"Detection type": "RMS (real RMS)"}
PEAK = {"Detection type": "Peak"}
# key, its value with less smoothing and with more, the keys it acts with,
# the sign of the mean gain's move (+1: up, -1: down) and whether the gain's
# fast movement falls.
ROWS = [
    # A longer average of peaky music stays lower: less gain reduction, and
    # the gain no longer follows the waveform.
    ("RMS block size", "0.5", "40", RMS, +1, True),
]
# The peak detector's rows (of the two single-band compressors): a level
# held longer between the peaks reduces more. (Its fast movement is no
# measure here: a level held over 10 ms falls back in steps the 1 ms frames
# follow.)
PEAK_ROWS = [
    ("Peak smoothing", "0.1", "10", PEAK, -1, False),
    # The bass held 89 times longer (400 Hz over its range's centre, 89 Hz,
    # cubed).
    ("Smoothing bass power", "0", "3", dict(PEAK, **{"Peak bass detection": "400"}), -1, False),
    # Under 40 Hz the music holds little bass; under 400 Hz most of it.
    ("Peak bass detection", "40", "400", dict(PEAK, **{"Smoothing bass power": "3"}), -1, False),
]


def lines(keys, bands):
    """The settings lines of keys (name: value), of each band 1 to bands."""
    if not bands:
        return "".join("%s=%s\n" % kv for kv in keys.items())
    return "".join("%s band %d=%s\n" % (k, b, v) for k, v in keys.items() for b in range(1, bands + 1))


# The multiband compressor's block of one band (the other bands at the
# row's lowest, 0.1 ms):
# the band, the range of the output it governs and a range far from it (Hz;
# the factory five bands sit at 51, 158, 492, 1536 and 4800 Hz).
BAND_ROWS = [
    (1, (20, 90), (3500, 16000)),
    (5, (3500, 16000), (20, 90)),
]


# Natural Dynamics' block of one band (the others at the row's lowest): the
# band, the range of the output it governs and a far range (Hz; its nine
# factory bands start at 40, 90, 190, 375, 750, 1500, 3000, 6000 and
# 11000 Hz).
ND_BANDS = 9
ND_BAND_ROWS = [
    (2, (90, 190), (3000, 16000)),
    (7, (3000, 6000), (40, 375)),
]


def range_db(y, band):
    """The output's energy within band (Hz) after the first 0.2 s (dB)."""
    spec = np.abs(np.fft.rfft(y[8820:])) ** 2
    f = np.fft.rfftfreq(len(y) - 8820, 1 / 44100)
    return 10 * np.log10(spec[(f >= band[0]) & (f < band[1])].sum() + 1e-30)


def band_checks(r, failures):
    """Each band's own block: a longer one lifts the output of its own band
    (less reduction), and the far band moves less than half as much."""
    section, text, bands = COMPRESSORS[-1]
    base = text + lines(RMS, bands)
    short = r.run(base + lines({"RMS block size": "0.1"}, bands))
    checks = 0
    for band, own, far in BAND_ROWS:
        others = "".join("RMS block size band %d=%s\n" % (b, "40" if b == band else "0.1")
                         for b in range(1, bands + 1))
        long = r.run(base + others)
        own_move = range_db(long, own) - range_db(short, own)
        far_move = range_db(long, far) - range_db(short, far)
        name = "%s RMS block size band %d 0.1 -> 40" % (section, band)
        print("%s: own range %+.3f dB, far range %+.3f dB" % (name, own_move, far_move))
        checks += 1
        # (The top band's shortest window already spans half a period of
        # its middle: its move is the smaller one, above 0.3 dB here.)
        if not (own_move > 0.2 and abs(far_move) < 0.5 * own_move):
            failures.append("%s: its band's output does not rise by 0.2 dB alone (own %+.3f, far %+.3f dB)"
                            % (name, own_move, far_move))
    return checks


def nd_checks(r, failures):
    """Natural Dynamics' "RMS block size" of each band sizes that band's RMS
    detector (its factory detection): 5 ms, the export's value, gives the
    bytes of no key at all; a band's own block moves the output of its own
    band's range (the expansion at four times its strength), and a far range
    less than half as much."""
    base = "[Natural Dynamics 2]\nEnabled=1\nGlobal multiplier=4\n"
    plain = r.run(base)
    checks = 1
    if not np.array_equal(r.run(base + lines({"RMS block size": "5"}, ND_BANDS)), plain):
        failures.append("Natural Dynamics 2 RMS block size 5 ms in every band: not the bytes without the keys")
    short = r.run(base + lines({"RMS block size": "0.1"}, ND_BANDS))
    for band, own, far in ND_BAND_ROWS:
        others = "".join("RMS block size band %d=%s\n" % (b, "40" if b == band else "0.1")
                         for b in range(1, ND_BANDS + 1))
        long = r.run(base + others)
        own_move = range_db(long, own) - range_db(short, own)
        far_move = range_db(long, far) - range_db(short, far)
        name = "Natural Dynamics 2 RMS block size band %d 0.1 -> 40" % band
        print("%s: own range %+.3f dB, far range %+.3f dB" % (name, own_move, far_move))
        checks += 1
        # (The same settings give the same bytes: any move is the key's.)
        if not (abs(own_move) > 0.1 and abs(far_move) < 0.5 * abs(own_move)):
            failures.append("%s: its band's output does not move by 0.1 dB alone (own %+.3f, far %+.3f dB)"
                            % (name, own_move, far_move))
    return checks


def compressor_checks(r, failures, compressors, rows):
    checks = 0
    for section, text, bands in compressors:
        for key, less, more, extra, sign, steadier in rows:
            measured = []
            for value in (less, more):
                y = r.run(text + lines(extra, bands) + lines({key: value}, bands))
                g, loud = r.gain_track(y)
                fine, fine_loud = r.gain_track(y, 44)
                measured.append((float(g[loud].mean()), ripple(fine, fine_loud)))
            (mean_less, ripple_less), (mean_more, ripple_more) = measured
            name = "%s %s %s -> %s" % (section, key, less, more)
            print("%s: mean gain %.3f -> %.3f dB, fast movement %.4f -> %.4f dB"
                  % (name, mean_less, mean_more, ripple_less, ripple_more))
            # Past 0.3 dB: the same settings give the same bytes, so
            # any move is the key's, and these are several times that.
            checks += 1
            if not sign * (mean_more - mean_less) > 0.3:
                failures.append("%s: the mean gain does not move %s by 0.3 dB (%.3f -> %.3f dB)"
                                % (name, "up" if sign > 0 else "down", mean_less, mean_more))
            # A fifth less fast movement at the least (the 0.5 ms window
            # nearly follows the waveform's peaks). The output over the
            # input of a multiband compressor moves with the spectrum as
            # well (its bands' gains apart), so its bands are measured
            # one at a time (band_checks).
            if steadier and not bands:
                checks += 1
                if not ripple_more < 0.8 * ripple_less:
                    failures.append("%s: the gain's fast movement does not fall (%.4f -> %.4f dB)"
                                    % (name, ripple_less, ripple_more))
    return checks


def main():
    velorin, music = sys.argv[1], sys.argv[2]
    group = sys.argv[3] if len(sys.argv) > 3 else "rms"
    failures = []
    checks = 0
    with tempfile.TemporaryDirectory() as work:
        r = Runner(velorin, music, work)
        if group == "rms":
            checks += compressor_checks(r, failures, COMPRESSORS, ROWS)
            checks += band_checks(r, failures)
        elif group == "peak":
            checks += compressor_checks(r, failures, COMPRESSORS[:2], PEAK_ROWS)
        elif group == "natural-dynamics":
            checks += nd_checks(r, failures)
        else:
            raise SystemExit("unknown group " + group)
    for f in failures:
        print("FAIL: " + f)
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
