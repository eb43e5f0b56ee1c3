#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy; modules/.clang-tidy and dynamics/.clang-tidy
# add the private-state check) over C++ files of the tree and the tree's own
# headers they include:
#
#   scripts/clang-tidy.sh                 the .cpp files changed since the merge
#                                         base with main (else HEAD)
#   scripts/clang-tidy.sh FOLDER|FILE...  every .cpp file below each FOLDER, or FILE
#
# Uses build/compile_commands.json (configure build/ first; BUILD_DIR=... picks
# another build folder) and runs one clang-tidy per processor, at most
# JOBS=... (default 4). A header's finding is reported once, however many
# files include it. Exits 1 when clang-tidy reports anything. Not part of
# CI: a whole folder takes minutes. Needs clang-tidy (Debian: clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build}"
jobs="${JOBS:-4}"
tool=clang-tidy
command -v "$tool" >/dev/null || tool=clang-tidy-14
command -v "$tool" >/dev/null || { echo "clang-tidy.sh: clang-tidy is missing (apt-get install clang-tidy)" >&2; exit 2; }
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "clang-tidy.sh: $build_dir/compile_commands.json is missing; configure $build_dir first" >&2
  exit 2
fi

files=()
if [ $# -eq 0 ]; then
  if git rev-parse --verify -q main >/dev/null; then base="$(git merge-base HEAD main)"; else base=HEAD; fi
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' ':!build*/**')
else
  for target in "$@"; do
    if [ -d "$target" ]; then
      mapfile -t -O ${#files[@]} files < <(git ls-files -- "$target" | grep '\.cpp$')
    else
      files+=("$target")
    fi
  done
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no C++ files to check"
  exit 0
fi

# clang-tidy sees headers by absolute path: the filter names the tree's own
# folders below its root (as the compile commands spell it, or with its
# links resolved), which leaves out system headers and build/.
folders='app|bench|chain|clipping|codec|core|dsp|dynamics|engine|fm|fuzz|model|modules|pages|params|platform|settings|tests|walkers|web'
root_re() { printf '%s' "$1" | sed 's/[][\.^$*+?(){}|]/\\&/g'; }
header_filter="^($(root_re "$(pwd)")|$(root_re "$(pwd -P)"))/($folders)/"

# GCC-only warning flags of the compile commands are not clang's; -Werror
# (VELORIN_WERROR) would make clang's own warnings errors.
log="$(mktemp)"
trap 'rm -f "$log" "$log.unique"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 1 "$tool" -p "$build_dir" --quiet --header-filter="$header_filter" \
    --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
    --extra-arg=-fconstexpr-steps=100000000 \
    2>/dev/null >>"$log" || true
# One block per finding (its line, the source lines and notes after it); a
# header's block comes once per file that includes it: keep the first.
awk '/^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { keep = !seen[$0]++ } keep' "$log" >"$log.unique"
count="$(grep -c '^[^ ].*:[0-9]*:[0-9]*: \(warning\|error\): ' "$log.unique" || true)"
if [ "$count" -gt 0 ]; then
  cat "$log.unique"
  echo "clang-tidy: $count finding(s) in ${#files[@]} file(s) and the headers they include" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} file(s) and the headers they include clean"
