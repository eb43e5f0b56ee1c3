#!/usr/bin/env bash
# Settings blocks are written by the walkers (walkers/) only: a lane keeps a
# derived value in its own copy, and what a module shows on a page goes
# through a status record of its own. This check reads the product folders
# outside walkers/ for writes into settings-block fields and fails on each
# one its exception list below does not name.
#
#     scripts/check-settings-writes.sh [ROOT]
#
# A write is, on a line of a .h or .cpp file (comments left out):
# - a plain or compound assignment, ++ or -- through a settings handle and a
#   member path (`s->gate.level[b] = x`, `cfg(f).mode += 1`), or `*h = ...`;
# - publishField, storeWhole, storeReleased, memcpy, memmove, memset,
#   sodium_memzero, snprintf, strcpy or copyText into a settings handle's field, an atomic_ref on one
#   that is then stored, or a call of a helper of the file (a lambda or a
#   function) whose first parameter is a reference it publishes.
# A settings handle is `cfg(...)` or a name the file
# (or its header or source twin) declares as a pointer or reference to a
# settings type without const, or a header it includes declares as a
# member pointer to one: ProcessorSettings, the type of each of its
# members, each type with a field table (FieldRow<T>) and the per-band
# records the blocks own. Declarations of the settings types themselves and
# the record's own construction (factory values, set-up of its pointers) are
# the settings, not writes into them, and are not read. A record of a
# settings type that a chain, a module or a factory holds by an owning
# pointer of its own (AlignedPtr, ZeroedBox, unique_ptr; not one to the
# whole ProcessorSettings, nor one a settings type's definition holds) is
# its owner's, not a settings block: neither it nor a pointer declared from
# it (`T* p = owner.get()`) is a handle.
#
# A write in a walker's own row that lives outside walkers/ (pages/ and
# model/ are below walkers/, so a row they hold cannot move up there) is the
# walkers' and needs no exception: the function it stands in is named in
# walkers/ and in no other product file but its own source and header.
#
# Prints each write the list does not name and exits 1, or prints a summary
# and exits 0. An exception that matches no line of its file is reported too
# (the list stays current).
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
PYTHON="${VELORIN_PYTHON:-python3}"
exec "$PYTHON" - "$ROOT" <<'PY'
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
PRODUCT = ["app", "chain", "clipping", "codec", "core", "dsp", "dynamics", "engine", "fm", "model",
           "modules", "pages", "params", "platform", "settings", "web"]

# The settings record's own definition and construction: the settings types'
# headers (their setDefaults and applyMode keep the blocks' factory values)
# and the record's build and factory reset.
OWN = {
    "chain/ProcessorSettings.cpp",
    "dynamics/AgcEngineSettings.h",
    "dynamics/CompressorTypeSettings.h",
    "dynamics/LevelHistorySettings.h",
    "dynamics/MultibandSettings.h",
    "modules/fftdynamics/NoiseGateSettings.h",
}

# Writes that stay, each with its reason: file, a pattern (a regular
# expression) the line holds, why.
EXCEPTIONS = [
    # The codec's destination list: its clear and move of a slot run in a
    # load walk too (once the list was compacted, every count it loads
    # clears the slots above it), where no store walk follows before the
    # slots' rows read the block back; the codec's reset and copy keep the
    # block with the tree there (and give slots 30 to 99, which have no TTL
    # row, their TTL).
    ("codec/CorvexOutput.cpp", r"^(s\.(destinationOn|port|multicastTtl|ristOn|ristMode)\[|s\.(address|interfaceName|advancedUrl)\[n\]\[0\] = |copyText\(s\.)",
     "the destination list's reset and copy of a slot, run by the load walk too"),
]

files = sorted(p for d in PRODUCT if (root / d).is_dir() for p in (root / d).rglob("*")
               if p.suffix in (".h", ".cpp") and p.is_file())
text = {p: p.read_text(errors="replace") for p in files}

types = {"ProcessorSettings", "AgcEngineSettings", "AgcEngineSubSettings", "CompressorTypeSettings",
         "PeqBandSettings", "TrueBassBand"}
for t in text.values():
    types |= set(re.findall(r"FieldRow<(\w+)>", t))
record = text.get(root / "chain/ProcessorSettings.h", "")
start = record.find("struct alignas(64) ProcessorSettings {")
if start < 0:
    sys.exit("chain/ProcessorSettings.h: no ProcessorSettings record")
for m in re.finditer(r"^ {4}(\w+) +\w+(?:\[\w+\])?(?: *=[^;]*)?;", record[start:], re.M):
    types.add(m.group(1))
types -= {"B", "Block", "Record", "T", "uint8_t", "int32_t", "int64_t", "float", "double", "char", "bool",
          "AgcShapeDisplay"}
TYPES = "|".join(sorted(types, key=len, reverse=True))
DECLARED = re.compile(r"(?<![\w])(?<!const )(?:%s)\s*(?:\*|&)\s*(?:const\s+)?(\w+)" % TYPES)
OWNED = re.compile(r"(?:AlignedPtr|ZeroedBox|std::unique_ptr)<\s*(%s)\s*>\s*(\w+)" % TYPES)
DEDUCED = re.compile(r"auto\s*[*&]\s*(\w+)\s*=\s*[^;]*(?:SettingsBlock<|cfg\(|\bsettings\b)")
DEFINES = re.compile(r"^(?:struct|class)\s+(?:alignas\(\w+\)\s+)?(?:%s)\b[^;]*$" % TYPES, re.M)


MEMBER = re.compile(r"(?<![\w])(?<!const )(?:%s)\s*\*\s*(?:const\s+)?(\w+)\s*(?:=[^;,()]*)?;" % TYPES)


# Records of a settings type that are not the settings' blocks: a record an
# owning pointer outside the settings' own definitions holds (a chain's, a
# module's or a factory's record of its own, built and kept by its owner),
# and a pointer the code takes from such an owner (`= owner.get()`). The
# settings' blocks are ProcessorSettings' members and the records its
# blocks own, so an owning pointer to the whole record, or one a settings
# type's definition holds, stays a handle.
def kept_records(t, rel):
    if rel in OWN or DEFINES.search(t):
        return set()
    return {name for kind, name in OWNED.findall(t) if kind != "ProcessorSettings"}


KEPT_MEMBERS = set()
for p, t in text.items():
    if p.suffix == ".h":
        KEPT_MEMBERS |= kept_records(t, p.relative_to(root).as_posix())
FROM_KEPT = re.compile(r"\s*=\s*[^;{}]*?\b(\w+)\s*\.\s*get\s*\(\s*\)\s*[;)]")


def handles(path):
    names = set()
    twins = [twin for twin in {path, path.with_suffix(".h"), path.with_suffix(".cpp")} if twin in text]
    kept = set(KEPT_MEMBERS)
    for twin in twins:
        kept |= kept_records(text[twin], twin.relative_to(root).as_posix())
    for twin in twins:
        t = text[twin]
        for m in DECLARED.finditer(t):
            source = FROM_KEPT.match(t, m.end())
            if not (source and source.group(1) in kept):
                names.add(m.group(1))
        names |= {name for _, name in OWNED.findall(t) if name not in kept} | set(DEDUCED.findall(t))
    # Of the headers it includes, the members that point at a settings block.
    for header in re.findall(r'^#include "([^"]+)"', text[path], re.M):
        names |= set(MEMBER.findall(text.get(root / header, "")))
    return names


CALLS = ["publishField", "storeWhole", "storeReleased", "memcpy", "memmove", "memset", "sodium_memzero", "snprintf",
         "strcpy", "strncpy", "copyText"]
HELPER = re.compile(r"(?:auto\s+(\w+)\s*=\s*\[[^\]]*\]|\b(\w+))\s*\(\s*(?:\w+|auto)\s*&\s*(\w+)\s*,[^)]*\)\s*(?:->\s*\w+\s*)?\{")


def writers(source):
    names = list(CALLS)
    for m in HELPER.finditer(source):
        body = source[m.end():m.end() + 400]
        if re.search(r"\b(?:publishField|storeWhole)\s*\(\s*%s\b" % re.escape(m.group(3)), body):
            names.append(m.group(1) or m.group(2))
    return names


def code_of(line):
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//")[0]


found = []
for path in files:
    rel = path.relative_to(root).as_posix()
    if rel in OWN:
        continue
    alternatives = [re.escape(h) for h in sorted(handles(path))] + [r"cfg\([^()]*\)"]
    handle = r"(?<![\w.>])(?:%s)" % "|".join(alternatives)
    member = r"(?:\s*(?:->|\.)\s*\w+(?:\s*\[[^\]]*\])*)+"
    writes = [
        re.compile(handle + member + r"\s*(?:[-+*/|&^]|<<|>>)?=(?!=)"),
        re.compile(r"(?:\+\+|--)\s*" + handle + member),
        re.compile(handle + member + r"\s*(?:\+\+|--)"),
        re.compile(r"(?:^|[;{}]\s*)\*\s*" + handle + r"\s*=(?!=)"),
        re.compile(r"\b(?:%s)\s*\(\s*[&(]*\s*" % "|".join(writers(text[path])) + handle + r"(?!\w)"),
        re.compile(r"atomic_ref<[^>]*>\s*\(\s*" + handle + r"(?!\w)[^;]*\)\s*\.\s*store\s*\("),
    ]
    for number, line in enumerate(text[path].splitlines(), 1):
        code = code_of(line)
        if any(w.search(code) for w in writes):
            found.append((rel, number, line.strip()))

# A walker's own row that lives below walkers/ for the dependency direction:
# the function a write stands in is named in walkers/ (a walk calls it or a
# walker's rule table holds it) and in no other product file but its own
# source and header. Such a write is the walkers' and needs no exception; a
# function the pages or a module also call is not recognised.
walker_text = "\n".join(q.read_text(errors="replace") for q in sorted((root / "walkers").rglob("*"))
                        if q.suffix in (".h", ".cpp") and q.is_file()) if (root / "walkers").is_dir() else ""
DEFINITION = re.compile(r"^(?!(?:namespace|struct|class|enum|union|using|template|typedef|return|if|for|while|switch)\b)"
                        r"[A-Za-z_][\w:<>,*& ]*?\b(\w+)\s*\([^;]*$")


def enclosing_function(path, number):
    lines = text[path].splitlines()
    for i in range(number - 1, -1, -1):
        line = lines[i]
        if line.startswith("}"):
            return None
        m = DEFINITION.match(code_of(line))
        if m and not line.startswith(" "):
            return m.group(1)
    return None


def walkers_row(path, number):
    name = enclosing_function(path, number)
    if name is None or not re.search(r"\b%s\b" % re.escape(name), code_only(walker_text)):
        return None
    twins = {path.with_suffix(".h"), path.with_suffix(".cpp")}
    for other, t in text.items():
        if other not in twins and re.search(r"\b%s\b" % re.escape(name), code_only(t)):
            return None
    return name


CODE = {}


def code_only(source):
    if source not in CODE:
        CODE[source] = "\n".join(code_of(line) for line in source.splitlines())
    return CODE[source]


recognised = []
kept = []
for rel, number, line in found:
    name = walkers_row(root / rel, number)
    if name:
        recognised.append((rel, number, name))
    else:
        kept.append((rel, number, line))

used = set()
faults = []
for rel, number, line in kept:
    hit = [i for i, (f, pattern, _) in enumerate(EXCEPTIONS) if f == rel and re.search(pattern, line)]
    if hit:
        used.update(hit)
    else:
        faults.append(f"{rel}:{number}: a write into a settings block outside the walkers: {line}")
for i, (f, needle, why) in enumerate(EXCEPTIONS):
    if i not in used and (root / f).is_file():
        faults.append(f"exception matches no write: {f}: `{needle}` ({why})")
if faults:
    print("\n".join(faults))
    print(f"{len(faults)} faults")
    sys.exit(1)
rows = sorted({f"{rel}: {name}" for rel, _, name in recognised})
print(f"settings writes: {len(found)} outside walkers/: {len(recognised)} in walkers' rows "
      f"({'; '.join(rows) or 'none'}), {len(kept)} listed exceptions")
PY
