#!/usr/bin/env bash
# Publishes Debian packages into an apt repository that any static web
# server or file host can serve, made with apt-ftparchive and signed with
# GnuPG:
#
#   pool/main/p/plimbo/NAME_VERSION_ARCH.deb   every version ever published
#   dists/stable/main/binary-ARCH/Packages(.gz) the packages of each architecture
#   dists/stable/Release, InRelease, Release.gpg
#   plimbo-archive-keyring.gpg, .asc            the public key that signs it
#
# REPOSITORY may be empty, or hold an earlier release's repository (the
# previous dist/apt, or a copy of the published one). Such a repository is
# checked first (tools/lib/check-apt-repository.py): its InRelease must be
# signed by one of the signing keys, and every list and every pool file
# must match the checksums that signature vouches for, with no file beside
# them; anything else is refused, naming the file, before anything is
# written. Its pool then stays as it is, the packages join it, and the lists
# and the Release are written anew over the whole pool, so apt sees every
# version and upgrades to the newest. A file already in the pool is never
# replaced: publishing the same package again is fine, other bytes under the
# same name are refused (apt would refuse them too, having the first one's
# checksum), and so are two different files with one name in one run, and
# a file that apt-ftparchive cannot list as a package.
#
# The lists and the Release depend only on the packages and on
# SOURCE_DATE_EPOCH (the Release's Date); the signatures are the only files
# that differ between two runs. Every folder is 0755 and every file 0644,
# whatever the umask or the modes an earlier repository came with.
#
# Usage: tools/publish-apt.sh REPOSITORY DEB...
# Environment: PLIMBO_SIGNING_KEY, the signing key's fingerprint, its secret
#   part in the GnuPG keyring (GNUPGHOME as usual); while a key is replaced,
#   two fingerprints (space-separated): apt takes a Release signed by any
#   key its keyring holds. SOURCE_DATE_EPOCH.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "publish-apt: $*" >&2; exit 1; }

[ "$#" -ge 2 ] || fail "usage: $0 REPOSITORY DEB..."
repository=$1
shift
debs=()
for deb in "$@"; do
  [ -f "$deb" ] || fail "no package $deb"
  debs+=("$(realpath "$deb")")
done
key=${PLIMBO_SIGNING_KEY:-}
[ -n "$key" ] || fail "PLIMBO_SIGNING_KEY is not set: apt refuses a repository without a signature"
[ -n "${SOURCE_DATE_EPOCH:-}" ] || fail "SOURCE_DATE_EPOCH is not set: it dates the Release"
for tool in apt-ftparchive gpg gpgv dpkg-deb gzip /usr/bin/python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh release)"
done
source "$root/tools/lib/signing-keys.sh"
read_signing_keys "$key"

suite=stable
component=main
umask 022
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# An earlier repository is published into only once it holds exactly what
# its signature vouches for; the signing keys' public part verifies it, so
# that the key that signs this release vouches for what it re-signs.
if [ -n "$(ls -A "$repository" 2>/dev/null)" ]; then
  keyring="$scratch/keyring.gpg"
  gpg --batch --export "${keys[@]}" >"$keyring"
  echo "Checking the repository in $repository against its InRelease, with the keys $key"
  /usr/bin/python3 "$root/tools/lib/check-apt-repository.py" "$repository" "$keyring" ||
    fail "$repository is not published into: it is not as its signature says (above)"
fi
mkdir -p "$repository"
cd "$repository"

# Each package's place in the pool, all checked before any is added, so
# that a refusal leaves the repository as it was.
targets=()
declare -A source_of=()
for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  # The pool's folder is the package's first letter, as in Debian's archive.
  target="pool/$component/${package:0:1}/$package/${package}_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb"
  if [ -e "$target" ] && ! cmp -s "$deb" "$target"; then
    fail "$target is already published with other bytes; a version is published once (raise it)"
  fi
  if [ -n "${source_of[$target]:-}" ] && ! cmp -s "$deb" "${source_of[$target]}"; then
    fail "$deb and ${source_of[$target]} are two different files for $target; a version is published once"
  fi
  # apt-ftparchive skips a file it cannot read as a package (one without
  # its data member, say) with an error and a status of 0: it would lie in
  # the pool, listed nowhere, and the run would end as if published.
  if ! apt-ftparchive packages "$deb" >"$scratch/listed" 2>"$scratch/errors" || [ ! -s "$scratch/listed" ] ||
    grep -q '^E:' "$scratch/errors"; then
    fail "$deb is no package apt can list: $(tr '\n' ' ' <"$scratch/errors")"
  fi
  source_of[$target]=$deb
  targets+=("$target")
done
for i in "${!debs[@]}"; do
  target=${targets[$i]}
  if [ -e "$target" ]; then
    echo "  $target: already published"
  else
    mkdir -p "$(dirname "$target")"
    cp "${debs[$i]}" "$target.new"
    chmod 0644 "$target.new"
    mv "$target.new" "$target"
    echo "  $target: added"
  fi
done

# Every architecture that has a package in the pool.
architectures=$(find pool -name '*.deb' -printf '%f\n' | sed 's/.*_\([^_]*\)\.deb$/\1/' | LC_ALL=C sort -u | paste -sd' ' -)
rm -rf "dists/$suite"
for arch in $architectures; do
  lists="dists/$suite/$component/binary-$arch"
  mkdir -p "$lists"
  # One package at a time, in a fixed order: on a folder, apt-ftparchive
  # lists them in the order the file system gives.
  find pool -name "*_$arch.deb" | LC_ALL=C sort -V | while read -r deb; do
    apt-ftparchive packages "$deb"
  done >"$lists/Packages"
  gzip -9 -n -c "$lists/Packages" >"$lists/Packages.gz"
done

# Each file's own checksums, for the Release to list; apt-ftparchive sorts
# them itself.
release=$(LC_ALL=C apt-ftparchive \
  -o APT::FTPArchive::Release::Origin=PLIMBO \
  -o APT::FTPArchive::Release::Label=PLIMBO \
  -o APT::FTPArchive::Release::Suite="$suite" \
  -o APT::FTPArchive::Release::Codename="$suite" \
  -o APT::FTPArchive::Release::Architectures="$architectures" \
  -o APT::FTPArchive::Release::Components="$component" \
  -o APT::FTPArchive::Release::Description="PLIMBO, catch and toss falling balls" \
  -o APT::FTPArchive::Release::Date="$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")" \
  release "dists/$suite")
printf '%s\n' "$release" >"dists/$suite/Release"

echo "Signing dists/$suite/InRelease and Release.gpg with $key"
signing=(gpg --batch --yes --quiet "${signers[@]}" --digest-algo SHA512)
"${signing[@]}" --clearsign --output "dists/$suite/InRelease" "dists/$suite/Release"
"${signing[@]}" --armor --detach-sign --output "dists/$suite/Release.gpg" "dists/$suite/Release"

# The public key beside the repository, for players to fetch and check
# against the fingerprint the project publishes.
gpg --batch --export "${keys[@]}" >plimbo-archive-keyring.gpg
gpg --batch --armor --export "${keys[@]}" >plimbo-archive-keyring.asc

# Set, not inherited from the umask or the copy it was fetched as: a web
# server reads every folder and file.
chmod 0755 .
find . -mindepth 1 -type d -exec chmod 0755 {} +
find . -type f -exec chmod 0644 {} +

echo "The apt repository in $repository holds:"
find pool -name '*.deb' | LC_ALL=C sort -V | sed 's/^/  /'
