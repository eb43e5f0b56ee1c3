#!/usr/bin/python3
"""A firm reading of one benchmark: processor time per block and x real time.

Usage:
  agc_reading.py time BENCH [CPU [FILTER]]
  agc_reading.py count BENCH [FILTER]

time: the benchmark pinned to processor CPU (default 13) with nine
repetitions; prints the median and the best (shortest processor time) of
the nine, per block, and the x real time each gives (the benchmark's
x_realtime counter, seconds of audio per second of processor time).
Readings on a loaded machine still move with the load: compare builds only
by runs alternated on one processor.

count: the benchmark under callgrind, instructions counted only inside the
AGC's two entries (Agc::process and Agc::processSeparateBands), divided by
the blocks they ran; estimated plans (VELORIN_BENCH_ESTIMATED=1), so the
count does not follow the machine's FFT wisdom. Repeatable whatever the
load.

FILTER defaults to the three-band AGC with its separate stage.
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

DEFAULT_FILTER = "BM_AgcThreeBandsSeparateStage$"
ENTRIES = ("velorin::Agc::process(", "velorin::Agc::processSeparateBands(")


def reading(bench, cpu, pattern):
    out = subprocess.run(
        ["taskset", "-c", str(cpu), bench, "--benchmark_filter=" + pattern,
         "--benchmark_repetitions=9", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    per_block = sorted(runs, key=lambda b: b["cpu_time"])
    median = statistics.median(b["cpu_time"] for b in runs)
    best = per_block[0]
    unit = best.get("time_unit", "ns")
    print("processor time per block (%s): median %.1f, best %.1f" % (unit, median, best["cpu_time"]))
    xs = [b["x_realtime"] for b in runs]
    print("x real time: median %.1f, best %.1f (of %d)" % (statistics.median(xs), max(xs), len(xs)))


def count(bench, pattern):
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "cg.out")
        env = dict(os.environ, VELORIN_BENCH_ESTIMATED="1")
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile]
        command += ["--toggle-collect=" + e + "*" for e in ENTRIES]
        command += [bench, "--benchmark_filter=" + pattern, "--benchmark_min_time=1"]
        subprocess.run(command, check=True, env=env, capture_output=True)
        tree = subprocess.run(["callgrind_annotate", "--tree=caller", "--inclusive=yes", "--threshold=100",
                               profile], check=True, capture_output=True, text=True).stdout
    total = 0
    for entry in ENTRIES:
        # The entry's inclusive line and the call count its caller line gives.
        inclusive = re.search(r"^\s*([\d,]+) \([^)]*\)\s+\*\s+\?\?\?:" + re.escape(entry), tree, re.M)
        calls = re.search(r"^\s*[\d,]+ \([^)]*\)\s+<[^\n]*\((\d[\d,]*)x\)[^\n]*\n(?:[^\n]*<[^\n]*\n)*"
                          r"\s*[\d,]+ \([^)]*\)\s+\*\s+\?\?\?:" + re.escape(entry), tree, re.M)
        if not inclusive or not calls:
            sys.exit("no calls of %s in the profile" % entry)
        cost = int(inclusive.group(1).replace(",", ""))
        blocks = int(calls.group(1).replace(",", ""))
        total += cost / blocks
        print("%-45s %8.1f k instructions per block (%d blocks)" % (entry, cost / blocks / 1000, blocks))
    print("%-45s %8.1f k" % ("both", total / 1000))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("time", "count"):
        sys.exit(__doc__)
    bench = sys.argv[2]
    if sys.argv[1] == "time":
        cpu = sys.argv[3] if len(sys.argv) > 3 else "13"
        reading(bench, cpu, sys.argv[4] if len(sys.argv) > 4 else DEFAULT_FILTER)
    else:
        count(bench, sys.argv[3] if len(sys.argv) > 3 else DEFAULT_FILTER)


if __name__ == "__main__":
    main()
