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
- Walks: the section "## Three walks of a setting" exists; every path/file.ext
  it names is a file of the tree (a * in the name: at least one), and every
  backticked name on a line (`name`, `Class::member`, `table<Arg>`: each
  identifier of it, as a whole word) occurs in a file that line names. A
  backticked text that is no name (`[Section]`, `Key=value`) is not checked.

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
WALKS_HEADING = "## Three walks of a setting"
WALK_PATH = re.compile(r"(?<![\w/.<>*-])((?:[A-Za-z0-9_.-]+/)+[A-Za-z0-9_.*-]+\.[A-Za-z0-9]+)(?![\w/])")
BACKTICKED = re.compile(r"`([^`]+)`")
NAME = re.compile(r"[A-Za-z_~][\w:\[\]<>,&]*(?:\(\))?")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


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


def section_lines(text, heading):
    """(line number, line) of the section under `heading`, or None without it."""
    lines = text.splitlines()
    for start, line in enumerate(lines):
        if line.strip() == heading:
            body = []
            for number in range(start + 1, len(lines)):
                if lines[number].startswith("## "):
                    break
                body.append((number + 1, lines[number]))
            return body
    return None


def walk_faults(root, text):
    """The faults of the walks section, and the number of paths and names it holds."""
    body = section_lines(text, WALKS_HEADING)
    if body is None:
        return [f'no section "{WALKS_HEADING[3:]}"'], 0, 0
    faults = []
    texts = {}
    paths_seen = names_seen = 0
    for number, line in body:
        files = []
        for path in WALK_PATH.findall(line):
            paths_seen += 1
            found = sorted(p for p in root.glob(path) if p.is_file()) if "*" in path else \
                ([root / path] if (root / path).is_file() else [])
            if not found:
                faults.append(f"walks, line {number}: {path}: no such file in the tree")
            files.extend(found)
        names = [token for token in BACKTICKED.findall(line)
                 if "/" not in token and "." not in token and NAME.fullmatch(token)]
        if names and not WALK_PATH.search(line):
            faults.extend(f"walks, line {number}: `{name}` on a line that names no file" for name in names)
            continue
        if not files:
            continue  # its missing files are reported
        for name in names:
            names_seen += 1
            words = IDENTIFIER.findall(name)
            for path in files:
                if path not in texts:
                    texts[path] = path.read_text(errors="replace")
            if not any(all(re.search(rf"(?<!\w){re.escape(word)}(?!\w)", texts[path]) for word in words)
                       for path in files):
                named = ", ".join(str(path.relative_to(root)) for path in files)
                faults.append(f"walks, line {number}: `{name}` occurs in none of {named}")
    return faults, paths_seen, names_seen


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

    walk, walk_paths, walk_names = walk_faults(root, text)
    faults.extend(walk)

    for fault in faults:
        print(f"{page}: {fault}")
    if faults:
        print(f"{len(faults)} mismatch{'es' if len(faults) != 1 else ''}")
        return 1
    print(f"architecture: {len(rows)} folders, {len(checked)} module classes as the page says; "
          f"the walks' {walk_paths} paths and {walk_names} names found")
    return 0


if __name__ == "__main__":
    sys.exit(check(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)))
