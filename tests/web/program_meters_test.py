#!/usr/bin/python3
"""The meters of the panel show their sources while music plays through the
running program (build/velorin -w PORT - -), read back through "/update" as
the browser reads them: the GUI CPU usage, the FM hiss meter, the FM left
and right meters, the BS.412 display (the MPX power the BS.412 stage
measures), the AGC's wideband level, the six speech detection meters and
the six loudness meters (the live ITU-R BS.1770 meter of the multiplex
output) and the MPX power meter (the multiplex's RMS over its last minute,
against the written multiplex). The FM output with its stereo encoder and the clipper come from a
settings file and the multiplex goes to a file (--mpx); FM hiss removal,
BS.412 limiting, the AGC with a band linked to the wideband level and
speech detection are switched on through "/json". The music carries uncorrelated noise in its channels, the
kind of hiss the FM hiss remover takes out.

Usage: program_meters_test.py VELORIN MUSIC.wav
"""
import array
import math
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import wave

GUI_CPU, FM_HISS, FM_LEFT_RIGHT, BS412_DISPLAY, AGC_WIDEBAND, AZIMUTH, MPX_POWER = 189, 192, 193, 1129, 11754, 1123, 266
# 0 dBr of the MPX power: the RMS of a sine of 19 kHz peak deviation on the
# 75 kHz of full scale.
MPX_REFERENCE_RMS = 19.0 / 75.0 / math.sqrt(2.0)
SPEECH = {1064: "vowels", 1063: "syllables", 1062: "maximum level", 1065: "decision", 1066: "stereo is music",
          1061: "voice"}
LOUDNESS = {1075: "integrated", 1080: "400 ms", 1078: "3 s", 1076: "10 s", 1077: "30 s", 1079: "400 ms and 3 s"}
SETTINGS = "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n"
# FM hiss remover, BS.412 limiter, AGC, its bass band kept above the
# wideband level, speech detection; stereo with its azimuth correction.
SWITCHES = {313: "1", 421: "1", 25: "1", 6867: "-6", 1445: "1"}
AZIMUTH_SWITCHES = {14: "1", 225: "1", 226: "1"}
NO_LEVEL = -32768
FAILURES = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        FAILURES.append(what)


def noisy_music(path, seconds=5):
    with wave.open(path) as w:
        rate = w.getframerate()
        pcm = w.readframes(min(w.getnframes(), seconds * rate))
    samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
    noise = random.Random(57)
    return struct.pack("<%dh" % len(samples),
                       *(max(-32768, min(32767, s + int(noise.gauss(0.0, 600.0)))) for s in samples))


def late_right(pcm):
    """The right channel one sample late: an azimuth error to correct."""
    samples = list(struct.unpack("<%dh" % (len(pcm) // 2), pcm))
    samples[1::2] = [0] + samples[1::2][:-1]
    return struct.pack("<%dh" % len(samples), *samples)


def records(body):
    """{id: (flags, payload words)} of a widget stream reply."""
    w = struct.unpack("<%dH" % (len(body) // 2), body[:len(body) // 2 * 2])
    out, i = {}, 0
    while i + 5 <= len(w):
        n = w[i + 1] | (w[i + 2] << 16)
        end = i + 5 + n
        if end < len(w) and w[end] == 9999:
            out[w[i + 3]] = (w[i + 4], w[i + 5:end])
            i = end + 1
        else:
            i += 1
    return out


def float_of(lo, hi):
    return struct.unpack("<f", struct.pack("<HH", lo, hi))[0]


def meter_bars(payload, bars):
    """The newest value of each bar: the changes close the record with the
    bar count and two floats per bar."""
    tail = payload[len(payload) - 1 - 4 * bars:]
    if len(tail) != 1 + 4 * bars or tail[0] != bars:
        return None
    return [float_of(tail[1 + 4 * b], tail[2 + 4 * b]) for b in range(bars)]


def bs412_columns(payload):
    """Power and gain columns in dB (None for no slot) of a full BS.412 record:
    the help word, the caption, then the changes."""
    at = 1
    at += 1 + ((payload[at] + 1) >> 1)
    n = payload[at] if at < len(payload) else 0
    if n == 0 or len(payload) < at + 2 + 2 * n:
        return None, None, 0
    signed = lambda v: v - 65536 if v > 32767 else v
    column = lambda v: None if signed(v) == NO_LEVEL else signed(v) / 100.0
    level = [column(v) for v in payload[at + 2:at + 2 + n]]
    gain = [column(v) for v in payload[at + 2 + n:at + 2 + 2 * n]]
    return level, gain, payload[at + 1]


def mpx_rms(path):
    """RMS of the multiplex file's float samples (full scale 1), None when
    it holds none."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"data", 12)
    if at < 0:
        return None
    size = min(struct.unpack("<I", data[at + 4:at + 8])[0], len(data) - at - 8) // 4
    samples = array.array("f", data[at + 8:at + 8 + 4 * size])
    return math.sqrt(math.fsum(v * v for v in samples) / len(samples)) if samples else None


def serve(binary, pcm, settings_text, switches, ids, what, written=None):
    """Runs the program on the looped pcm with the settings file and the
    switches, and returns six full-record reads of the ids, one a second
    (after two seconds for the stages to settle). With `written` (a list),
    the RMS of the multiplex the program wrote is appended to it."""
    home = tempfile.mkdtemp(prefix="meters-")
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    settings_path = os.path.join(home, "settings.vnx")
    with open(settings_path, "w") as f:
        f.write(settings_text)
    proc = subprocess.Popen([binary, "-w", str(port), "-s", settings_path, "--mpx", os.path.join(home, "mpx.wav"),
                             "-", os.devnull], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(home, "err"), "wb"),
                            env=dict(os.environ, HOME=home), cwd=home)
    stop = threading.Event()

    def feed():
        at, chunk = 0, 44100 * 4 // 10
        try:
            while not stop.is_set():
                proc.stdin.write(pcm[at:at + chunk])
                proc.stdin.flush()
                at = (at + chunk) % len(pcm)
                time.sleep(0.05)
        except (BrokenPipeError, ValueError):
            pass

    threading.Thread(target=feed, daemon=True).start()

    def get(path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=10) as r:
            return r.read()

    reads = []
    try:
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                get("/SA.json")
                break
            except OSError:
                time.sleep(0.2)
        settings = "{%s}" % ",".join("'%d':{'new_value':'%s'}" % kv for kv in switches.items())
        get("/json-1/" + urllib.parse.quote(settings))
        # Full records of the fake session.
        command = "".join("%X/" % (pid + (1 << 16)) for pid in ids)
        for _ in range(8):
            time.sleep(1.0)
            reads.append(records(get("/update-1/" + command)))
        reads = reads[2:]
    finally:
        stop.set()
        try:
            proc.stdin.close()
        except OSError:
            pass
        try:
            code = proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = -9
        check(code == 0, "%s: the program ends cleanly (exit code %s)" % (what, code))
        if written is not None:
            written.append(mpx_rms(os.path.join(home, "mpx.wav")))
        shutil.rmtree(home, ignore_errors=True)
    return reads


def main():
    binary, music = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with wave.open(music) as w:
        clean = w.readframes(w.getnframes())
    written = []
    reads = serve(binary, noisy_music(music), SETTINGS, SWITCHES,
                  (GUI_CPU, FM_HISS, FM_LEFT_RIGHT, BS412_DISPLAY, AGC_WIDEBAND, MPX_POWER, *SPEECH, *LOUDNESS),
                  "meters", written)

    def values(pid, bars):
        got = [meter_bars(r[pid][1], bars) if pid in r and r[pid][0] & 1 else None for r in reads]
        return [v for v in got if v is not None]

    cpu = [v[0] for v in values(GUI_CPU, 1)]
    check(len(cpu) == len(reads) and all(0.0 < v < 0.5 for v in cpu) and len(set(cpu)) > 1,
          "the GUI CPU meter shows the serving time, a changing share of one core %s"
          % ["%.4f" % v for v in cpu])
    hiss = [v[0] for v in values(FM_HISS, 1)]
    check(len(hiss) == len(reads) and all(0.25 < v < 0.999 for v in hiss) and len(set(hiss)) > 1,
          "the FM hiss meter shows the share left after the removal, changing %s" % ["%.3f" % v for v in hiss])
    pair = values(FM_LEFT_RIGHT, 2)
    check(len(pair) == len(reads) and all(0.01 < v < 2.0 for p in pair for v in p)
          and len({p[0] for p in pair}) > 1 and len({p[1] for p in pair}) > 1,
          "the FM left and right meters show the FM output's changing peaks %s"
          % [["%.3f" % v for v in p] for p in pair])
    wideband = values(AGC_WIDEBAND, 2)
    check(len(wideband) == len(reads) and all(0.001 < v < 1.0 for p in wideband for v in p)
          and len({p[0] for p in wideband}) > 1,
          "the AGC's wideband meter shows the container's changing level per channel %s"
          % [["%.3f" % v for v in p] for p in wideband])
    speech = {name: [v[0] for v in values(pid, 1)] for pid, name in SPEECH.items()}
    check(all(len(v) == len(reads) and all(0.0 <= x <= 2.0 for x in v) for v in speech.values())
          and any(len(set(v)) > 1 for v in speech.values()),
          "the six speech detection meters show the detection's values %s"
          % {k: ["%.2f" % x for x in v[:3]] for k, v in speech.items()})
    loudness = {name: [v[0] for v in values(pid, 1)] for pid, name in LOUDNESS.items()}
    lufs = lambda v: 20.0 * math.log10(v) if v > 0 else -999.0
    check(all(len(v) == len(reads) and all(-40.0 < lufs(x) < 0.0 for x in v) for v in loudness.values())
          and len(set(loudness["400 ms"])) > 1,
          "the six loudness meters show the live meter's loudness in LUFS %s"
          % {k: ["%.1f" % lufs(x) for x in v[:3]] for k, v in loudness.items()})
    newest, gains, spans = [], [], set()
    for r in reads:
        if BS412_DISPLAY not in r:
            continue
        level, gain, seconds = bs412_columns(r[BS412_DISPLAY][1])
        if level and level[-1] is not None:
            newest.append(level[-1])
            gains += [g for g in gain if g is not None]
            spans.add((len(level), seconds))
    check(len(newest) == len(reads) and all(-30.0 < v < 6.0 for v in newest) and len(set(newest)) > 1,
          "the BS.412 display shows the stage's changing MPX power in dBr %s" % newest)
    # The MPX power meter's RMS (of the minute the history holds, here all
    # of the run so far) against the RMS of the whole multiplex written.
    power = [v[0] for v in values(MPX_POWER, 1)]
    expected = written[0] / MPX_REFERENCE_RMS if written and written[0] else None
    db = lambda v: 20.0 * math.log10(v) if v and v > 0 else -999.0
    check(expected is not None and len(power) == len(reads) and len(set(power)) > 1
          and abs(db(power[-1]) - db(expected)) < 0.5,
          "the MPX power meter reads the written multiplex's RMS against 0 dBr (%.2f dB) %s"
          % (db(expected), ["%.2f" % db(v) for v in power]))
    check(gains and all(g <= 0.0 for g in gains) and spans == {(240, 300)},
          "the BS.412 display spans its 300 s in 240 columns with the limiter's gain at most 0 dB %s"
          % sorted(spans))

    # The azimuth correction needs music without the hiss: the right
    # channel one sample late, stereo and its azimuth correction on.
    reads = serve(binary, late_right(clean), SETTINGS, AZIMUTH_SWITCHES, (AZIMUTH,), "azimuth")
    shares = []
    for r in reads:
        words = r[AZIMUTH][1] if AZIMUTH in r else ()
        tail = words[len(words) - 3:]
        if len(tail) == 3 and tail[0] == 1 and tail[2] == 1:
            shares.append((tail[1] - 65536 if tail[1] > 32767 else tail[1]) / 100.0)
    check(len(shares) == len(reads) and all(v >= 0.0 for v in shares) and shares[-1] > max(shares[0], 0.2)
          and shares[-1] < 100.0,
          "the azimuth display follows the correction of the late right channel (%% of the limit) %s" % shares)
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
