#!/usr/bin/env bash
# Usage: require.sh PACKAGE...
# Installs the Debian packages that are missing: with apt-get as root, through sudo otherwise. Where neither works it
# names the packages and fails, so that the caller stops with a clear reason.
set -euo pipefail
lacking() {
  missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
  done
}
lacking "$@"
[ ${#missing[@]} -eq 0 ] && exit 0
# Tests that run side by side may ask at the same moment: one installs at a time, and the next looks again.
exec 9>"${TMPDIR:-/tmp}/kova-require.lock"
flock 9
lacking "$@"
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo)
elif command -v sudo >/dev/null && [ -t 0 ]; then
  sudo=(sudo)
else
  echo "error: these packages are needed: ${missing[*]} (install them with apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -qq -o DPkg::Lock::Timeout=600 update >&2 || true
"${sudo[@]}" apt-get -qq -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}" >&2
