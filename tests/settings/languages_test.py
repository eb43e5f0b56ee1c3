#!/usr/bin/python3
"""The built-in languages against the language template of the whole panel.

For each of the 25 built-in languages, the template tool (tests/tools/
LanguageTemplate.cpp) loads the language into the full parameter tree and
writes "Export.vnl"; the test reads the language's own file
(settings/languages/) and the template:
  - no translation was cut ("Translated text is too long" stays silent);
  - every line of the language file translates a text of the template (no
    stale or misspelt English side);
  - every format specifier (%d, %s, %.1f, ...) and unit (dB, Hz, kHz, ms,
    LUFS, dBTP, %) of an English text appears in its translation, as often;
  - the template written after loading the language carries the language's
    translation on each of those lines;
  - with --coverage P: at least P % of the template's texts are translated.

    languages_test.py BUILD/tests/language_template LANGUAGES_FOLDER WORK [--coverage P]
"""
import os
import re
import subprocess
import sys

SPECIFIER = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?[diouxXeEfFgGcsp%]")
UNITS = ("dBTP", "LUFS", "kHz", "Hz", "dB", "ms")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "=": "=", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def parse(text):
    """Language text lines: split at the first unescaped '=' (as the program reads them)."""
    pairs = {}
    for line in text.lstrip("\ufeff").splitlines():
        i = 0
        while i < len(line):
            if line[i] == "\\":
                i += 2
                continue
            if line[i] == "=":
                break
            i += 1
        if i >= len(line):
            continue
        english, translation = line[:i].rstrip(" \t"), line[i + 1:]
        if translation.startswith(" "):
            translation = translation[1:]
        if english and translation:
            pairs[unescape(english)] = unescape(translation)
    return pairs


def units_of(text):
    found = []
    for unit in UNITS:
        found += [unit] * len(re.findall(r"(?<![A-Za-z])" + unit + r"(?![A-Za-z])", text))
    return sorted(found)


def main():
    tool, folder, work = sys.argv[1:4]
    coverage = float(sys.argv[sys.argv.index("--coverage") + 1]) if "--coverage" in sys.argv else None
    os.makedirs(work, exist_ok=True)
    english_run = subprocess.run([tool, work], capture_output=True, text=True)
    if english_run.returncode != 0:
        print(f"FAIL template: {english_run.stderr}")
        return 1
    with open(os.path.join(work, "Export.vnl"), encoding="utf-8") as f:
        template = parse(f.read())
    files = sorted(n for n in os.listdir(folder) if n.endswith(".vnl"))
    failures = 0
    for name in files:
        language = name[:-4]
        problems = []
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            own = parse(f.read())
        out = os.path.join(work, language)
        os.makedirs(out, exist_ok=True)
        run = subprocess.run([tool, out, language], capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"the template tool failed: {run.stderr.strip()[:200]}")
        if "too long" in run.stderr:
            problems.append("cut: " + run.stderr.strip().splitlines()[0][:200])
        with open(os.path.join(out, "Export.vnl"), encoding="utf-8") as f:
            written = parse(f.read())
        for english, translation in own.items():
            if english not in template:
                problems.append(f"not a text of the panel: {english[:60]!r}")
                continue
            if sorted(SPECIFIER.findall(english)) != sorted(SPECIFIER.findall(translation)):
                problems.append(f"format specifiers differ: {english[:60]!r}")
            if units_of(english) != units_of(translation):
                problems.append(f"units differ: {english[:60]!r}")
            # A text with blanks at its ends (the template's right side shows
            # them) takes its translation with those blanks.
            shown = template[english]
            lead = " " * ((len(shown) - len(shown.lstrip(" "))) - (len(english) - len(english.lstrip(" "))))
            trail = shown[len(shown.rstrip(" ")):]
            if written.get(english) != lead + translation + trail:
                problems.append(f"not in the template after loading: {english[:60]!r}")
        translated = sum(1 for e in template if e in own)
        share = 100.0 * translated / max(len(template), 1)
        if coverage is not None and share < coverage:
            problems.append(f"{share:.1f} % of {len(template)} texts translated, under {coverage:g} %")
        failures += 1 if problems else 0
        print(f"{'FAIL' if problems else 'ok  '} {language}: {translated} of {len(template)} texts ({share:.1f} %)")
        for p in problems[:10]:
            print(f"       {p}")
        if len(problems) > 10:
            print(f"       ... {len(problems) - 10} more")
    if len(files) != 25:
        print(f"FAIL {len(files)} language files, the table holds 25")
        failures += 1
    print(f"{len(files) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
