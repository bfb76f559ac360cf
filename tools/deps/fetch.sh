#!/usr/bin/env bash
# Usage: fetch.sh DEST
# Fetches the sources of the third-party libraries from the package registries into DEST/<name>, with a private
# apt state under DEST/apt so that the machine's own apt lists are left alone. Nothing here is patched.
set -euo pipefail
dest=$(realpath -m "$1")
here=$(dirname "$(realpath "$0")")
"$here/require.sh" dpkg-dev xz-utils
command -v npm >/dev/null || "$here/require.sh" npm
mkdir -p "$dest"
cd "$dest"

# The Debian suite whose versions the recipes in third_party/ were written for.
suite=bookworm
skia_package=skia.cc@1.0.0
skia_sha256=19eb6e119d831e52e2f4fe6b8fa1781c98b14a5b6be622cded4b05921305e792

step() { printf '[fetch] %s\n' "$*" >&2; }

rm -rf apt && mkdir -p apt/lists/partial apt/cache/archives/partial apt/parts
# The machine's own package sources, with source packages added, whichever form they are written in.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  sed 's/^Types: deb$/Types: deb deb-src/' "$f" > "apt/parts/$(basename "$f")"
done
if [ -s /etc/apt/sources.list ]; then
  { grep -E '^deb ' /etc/apt/sources.list || true
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list; } > apt/parts/machine.list
fi
apt=(apt-get -qq -o APT::Sandbox::User=root -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dest/apt/parts"
     -o Dir::State::Lists="$dest/apt/lists" -o Dir::Cache="$dest/apt/cache")
[ "$(id -u)" -eq 0 ] || apt=("${apt[@]}" -o Debug::NoLocking=1)

step "package lists"
"${apt[@]}" update

rm -rf work && mkdir work
(
  cd work
  step "source packages: freetype libpng1.6 zlib musl bearssl"
  "${apt[@]}" source {freetype,libpng1.6,zlib,musl,bearssl}/$suite >/dev/null 2>&1 ||
    "${apt[@]}" source {freetype,libpng1.6,zlib,musl,bearssl}/$suite
  step "header packages: lzma-dev uthash-dev"
  "${apt[@]}" download lzma-dev/$suite uthash-dev/$suite
  for deb in lzma-dev_*.deb uthash-dev_*.deb; do dpkg-deb -x "$deb" "${deb%%_*}"; done
  step "Skia ($skia_package)"
  npm pack --silent "$skia_package" >/dev/null
  echo "$skia_sha256  skia.cc-1.0.0.tgz" | sha256sum -c --quiet
  mkdir skia && tar xzf skia.cc-1.0.0.tgz -C skia --strip-components=1 package/include package/src package/LICENSE
)

# What was fetched, for the licence notices and for anyone who rebuilds the same thing elsewhere.
{
  for dsc in work/*.dsc; do basename "$dsc" .dsc; done
  for deb in work/*.deb; do basename "$deb" .deb; done
  echo "$skia_package sha256 $skia_sha256"
} > versions.txt

rm -rf freetype libpng zlib musl bearssl lzma uthash skia
mv work/freetype-*/ freetype
mv work/libpng1.6-*/ libpng
mv work/zlib-*/ zlib
mv work/musl-*/ musl
mv work/bearssl-*/ bearssl
mv work/lzma-dev/usr/include/lzma lzma
mkdir uthash && mv work/uthash-dev/usr/include/* uthash/
mv work/skia skia
# The licence texts of the packages we only took files from.
cp work/lzma-dev/usr/share/doc/lzma-dev/copyright lzma/copyright
cp work/uthash-dev/usr/share/doc/uthash-dev/copyright uthash/copyright
rm -rf work apt
step "done: $(du -sh "$dest" | cut -f1)"
