#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy; modules/.clang-tidy adds the private-state
# check) over C++ files of the tree:
#
#   scripts/clang-tidy.sh                 the .cpp files changed since the merge
#                                         base with main (else HEAD)
#   scripts/clang-tidy.sh FOLDER|FILE...  every .cpp file below each FOLDER, or FILE
#
# Uses build/compile_commands.json (configure build/ first; BUILD_DIR=... picks
# another build folder) and runs one clang-tidy per processor, at most
# JOBS=... (default 4). Exits 1 when clang-tidy reports anything. Not part of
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

# GCC-only warning flags of the compile commands are not clang's; -Werror
# (VELORIN_WERROR) would make clang's own warnings errors.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 1 "$tool" -p "$build_dir" --quiet --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
    --extra-arg=-fconstexpr-steps=100000000 \
    2>/dev/null >>"$log" || true
if grep -q 'warning:\|error:' "$log"; then
  cat "$log"
  echo "clang-tidy: $(grep -c 'warning:\|error:' "$log") finding(s) in ${#files[@]} file(s)" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} file(s) clean"
