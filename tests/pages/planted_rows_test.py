#!/usr/bin/env python3
"""Page rows that repeat their field's table row stop the compile.

    planted_rows_test.py COMPILE_COMMANDS PAGE_SOURCE PLANTED_SOURCE

Compiles PLANTED_SOURCE with the compiler, flags and include paths the
build uses for PAGE_SOURCE (a page file, from COMPILE_COMMANDS) once as it
stands, which must compile, and once per plant, each of which must fail
with the error of a row that repeats its table row and with no other error.
"""
import json
import pathlib
import shlex
import subprocess
import sys

MESSAGE = "thePageRowRepeatsItsTableRow"
PLANTS = [
    ("a field row with a key of its own", "PLANT_KEY"),
    ("a field row with a range of its own", "PLANT_RANGE"),
    ("a field row with a key, in a table made at run time", "PLANT_KEY_IN_A_TABLE_MADE_AT_RUN_TIME"),
    ("a loop row of fields with a range of its own", "PLANT_LOOP_RANGE"),
    ("a control row with a key of its own", "PLANT_CONTROL_KEY"),
    ("a text row with a key of its own", "PLANT_TEXT_KEY"),
    ("a text row with a length of its own", "PLANT_TEXT_LENGTH"),
]


def compile_command(commands, page_source):
    """The page file's command, without its output and source."""
    target = pathlib.Path(page_source).resolve()
    for entry in json.loads(pathlib.Path(commands).read_text()):
        if pathlib.Path(entry["directory"], entry["file"]).resolve() == target:
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            kept = []
            skip = False
            for arg in args:
                if skip:
                    skip = False
                elif arg in ("-o", "-c"):
                    skip = True
                elif arg != str(target) and arg != entry["file"]:
                    kept.append(arg)
            return entry["directory"], kept
    raise SystemExit(f"{page_source} is not in {commands}")


def run(directory, command, source, define):
    args = command + ["-fsyntax-only", source] + ([f"-D{define}"] if define else [])
    done = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    return done.returncode, done.stderr


def main():
    commands, page_source, planted = sys.argv[1:4]
    planted = str(pathlib.Path(planted).resolve())
    directory, command = compile_command(commands, page_source)
    faults = []
    status, output = run(directory, command, planted, None)
    if status != 0:
        faults.append(f"the table without a plant does not compile:\n{output}")
    for what, define in PLANTS:
        status, output = run(directory, command, planted, define)
        errors = [line for line in output.splitlines() if "error:" in line]
        if status == 0:
            faults.append(f"{what} ({define}) compiles")
        elif not errors or any(MESSAGE not in line for line in errors):
            faults.append(f"{what} ({define}) fails otherwise than by {MESSAGE}:\n" + "\n".join(errors or [output]))
        else:
            print(f"planted rows: {what} stops the compile")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
