#!/usr/bin/env python3
"""Checks what docs/ARCHITECTURE.md says that the source tree can show.

    scripts/check-architecture.py [ROOT]

- Folders: every top folder of ROOT that holds sources or files of the
  project is a row of one of the two tables of "## Folders", and every row
  names a folder that exists.
- Test folders: every folder of tests/ is a code folder (a program testing
  that folder) or one the tests/ row of the page names (`support/`, ...);
  every family folder of tests/modules/ is a family folder of modules/.
- Module shape: the count the page gives ("N classes have this shape") is the
  number of classes the ModuleShapeTest.cpp files check.

Prints each mismatch and exits 1, or prints a one-line summary and exits 0.
"""
import pathlib
import re
import sys

FOLDER_CELL = re.compile(r"^\|\s*`([^`]+?)/?`\s*\|")
NAMED_SUBFOLDER = re.compile(r"`([A-Za-z0-9_-]+)/`")
SHAPE_COUNT = re.compile(r"(\d+)\s+classes\s+have\s+this\s+shape")
SHAPE_CHECK = re.compile(r"static_assert\(\s*BlockModule<\s*([A-Za-z0-9_:]+)\s*>\s*\)")
# Folders that are not part of the source tree (build output, tool state):
# as .gitignore has them, every build* folder (build/, and the sanitizer and
# fuzz trees scripts/sanitize.sh and scripts/fuzz.sh make beside it).
IGNORED = {".git", ".ci", ".cache"}


def ignored(name):
    return name in IGNORED or name.startswith("build") or name.startswith(".")


def folder_rows(text):
    """The folders and third cells of every table of the "## Folders" section."""
    rows = {}
    in_section = False
    for line in text.splitlines():
        if line.startswith("## "):
            if in_section:
                break
            in_section = line.startswith("## Folders")
            continue
        if in_section:
            match = FOLDER_CELL.match(line)
            if match:
                rows[match.group(1)] = line
    return rows


def has_files(folder):
    return any(path.is_file() for path in folder.rglob("*"))


def check(root):
    page = root / "docs" / "ARCHITECTURE.md"
    text = page.read_text()
    rows = folder_rows(text)
    faults = []

    top = sorted(p.name for p in root.iterdir()
                 if p.is_dir() and not ignored(p.name) and has_files(p))
    for name in top:
        if name not in rows:
            faults.append(f"{name}/: a folder of the tree the folder tables do not name")
    for name in rows:
        if not (root / name).is_dir():
            faults.append(f"{name}/: named by the folder tables, not in the tree")

    code_folders = {name for name in rows if name not in ("tests", "bench", "fuzz", "presets", "scripts", "docs")}
    tests_row = rows.get("tests", "")
    test_only = set(NAMED_SUBFOLDER.findall(tests_row))
    tests = root / "tests"
    if tests.is_dir():
        for folder in sorted(p for p in tests.iterdir() if p.is_dir()):
            if folder.name not in code_folders and folder.name not in test_only:
                faults.append(f"tests/{folder.name}/: neither a code folder nor one the tests/ row names")
        families = tests / "modules"
        if families.is_dir():
            for folder in sorted(p for p in families.iterdir() if p.is_dir()):
                if not (root / "modules" / folder.name).is_dir():
                    faults.append(f"tests/modules/{folder.name}/: no family folder modules/{folder.name}/")

    checked = set()
    for name in sorted(code_folders):
        for shape_test in (tests / name).rglob("ModuleShapeTest.cpp"):
            checked.update(SHAPE_CHECK.findall(shape_test.read_text()))
    stated = SHAPE_COUNT.search(" ".join(text.split()))
    if stated is None:
        faults.append("the page gives no count of the classes of the module shape")
    elif int(stated.group(1)) != len(checked):
        faults.append(f"the page says {stated.group(1)} classes have the module shape; "
                      f"the ModuleShapeTest.cpp files check {len(checked)}")

    for fault in faults:
        print(f"{page}: {fault}")
    if faults:
        print(f"{len(faults)} mismatch{'es' if len(faults) != 1 else ''}")
        return 1
    print(f"architecture: {len(rows)} folders, {len(checked)} module classes as the page says")
    return 0


if __name__ == "__main__":
    sys.exit(check(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)))
