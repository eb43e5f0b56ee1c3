#!/usr/bin/python3
"""The BS.412 power limiter through the program: the two music files looped,
driven into the level history, with the FM output, stereo and RDS on (no
pre-emphasis, so that the programme output is the multiplex's audio, and
no clipper, so that two and four lanes give the same output). The
MPX power is computed here from the programme output, on the program's
own scale (1.0 = 75 kHz deviation), as the multiplex carries it: the mid
signal M = (L + R) / 2 in the baseband and the side signal S = (L - R) / 2
on the 38 kHz subcarrier (power S^2 / 2), plus the pilot and the RDS
carrier at their levels (power level^2 / 2 each). Every 60-second window
(one every tenth of a second) must stay at or under the target (+0.2 dB)
against BS.412's 0 dBr: the power of a sine of 19 kHz deviation,
(19 / 75)^2 / 2. Two and four lanes give the same output.

    bs412_program.py <velorin> <data folder> <work folder> [seconds] [drive dB] [target dBr]

BS412_COMPOSITE=1 adds a run with the advanced clipper on, which lets the
lanes build the multiplex, and measures the multiplex --mpx writes.
"""
import math
import os
import struct
import subprocess
import sys

import numpy

RATE = 44100
REFERENCE_POWER = (19.0 / 75.0) ** 2 / 2.0   # 0 dBr at 1.0 = 75 kHz deviation
TOLERANCE_DB = 0.2
PILOT = 0.09          # "Pilot signal volume" 9 %
RDS = 0.045           # "RDS signal volume" 4.5 %


def settings_text(drive_db, target_dbr, bs412, clipper=False):
    return ("[Common]\nExtra loudness - Enabled=%d\n"
            "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
            "Pilot signal volume=%g\nRDS signal volume=%g\n"
            "[BS412]\nEnabled=%d\nInput amplification=%.9g\nTarget maximum level (dB)=%g\n"
            % (1 if clipper else 0, 100.0 * PILOT, 100.0 * RDS, 1 if bs412 else 0, 10.0 ** (drive_db / 20.0),
               target_dbr))


def chunks(data):
    """The chunks of a RIFF file: (id, offset of the body, size)."""
    at = 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        yield cid, at + 8, size
        at += 8 + size + (size & 1)


def read_wav(path):
    """(samples as float, channels, rate) of a 16-bit PCM or 32-bit float WAV."""
    data = open(path, "rb").read()
    tag = channels = rate = bits = 0
    for cid, at, size in chunks(data):
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", data[at:at + 8])
            bits = struct.unpack("<H", data[at + 14:at + 16])[0]
        elif cid == b"data":
            body = data[at:at + size]
            if tag == 3 and bits == 32:
                x = numpy.frombuffer(body, "<f4").astype(numpy.float64)
            elif tag == 1 and bits == 16:
                x = numpy.frombuffer(body, "<i2").astype(numpy.float64) / 32768.0
            else:
                raise SystemExit("unexpected format in " + path)
            return x, channels, rate
    raise SystemExit("no data chunk in " + path)


def write_float_wav(path, samples, rate):
    body = samples.astype("<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def mpx_power(program):
    """The MPX power of each frame of the programme output (L, R interleaved)."""
    mid = 0.5 * (program[0::2] + program[1::2])
    side = 0.5 * (program[0::2] - program[1::2])
    return mid * mid + 0.5 * side * side + 0.5 * (PILOT * PILOT + RDS * RDS)


def window_powers_dbr(power, rate, seconds=60.0, step=0.1):
    """MPX power (dBr) of every window of `seconds` that starts a `step`
    apart, from the power of each sample."""
    cumulative = numpy.concatenate(([0.0], numpy.cumsum(power)))
    x = power
    n = int(round(seconds * rate))
    if len(x) < n:
        return numpy.array([])
    starts = numpy.arange(0, len(x) - n + 1, max(1, int(round(step * rate))))
    power = (cumulative[starts + n] - cumulative[starts]) / n
    return 10.0 * numpy.log10(numpy.maximum(power, 1e-30) / REFERENCE_POWER)


def loudness_db(program):
    """A plain loudness figure of the programme: the mean square of the mid
    signal in dB (for the difference the limiter makes, not an absolute)."""
    mid = 0.5 * (program[0::2] + program[1::2])
    return 10.0 * math.log10(max(float(numpy.mean(mid * mid)), 1e-30))


def run(velorin, work, source, name, text, threads=4, multiplex=False):
    """The programme output of a run, and with `multiplex` the multiplex the
    program writes (--mpx) and its rate."""
    settings = os.path.join(work, name + ".vnx")
    with open(settings, "w") as f:
        f.write(text + "[Velorin Configuration]\nCPU threads=%d\n" % threads)
    out = os.path.join(work, name + "-out.wav")
    mpx = os.path.join(work, name + "-mpx.wav")
    command = [velorin, source, out, "-s", settings, "-q"] + (["--mpx", mpx] if multiplex else [])
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
    program, _, _ = read_wav(out)
    if not multiplex:
        return program, None, 0
    composite, channels, rate = read_wav(mpx)
    if channels != 1 or rate <= 0:
        raise SystemExit("the program wrote no multiplex")
    return program, composite, rate


def main():
    velorin, data, work = sys.argv[1], sys.argv[2], sys.argv[3]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 180.0
    drive_db = float(sys.argv[5]) if len(sys.argv) > 5 else 6.0
    target = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
    composite_check = os.environ.get("BS412_COMPOSITE", "0") != "0"
    os.makedirs(work, exist_ok=True)
    music = numpy.concatenate([read_wav(os.path.join(data, f))[0] for f in ("music-a.wav", "music-b.wav")])
    frames = int(seconds * RATE)
    source_samples = numpy.resize(music, 2 * frames)
    source = os.path.join(work, "bs412-in.wav")
    write_float_wav(source, source_samples, RATE)

    program, _, _ = run(velorin, work, source, "bs412-on", settings_text(drive_db, target, True))
    two_lanes, _, _ = run(velorin, work, source, "bs412-on-2", settings_text(drive_db, target, True), 2)
    off_program, _, _ = run(velorin, work, source, "bs412-off", settings_text(0.0, target, False))
    window = min(60.0, seconds - 1.0)
    powers = window_powers_dbr(mpx_power(program), RATE, window)
    off_powers = window_powers_dbr(mpx_power(off_program), RATE, window)
    composite_powers = None
    if composite_check:
        # With the advanced clipper the lanes build the multiplex; its own
        # power beside the programme's (the clipper makes the output depend
        # on the lane count at the level of rounding, so this run is not
        # compared).
        clipped, composite, rate = run(velorin, work, source, "bs412-mpx",
                                       settings_text(drive_db, target, True, True), 4, True)
        composite_powers = window_powers_dbr(composite * composite, rate, window)
        clipped_powers = window_powers_dbr(mpx_power(clipped), RATE, window)
    failures = []
    if not numpy.array_equal(program, two_lanes):
        failures.append("two and four lanes give different outputs")
    if len(powers) == 0:
        failures.append("no %.0f-second window in the multiplex" % window)
    else:
        worst = float(powers.max())
        print("%.0f s of music, drive %+.1f dB, target %+.1f dBr: %d windows of %.0f s, "
              "MPX power highest %+.2f dBr, lowest %+.2f dBr, last %+.2f dBr"
              % (seconds, drive_db, target, len(powers), window, worst, float(powers.min()), float(powers[-1])))
        if composite_powers is not None and len(composite_powers):
            print("with the advanced clipper: programme highest %+.2f dBr; the multiplex it wrote (--mpx): "
                  "highest %+.2f dBr, median %+.2f dBr" % (float(clipped_powers.max()), float(composite_powers.max()),
                                                        float(numpy.median(composite_powers))))
            if float(clipped_powers.max()) > target + TOLERANCE_DB:
                failures.append("with the clipper a 60-second MPX power of %+.2f dBr exceeds the target"
                                % float(clipped_powers.max()))
        print("without BS.412 at drive 0 dB: highest %+.2f dBr; programme loudness with BS.412 %+.2f dB "
              "against without" % (float(off_powers.max()), loudness_db(program) - loudness_db(off_program)))
        if worst > target + TOLERANCE_DB:
            failures.append("a 60-second MPX power of %+.2f dBr exceeds the target %+.1f dBr" % (worst, target))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
