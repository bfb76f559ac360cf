#!/usr/bin/env bash
# Builds the PPPoE concentrator that the machine test runs as a second guest: Debian's kernel, pppoe-server and
# pppd in a small initramfs, with dnsmasq and nginx to answer inside the session. Everything is fetched with apt-get
# download into the shared cache, once.
# Usage: build_peer.sh CACHE_DIR [DEB_DIR]   (writes CACHE_DIR/vmlinuz and CACHE_DIR/peer.cpio; the packages go
# to DEB_DIR, by default CACHE_DIR/debs)
set -euo pipefail
cache=$1
debs=${2:-$cache/debs}
here=$(cd "$(dirname "$0")" && pwd)
fresh() { [[ -f $cache/peer.cpio && $cache/peer.cpio -nt $here/init && $cache/peer.cpio -nt $0 ]]; }
fresh && exit 0
mkdir -p "$cache" "$debs"
# Test processes that start side by side build one at a time, and the second finds the first one's result.
exec 9>"$debs.lock"
flock 9
fresh && exit 0
kernel=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ {print $2; exit}')
(cd "$debs" && ls "${kernel}"_*.deb >/dev/null 2>&1 ||
  apt-get download -q "$kernel" ppp pppoe busybox-static libpcap0.8 >/dev/null)
(cd "$debs" && ls dnsmasq-base_*.deb >/dev/null 2>&1 || apt-get download -q dnsmasq-base >/dev/null)
(cd "$debs" && ls nginx_*.deb >/dev/null 2>&1 || apt-get download -q nginx >/dev/null ||
  { apt-get -qq update && apt-get download -q nginx >/dev/null; })
# The libraries that the programs need come along too: a machine with none of them installed builds the same peer.
(cd "$debs" && ls .libraries >/dev/null 2>&1 || {
  apt-cache depends --no-recommends --no-suggests ppp pppoe libpcap0.8 dnsmasq-base nginx |
    awk '/^ *Depends: [a-z]/ {print $2}' | sort -u | grep -v -x -e ppp -e pppoe -e libpcap0.8 -e dnsmasq-base -e nginx |
    xargs apt-get download -q >/dev/null && touch .libraries; })
rm -rf "$cache/x" "$cache/root"
mkdir -p "$cache/x" "$cache/root"
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$cache/x"; done
x=$cache/x
root=$cache/root
version=$(ls "$x/lib/modules")
cp "$x/boot/vmlinuz-$version" "$cache/vmlinuz"

mkdir -p "$root"/{bin,sbin,usr/sbin,etc/ppp,proc,sys,dev,tmp,var/run,var/log,var/lib/misc,lib/modules}
cp "$x/bin/busybox" "$root/bin/busybox"
for tool in pppd pppoe pppoe-server dnsmasq nginx; do cp "$x/usr/sbin/$tool" "$root/usr/sbin/"; done
# The programs' libraries, from the deb where it has them and from this (same) distribution otherwise.
for tool in pppd pppoe pppoe-server dnsmasq nginx; do
  found=$(LD_LIBRARY_PATH=$x/usr/lib/x86_64-linux-gnu:$x/lib/x86_64-linux-gnu ldd "$x/usr/sbin/$tool")
  if grep -q "not found" <<<"$found"; then echo "build_peer: $tool lacks $(grep 'not found' <<<"$found")" >&2; exit 1; fi
  awk '/=> \// {print $3} /^[ \t]*\/lib64\// {print $1}' <<<"$found"
done | sort -u | while read -r lib; do
  mkdir -p "$root$(dirname "${lib#$x}")"
  cp -L "$lib" "$root${lib#$x}"
done
mkdir -p "$root/usr/lib/pppd"
cp -r "$x/usr/lib/pppd/." "$root/usr/lib/pppd/"
for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci failover net_failover \
              virtio_net slhc ppp_generic ppp_async; do
  find "$x/lib/modules/$version" -name "$module.ko*" -exec cp {} "$root/lib/modules/" \;
done
echo "root:x:0:0:root:/:/bin/sh" > "$root/etc/passwd"
echo "root:x:0:" > "$root/etc/group"
printf 'user * secret *\n' > "$root/etc/ppp/pap-secrets"
printf 'user * secret *\n' > "$root/etc/ppp/chap-secrets"
chmod 600 "$root"/etc/ppp/*-secrets
touch "$root/etc/ppp/options"
cp "$here/init" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) > "$cache/peer.cpio.part"
mv "$cache/peer.cpio.part" "$cache/peer.cpio"
rm -rf "$cache/x" "$cache/root"
