#!/usr/bin/env bash
# Fails when one of our C++ files is not laid out as .clang-format says, and names it.
# `tools/check_format.sh --fix` lays them out instead. Third-party code keeps its own layout.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -z -- '*.cpp' '*.h' '*.cc' '*.hpp' \
      ':!:third_party/' ':!:tools/deps/' ':!:build/'
  else
    find . \( -path ./build -o -path ./third_party -o -path ./tools/deps -o -path ./.git \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) -print0
  fi
}
# Files that are listed but deleted in the work tree are skipped.
list | while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 -r -n 50 -P "${KOVA_JOBS:-8}" clang-format --style=file "${mode[@]}"
