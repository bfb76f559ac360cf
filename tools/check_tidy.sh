#!/usr/bin/env bash
# Usage: tools/check_tidy.sh [BUILD-DIR] [FILE-REGEX]
# Runs clang-tidy with the checks of .clang-tidy over our sources and host tests, from the compile database of a
# built tree (default `build`: the generated headers must be there), and fails when any check reports. It takes the best part of an hour on 6
# cores, so `./test` leaves it out; run it before a large change lands, or give a regex (`engine/text/`) for the
# files that a change touched. A finding that is wrong for its line carries NOLINT(check-name) with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter=${2:-'/(common|platform|engine|post|toolkit|gui|update|driver|board|tests)/'}
[ -f "$build/compile_commands.json" ] || { echo "error: build first (cmake --preset default, cmake --build build)" >&2; exit 1; }
command -v run-clang-tidy >/dev/null || tools/deps/require.sh clang-tidy
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The database lists the assembly files that carry fonts and pictures as well; only C and C++ go to clang-tidy.
run-clang-tidy -p "$build" -j "${KOVA_JOBS:-6}" -quiet "^(?=.*\.(c|cc|cpp)$).*($filter)" >"$log" 2>&1 || true
# Only our own files count: a third-party header's findings are not ours to mend.
if sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | grep -v -e '/third_party/' -e '/kova-setup/deps-' |
  sort -u | tee /dev/stderr | grep -q .; then
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: clean"
