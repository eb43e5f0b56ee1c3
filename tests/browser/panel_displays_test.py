#!/usr/bin/python3
"""Every meter and graph of the main processing pages shows its stage while
music plays, the panel's buttons and list callbacks do what they offer, and
the pages fit narrow screens: Debian's chromium, headless, through
chromium-driver and python3-selenium, against build/velorin -w PORT -p
"Processing/FM Pop 50us" - - with music through a pipe, on loopback.

- With the FM output, the AGC, the compressor after it, both multiband
  compressors, the new wideband compressor and the stereo stages on, each
  meter shown on the Overview, Buttons, AGC, Multiband Compressor 1 and 2,
  Stereo (with its Boost, Image and Delay pages) and Advanced Clipper pages
  carries a level within its scale, and the level changes over three
  seconds; each graph there (and the Multiband Compressor 1 band graph)
  draws a picture within three seconds. The meters of those stages are
  among them, and so are, with the old multiband and the old wideband
  compressor in their place, the Buttons page's scales of those two and
  the old multiband's band meters.
- RESET COUNTERS brings the RDS group counts down to what was sent since;
  "Clear training data" forgets the dehummer's training (its button goes,
  training starts afresh); an EON entry deleted through its delete button
  reads back empty and the freed entry's rows are greyed.
- At 390 and 1280 pixels the Buttons and Multiband Compressor 1 pages have
  no horizontal overflow (screenshots in the artifact folder, every edition).

Usage: panel_displays_test.py VELORIN MUSIC.wav ARTIFACT_DIR
"""
import json
import math
import os
import shutil
import sys
import tempfile
import time
import urllib.parse

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel_test import EDITIONS, FAILURES, Program, browser, check, console_errors, open_page, wait_ready  # noqa: E402

PRESET = "Processing/FM Pop 50us"
LOUDNESS_BAR = 1075  # the Processing page's "Levels": the live loudness of the FM composite
MEASURE_LOUDNESS = 1586
# FM output with its stereo encoder and BS.412 limiting, AGC, Multiband
# Compressor 1 and 2 and the loudness measurement on.
STAGES_ON = {103: 1, 107: 1, 421: 1, 25: 1, 828: 1, 3182: 1, MEASURE_LOUDNESS: 1}
PAGES = ["Overview", "BUTTONS", "AGC", "Multiband Compressor 1", "Multiband Compressor 2", "Stereo",
         "Stereo Boost", "Stereo Image", "Stereo Delay", "Advanced Clipper"]
# Stages the first pass adds: the compressor after the AGC (shown with the
# legacy AGC of the second pass), the new wideband compressor, Stereo Boost, Stereo Image and the stereo delay; the
# meters that must then show their stage, by the page that holds them.
MORE_STAGES_ON = {1260: 1, 549: 1, 227: 1, 226: 1, 2800: 1}
NAMED_METERS = {
    "BUTTONS": [1385],                             # the new "WB"
    "Stereo Boost": [10273, 10650, 10651],         # side share: main, input, output
    "Stereo Image": [10274, 10652, 10653, 10275, 10654, 10655],  # phase, then width
    "Stereo Delay": [10673, 10674],                # input width, extra stereo
}
# The second pass: the old multiband compressor (Multiband Compressor 1
# off) and the old wideband compressor (the new one off), and the legacy AGC
# that offers the compressor after it.
OLD_STAGES_ON = {33: 1, 828: 0, 281: 1, 549: 0, 4952: "AGC 1"}
OLD_STAGES_OFF = {33: 0, 828: 1, 281: 0, 549: 1, 4952: "AGC 2"}
OLD_METERS = {"BUTTONS": [1343, 1386, 1159]}      # "MB1", the old "WB", "AGC" compressor
OLD_BAND_METER = 10024                          # the old multiband's band 1
BAND_GRAPH = 10477  # Multiband Compressor 1's band graph
# Meters that may rest at their stage's limit: the output peak pairs at the
# final limiter's ceiling, and the Buttons page's bass clip scales at the
# clipper's bass ceiling while the bass asks for no lower threshold.
CEILING_METERS = {1143, 1144, 1235, 1236}
METER_TYPES = ("DISPLAYONE", "DISPLAYTWO", "DISPLAYDBS")
GRAPH_TYPES = ("WAVE", "GONIO", "MBBANDS", "BS412")
# What counts as a drawn picture per graph type.
DRAWN = {
    "WAVE": "d.columns ? d.columns.filter(c => c).length : 0",
    "GONIO": "d.points ? d.points.length : 0",
    "MBBANDS": "d.traces ? d.traces.filter(t => t.length > 0).length : 0",
    "BS412": "d.traces ? d.traces[0].length : 0",
}
RESET_COUNTERS = 1383
GROUP_COUNTS = [11444 + k for k in range(16)] + [11461 + k for k in range(16)]
RDS_ON = 108           # "Encode RDS"
DEHUMMER_ON = 2854
DEHUMMER_TRAIN = 10702
DEHUMMER_CLEAR = 10703
EON_LIST = 1341
EON_ENABLED = 5895     # "EON" on: the list is in use
EON_ON, EON_PI, EON_PS = 6487, 6391, 6463
EON_FAMILIES = [6487, 5897, 6391, 6463, 6403, 6599, 6415, 6439, 6427, 6611, 6475, 6451, 6623]


def page_named(structure, caption):
    return next((p["id"] for p in structure["pages"] if p["c"] == caption), None)


def displays(driver):
    """The shown meters and graphs of the open page: id, type, level text,
    scale and, for graphs, the drawn measure."""
    return driver.execute_script("""
        const drawn = arguments[0];
        const out = [];
        for (const [id, w] of window.vnPanel.widgets) {
          if (!w.root || w.root.hidden || w.root.offsetParent === null) continue;
          if (w.typeName in drawn) {
            const d = w.view && w.view.data;
            out.push({id, type: w.typeName, drawn: d ? Function('d', 'return ' + drawn[w.typeName])(d) : 0,
                      inactive: w.root.classList.contains('vn-inactive')});
          } else if (%s.includes(w.typeName)) {
            out.push({id, type: w.typeName, level: w.root.dataset.level || '', text: w.text.textContent,
                      scaleOnly: w.root.classList.contains('vn-scale-only'), scale: w.scale,
                      inactive: w.root.classList.contains('vn-inactive')});
          }
        }
        return out;""" % json.dumps(list(METER_TYPES)), DRAWN)


def within_scale(value, scale):
    if value < 0:
        return False
    if scale["style"] == 1 and scale["range"] != 0:
        db = 20 * math.log10(max(value, 1e-6))
        low, high = sorted((scale["offset"], scale["offset"] + scale["range"]))
        # The stage's own headroom above the scale's top is at most 1 dB.
        return low - 60 <= db <= high + 1.0
    if scale["style"] == 2:
        return value * 100 <= abs(scale["range"] or 100) * 1.01
    return value <= 1.0001


def check_page_displays(driver, program, structure, caption, pid, required=(), only_required=False):
    open_page(driver, pid)
    time.sleep(1.0)
    first = {d["id"]: d for d in displays(driver)}
    time.sleep(3.0)
    second = {d["id"]: d for d in displays(driver)}
    # Greyed meters belong to bands or stages not in use.
    meters = [d for d in second.values() if d["type"] in METER_TYPES and not d["scaleOnly"] and not d["inactive"]
              and (d["id"] in required or not only_required)]
    graphs = [d for d in second.values() if d["type"] in GRAPH_TYPES and not d["inactive"]]
    print("%s (%d): %d meters, %d graphs, %d bare scales" % (caption, pid, len(meters), len(graphs),
          sum(1 for d in second.values() if d.get("scaleOnly"))))

    def values_of(d):
        return [float(v) for v in d["level"].split(",") if v] if d["level"] else []

    def reading(d):
        # A level (not "--"): the stage published within the last second.
        values = values_of(d)
        return bool(values) and all(v >= 0 for v in values)

    def resting(d):
        # A band at rest holds unity gain (0 dB) and need not move, nor a
        # meter held at its stage's limit (CEILING_METERS).
        values = values_of(d)
        return reading(d) and (all(abs(20 * math.log10(max(v, 1e-6))) < 0.01 for v in values)
                               or (d["id"] in CEILING_METERS and len(set(values)) == 1))

    def waiting(d):
        return not reading(d) or (first.get(d["id"], {}).get("level", "") == d["level"] and not resting(d))

    # A loaded machine may hold a stage's publishing back for a while: a
    # meter that has not moved yet, or shows no reading yet, gets up to six
    # more seconds; while no meter of the page has a reading at all (the
    # program's first seconds on a loaded machine), up to thirty.
    for second_waited in range(30):
        if not any(waiting(d) for d in meters):
            break
        if second_waited >= 6 and any(reading(d) for d in meters):
            break
        time.sleep(1.0)
        later = {d["id"]: d for d in displays(driver)}
        for d in meters:
            if waiting(d) and d["id"] in later:
                d["level"] = later[d["id"]].get("level", d["level"])
    for d in meters:
        before = first.get(d["id"], {}).get("level", "")
        after = d["level"]
        check(reading(d) and all(within_scale(v, d["scale"]) for v in values_of(d)) and (after != before or resting(d)),
              "%s: meter %d (%s) shows a level within its scale that changes while the music plays (%r, then %r; "
              "scale %s)" % (caption, d["id"], d["type"], before, after, d["scale"]))
    # So may a graph's first picture: one that has drawn nothing yet gets
    # up to six more seconds as well.
    for _ in range(6):
        if all(d["drawn"] > 0 for d in graphs):
            break
        time.sleep(1.0)
        later = {d["id"]: d for d in displays(driver)}
        for d in graphs:
            if d["drawn"] <= 0 and d["id"] in later:
                d["drawn"] = later[d["id"]].get("drawn", d["drawn"])
    for d in graphs:
        check(d["drawn"] > 0, "%s: graph %d (%s) draws its picture (%s)" % (caption, d["id"], d["type"], d["drawn"]))
    for d in second.values():
        if d.get("scaleOnly"):
            check(d["text"] == "", "%s: the bare scale %d shows no reading (%r)" % (caption, d["id"], d["text"]))
    # The meters of the stages switched on are among the live ones.
    shown = {d["id"] for d in meters}
    for mid in required:
        check(mid in shown, "%s: meter %d shows its stage (%r)" % (caption, mid, second.get(mid)))
    return meters, graphs


def json_values(program, ids):
    text = urllib.parse.quote("{%s}" % ",".join("'%d': {}" % i for i in ids))
    return json.loads(program.get("/json-1/" + text))


def set_values(program, values):
    text = urllib.parse.quote("{%s}" % ",".join("'%d':{'new_value':'%s'}" % kv for kv in values.items()))
    return json.loads(program.get("/json-1/" + text))


def group_count_total(program):
    total = 0
    for pid, entry in json_values(program, GROUP_COUNTS).items():
        if isinstance(entry, dict):
            total += int(entry.get("value", "0").split(" ")[0] or 0)
    return total


def press(driver, structure, pid):
    open_page(driver, next(p["id"] for p in structure["pages"] if any(w["id"] == pid for w in p["w"])))
    button = WebDriverWait(driver, 10).until(
        lambda d: d.find_element(By.CSS_SELECTOR, "[data-id='%d'] button.vn-button" % pid))
    button.click()


def check_buttons(driver, program, structure):
    # RDS group counters: they count while the encoder runs; the reset
    # takes them back to what was sent since.
    set_values(program, {RDS_ON: 1})
    try:
        WebDriverWait(driver, 10, poll_frequency=0.25).until(lambda d: group_count_total(program) > 50)
    except TimeoutException:
        pass
    before = group_count_total(program)
    press(driver, structure, RESET_COUNTERS)
    time.sleep(0.5)
    after = group_count_total(program)
    check(before > 50 and after < before / 4,
          "RESET COUNTERS takes the RDS group counts from %d back to %d" % (before, after))
    # The counts show on the monitoring page.
    open_page(driver, next(p["id"] for p in structure["pages"] if any(w["id"] == GROUP_COUNTS[0] for w in p["w"])))
    time.sleep(1.5)
    shown = driver.execute_script(
        "return [...document.querySelectorAll('[data-id] input, [data-id] output')].map(e => e.value || e.textContent)"
        ".filter(t => /^[0-9]+ \\(/.test(t)).length")
    check(shown > 0, "the monitoring page shows group counts (%d)" % shown)

    # Dehummer training: trained data shows the clear button; the button
    # forgets the training (the button goes, the first training switch is
    # offered again).
    set_values(program, {DEHUMMER_ON: 1, DEHUMMER_TRAIN: 1})
    time.sleep(3.0)
    set_values(program, {DEHUMMER_TRAIN: 0})
    def visible():
        entry = json_values(program, [DEHUMMER_CLEAR]).get(str(DEHUMMER_CLEAR))
        return isinstance(entry, dict) and entry.get("enabled") == "1"
    try:
        WebDriverWait(driver, 10, poll_frequency=0.25).until(lambda d: visible())
    except TimeoutException:
        pass
    trained = visible()
    check(trained, "training the dehummer offers \"Clear training data\"")
    if trained:
        press(driver, structure, DEHUMMER_CLEAR)
        try:
            WebDriverWait(driver, 10, poll_frequency=0.25).until(lambda d: not visible())
        except TimeoutException:
            pass
        check(not visible(), "\"Clear training data\" forgets the training (its button goes)")
    set_values(program, {DEHUMMER_ON: 0})

    # EON: three entries, the second named; deleting it through its delete
    # button moves the third up and frees the last.
    set_values(program, {EON_ENABLED: 1, EON_LIST: 3, EON_ON + 1: 1, EON_PI + 1: "C201", EON_PS + 1: "SECOND",
                         EON_PS + 2: "THIRD"})
    open_page(driver, next(p["id"] for p in structure["pages"] if any(w["id"] == EON_LIST for w in p["w"])))
    selector = "[data-id='%d'] .vn-list-entry[data-entry='1'] button.vn-list-delete:not([disabled])" % EON_LIST
    try:
        button = WebDriverWait(driver, 10).until(lambda d: d.find_element(By.CSS_SELECTOR, selector))
        button.click()
        WebDriverWait(driver, 10, poll_frequency=0.25).until(
            lambda d: d.execute_script("return document.querySelector(\"[data-id='%d']\").dataset.count" % EON_LIST) == "2")
    except TimeoutException:
        check(False, "the EON list offers a delete button for its second entry that deletes it")
    time.sleep(0.5)
    got = json_values(program, [EON_LIST, EON_PS + 1, EON_PS + 2] + [f + 2 for f in EON_FAMILIES])
    count = got[str(EON_LIST)].get("value") if isinstance(got[str(EON_LIST)], dict) else None
    moved = got[str(EON_PS + 1)].get("value") if isinstance(got[str(EON_PS + 1)], dict) else None
    freed = got[str(EON_PS + 2)]
    freed_ps = freed.get("value") if isinstance(freed, dict) else None
    greyed = [f for f in EON_FAMILIES if isinstance(got[str(f + 2)], dict) and got[str(f + 2)]["active"] == "1"]
    check(count == "2" and moved == "THIRD" and freed_ps == "",
          "a deleted EON entry gives way to the next and the freed entry reads empty (count %s, %r, %r)"
          % (count, moved, freed_ps))
    check(not greyed, "the freed EON entry's rows are greyed (active: %s)" % greyed)


def check_layout(driver, program, structure, artifacts):
    pages = [page_named(structure, "BUTTONS"), page_named(structure, "Multiband Compressor 1")]
    for edition in EDITIONS:
        for width in (390, 1280):
            driver.set_window_size(width, 900)
            driver.get(program.url("/" + ("?edition=" + edition if edition else "")))
            wait_ready(driver)
            for pid in pages:
                open_page(driver, pid)
                time.sleep(0.2)
                overflow = driver.execute_script(
                    "const e = document.documentElement; return [e.scrollWidth, e.clientWidth,"
                    " document.getElementById('vn-page').scrollWidth, document.getElementById('vn-page').clientWidth]")
                check(overflow[0] <= overflow[1] and overflow[2] <= overflow[3] + 1,
                      "%s at %d px: page %d has no horizontal overflow %s" % (edition or "standard", width, pid, overflow))
                driver.save_screenshot(os.path.join(artifacts, "layout-%s-%d-%d.png" % (edition or "standard", pid, width)))
                if width == 390:
                    tree = driver.execute_script("return document.getElementById('vn-tree').offsetParent !== null")
                    menu = driver.execute_script("return document.getElementById('vn-menu').offsetParent !== null")
                    check(not tree and menu, "%s at 390 px: the page tree folds into the menu button" % (edition or "standard"))
            if width == 1280 and not edition:
                open_page(driver, page_named(structure, "BUTTONS"))
                select = driver.execute_script(
                    "const s = document.querySelector(\"[data-id='191'] select\"); return s ? s.getBoundingClientRect().width : 0")
                check(select >= 200, "the preset box takes the room it needs (%.0f px)" % select)
    driver.set_window_size(1440, 900)


def main():
    binary, music, artifacts = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(artifacts, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="panel-displays-")
    driver = None
    started = time.time()
    # The multiplex output (with the FM output of a transmitter preset)
    # makes the composite the FM displays and the loudness bars show.
    program = Program(binary, music, scratch, "displays",
                      arguments=["-p", PRESET, "-p", "Broadcasting/FM Stereo 50us",
                                 "--mpx", os.path.join(scratch, "mpx.wav")])
    try:
        if not check(program.wait_serving(), "the program serves its panel"):
            print(program.messages()[-2000:])
            return 1
        set_values(program, STAGES_ON)
        set_values(program, MORE_STAGES_ON)
        structure = json.loads(program.get("/SA.json"))
        driver = browser(scratch)
        driver.get(program.url("/"))
        wait_ready(driver)
        for caption in PAGES:
            pid = page_named(structure, caption)
            if check(pid is not None, "the tree has the page %r" % caption):
                check_page_displays(driver, program, structure, caption, pid, NAMED_METERS.get(caption, ()))
        levels = next(p["id"] for p in structure["pages"] if any(w["id"] == LOUDNESS_BAR for w in p["w"]))
        meters, _ = check_page_displays(driver, program, structure, "Processing levels", levels)
        check(any(m["id"] == LOUDNESS_BAR for m in meters), "the loudness bar %d is shown" % LOUDNESS_BAR)
        bands = next(p["id"] for p in structure["pages"] if any(w["id"] == BAND_GRAPH for w in p["w"]))
        _, graphs = check_page_displays(driver, program, structure, "Multiband Compressor 1 bands", bands)
        check(any(g["id"] == BAND_GRAPH for g in graphs), "the band graph %d is shown" % BAND_GRAPH)
        # The old multiband and the old wideband compressor in their place.
        set_values(program, OLD_STAGES_ON)
        time.sleep(1.0)
        for caption, required in OLD_METERS.items():
            check_page_displays(driver, program, structure, caption + " (old stages)", page_named(structure, caption),
                                required, only_required=True)
        old_bands = next(p["id"] for p in structure["pages"] if any(w["id"] == OLD_BAND_METER for w in p["w"]))
        check_page_displays(driver, program, structure, "Old multiband bands", old_bands, [OLD_BAND_METER])
        set_values(program, OLD_STAGES_OFF)
        check_buttons(driver, program, structure)
        check_layout(driver, program, structure, artifacts)
        errors = console_errors(driver)
        check(not errors, "no console errors" + "".join("\n  " + e for e in errors[:10]))
    finally:
        if driver is not None:
            driver.get("about:blank")
            driver.quit()
        code = program.finish()
        if not check(code == 0, "the program ends cleanly (exit code %s)" % code):
            print(program.messages()[-1500:])
        shutil.rmtree(scratch, ignore_errors=True)
    print("%.1f s" % (time.time() - started))
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
