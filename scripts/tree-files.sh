#!/usr/bin/env bash
# Prints the tree's files, NUL-separated and relative to its top, all but
# build/: in a git checkout, the tracked files and the untracked ones git
# does not ignore; otherwise (a copy inside another checkout's build/
# included), every file.
#   scripts/tree-files.sh [TREE]      (default: this script's tree)
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd -P)"
if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  git -C "$root" ls-files -z --cached --others --exclude-standard
else
  (cd "$root" && find . -path ./build -prune -o -type f -printf '%P\0')
fi | grep -zv '^build/'
