#!/usr/bin/env bash
# A value of a settings block that a field table gives a range has one
# cleaning rule: its row's. A module reads it through the row (the block's
# read, readByRow, heldInRow, heldInRowOf, readInRowOf) and keeps a bound of
# its own only as a named constant with its reason (a divisor guard, or a
# limit the row does not give). This check reads the product folders for a
# clamp of such a field by a number written in the call and fails on each.
#
#     scripts/check-row-clamps.sh [ROOT]
#
# A clamp is a call of std::max, std::min, std::clamp, std::fmax, std::fmin,
# atLeast, atMost, clampTo, within or bounded (comments left out) with a
# number among its arguments and, as another, a field of a block
# (`h.field`, `h->field`, `readField(h.field)`, with a cast around it or
# not) where `h` is a name the file (or its header or source twin) declares
# with a block type, by value, reference or pointer, and the type's table
# (an `inline constexpr FieldRow<Type>` table or row of a product header)
# has a row of `field` with a range. A name the files declare with no
# block type, or with two, is not read.
#
# Prints each clamp the exception list below does not name and exits 1, or
# prints a summary and exits 0. An exception that matches no clamp is
# reported too, when its file is in the tree (the list stays current).
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
PYTHON="${VELORIN_PYTHON:-python3}"
exec "$PYTHON" - "$ROOT" <<'PY'
import collections
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
PRODUCT = ["app", "chain", "clipping", "codec", "core", "dsp", "dynamics", "engine", "fm", "model",
           "modules", "pages", "params", "platform", "settings", "web"]

# Clamps that stay with a number of their own, each with its reason: file,
# a pattern (a regular expression) the line holds, why.
EXCEPTIONS = [
]

ROW = re.compile(r"\b(?:plainRow|fieldRow|numberRow)<&([A-Za-z0-9_]+)::([A-Za-z0-9_]+)[^>]*>\(\s*"
                 r"(?:\"[^\"]*\"|nullptr)\s*,\s*[-+0-9.eE]+f?\s*,")
TABLE = re.compile(r"^inline\s+constexpr\s+FieldRow<([A-Za-z0-9_:]+)>\s+k[A-Za-z0-9_]+(\[\])?\s*=", re.M)
CALL = re.compile(r"(?<![A-Za-z0-9_:.>])(std::max|std::min|std::clamp|std::fmax|std::fmin|atLeast|atMost|"
                  r"clampTo|within|bounded)\s*(<[^<>()]*>)?\s*\(")
NUMBER = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?[fF]?")
FIELD = re.compile(r"(?:static_cast<[^<>]*>\()?(?:readField\()?\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?:\.|->)"
                   r"([A-Za-z_][A-Za-z0-9_]*)\s*(?:\[[^\]]*\])?\s*\)?\)?")


def code_of(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return [re.sub(r"//.*", "", line) for line in text.split("\n")]


def sources():
    for folder in PRODUCT:
        base = root / folder
        if base.is_dir():
            yield from sorted(p for p in base.rglob("*") if p.suffix in (".h", ".cpp"))


# The tabled fields: block type -> fields with a ranged row.
ranged = collections.defaultdict(set)
for path in sources():
    if path.suffix != ".h":
        continue
    text = path.read_text()
    for m in TABLE.finditer(text):
        end = text.find(";", m.end())
        for block, field in ROW.findall(text[m.start():end]):
            if block == m.group(1):
                ranged[block].add(field)
types = "|".join(sorted(ranged, key=len, reverse=True))
DECL = re.compile(r"\b(?:const\s+)?(" + types + r")\b\s*(?:const\s*)?(?:[&*]\s*(?:const\s+)?)?"
                  r"([A-Za-z_][A-Za-z0-9_]*)\s*(?=[;=,)({\[])") if types else None


def arguments(line, start):
    depth, parts, cur = 0, [], ""
    for c in line[start:]:
        if c in "([{":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                parts.append(cur.strip())
                return parts
        if c == "," and depth == 1:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += c
    return None


faults = []
used = set()
checked = 0
for path in sources():
    rel = path.relative_to(root).as_posix()
    lines = code_of(path.read_text())
    # The names the file and its twin declare with a block type.
    declared = collections.defaultdict(set)
    for twin in {path, path.with_suffix(".h"), path.with_suffix(".cpp")}:
        if twin.exists() and DECL:
            for block, name in DECL.findall("\n".join(code_of(twin.read_text()))):
                declared[name].add(block)
    for number, line in enumerate(lines, 1):
        for call in CALL.finditer(line):
            args = arguments(line, call.end() - 1)
            if not args or not any(NUMBER.fullmatch(a) for a in args):
                continue
            for arg in args:
                m = FIELD.fullmatch(arg)
                if not m:
                    continue
                blocks = declared.get(m.group(1), set())
                if len(blocks) != 1 or m.group(2) not in ranged[next(iter(blocks))]:
                    continue
                checked += 1
                text = line.strip()
                hit = [i for i, (f, pattern, _) in enumerate(EXCEPTIONS) if f == rel and re.search(pattern, text)]
                if hit:
                    used.update(hit)
                else:
                    faults.append(f"{rel}:{number}: {text}")
for fault in faults:
    print(fault)
for i, (f, pattern, why) in enumerate(EXCEPTIONS):
    if i not in used and (root / f).exists():
        print(f"{f}: the exception /{pattern}/ ({why}) matches no clamp")
        faults.append(f)
if faults:
    print(f"{len(faults)} faults")
    sys.exit(1)
print(f"{checked} clamps of tabled fields by numbers, each a listed exception")
PY
