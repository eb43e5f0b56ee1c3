#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer.

The layers, bottom to top, are listed in LAYERS; a folder may include its own
headers and those of any layer below it, never one above. Run with the source
root as the only argument; exits 1 and lists every upward include it finds.

With --doc FILE it checks instead that the folder table of FILE (the first
table of its "## Folders" section, docs/ARCHITECTURE.md) names the layers in
this order, one folder a row, so that the page and the check cannot drift.
"""
import pathlib
import re
import sys

LAYERS = [
    "platform",
    "core",
    "dsp",
    "settings",
    "dynamics",
    "fm",
    "clipping",
    "codec",
    "modules",
    "chain",
    "engine",
    "model",
    "params",
    "pages",
    "walkers",
    "web",
    "app",
]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    parts = pathlib.PurePosixPath(path).parts
    if not parts:
        return None
    name = parts[0]
    return name if name in RANK else None


FOLDER_CELL = re.compile(r"^\|\s*`([^`]+?)/?`\s*\|")


def documented_layers(text):
    """The folders of the first table of the "## Folders" section, in order."""
    folders = []
    in_section = False
    in_table = False
    for line in text.splitlines():
        if line.startswith("## "):
            if in_section:
                break
            in_section = line.startswith("## Folders")
            continue
        if not in_section:
            continue
        if line.startswith("|"):
            in_table = True
            match = FOLDER_CELL.match(line)
            if match:
                folders.append(match.group(1))
        elif in_table:
            break
    return folders


def check_doc(path):
    folders = documented_layers(pathlib.Path(path).read_text())
    if folders == LAYERS:
        print(f"layering: {path} lists the {len(LAYERS)} layers in order")
        return 0
    print(f"{path}: the folder table lists {', '.join(folders) or 'no folders'}")
    print(f"the layers bottom to top are {', '.join(LAYERS)}")
    return 1


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--doc":
        return check_doc(sys.argv[2])
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    for layer in LAYERS:
        folder = root / layer
        if not folder.is_dir():
            continue
        for source in sorted(folder.rglob("*")):
            if source.suffix not in (".h", ".cpp", ".inc"):
                continue
            rel = source.relative_to(root).as_posix()
            own = layer_of(rel)
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = layer_of(match.group(1))
                if target is not None and RANK[target] > RANK[own]:
                    faults.append(f"{rel}:{number}: {own} includes {match.group(1)} of the higher layer {target}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} upward include(s); layers bottom to top: {', '.join(LAYERS)}")
        return 1
    print("layering: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
