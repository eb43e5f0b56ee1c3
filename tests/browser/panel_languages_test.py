#!/usr/bin/python3
"""The panel in other languages: Debian's chromium, headless, against
build/velorin -w PORT with music through a pipe, on loopback.

For German, Japanese and Arabic, chosen through "/json" as the Configuration
page's language list does: the BUTTONS, AGC and Multiband Compressor 1
pages open in the browser showing
translated captions (texts of the language file's right-hand side), no page
overflows sideways at 1280 and 390 pixels, and the console stays free of
errors. Screenshots go to the artifact folder.

Usage: panel_languages_test.py VELORIN MUSIC.wav LANGUAGES_FOLDER ARTIFACT_DIR
"""
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel_test import FAILURES, Program, browser, check, console_errors, open_page, wait_ready  # noqa: E402
from panel_displays_test import page_named, set_values  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "settings"))
from languages_test import parse  # noqa: E402

LANGUAGE = 2595  # the Configuration page's language list, set by option text
LANGUAGES = ["German (Deutsch)", "Japanese (日本語)", "Arabic (العربية)"]
PAGES = ["BUTTONS", "AGC", "Multiband Compressor 1"]


def main():
    binary, music, folder, artifacts = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(artifacts, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="panel-languages-")
    program = Program(binary, music, scratch, "languages", arguments=["-p", "Processing/FM Pop 50us"])
    driver = None
    try:
        if not check(program.wait_serving(), "the program serves its panel"):
            print(program.messages()[-2000:])
            return 1
        english = json.loads(program.get("/SA.json"))
        ids = {caption: page_named(english, caption) for caption in PAGES}
        driver = browser(scratch)
        for language in LANGUAGES:
            with open(os.path.join(folder, language + ".vnl"), encoding="utf-8") as f:
                table = parse(f.read())
            set_values(program, {LANGUAGE: language})
            time.sleep(0.5)
            translations = {t for e, t in table.items() if t != e and len(t) > 3}
            for width in (1280, 390):
                driver.set_window_size(width, 900)
                driver.get(program.url("/"))
                wait_ready(driver)
                for name in PAGES:
                    open_page(driver, ids[name])
                    time.sleep(0.3)
                    text = driver.execute_script("return document.getElementById('vn-page').innerText")
                    shown = sum(1 for t in translations if t in text)
                    check(shown >= 3, "%s at %d px: page %s shows %d translated captions" % (language, width, name, shown))
                    overflow = driver.execute_script(
                        "const e = document.documentElement; return [e.scrollWidth, e.clientWidth,"
                        " document.getElementById('vn-page').scrollWidth, document.getElementById('vn-page').clientWidth]")
                    check(overflow[0] <= overflow[1] and overflow[2] <= overflow[3] + 1,
                          "%s at %d px: page %s has no horizontal overflow %s" % (language, width, name, overflow))
                    driver.save_screenshot(os.path.join(
                        artifacts, "language-%s-%s-%d.png" % (language.split(" ")[0], ids[name], width)))
            errors = console_errors(driver)
            check(not errors, "%s: no console error %s" % (language, errors[:3]))
        set_values(program, {LANGUAGE: "Standard (English)"})
    finally:
        if driver is not None:
            driver.quit()
        code = program.finish()
        shutil.rmtree(scratch, ignore_errors=True)
    check(code == 0, "the program ends cleanly (exit code %s)" % code)
    print("%d failed" % len(FAILURES) if FAILURES else "all checks passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
