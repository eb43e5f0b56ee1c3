#!/usr/bin/python3
"""Language files from numbered translations.

    scripts/language-merge.py numbered TEMPLATE > texts.tsv
        the template's texts as "N<TAB>English" lines (line breaks inside a
        text written \\n), for translators;
    scripts/language-merge.py merge TEMPLATE TRANSLATIONS.tsv LANGUAGE.vnl
        adds the "N<TAB>translation" lines to the language file (a text
        already in the file is replaced), in template order.

TEMPLATE is an "Export.vnl" written by build/tests/language_template.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "settings"))
from languages_test import parse  # noqa: E402


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("=", "\\=")


def template_texts(path):
    with open(path, encoding="utf-8") as f:
        return list(parse(f.read()).keys())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "numbered":
        for i, text in enumerate(template_texts(sys.argv[2]), 1):
            print(f"{i}\t{text.replace(chr(10), chr(92) + 'n')}")
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "merge":
        texts = template_texts(sys.argv[2])
        target = sys.argv[4]
        current = {}
        if os.path.exists(target):
            with open(target, encoding="utf-8") as f:
                current = parse(f.read())
        with open(sys.argv[3], encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip():
                    continue
                index, _, translation = line.partition("\t")
                if not index.strip().isdigit() or not (1 <= int(index) <= len(texts)) or not translation.strip():
                    print(f"{sys.argv[3]}:{number}: not \"N<TAB>translation\"", file=sys.stderr)
                    return 1
                current[texts[int(index) - 1]] = translation.replace("\\n", "\n")
        order = {t: i for i, t in enumerate(texts)}
        lines = [f"{escape(e)} = {escape(t)}\n" for e, t in sorted(current.items(), key=lambda p: order.get(p[0], 1 << 30))]
        with open(target + ".new", "w", encoding="utf-8") as f:
            f.writelines(lines)
        os.replace(target + ".new", target)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
