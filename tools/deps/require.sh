#!/usr/bin/env bash
# Usage: require.sh PACKAGE...
# Installs the Debian packages that are missing: with apt-get as root, through sudo otherwise. Where neither works it
# names the packages and fails, so that the caller stops with a clear reason.
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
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
"${sudo[@]}" apt-get -qq update >&2 || true
"${sudo[@]}" apt-get -qq install -y --no-install-recommends "${missing[@]}" >&2
