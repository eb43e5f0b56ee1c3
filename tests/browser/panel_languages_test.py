#!/usr/bin/python3
"""The panel in other languages: Debian's chromium, headless, against
build/velorin -w PORT with music through a pipe, on loopback.

For German, Japanese and Arabic, chosen through "/json" as the Configuration
page's language list does: the BUTTONS, AGC and Multiband Compressor 1
pages open in the browser showing translated captions (texts of the
language file's right-hand side); the page tree, the location line, the page
titles and the section headings show the language file's translations of
their English captions (the structure file holds them in English); the
document carries the language's lang and dir ("rtl" for Arabic); no page
overflows sideways and no element reaches out of its box at 1280 and 390
pixels; the console stays free of errors. Screenshots go to the artifact
folder.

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
LANGUAGES = {"German (Deutsch)": ("de", "ltr"), "Japanese (日本語)": ("ja", "ltr"), "Arabic (العربية)": ("ar", "rtl")}
HEADER = 17  # the client's widget type of a heading
PAGES = ["BUTTONS", "AGC", "Multiband Compressor 1"]


# Visible elements of the page, the tree and the top bar that reach out of
# their parent's box sideways (a parent that clips or scrolls holds them).
OUT_OF_BOX = """
    const out = [];
    for (const root of document.querySelectorAll('#vn-page, #vn-tree, .vn-top')) {
      for (const e of root.querySelectorAll('*')) {
        const r = e.getBoundingClientRect();
        if (e.offsetParent === null || r.width === 0) continue;
        const parent = e.parentElement;
        if (getComputedStyle(parent).overflowX !== 'visible') continue;
        const q = parent.getBoundingClientRect();
        if (r.left < q.left - 1 || r.right > q.right + 1)
          out.push((e.className || e.tagName) + ' ' + (e.textContent || '').slice(0, 40) + ' ' +
                   Math.round(r.left) + '..' + Math.round(r.right) + ' in ' + Math.round(q.left) + '..' + Math.round(q.right));
      }
    }
    return out;"""

# The captions the panel shows for the page tree, the location line, the
# title and the headings of the open page.
SHOWN_CAPTIONS = """
    const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => [Number(e.dataset.page), e.textContent]);
    const headings = [...document.querySelectorAll('#vn-page .vn-heading')].filter((e) => !e.hidden)
        .map((e) => [Number(e.dataset.id), e.querySelector('.vn-label').textContent]);
    return {tree: texts('#vn-tree button.vn-nav'), crumbs: texts('#vn-crumbs .vn-crumb'),
            title: texts('#vn-page .vn-page-title'), tiles: texts('#vn-page .vn-tile'), headings: headings,
            lang: document.documentElement.lang, dir: document.documentElement.dir};"""


def check_captions(shown, english, table, language, where):
    """Every tree entry, crumb, title, subpage button and heading shows the
    translation of its English caption (a note in brackets may follow a
    page's caption); at least one of each differs from the English text."""
    pages = {p["id"]: p["c"] for p in english["pages"]}
    headings = {w["id"]: w["c"] for p in english["pages"] for w in p["w"] if w["w"] == HEADER}
    for kind, captions in (("tree", pages), ("crumbs", pages), ("title", pages), ("tiles", pages),
                           ("headings", headings)):
        wrong = []
        translated = 0
        for ident, text in shown[kind]:
            caption = captions.get(ident, "")
            expected = table.get(caption, caption)
            if not text.startswith(expected):
                wrong.append("%r shows %r, not %r" % (caption, text, expected))
            elif expected != caption:
                translated += 1
        # A page may keep its caption ("BUTTONS", "AGC"): the tree and the
        # headings have translated ones in every language.
        if kind in ("tree", "headings") or wrong:
            check(not wrong and (translated > 0 or kind not in ("tree", "headings")), "%s %s: %d %s captions translated, wrong: %s" % (
                language, where, translated, kind, wrong[:3]))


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
        for language, (tag, direction) in LANGUAGES.items():
            with open(os.path.join(folder, language + ".vnl"), encoding="utf-8") as f:
                table = parse(f.read())
            # Every page and heading caption is a text of the language (the
            # BUTTONS page keeps its caption in every language).
            captions = {p["c"] for p in english["pages"]} | {
                w["c"] for p in english["pages"] for w in p["w"] if w["w"] == HEADER}
            missing = sorted(c for c in captions if any(ch.isalpha() for ch in c) and c not in table and c != "BUTTONS")
            check(not missing, "%s: every page and heading caption has its line, missing: %s" % (language, missing[:5]))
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
                    shown = driver.execute_script(SHOWN_CAPTIONS)
                    check(shown["lang"] == tag and shown["dir"] == direction, "%s: the document has lang %r and dir %r"
                          " (%r, %r)" % (language, tag, direction, shown["lang"], shown["dir"]))
                    check_captions(shown, english, table, language, "at %d px, page %s" % (width, name))
                    outside = driver.execute_script(OUT_OF_BOX)
                    check(not outside, "%s at %d px: page %s has no element out of its box %s" % (
                        language, width, name, outside[:3]))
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
