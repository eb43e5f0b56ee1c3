#!/usr/bin/python3
"""The browser panel polling for a long while (default 10 minutes): Debian's
chromium, headless, shows the page with the level meters and the preset
browser of build/velorin -w PORT - - while music flows through its pipe.
Every 30 seconds it samples the tab's JavaScript heap and DOM node count
(after a garbage collection) and the program's CPU time; afterwards the tab
leaves the panel for a quarter of that time (at most 2 minutes), which gives
the program's CPU without a client. Prints the samples and the verdicts: the
tab's memory stays flat (the last heap at most 20 % and 2 MB above the first
after the warm-up) and serving (the CPU with the panel polling less the CPU
without it) takes under 5 % of one core.

Usage: web_soak.py VELORIN MUSIC.wav [SECONDS]
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import panel_test as panel  # noqa: E402

SAMPLE_SECONDS = 30
WARM_UP_SECONDS = 60


def process_ticks(pid):
    """User and system clock ticks of the whole process."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def tab_memory(driver):
    driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
    metrics = {m["name"]: m["value"] for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return metrics.get("JSHeapUsedSize", 0), metrics.get("Nodes", 0)


def main():
    binary, music = (os.path.abspath(a) for a in sys.argv[1:3])
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 600
    scratch = tempfile.mkdtemp(prefix="web-soak-")
    program = panel.Program(binary, music, scratch, "soak")
    driver = None
    ok = True
    try:
        if not program.wait_serving():
            print(program.messages()[-2000:])
            return 1
        driver = panel.browser(scratch)
        driver.execute_cdp_cmd("Performance.enable", {})
        driver.get(program.url("/"))
        panel.wait_ready(driver)
        structure = panel.json.loads(program.get("/SA.json"))
        panel.open_page(driver, panel.page_holding(structure, panel.INPUT_METER))
        hz = os.sysconf("SC_CLK_TCK")
        started = time.time()
        samples = []
        while True:
            elapsed = time.time() - started
            heap, nodes = tab_memory(driver)
            ticks = process_ticks(program.proc.pid)
            polls = driver.execute_script("return window.vnPanel.streamReplies || 0")
            samples.append((elapsed, heap, nodes, ticks, polls))
            print("%6.0f s  heap %8.0f kB  nodes %6d  program CPU %7.2f s  stream replies %d"
                  % (elapsed, heap / 1024, nodes, ticks / hz, polls), flush=True)
            if elapsed >= seconds:
                break
            time.sleep(min(SAMPLE_SECONDS, max(0.0, seconds - elapsed)))
        after_warm_up = next(s for s in samples if s[0] >= min(WARM_UP_SECONDS, seconds / 2))
        last = samples[-1]
        growth = last[1] - after_warm_up[1]
        flat = last[1] <= after_warm_up[1] * 1.2 and growth <= 2 * 1024 * 1024
        span = last[0] - after_warm_up[0]
        polling = (last[3] - after_warm_up[3]) / hz / span * 100 if span > 0 else 0.0
        # The same program without a client.
        driver.get("about:blank")
        quiet = min(120.0, max(10.0, seconds / 4))
        time.sleep(5)
        t0, c0 = time.time(), process_ticks(program.proc.pid)
        time.sleep(quiet)
        idle = (process_ticks(program.proc.pid) - c0) / hz / (time.time() - t0) * 100
        cpu = polling - idle
        print("program CPU: %.2f %% of one core with the panel polling, %.2f %% without a client"
              % (polling, idle))
        rate = (last[4] - after_warm_up[4]) / span if span > 0 else 0.0
        print("tab heap from %.0f kB to %.0f kB (%+.0f kB), DOM nodes from %d to %d: %s"
              % (after_warm_up[1] / 1024, last[1] / 1024, growth / 1024, after_warm_up[2], last[2],
                 "flat" if flat else "GROWING"))
        print("serving the panel: %.2f %% of one core over %.0f s (%.1f stream replies a second): %s"
              % (cpu, span, rate, "under 5 %" if cpu < 5.0 else "TOO MUCH"))
        ok = flat and cpu < 5.0 and rate > 0.5
    finally:
        if driver is not None:
            driver.quit()
        program.finish()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
