#!/usr/bin/env bash
# Builds build/packages/velune-relay_<version>_amd64.deb from the relay binary of build/linux (built
# first if needed; optimised, its debug data stripped here), the units, relay.env and the guide.
# Usage: scripts/package-relay.sh [BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/linux/relay/velune-relay}
if [[ $# -eq 0 ]]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux -j2 --target velune-relay >/dev/null
fi
version=$(node -p "require('./package.json').version")
arch=$(dpkg --print-architecture)
out=build/packages
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 0755 "$root"

install -D -m 0755 "$binary" "$root/usr/bin/velune-relay"
strip --strip-unneeded --remove-section=.comment "$root/usr/bin/velune-relay"
install -D -m 0644 relay/deploy/velune-relay.service "$root/usr/lib/systemd/system/velune-relay.service"
install -D -m 0644 relay/deploy/velune-relay@.service "$root/usr/lib/systemd/system/velune-relay@.service"
install -D -m 0640 relay/deploy/relay.env "$root/etc/velune-relay/relay.env"
install -D -m 0644 relay/README.md "$root/usr/share/doc/velune-relay/README.md"
install -d -m 0755 "$root/DEBIAN"
install -m 0755 relay/deploy/postinst relay/deploy/prerm relay/deploy/postrm "$root/DEBIAN/"
echo /etc/velune-relay/relay.env >"$root/DEBIAN/conffiles"

# The libraries the binary links, as the packages that hold them.
depends=$(objdump -p "$root/usr/bin/velune-relay" | awk '/NEEDED/ { print $2 }' | while read -r lib; do
  dpkg -S "*/$lib" | head -1 | cut -d: -f1
done | sort -u | while read -r pkg; do
  echo "$pkg (>= $(dpkg-query -W -f='${Version}' "$pkg" | sed 's/-[^-]*$//'))"
done | paste -sd, - | sed 's/,/, /g')

cat >"$root/DEBIAN/control" <<CONTROL
Package: velune-relay
Version: $version
Architecture: $arch
Maintainer: Velune <velune@localhost>
Section: net
Priority: optional
Depends: adduser, $depends
Installed-Size: $(du -ks "$root" | cut -f1)
Description: blind relay that a couple's Velune devices synchronise through
 Keeps encrypted snapshots, invitations and photos for many couples, in SQLite
 or in one PostgreSQL database shared by several processes, and never sees a
 key or a clear text. Settings in /etc/velune-relay/relay.env.
CONTROL

mkdir -p "$out"
deb="$out/velune-relay_${version}_${arch}.deb"
fakeroot dpkg-deb --build --root-owner-group "$root" "$deb" >/dev/null
echo "$deb"
