#!/usr/bin/python3
"""Every "Difference" switch through the program: the output becomes what its
module removes.

    difference_switches_program_test.py VELORIN MUSIC.wav

Six seconds of the music (as 32-bit float, so that no rounding to 16 bits
hides small removals) run through build/velorin once per module and switch
state, on settings files that switch on that module alone. The rest of the
chain passes the signal (checked: with the module off the output is the
input within -100 dB), so the module's input is the input, and what the
module removes is R = bypass - normal, where `normal` is the output with the
module on and no Difference key, `bypass` the one with the module off.

For each switch:
- "Difference=0" gives the bytes of `normal` (for the delossifier, whose
  switch has no settings entry, the switch turned off through "/json" of
  the web interface before any audio arrives);
- "Difference=1" gives R: the error on - R is at most the row's bound below
  R (RMS after the first second). A switch that does nothing leaves `normal`
  (error about 2 * normal - bypass, tens of dB over R), one that mutes
  leaves 0 (error R, 0 dB), one that passes the module's input leaves
  `bypass` (error `normal`), one that returns the removal with the wrong
  sign leaves -R (error +6 dB): each fails every bound here. The bound is
  -40 dB where the module forms its difference as input minus output; the
  delossifier's pre-ringing killer synthesises the removed part from its
  own frames (it lands about 20 dB under R's level of error), so its bound
  is -12 dB, still far from every broken form.
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import wave

import numpy as np

RATE = 44100
SECONDS = 6

# name, settings with the module on, how the switch is set ("Difference"
# line, "Differenec" as the dehummer's page spells it, or a web parameter
# id), the settings with the module off, the bound in dB.
ROWS = [
    ("delossifier", "[Delossifier]\nEnabled=1\nPre-ringing killer enabled=1\n", 2783,
     "[Delossifier]\nEnabled=0\nPre-ringing killer enabled=1\n", -12.0),
    ("old multiband", "[Multiband Compressor]\nEnabled=1\n", "Difference", "[Multiband Compressor]\nEnabled=0\n",
     -40.0),
    ("noise gate", "[Noise Gate]\nEnabled=1\n", "Difference", "[Noise Gate]\nEnabled=0\n", -40.0),
    ("FM hiss remover", "[FM Hiss]\nEnabled=1\n", "Difference", "[FM Hiss]\nEnabled=0\n", -40.0),
    ("low level boost", "[Low Level Boost]\nEnabled=1\n", "Difference", "[Low Level Boost]\nEnabled=0\n", -40.0),
    ("final limiter", "[Final Limiter]\nEnabled=1\n", "Difference", "[Final Limiter]\nEnabled=0\n", -40.0),
    ("highs exciter", "[Highs Exciter]\nHighs Exciter On=1\n", "Difference", "[Highs Exciter]\nHighs Exciter On=0\n",
     -40.0),
    ("brilliance", "[Brightness]\nBrilliance On=1\n", "Difference", "[Brightness]\nBrilliance On=0\n", -40.0),
    ("stereo delay", "[Stereo Delay]\nEnabled=1\n", "Difference", "[Stereo Delay]\nEnabled=0\n", -40.0),
    ("bass clipper", "[Bass Clipper]\nEnabled=1\n", "Difference", "[Bass Clipper]\nEnabled=0\n", -40.0),
    ("immersive bass", "[Basspeltozer]\nEnabled=1\n", "Difference", "[Basspeltozer]\nEnabled=0\n", -40.0),
    ("bass exciter", "[Bass Exciter]\nBass Exciter On=1\n", "Difference", "[Bass Exciter]\nBass Exciter On=0\n",
     -40.0),
    ("highs", "[Zivodiva Ridid]\nHighs On=1\n", "Difference", "[Zivodiva Ridid]\nHighs On=0\n", -40.0),
    ("dehummer", "[PNR]\nEnabled=1\n", "Differenec", "[PNR]\nEnabled=0\n", -40.0),
    ("stereo image", "[Stereo]\nStereo Image Enabled=1\n", "Stereo Image Difference",
     "[Stereo]\nStereo Image Enabled=0\n", -40.0),
]
FAILURES = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        FAILURES.append(what)


def float_wav(x):
    data = x.astype("<f4").tobytes()
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE" +
            b"fmt " + struct.pack("<IHHIIHH", 16, 3, 2, RATE, RATE * 8, 8, 32) +
            b"data" + struct.pack("<I", len(data)) + data)


def samples(data):
    at = data.find(b"data", 12)
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    return np.frombuffer(data[at + 8:at + 8 + size], "<f4").astype(float).reshape(-1, 2)


class Program:
    def __init__(self, binary, home, source):
        self.binary, self.home, self.source = binary, home, source
        self.runs = 0

    def run(self, settings, web_switch=None):
        """The output bytes of the program on the input with the settings
        text; with web_switch (id, value) the parameter is set through the
        web interface before the input is piped in."""
        self.runs += 1
        settings_path = os.path.join(self.home, "settings-%d.vnx" % self.runs)
        out = os.path.join(self.home, "out-%d.wav" % self.runs)
        with open(settings_path, "w") as f:
            f.write(settings)
        env = dict(os.environ, HOME=self.home)
        if web_switch is None:
            subprocess.run([self.binary, "-q", "-s", settings_path, self.source, out], env=env, cwd=self.home,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        else:
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
            s.close()
            proc = subprocess.Popen([self.binary, "-q", "-w", str(port), "-s", settings_path, "-", out],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=env, cwd=self.home)
            try:
                url = "http://127.0.0.1:%d" % port
                deadline = time.time() + 60
                while True:
                    try:
                        urllib.request.urlopen(url + "/SA.json", timeout=10).read()
                        break
                    except OSError:
                        if time.time() > deadline:
                            raise
                        time.sleep(0.1)
                command = "{'%d':{'new_value':'%s'}}" % web_switch
                reply = urllib.request.urlopen(url + "/json-1/" + urllib.parse.quote(command), timeout=10).read()
                check(b'"value": "%s"' % (b"YES" if web_switch[1] == "1" else b"NO") in reply,
                      "the web interface takes parameter %d = %s (%s)" % (web_switch + (reply[:120],)))
                with open(self.source, "rb") as f:
                    proc.stdin.write(f.read())
                proc.stdin.close()
                if proc.wait(300) != 0:
                    raise SystemExit("the program failed on " + settings)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
        with open(out, "rb") as f:
            return f.read()


def main():
    binary, music = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with wave.open(music) as w:
        pcm = w.readframes(SECONDS * RATE)
    x = np.frombuffer(pcm, "<i2").astype(float).reshape(-1, 2) / 32768.0
    home = tempfile.mkdtemp(prefix="difference-")
    try:
        source = os.path.join(home, "in.wav")
        with open(source, "wb") as f:
            f.write(float_wav(x))
        program = Program(binary, home, source)
        steady = slice(RATE, len(x))
        rms = lambda v: float(np.sqrt(np.mean(v[steady] ** 2)))
        db = lambda a, b: 20.0 * np.log10(a / b) if a > 0 and b > 0 else (-999.0 if a == 0 else 999.0)
        for name, settings, switch, bypass_settings, bound in ROWS:
            bypass = samples(program.run(bypass_settings))
            normal_bytes = program.run(settings)
            normal = samples(normal_bytes)
            if isinstance(switch, int):
                off_bytes = program.run(settings, (switch, "0"))
                on = samples(program.run(settings, (switch, "1")))
            else:
                off_bytes = program.run(settings + switch + "=0\n")
                on = samples(program.run(settings + switch + "=1\n"))
            check(len(bypass) == len(normal) == len(on) == len(x) and db(rms(bypass - x), rms(x)) < -100.0,
                  "%s: with the module off the chain passes the input (%.1f dB)" % (name, db(rms(bypass - x), rms(x))))
            removed = bypass - normal
            check(db(rms(removed), rms(x)) > -110.0,
                  "%s: the module removes something from the music (%.1f dB)" % (name, db(rms(removed), rms(x))))
            check(off_bytes == normal_bytes, "%s: the switch off gives the normal output's bytes" % name)
            error = db(rms(on - removed), rms(removed))
            check(error <= bound, "%s: the switch on outputs what the module removes, error %.1f dB (bound %.0f dB), "
                  "on %.1f dB against the normal output" % (name, error, bound, db(rms(on), rms(normal))))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if FAILURES:
        print("%d failed" % len(FAILURES))
        sys.exit(1)


if __name__ == "__main__":
    main()
