#!/usr/bin/python3
"""A setting changed through "/json" survives the program's end by a signal:
the program (build/velorin -w PORT - -, music through a pipe, a temporary
HOME) takes a new post amplifier value, gets SIGTERM (then, in a second
pair of runs, SIGINT and SIGHUP) two seconds later, long before the autosave
delay, and a new run started with "-s ~/velo_rin" shows the value again.

Usage: settings_restart_test.py VELORIN MUSIC.wav
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import wave

POST_AMPLIFIER = 3
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_checks import FAILURES, check, free_port  # noqa: E402,F401


class Run:
    def __init__(self, binary, pcm, home, extra=()):
        self.port = free_port()
        self.err_path = os.path.join(home, "err-%d" % self.port)
        self.proc = subprocess.Popen([binary, "-w", str(self.port)] + list(extra) + ["-", os.devnull],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=open(self.err_path, "wb"), env=dict(os.environ, HOME=home), cwd=home)
        self.stop = threading.Event()
        threading.Thread(target=self.feed, args=(pcm,), daemon=True).start()

    def feed(self, pcm):
        at, chunk = 0, 44100 * 4 // 10
        try:
            while not self.stop.is_set():
                self.proc.stdin.write(pcm[at:at + chunk])
                self.proc.stdin.flush()
                at = (at + chunk) % len(pcm)
                time.sleep(0.05)
        except (BrokenPipeError, ValueError, OSError):
            pass

    def get(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.port, path), timeout=10) as r:
            return r.read()

    def serving(self, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                self.get("/SA.json")
                return True
            except OSError:
                if self.proc.poll() is not None:
                    return False
                time.sleep(0.2)
        return False

    def json(self, pid, new_value=None):
        entry = "{'new_value':'%s'}" % new_value if new_value is not None else "{}"
        reply = json.loads(self.get("/json-1/" + urllib.parse.quote("{'%d': %s}" % (pid, entry))))
        return reply[str(pid)]

    def end(self, signal_number=None):
        if signal_number is not None:
            self.proc.send_signal(signal_number)
        else:
            self.stop.set()
            try:
                self.proc.stdin.close()
            except OSError:
                pass
        try:
            code = self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = -9
        self.stop.set()
        return code


def main():
    binary, music = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with wave.open(music) as w:
        pcm = w.readframes(w.getnframes())
    for number, value in ((signal.SIGTERM, "-4.5"), (signal.SIGINT, "-7.5"), (signal.SIGHUP, "2.5")):
        name = signal.Signals(number).name
        home = tempfile.mkdtemp(prefix="restart-")
        try:
            first = Run(binary, pcm, home)
            if not check(first.serving(), "%s: the first run serves its panel" % name):
                first.end(signal.SIGKILL)
                continue
            before = first.json(POST_AMPLIFIER)["value_text"]
            after = first.json(POST_AMPLIFIER, value)["value_text"]
            shown = value if value.startswith("-") else "+" + value
            check(after != before and after.startswith(shown + " dB"),
                  "%s: the post amplifier takes %s through /json (%r, then %r)" % (name, value, before, after))
            time.sleep(2.0)
            code = first.end(number)
            check(code == 128 + number, "%s: the first run ends with %d (%s)" % (name, 128 + number, code))
            saved = os.path.join(home, "velo_rin")
            check(os.path.isfile(saved), "%s: the settings file ~/velo_rin was written" % name)

            second = Run(binary, pcm, home, ["-s", saved])
            if check(second.serving(), "%s: the second run serves its panel" % name):
                restored = second.json(POST_AMPLIFIER)["value_text"]
                check(restored == after, "%s: -s ~/velo_rin brings the value back (%r, was %r)"
                      % (name, restored, after))
            second.end()
        finally:
            shutil.rmtree(home, ignore_errors=True)
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
