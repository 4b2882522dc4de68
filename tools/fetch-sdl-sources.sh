#!/usr/bin/env bash
# Fetches the source packages of the four SDL libraries the game links, and
# of zlib, which its picture check inflates with, at the versions Debian 12
# ships, checks every file against its .dsc and unpacks each into
# build/sdl-sources/<library>/. The Windows, the web and the portable Linux
# builds all build from these trees.
#
# apt is pointed at a sources list (Debian 12's main and its security
# updates) and lists folder of its own under build/sdl-sources/apt, so the
# machine's apt configuration stays as it is. A second run with the trees of
# these versions already unpacked does nothing; a tree of another version is
# fetched again.
#
# Usage: tools/fetch-sdl-sources.sh [--versions]
#   --versions: only lists the packages and versions, one a line
# Environment: PLIMBO_DEBIAN_MIRROR (default http://deb.debian.org/debian),
#   PLIMBO_DEBIAN_SECURITY_MIRROR (default http://deb.debian.org/debian-security)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$root/build/sdl-sources"
mirror=${PLIMBO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${PLIMBO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# source package, version, the folder the unpacked tree gets. zlib's
# security update mends crc32.c, which the game links.
packages=(
  "libsdl2 2.26.5+dfsg-1 SDL2"
  "libsdl2-image 2.6.3+dfsg-1 SDL2_image"
  "libsdl2-mixer 2.6.2+dfsg-2 SDL2_mixer"
  "libsdl2-gfx 1.0.4+dfsg-4 SDL2_gfx"
  "zlib 1:1.2.13.dfsg-1+deb12u1 zlib"
)

fail() { echo "fetch-sdl-sources: $*" >&2; exit 1; }

if [ "${1:-}" = --versions ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# unpacked PACKAGE VERSION FOLDER: the folder holds that version's tree,
# whose marker names the package and version.
unpacked() {
  [ "$(cat "$out/$3/.unpacked" 2>/dev/null)" = "$1 $2" ]
}

all_unpacked() {
  local entry package version folder
  for entry in "${packages[@]}"; do
    read -r package version folder <<<"$entry"
    unpacked "$package" "$version" "$folder" || return 1
  done
}

if all_unpacked; then
  echo "SDL sources already fetched and verified in $out"
  exit 0
fi

for tool in apt-get dpkg-source sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages apt, dpkg-dev, coreutils)"
done
[ -r "$keyring" ] || fail "$keyring is missing (Debian package debian-archive-keyring)"

apt_state="$out/apt"
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/sources.list.d" "$out/downloads"
{
  echo "deb-src [signed-by=$keyring] $mirror bookworm main"
  echo "deb-src [signed-by=$keyring] $security_mirror bookworm-security main"
} >"$apt_state/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_state/sources.list"
  -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
  -o "Dir::State::Lists=$apt_state/lists"
  -o "Dir::Cache=$apt_state/cache"
  -o "APT::Sandbox::User=root"
)

echo "Reading Debian 12's source indexes from $mirror and $security_mirror into $apt_state"
apt-get "${apt_options[@]}" -qq update

# checked_files DSC: the "size sha256 name" lines of the .dsc's Checksums-Sha256 field.
checked_files() {
  awk '/^Checksums-Sha256:/ { inside = 1; next } /^[^ ]/ { inside = 0 } inside && NF == 3 { print $2, $1, $3 }' "$1"
}

for entry in "${packages[@]}"; do
  read -r package version folder <<<"$entry"
  unpacked "$package" "$version" "$folder" && continue
  downloads="$out/downloads/$package"
  mkdir -p "$downloads"
  echo "Downloading $package $version"
  # apt verifies the .dsc against the signed index; a file the archive no
  # longer serves makes it stop, and what it has fetched so far stays.
  (cd "$downloads" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version") \
    || echo "  apt-get source stopped early; checking what it fetched"
  dsc="$downloads/${package}_${version#*:}.dsc"
  [ -f "$dsc" ] || fail "$package: no .dsc was downloaded"

  missing_debian_tarball=""
  while read -r size sha256 name; do
    file="$downloads/$name"
    if [ ! -f "$file" ]; then
      case "$name" in
        *.debian.tar.*) missing_debian_tarball=$name; continue ;;
        *) fail "$package: $name listed in the .dsc was not downloaded" ;;
      esac
    fi
    [ "$(stat -c %s "$file")" = "$size" ] || fail "$package: $name has the wrong size"
    echo "$sha256  $file" | sha256sum --check --quiet - || fail "$package: $name does not match the .dsc"
    echo "  $name matches the .dsc"
  done < <(checked_files "$dsc")

  rm -rf "${out:?}/$folder"
  if [ -z "$missing_debian_tarball" ]; then
    echo "Unpacking $package with Debian's patches into $out/$folder"
    dpkg-source --no-check -x "$dsc" "$out/$folder" >/dev/null
    rm -f "$out"/*.orig.tar.*  # dpkg-source leaves links to the tarballs beside the tree
  else
    # The archive does not serve this package's Debian tarball; the verified
    # upstream tarball alone is the library's own source as released.
    echo "  $missing_debian_tarball is not served by the archive: using the verified upstream tarball alone"
    orig=$(checked_files "$dsc" | awk '$3 ~ /\.orig\.tar\./ { print $3 }')
    [ -n "$orig" ] || fail "$package: the .dsc names no upstream tarball"
    mkdir -p "$out/$folder"
    tar -xf "$downloads/$orig" -C "$out/$folder" --strip-components=1
  fi
  echo "$package $version" >"$out/$folder/.unpacked"
done

echo "SDL sources fetched and verified in $out"
