#!/usr/bin/env bash
# The last step of tools/release.sh: with a signing key, SHA256SUMS.asc (a
# detached, armored signature of SHA256SUMS) and the apt repository dist/apt
# holding the release's .debs (tools/publish-apt.sh); without one, a plain
# word that the release is unsigned, and nothing else. SHA256SUMS itself is
# left as it is, so it stays the same from any clone; the signatures are
# the only files of a release that differ between two builds.
#
# Usage: tools/lib/sign-release.sh DIST
# Environment:
#   PLIMBO_SIGNING_KEY   the key's fingerprint; its secret part is in the
#                        GnuPG keyring (GNUPGHOME as usual); two
#                        fingerprints while a key is replaced
#   PLIMBO_APT_PREVIOUS  an earlier release's apt repository (a copy of the
#                        published one, or an earlier dist/apt kept outside
#                        DIST) to publish this release into, so that its
#                        pool keeps every version; tools/publish-apt.sh
#                        checks the copy against its InRelease first
#   SOURCE_DATE_EPOCH    dates the repository's Release
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$(realpath "$1")
fail() { echo "release: $*" >&2; exit 1; }

key=${PLIMBO_SIGNING_KEY:-}
if [ -z "$key" ]; then
  echo "This release is UNSIGNED: PLIMBO_SIGNING_KEY is not set, so there is no SHA256SUMS.asc"
  echo "and no apt repository in $dist/apt (docs/releases.md says how to sign one)."
  exit 0
fi

command -v gpg >/dev/null || fail "gpg is missing (tools/install-deps.sh release)"
# The earlier repository is looked at before anything is written, and
# before dist/apt is removed, which it must neither be nor hold.
source "$root/tools/lib/apt-previous.sh"
check_apt_previous "$dist"
source "$root/tools/lib/signing-keys.sh"
read_signing_keys "$key"
fingerprints() { awk -F: '$1 == "pub" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }' | LC_ALL=C sort | paste -sd' ' -; }
shipped=$(gpg --batch --show-keys --with-colons "$root/packaging/plimbo-archive-keyring.gpg" 2>/dev/null | fingerprints)
signing=$(gpg --batch --list-keys --with-colons "${keys[@]}" | fingerprints)
if [ "$signing" != "$shipped" ]; then
  echo "Note: signing with $signing, not with the keys of packaging/plimbo-archive-keyring.gpg ($shipped)"
fi

echo "Signing SHA256SUMS with $signing: SHA256SUMS.asc"
gpg --batch --yes --quiet "${signers[@]}" --digest-algo SHA512 --armor --detach-sign \
  --output "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS"
chmod 0644 "$dist/SHA256SUMS.asc"

repository="$dist/apt"
rm -rf "$repository"
if [ -n "${PLIMBO_APT_PREVIOUS:-}" ]; then
  echo "Publishing the .debs into a copy of the repository in $PLIMBO_APT_PREVIOUS"
  # All of it, lists and signatures too, for tools/publish-apt.sh to check
  # against its InRelease; the copy takes no modes from it.
  mkdir -p "$repository"
  cp -R "$apt_previous/." "$repository/"
else
  echo "Publishing the .debs into a new apt repository (PLIMBO_APT_PREVIOUS names an earlier one)"
fi
# A refused copy is not left where it could be uploaded from.
"$root/tools/publish-apt.sh" "$repository" "$dist"/*.deb || {
  rm -rf "$repository"
  fail "the .debs were not published (above); $repository is removed"
}
