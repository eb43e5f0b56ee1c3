#!/usr/bin/python3
"""The browser panel in a real browser: Debian's chromium, headless, driven
through chromium-driver by python3-selenium against the running program
(build/velorin -w PORT - -) with music flowing through a pipe, on loopback.

It loads "/", takes the page tree from SA.json, opens every top-level page
and one page of each processing family and checks that every widget of those
pages is rendered by a renderer of its type, that the console shows no
JavaScript errors, that moving a slider with the keyboard changes the
parameter (read back through "/json") and the written audio, and that a
session pushed out by nine new sessions offers the renew prompt. Screenshots
of the main page and of processing pages in every edition go to the
artifact folder. Every wait is bounded.

With --timed it only loads the panel over each update stream and holds
the time to a usable page to 3 s: that run has the machine to itself.

Usage: panel_test.py VELORIN MUSIC.wav ARTIFACT_DIR [--timed]
"""
import gzip
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import wave

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

EDITIONS = ["", "wix", "plumo", "tresk", "vnk"]
POST_AMPLIFIER = 3
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_checks import FAILURES, check, free_port  # noqa: E402,F401


class Program:
    """build/velorin -w PORT - -: music in through a pipe at twice real time,
    looped, the processed audio out into a file."""

    def __init__(self, binary, music, scratch, name="panel", environment=None, arguments=()):
        with wave.open(music) as w:
            self.pcm = w.readframes(w.getnframes())
        self.loop_bytes = len(self.pcm)
        self.scratch = scratch
        self.port = free_port()
        self.home = os.path.join(scratch, name)
        os.makedirs(self.home, exist_ok=True)
        self.out_path = os.path.join(self.home, "panel.out")
        self.err_path = os.path.join(self.home, "panel.err")
        self.err = open(self.err_path, "wb")
        env = dict(os.environ, HOME=self.home, **(environment or {}))
        self.proc = subprocess.Popen([binary, "-w", str(self.port)] + list(arguments) + ["-", "-"],
                                     stdin=subprocess.PIPE,
                                     stdout=open(self.out_path, "wb"), stderr=self.err, env=env, cwd=self.home)
        self.stop = threading.Event()
        self.feeder = threading.Thread(target=self.feed, daemon=True)
        self.feeder.start()

    def feed(self):
        chunk = 44100 * 4 // 10
        at = 0
        try:
            while not self.stop.is_set():
                self.proc.stdin.write(self.pcm[at:at + chunk])
                self.proc.stdin.flush()
                at = (at + chunk) % self.loop_bytes
                time.sleep(0.05)
        except (BrokenPipeError, ValueError):
            pass

    def messages(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_serving(self, timeout=90):
        opened = "Opened web server http socket on port %d." % self.port
        deadline = time.time() + timeout
        while time.time() < deadline:
            if opened in self.messages():
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.1)
        return False

    def output_size(self):
        return os.path.getsize(self.out_path)

    def finish(self):
        self.stop.set()
        self.feeder.join(5)
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return -9

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def get(self, path, timeout=10):
        with urllib.request.urlopen(self.url(path), timeout=timeout) as r:
            body = r.read()
            return gzip.decompress(body) if r.headers.get("Content-Encoding") == "gzip" else body

    def stored_size(self, path):
        """The bytes of a reply body as sent (compressed or not)."""
        with urllib.request.urlopen(self.url(path), timeout=10) as r:
            return len(r.read())

    def json_value(self, pid):
        text = urllib.parse.quote("{'%d': {}}" % pid)
        reply = json.loads(self.get("/json-1/" + text))
        return reply[str(pid)]


def browser(scratch, extra_arguments=()):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--window-size=1440,900",
              "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=scratch)] + list(extra_arguments):
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(30)
    return driver


def console_errors(driver, allowed=()):
    """Severe console entries, except those holding one of the allowed texts."""
    errors = []
    for entry in driver.get_log("browser"):
        if entry.get("level") != "SEVERE":
            continue
        message = entry.get("message", "")
        if any(a in message for a in allowed):
            continue
        errors.append(message)
    return errors


def wait_ready(driver, timeout=20):
    WebDriverWait(driver, timeout).until(
        lambda d: d.execute_script("return document.documentElement.dataset.ready === '1'"))


def open_page(driver, page_id, timeout=15):
    driver.execute_script("window.location.hash = '#' + arguments[0];", page_id)
    WebDriverWait(driver, timeout).until(
        lambda d: d.execute_script("return document.getElementById('vn-page').dataset.page") == str(page_id))
    # The first "/json" reply has reached the page.
    WebDriverWait(driver, timeout).until(
        lambda d: d.execute_script("return document.getElementById('vn-page').dataset.loaded") == str(page_id))


def rendered_widgets(driver):
    return driver.execute_script("""
        const out = {};
        for (const e of document.querySelectorAll('[data-id][data-widgettype]')) out[e.dataset.id] = e.dataset.widgettype;
        return out;""")


def rms(pcm):
    n = len(pcm) // 2
    if n == 0:
        return 0.0
    samples = struct.unpack("<%dh" % n, pcm[:2 * n])
    return math.sqrt(sum(s * s for s in samples) / n)


CLIENT_FILES = ["About.html", "favicon.ico", "favicon_plumo.ico", "index.html", "SA.json", "css/styles.css",
                "css/styles_wix.css", "css/styles_plumo.css", "css/styles_tresk.css", "css/styles_vnk.css",
                "fonts/CursedTimerUlil-Aznm.ttf", "fonts/fa-solid-900.ttf", "fonts/fa-solid-900.woff2",
                "images/logo.svg", "images/logo_plumo.svg", "images/logo_tresk.svg", "js/dynamic-min.js",
                "js/objectsloader-min.js"]
INPUT_METER = 1146      # the input level pair of the buttons page
BS412_DISPLAY = 1129    # the overview's first BS.412 display
PRESETS_LIST = 191      # the preset browser
UPLOAD_NAME = "BrowserUploadTest"


def page_holding(structure, widget_id):
    return next(p["id"] for p in structure["pages"] if any(w["id"] == widget_id for w in p["w"]))


def load_panel(driver, program, what, timed=False):
    """Loads "/" until the page shows the processor's values; the time to
    that point as the page measured it, in seconds. Timed (the run that has
    the machine to itself), the time is held to 3 s: more means something
    on the way waits for a time-out. Side by side with other tests the time
    is only printed: a busy machine says nothing about the panel."""
    for attempt in (1, 2):
        driver.get(program.url("/"))
        wait_ready(driver)
        WebDriverWait(driver, 15).until(
            lambda d: d.execute_script("return document.getElementById('vn-status').dataset.kind === 'ok'"))
        usable = driver.execute_script("return window.vnPanel.usableAt") / 1000.0
        print("%s: load %d to a usable page: %.3f s (aim: under 1 s on an idle machine)" % (what, attempt, usable))
        if not timed or usable < 3.0:
            break
    if timed:
        check(usable < 3.0, "%s: the panel is usable within 3 s of loading (%.3f s)" % (what, usable))
    return usable


def timed_loads(binary, music, scratch, driver):
    """The load time over the WebSocket and over HTTP POST, with nothing
    else running."""
    for what, environment in (("WebSocket", None), ("POST", {"VELORIN_WEB_REFUSE_WEBSOCKETS": "1"})):
        program = Program(binary, music, scratch, "timed-" + what.lower(), environment)
        try:
            if not check(program.wait_serving(), "%s: the program serves its panel" % what):
                print(program.messages()[-2000:])
                continue
            # The browser's own start-up is not the panel's: a first page warms it.
            driver.get(program.url("/About.html"))
            load_panel(driver, program, what, timed=True)
        finally:
            code = program.finish()
            check(code == 0, "%s: the program ends cleanly (exit code %s)" % (what, code))


def check_meter_moves(driver, structure, what):
    """The input meter's level changes while music plays, and its bar is drawn."""
    open_page(driver, page_holding(structure, INPUT_METER))
    level = lambda d: d.execute_script(
        "const e = document.querySelector(\"[data-id='%d']\"); return e ? (e.dataset.level || '') : ''" % INPUT_METER)
    try:
        WebDriverWait(driver, 15, poll_frequency=0.1).until(lambda d: level(d) != "")
        first = level(driver)
        WebDriverWait(driver, 10, poll_frequency=0.1).until(lambda d: level(d) not in ("", first))
        moved = True
    except TimeoutException:
        first, moved = level(driver), False
    check(moved, "%s: the input meter's level changes while music plays (%r, then %r)"
          % (what, first, level(driver)))
    drawn = driver.execute_script("return window.vnPanel.widgets.get(%d).bar.drawn" % INPUT_METER)
    check(drawn > 1, "%s: the meter is drawn on its canvas (%d frames)" % (what, drawn))


# Graphs that draw their stream's picture: the overview's output wave and
# the bandpass page's response (shown while the bandpass filter is on); the
# switches each needs and what counts as drawn.
GRAPHS = [
    (1340, "the overview's wave", {}, "v.data && v.data.columns && v.data.columns.filter(c => c).length"),
    (10419, "the bandpass response", {98: "1"}, "v.data && v.data.traces && v.data.traces[0].length"),
]


def check_graphs_draw(driver, program, structure):
    """Each graph draws a picture from its records while music plays."""
    for pid, what, switches, measure in GRAPHS:
        if switches:
            program.get("/json-1/" + urllib.parse.quote(
                "{%s}" % ",".join("'%d':{'new_value':'%s'}" % kv for kv in switches.items())))
        open_page(driver, page_holding(structure, pid))
        got = lambda d: d.execute_script(
            "const w = window.vnPanel.widgets.get(%d); const v = w && w.view;"
            "return v && v.drawn > 0 ? (%s) || 0 : 0" % (pid, measure))
        try:
            WebDriverWait(driver, 10, poll_frequency=0.1).until(lambda d: got(d) > 0)
        except TimeoutException:
            pass
        check(got(driver) > 0, "%s (%d) draws its picture on canvas (%s)" % (what, pid, got(driver)))


def bs412_level(driver):
    return driver.execute_script(
        "const e = document.querySelector(\"[data-id='%d']\"); return e ? (e.dataset.level || '') : ''" % BS412_DISPLAY)


def fetch_in_browser(driver, url):
    """The bytes of url as the page's own fetch reads them (None on failure)."""
    got = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(arguments[0], {cache: 'no-store'}).then(r => r.ok ? r.arrayBuffer() : null)
            .then(b => done(b ? Array.from(new Uint8Array(b)) : null)).catch(() => done(null));""", url)
    return bytes(got) if got is not None else None


def preset_names(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll(\"[data-id='%d'] select option\")].map(o => o.value)" % PRESETS_LIST)


def check_presets(driver, program, structure):
    """A preset uploaded from the browser appears in the list; downloading it
    from the browser gives the file that the upload wrote."""
    presets_page = page_holding(structure, PRESETS_LIST)
    open_page(driver, presets_page)
    try:
        WebDriverWait(driver, 15, poll_frequency=0.2).until(lambda d: len(preset_names(d)) > 0)
    except TimeoutException:
        pass
    names = preset_names(driver)
    check(len(names) > 0, "the preset browser lists the library (%d presets)" % len(names))
    if not names:
        return
    # A built-in preset downloaded from the browser is its built-in text.
    driver.execute_script("""
        const s = document.querySelector("[data-id='%d'] select");
        s.value = arguments[0]; s.dispatchEvent(new Event('change'));""" % PRESETS_LIST, names[0])
    href = driver.find_element(By.CSS_SELECTOR, "[data-id='%d'] a.vn-download" % PRESETS_LIST).get_attribute("href")
    built_in = program.get("/download-1/preset/" + urllib.parse.quote(names[0] + ".vnx"))
    check(fetch_in_browser(driver, href) == built_in and len(built_in) > 100,
          "a built-in preset downloaded from the browser is its text (%d bytes)" % len(built_in))
    text = built_in.decode("utf-8", "replace")
    if "[Preset info]" in text:
        lines = [l for l in text.split("\n") if not l.startswith("Name=")]
        at = lines.index("[Preset info]")
        lines.insert(at + 1, "Name=" + UPLOAD_NAME)
        text = "\n".join(lines)
    else:
        text = "[Preset info]\nName=%s\n" % UPLOAD_NAME + text
    upload_path = os.path.join(program.scratch, "upload.vnx")
    with open(upload_path, "w") as f:
        f.write(text)
    field = driver.find_element(By.CSS_SELECTOR, "[data-id='%d'] input.vn-file" % PRESETS_LIST)
    field.send_keys(upload_path)
    # The server answers the upload with a page that brings the panel back.
    WebDriverWait(driver, 20).until(lambda d: "/top/" in d.current_url)
    wait_ready(driver)
    open_page(driver, presets_page)
    try:
        WebDriverWait(driver, 15, poll_frequency=0.2).until(
            lambda d: any(UPLOAD_NAME in n for n in preset_names(d)))
    except TimeoutException:
        pass
    uploaded = [n for n in preset_names(driver) if UPLOAD_NAME in n]
    check(len(uploaded) == 1, "the uploaded preset appears in the list (%s)" % uploaded)
    stored = []
    for folder, _, files in os.walk(program.home):
        stored += [os.path.join(folder, f) for f in files if UPLOAD_NAME in f and f.endswith(".vnx")]
    check(len(stored) == 1, "the upload wrote one dated preset file (%s)" % [os.path.basename(f) for f in stored])
    if not uploaded or len(stored) != 1:
        return
    driver.execute_script("""
        const s = document.querySelector("[data-id='%d'] select");
        s.value = arguments[0]; s.dispatchEvent(new Event('change'));""" % PRESETS_LIST, uploaded[0])
    href = driver.find_element(By.CSS_SELECTOR, "[data-id='%d'] a.vn-download" % PRESETS_LIST).get_attribute("href")
    downloaded = fetch_in_browser(driver, href)
    with open(stored[0], "rb") as f:
        on_disk = f.read()
    check(downloaded == on_disk and b"[Preset info]" in on_disk,
          "the preset downloaded from the browser equals its file (%s bytes, file %d bytes)"
          % (len(downloaded) if downloaded is not None else None, len(on_disk)))


def socket_run(binary, music, artifacts, scratch, driver):
    """The whole panel over the update stream's WebSocket."""
    program = Program(binary, music, scratch, "socket")
    try:
        if not check(program.wait_serving(), "the program serves its panel"):
            print(program.messages()[-2000:])
            return
        structure = json.loads(program.get("/SA.json"))
        pages = {p["id"]: p for p in structure["pages"]}
        table = program.get("/objects.js").decode().split("const WIDGETTYPE = {")[1].split("}")[0]
        names = {item.split(":")[0].strip() for item in table.split(",")}
        check(len(names) == 40, "objects.js names 40 widget types")
        compressed = sum(program.stored_size("/" + f) for f in CLIENT_FILES)
        print("total compressed size of the %d client files: %d bytes" % (len(CLIENT_FILES), compressed))

        # The browser's own start-up is not the panel's: a first page warms it.
        driver.get(program.url("/About.html"))
        load_panel(driver, program, "WebSocket")
        check(driver.execute_script("return sessionStorage.getItem('gui_sid') === GUI_INDEX"),
              "the session id is kept in session storage under gui_sid")
        missing_renderers = driver.execute_script(
            "return Object.keys(WIDGETTYPE).filter(n => !window.vnPanel.renderers.includes(n))")
        check(not missing_renderers, "every widget type has a renderer %s" % (missing_renderers or ""))

        # Every top-level page and one page of each processing family.
        top = [p["id"] for p in structure["pages"] if p["p"] not in pages]
        shown_top = [pid for pid in top if driver.find_elements(
            By.CSS_SELECTOR, "#vn-tree li:not([hidden]) > button.vn-nav[data-page='%d']" % pid)]
        check(len(shown_top) >= 4, "the tree shows the top-level pages (%d)" % len(shown_top))
        main_page = structure["main"]
        families = [c for c in structure["pages"] if c["p"] == main_page]
        family_pages = []
        for family in families:
            leaf = family
            children = [c for c in structure["pages"] if c["p"] == leaf["id"]]
            if children and not leaf["w"]:
                leaf = children[0]
            family_pages.append(leaf["id"])
        for pid in shown_top + family_pages:
            open_page(driver, pid)
            page = pages[pid]
            got = rendered_widgets(driver)
            missing = [w["id"] for w in page["w"] if str(w["id"]) not in got]
            unknown = sorted({t for t in got.values() if t not in names})
            check(not missing and not unknown,
                  "page %d %r: all %d widgets rendered%s%s" % (pid, page["c"], len(page["w"]),
                                                           " missing %s" % missing[:8] if missing else "",
                                                           " unknown types %s" % unknown if unknown else ""))
        errors = console_errors(driver)
        check(not errors, "no console errors while opening the pages" + ("".join("\n  " + e for e in errors[:10])))

        check_meter_moves(driver, structure, "WebSocket")
        check(driver.execute_script("return window.vnPanel.channel.mode") == "socket",
              "the update stream runs over a WebSocket")
        check_presets(driver, program, structure)
        errors = console_errors(driver)
        check(not errors, "no console errors with the presets" + ("".join("\n  " + e for e in errors[:10])))

        # A slider moved with the keyboard: the parameter and the audio follow.
        open_page(driver, main_page)
        slider = driver.find_element(By.CSS_SELECTOR, "[data-id='%d'] input.vn-slider" % POST_AMPLIFIER)
        before_text = program.json_value(POST_AMPLIFIER)["value_text"]
        loop = program.loop_bytes
        WebDriverWait(driver, 60, poll_frequency=0.2).until(lambda d: program.output_size() >= 3 * loop)
        size_before = program.output_size()
        driver.execute_script("arguments[0].focus();", slider)
        for _ in range(6):
            slider.send_keys(Keys.PAGE_DOWN)
        try:
            WebDriverWait(driver, 10, poll_frequency=0.2).until(
                lambda d: program.json_value(POST_AMPLIFIER)["value_text"].startswith("-6.0 dB"))
        except TimeoutException:
            pass
        after_text = program.json_value(POST_AMPLIFIER)["value_text"]
        size_after = program.output_size()
        check(before_text.startswith("+0.0 dB") and after_text.startswith("-6.0 dB"),
              "six Page Down keys take the post amplifier from %r to %r" % (before_text, after_text))
        shown = driver.find_element(By.CSS_SELECTOR, "[data-id='%d'] output" % POST_AMPLIFIER).text
        check(shown.startswith("-6.0 dB"), "the slider shows the new value (%r)" % shown)
        # The same loop of music before and after the change, loop-aligned.
        first_after = (size_after + 4 * 44100 * 4 + loop - 1) // loop
        WebDriverWait(driver, 90, poll_frequency=0.2).until(
            lambda d: program.output_size() >= (first_after + 1) * loop)
        with open(program.out_path, "rb") as f:
            out = f.read()
        last_before = size_before // loop - 1
        level_before = rms(out[last_before * loop:(last_before + 1) * loop])
        level_earlier = rms(out[(last_before - 1) * loop:last_before * loop])
        level_after = rms(out[first_after * loop:(first_after + 1) * loop])
        ratio = level_after / level_before if level_before > 0 else 0
        print("output level per loop: %.1f, %.1f before, %.1f after (ratio %.3f)"
              % (level_earlier, level_before, level_after, ratio))
        check(level_before > 100 and abs(level_earlier / level_before - 1) < 0.1,
              "the output repeats with the music before the change")
        check(0.4 < ratio < 0.6, "the written audio drops by 6 dB after the change")
        # Put it back for the screenshots.
        driver.execute_script("arguments[0].focus();", slider)
        for _ in range(6):
            slider.send_keys(Keys.PAGE_UP)
        try:
            WebDriverWait(driver, 10, poll_frequency=0.2).until(
                lambda d: program.json_value(POST_AMPLIFIER)["value_text"].startswith("+0.0 dB"))
        except TimeoutException:
            pass
        check(program.json_value(POST_AMPLIFIER)["value_text"].startswith("+0.0 dB"),
              "six Page Up keys bring it back to +0.0 dB")

        # Help on demand: the control's help text in the help box.
        help_text = next(w["h"] for w in pages[main_page]["w"] if w["id"] == POST_AMPLIFIER)
        driver.find_element(By.CSS_SELECTOR, "[data-id='%d'] .vn-help-button" % POST_AMPLIFIER).click()
        box = driver.find_element(By.ID, "vn-help")
        check(box.is_displayed() and help_text.split("\n")[0][:40] in box.text,
              "the help button shows the control's help text")
        driver.find_element(By.CSS_SELECTOR, "#vn-help .vn-help-close").send_keys(Keys.ENTER)

        check_graphs_draw(driver, program, structure)

        # Screenshots of the main page, processing pages and the overview's
        # BS.412 displays (FM output and BS.412 limiting on) in every edition.
        program.get("/json-1/" + urllib.parse.quote("{'103':{'new_value':'1'},'421':{'new_value':'1'}}"))
        shots = [main_page] + family_pages[:3] + [p["id"] for p in structure["pages"] if p["c"] == "Equalizer"][:1]
        overview = page_holding(structure, BS412_DISPLAY)
        for edition in EDITIONS:
            driver.get(program.url("/" + ("?edition=" + edition if edition else "")))
            wait_ready(driver)
            for pid in shots + ([overview] if edition in ("", "wix") else []):
                open_page(driver, pid)
                time.sleep(0.3)
                if pid == overview:
                    try:
                        WebDriverWait(driver, 5, poll_frequency=0.1).until(lambda d: d.execute_script(
                            "const w = window.vnPanel.widgets.get(%d); return !!(w && w.view.data)" % GRAPHS[0][0]))
                    except TimeoutException:
                        pass
                name = "panel-%s-%d.png" % (edition or "standard", pid)
                driver.save_screenshot(os.path.join(artifacts, name))
            if not edition:
                try:
                    WebDriverWait(driver, 10, poll_frequency=0.2).until(lambda d: bs412_level(d) != "")
                except TimeoutException:
                    pass
                drawn = driver.execute_script("return window.vnPanel.widgets.get(%d).view.drawn" % BS412_DISPLAY)
                check(bs412_level(driver) != "" and drawn > 0,
                      "the BS.412 display draws the stage's MPX power (%r dBr, %d frames)"
                      % (bs412_level(driver), drawn))
            sheet = driver.execute_script(
                "return [...document.styleSheets].map(s => s.href || '').find(h => h.includes('css/styles')) || ''")
            check(sheet.endswith("styles_%s.css" % edition if edition else "styles.css"),
                  "edition %r uses its sheet (%s)" % (edition or "standard", sheet))
        errors = console_errors(driver)
        check(not errors, "no console errors in the editions" + ("".join("\n  " + e for e in errors[:10])))

        # Nine new sessions push the panel's session out while it does not
        # poll (the session looked at longest ago goes): it offers renewal
        # at its next poll.
        driver.execute_script("window.vnPanel.paused = true")
        WebDriverWait(driver, 15, poll_frequency=0.05).until(lambda d: d.execute_script("return !window.vnPanel.polling"))
        for _ in range(9):
            program.get("/objects.js")
        driver.execute_script("window.vnPanel.paused = false")
        try:
            WebDriverWait(driver, 15, poll_frequency=0.2).until(
                lambda d: d.find_elements(By.ID, "vn-renew"))
            renewed = True
        except TimeoutException:
            renewed = False
        check(renewed, "a session pushed out by nine new ones shows the renew prompt")
        if renewed:
            driver.find_element(By.CSS_SELECTOR, "#vn-renew button").click()
            wait_ready(driver)
            WebDriverWait(driver, 15).until(
                lambda d: d.execute_script("return document.getElementById('vn-status').dataset.kind === 'ok'"))
            check(not driver.find_elements(By.ID, "vn-renew"), "renewing gives a working panel again")
    finally:
        # The panel stops polling before its program ends.
        driver.get("about:blank")
        code = program.finish()
        check(code == 0, "the program ends cleanly (exit code %s)" % code)


def post_run(binary, music, scratch, driver):
    """The same panel with WebSockets refused by the server: the update
    stream falls back to HTTP POST."""
    program = Program(binary, music, scratch, "post", {"VELORIN_WEB_REFUSE_WEBSOCKETS": "1"})
    try:
        if not check(program.wait_serving(), "POST: the program serves its panel"):
            print(program.messages()[-2000:])
            return
        structure = json.loads(program.get("/SA.json"))
        driver.get_log("browser")
        load_panel(driver, program, "POST")
        check_meter_moves(driver, structure, "POST")
        channel = driver.execute_script("return [window.vnPanel.channel.mode, window.vnPanel.streamReplies || 0]")
        check(channel[0] == "post" and channel[1] > 0, "POST: the update stream answers over HTTP POST %s" % channel)
        # The refused handshakes are the console's only complaint.
        errors = console_errors(driver, allowed=("WebSocket connection to",))
        check(not errors, "POST: no other console errors" + ("".join("\n  " + e for e in errors[:10])))
    finally:
        code = program.finish()
        check(code == 0, "POST: the program ends cleanly (exit code %s)" % code)


def main():
    binary, music, artifacts = (os.path.abspath(a) for a in sys.argv[1:4])
    timed = "--timed" in sys.argv[4:]
    os.makedirs(artifacts, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="panel-test-")
    driver = None
    started = time.time()
    try:
        driver = browser(scratch)
        if timed:
            timed_loads(binary, music, scratch, driver)
        else:
            socket_run(binary, music, artifacts, scratch, driver)
            post_run(binary, music, scratch, driver)
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)
    print("%s: %.1f s" % ("timed loads" if timed else "both runs", time.time() - started))
    print("%d failure(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
