#!/usr/bin/env bash
# Checks or applies the house style (.clang-format) on the lines a change
# touches, never on the untouched rest of a file.
#
#   scripts/clang-format.sh [--check] [BASE]
#
# The change is everything from BASE (default: the merge base with the branch
# main, else HEAD) to the working tree: committed, staged and unstaged. With
# --check nothing is written; the differences are printed and the exit status
# is 1 when there are any. Without it the touched lines are reformatted in
# place. Needs clang-format (Debian: clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -gt 0 ]; then
  base="$1"
elif git rev-parse --verify -q main >/dev/null; then
  base="$(git merge-base HEAD main)"
else
  base=HEAD
fi

tool=git-clang-format
command -v "$tool" >/dev/null || tool=git-clang-format-14
command -v "$tool" >/dev/null || { echo "clang-format.sh: git-clang-format is missing (apt-get install clang-format)" >&2; exit 2; }

# Sources of our own: generated files live in the build folders, third-party
# code is not in the tree.
mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' '*.inc' ':!build*/**')
# New files git does not track yet are new as a whole.
mapfile -t fresh < <(git ls-files --others --exclude-standard -- '*.cpp' '*.h' '*.inc')
if [ ${#files[@]} -eq 0 ] && [ ${#fresh[@]} -eq 0 ]; then
  echo "clang-format: no changed C++ files since $base"
  exit 0
fi
formatter=clang-format
command -v "$formatter" >/dev/null || formatter=clang-format-14

if [ "$check" -eq 1 ]; then
  out=""
  if [ ${#files[@]} -gt 0 ]; then
    out="$("$tool" --quiet --diff "$base" -- "${files[@]}" || true)"
    if [ "$out" = "no modified files to format" ] || [ "$out" = "clang-format did not modify any files" ]; then
      out=""
    fi
  fi
  for f in "${fresh[@]}"; do
    if ! "$formatter" --dry-run --Werror "$f" 2>/dev/null; then
      out+=$'\n'"$f (new file): $("$formatter" "$f" | diff "$f" - | grep -c '^[<>]' || true) line(s) differ"
    fi
  done
  if [ -z "$out" ]; then
    echo "clang-format: $((${#files[@]} + ${#fresh[@]})) changed file(s) clean"
    exit 0
  fi
  printf '%s\n' "$out"
  exit 1
fi
if [ ${#files[@]} -gt 0 ]; then
  "$tool" --quiet -f "$base" -- "${files[@]}"
fi
for f in "${fresh[@]}"; do
  "$formatter" -i "$f"
done
