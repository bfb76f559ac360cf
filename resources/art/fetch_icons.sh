#!/usr/bin/env bash
# Usage: fetch_icons.sh DEST VERSION SHA256
# Takes the Lucide line icons (npm lucide-static) into DEST/icons, once for every clone: `npm pack` only, checked
# against its SHA-256; nothing of the package runs.
set -euo pipefail
dest=$1 version=$2 sha256=$3
[ -e "$dest/done" ] && exit 0
command -v npm >/dev/null || "$(dirname "$(realpath "$0")")/../../tools/deps/require.sh" npm
rm -rf "$dest" && mkdir -p "$dest/work"
cd "$dest/work"
npm pack --silent "lucide-static@$version" >/dev/null
echo "$sha256  lucide-static-$version.tgz" | sha256sum -c --quiet
mkdir ../icons
tar xzf "lucide-static-$version.tgz" -C ../icons --strip-components=2 package/icons
tar xzf "lucide-static-$version.tgz" -C .. --strip-components=1 package/LICENSE
cd .. && rm -rf work && touch done
