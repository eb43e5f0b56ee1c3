#!/usr/bin/python3
"""Whole-program speed on 1, 2, 4 and 8 processors, in alternated pairs.

  lane_scaling.py [--runs N] [--cores 1,2,4,8] --music IN.wav --settings A.vnx[,B.vnx] velorin [velorin ...]

Every run is `taskset -c 0-(k-1) velorin -q IN.wav OUT.wav -s SETTINGS`; for
each settings file, processor count and program, N runs alternated between
the programs (so that a shared machine's load falls on all of them alike).
Prints the medians of the wall time, of the times real time (the music's
length over the wall time) and of the CPU seconds (user + system of the
run), and each program's ratio to the first one.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import wave


def one_run(program, cores, music, settings, out):
    cpus = f"0-{cores - 1}" if cores > 1 else "0"
    start = time.monotonic()
    proc = subprocess.Popen(["taskset", "-c", cpus, program, "-q", music, out, "-s", settings],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} -s {settings}: exit {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--cores", default="1,2,4,8")
    p.add_argument("--music", required=True)
    p.add_argument("--settings", required=True)
    p.add_argument("programs", nargs="+")
    a = p.parse_args()
    with wave.open(a.music) as w:
        seconds = w.getnframes() / w.getframerate()
    cores = [int(c) for c in a.cores.split(",")]
    med = statistics.median
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.wav")
        for settings in a.settings.split(","):
            print(f"\n{os.path.basename(settings)}, {seconds:.1f} s of music, medians of {a.runs} alternated runs")
            print(f"{'cores':>5} {'program':32} {'wall s':>7} {'x real':>7} {'CPU s':>7} {'vs first':>8}")
            for k in cores:
                walls = {prog: [] for prog in a.programs}
                cpu = {prog: [] for prog in a.programs}
                for _ in range(a.runs):
                    for prog in a.programs:
                        w, c = one_run(prog, k, a.music, settings, out)
                        walls[prog].append(w)
                        cpu[prog].append(c)
                first = med(walls[a.programs[0]])
                for prog in a.programs:
                    wm = med(walls[prog])
                    print(f"{k:5d} {prog[-32:]:32} {wm:7.2f} {seconds / wm:7.1f} {med(cpu[prog]):7.2f} "
                          f"{first / wm:8.2f}")
                sys.stdout.flush()


if __name__ == "__main__":
    main()
