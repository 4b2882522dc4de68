#!/usr/bin/env bash
# Publishing into an apt repository, on a small one of its own: tiny .debs
# made here with dpkg-deb, and throwaway keys in GnuPG homes of their own,
# so that a fault in the signing or the publishing shows in seconds,
# without a release.
#   - an earlier repository that is not as its signature says is refused by
#     tools/publish-apt.sh, naming the file, and left as it was (a table of
#     damaged copies: a swapped .deb, with and without lists made to match,
#     a pool file no list names, a link, a list the Release does not match,
#     a Release other than InRelease's text, an InRelease changed after
#     signing, signed by another key, or missing, a folder under a
#     keyring file's name); through
#     tools/lib/sign-release.sh with PLIMBO_APT_PREVIOUS, as a release
#     publishes, too, which leaves no dist/apt; and by tools/release.sh
#     before it builds (in a tree of its own, up to the build);
#   - PLIMBO_APT_PREVIOUS inside the dist/ being signed is refused, and
#     kept;
#   - published from a copy with 0700 folders and 0600 and 0666 files, under
#     umask 077, every folder is 0755 and every file 0644, the earlier
#     packages kept byte for byte, and the result checks out;
#   - an InRelease by a key that has since been revoked or has expired is
#     refused, as apt refuses it;
#   - two different .debs under one pool name in one run are refused; the
#     same one twice is not.
#   - a published .deb with a byte added is refused as other bytes under a
#     published name; a .deb apt-ftparchive cannot list (no data member) is
#     refused, not put in the pool unlisted.
# Usage: publish_apt_test.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in gpg gpgv apt-ftparchive dpkg-deb gzip /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh test)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import apt_pkg' 2>/dev/null || { echo "FAIL: python3-apt is missing (tools/install-deps.sh test)" >&2; exit 1; }

work=$(mktemp -d)
source "$root/tools/lib/throwaway-keys.sh"
cleanup() {
  end_key_agents
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }
export SOURCE_DATE_EPOCH=1700000000

release_key=$(new_key release)
other_key=$(new_key other)
GNUPGHOME="$work/keys/release" gpg --batch --export "$release_key" >"$work/release-key.gpg"
as_release() { GNUPGHOME="$work/keys/release" PLIMBO_SIGNING_KEY=$release_key "$@"; }

# make_deb NAME VERSION ARCH DESCRIPTION: $work/debs/NAME.deb, a package
# plimbo; two descriptions give two files under one pool name.
mkdir -p "$work/debs"
make_deb() {
  local tree="$work/debs/$1"
  mkdir -p "$tree/DEBIAN"
  printf 'Package: plimbo\nVersion: %s\nArchitecture: %s\nMaintainer: test <test@example.org>\nDescription: %s\n' \
    "$2" "$3" "$4" >"$tree/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$tree" "$work/debs/$1.deb" >/dev/null
}
make_deb first-amd64 1.0.0 amd64 "the first release"
make_deb first-i386 1.0.0 i386 "the first release"
make_deb first-amd64-rebuilt 1.0.0 amd64 "the first release, other bytes"
make_deb old-amd64 0.9 amd64 "never published"
make_deb next-amd64 1.0.1 amd64 "the next release"
make_deb next-amd64-rebuilt 1.0.1 amd64 "the next release, other bytes"
pool=pool/main/p/plimbo

step "the first release published into a new repository"
as_release "$root/tools/publish-apt.sh" "$work/first" "$work/debs/first-amd64.deb" "$work/debs/first-i386.deb" \
  >"$work/first.log" 2>&1 || { cat "$work/first.log" >&2; echo "FAIL: publishing the first release failed" >&2; exit 1; }

# Each damages a copy of the first repository, in its folder.
swapped_deb() { cp "$work/debs/first-amd64-rebuilt.deb" "$pool/plimbo_1.0.0_amd64.deb"; }
# The lists made anew over the swapped file, as a host that cannot sign would.
swapped_deb_and_lists() {
  swapped_deb
  apt-ftparchive packages "$pool/plimbo_1.0.0_amd64.deb" >dists/stable/main/binary-amd64/Packages
  gzip -9 -n -c dists/stable/main/binary-amd64/Packages >dists/stable/main/binary-amd64/Packages.gz
}
unlisted_pool_file() { cp "$work/debs/old-amd64.deb" "$pool/plimbo_0.9_amd64.deb"; }
linked_pool_file() {
  rm "$pool/plimbo_1.0.0_amd64.deb"
  ln -s "$work/debs/first-amd64.deb" "$pool/plimbo_1.0.0_amd64.deb"
}
changed_packages() { sed -i 's/^Version: 1.0.0$/Version: 1.0.9/' dists/stable/main/binary-amd64/Packages; }
changed_release() { sed -i 's/^Label: PLIMBO$/Label: PLIMBX/' dists/stable/Release; }
changed_inrelease() { sed -i 's/^Label: PLIMBO$/Label: PLIMBX/' dists/stable/InRelease; }
other_key() {
  GNUPGHOME="$work/keys/other" gpg --batch --yes --quiet --local-user "$other_key" --clearsign \
    --output dists/stable/InRelease dists/stable/Release
}
no_inrelease() { rm dists/stable/InRelease; }
# A folder under a keyring file's name, which no list vouches for.
keyring_folder() {
  rm plimbo-archive-keyring.gpg
  mkdir plimbo-archive-keyring.gpg
  cp "$work/debs/old-amd64.deb" plimbo-archive-keyring.gpg/
}

# The damage, and what the refusal must say: the file, and why.
tampered=(
  "swapped_deb|$pool/plimbo_1.0.0_amd64.deb: does not match"
  "swapped_deb_and_lists|dists/stable/main/binary-amd64/Packages: does not match the SHA256 and size that the signed dists/stable/Release lists"
  "unlisted_pool_file|$pool/plimbo_0.9_amd64.deb: is not listed in any Packages"
  "linked_pool_file|$pool/plimbo_1.0.0_amd64.deb: is a link"
  "changed_packages|dists/stable/main/binary-amd64/Packages: does not match"
  "changed_release|dists/stable/Release: differs from the text that InRelease signs"
  "changed_inrelease|dists/stable/InRelease: carries a bad signature"
  "other_key|dists/stable/InRelease: has no good signature"
  "no_inrelease|dists/stable/InRelease: is missing"
  "keyring_folder|plimbo-archive-keyring.gpg: is no part of an apt repository"
)
for case in "${tampered[@]}"; do
  IFS='|' read -r damage said <<<"$case"
  step "refused, $damage: publish-apt.sh says '$said' and changes nothing"
  copy="$work/tampered/$damage"
  mkdir -p "$work/tampered"
  cp -a "$work/first" "$copy"
  (cd "$copy" && "$damage")
  cp -a "$copy" "$copy.before"
  status=0
  as_release "$root/tools/publish-apt.sh" "$copy" "$work/debs/next-amd64.deb" >"$copy.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    fail "$damage: published into: $(cat "$copy.log")"
  elif ! grep -qF -- "$said" "$copy.log"; then
    fail "$damage: the refusal does not say '$said': $(cat "$copy.log")"
  fi
  diff -r --no-dereference "$copy.before" "$copy" >&2 || fail "$damage: the refusal changed the repository (above)"
done

# sign_dist NAME DEB...: a small release folder $work/NAME, as
# tools/release.sh leaves it for tools/lib/sign-release.sh.
sign_dist() {
  local dist="$work/$1"
  shift
  mkdir -p "$dist"
  cp "$@" "$dist/"
  (cd "$dist" && sha256sum -- *.deb >SHA256SUMS)
}

step "refused through tools/lib/sign-release.sh, as a release publishes into PLIMBO_APT_PREVIOUS"
sign_dist through-release "$work/debs/next-amd64.deb"
status=0
PLIMBO_APT_PREVIOUS="$work/tampered/swapped_deb" as_release "$root/tools/lib/sign-release.sh" "$work/through-release" \
  >"$work/through-release.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "sign-release.sh published into a repository with a swapped .deb"
grep -qF "$pool/plimbo_1.0.0_amd64.deb: does not match" "$work/through-release.log" ||
  fail "sign-release.sh did not name the swapped .deb: $(cat "$work/through-release.log")"
[ ! -e "$work/through-release/apt" ] || fail "the refused copy is left in dist/apt"

# tools/release.sh in a tree of its own, up to the first step after its
# check of PLIMBO_APT_PREVIOUS: its packages are there (tools/install-deps.sh
# succeeds, and the tools it asks for after it are found), and reading the
# release's version, which comes next, marks that it was reached and stops.
tree="$work/tree"
mkdir -p "$tree/bin"
cp -R "$root/tools" "$root/CMakeLists.txt" "$tree/"
printf '#!/bin/sh\nexit 0\n' >"$tree/tools/install-deps.sh"
cat >"$tree/tools/lib/version.sh" <<'EOF'
# shellcheck shell=bash
: >"$root/build-reached"
exit 1
EOF
for tool in zip gzip tar cpack dpkg-shlibdeps sha256sum aarch64-linux-gnu-g++ i686-linux-gnu-g++; do
  command -v "$tool" >/dev/null || ln -s /bin/true "$tree/bin/$tool"
done
# PLIMBO_APT_PREVIOUS, and what release.sh must say; "" where it passes the
# check and goes on to build.
early_cases=(
  "$work/tampered/swapped_deb|$pool/plimbo_1.0.0_amd64.deb: does not match"
  "$work/tampered/other_key|dists/stable/InRelease: has no good signature"
  "$work/first|"
)
for early_case in "${early_cases[@]}"; do
  IFS='|' read -r previous said <<<"$early_case"
  rm -f "$tree/build-reached"
  status=0
  (cd "$tree" && PATH="$tree/bin:$PATH" PLIMBO_APT_PREVIOUS=$previous as_release tools/release.sh) >"$work/early.log" 2>&1 || status=$?
  if [ -n "$said" ]; then
    step "tools/release.sh with PLIMBO_APT_PREVIOUS=$previous: refused before it builds, '$said'"
    if [ "$status" -eq 0 ] || [ -e "$tree/build-reached" ]; then
      fail "PLIMBO_APT_PREVIOUS=$previous: tools/release.sh went on to build: $(cat "$work/early.log")"
    elif ! grep -qF -- "$said" "$work/early.log" || ! grep -qF "nothing is built" "$work/early.log"; then
      fail "PLIMBO_APT_PREVIOUS=$previous: the refusal does not say '$said', nothing is built: $(cat "$work/early.log")"
    fi
  else
    step "tools/release.sh with PLIMBO_APT_PREVIOUS=$previous: checked, and on to the build"
    [ -e "$tree/build-reached" ] || fail "PLIMBO_APT_PREVIOUS=$previous: it did not get to the build: $(cat "$work/early.log")"
  fi
done

step "PLIMBO_APT_PREVIOUS inside the dist/ being signed: refused, and kept"
sign_dist inside "$work/debs/next-amd64.deb"
cp -a "$work/first" "$work/inside/apt"
for previous in "$work/inside/apt" "$work/inside" "$work"; do
  status=0
  PLIMBO_APT_PREVIOUS=$previous as_release "$root/tools/lib/sign-release.sh" "$work/inside" >"$work/inside.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "PLIMBO_APT_PREVIOUS=$previous, around dist/: published"
  grep -q "PLIMBO_APT_PREVIOUS=$previous \(is inside\|holds\) $work/inside" "$work/inside.log" ||
    fail "PLIMBO_APT_PREVIOUS=$previous: the refusal does not say where it is: $(cat "$work/inside.log")"
  diff -r "$work/first" "$work/inside/apt" >&2 || fail "PLIMBO_APT_PREVIOUS=$previous: dist/apt was changed or removed (above)"
done
[ ! -e "$work/inside/SHA256SUMS.asc" ] || fail "the refused release was signed all the same"

step "published from a copy with 0700 folders and 0600 and 0666 files, under umask 077: 0755 and 0644"
fetched="$work/fetched"
cp -a "$work/first" "$fetched"
find "$fetched" -type d -exec chmod 0700 {} +
chmod 0600 "$fetched/$pool/plimbo_1.0.0_amd64.deb" "$fetched/dists/stable/InRelease"
chmod 0666 "$fetched/$pool/plimbo_1.0.0_i386.deb" "$fetched/dists/stable/main/binary-amd64/Packages"
sign_dist next "$work/debs/next-amd64.deb"
(umask 077 && PLIMBO_APT_PREVIOUS=$fetched as_release "$root/tools/lib/sign-release.sh" "$work/next") >"$work/next.log" 2>&1 ||
  fail "publishing the next release into the fetched copy failed: $(cat "$work/next.log")"
repository="$work/next/apt"
modes=$(find "$repository" \( \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 \) -o \( ! -type d ! -type f \) \) -printf '%m %p\n')
[ -z "$modes" ] || fail "not 0755 folders and 0644 files: $modes"
for arch in amd64 i386; do
  cmp -s "$work/first/$pool/plimbo_1.0.0_$arch.deb" "$repository/$pool/plimbo_1.0.0_$arch.deb" ||
    fail "the pool lost or changed plimbo_1.0.0_$arch.deb"
done
cmp -s "$work/debs/next-amd64.deb" "$repository/$pool/plimbo_1.0.1_amd64.deb" || fail "the pool lacks plimbo_1.0.1_amd64.deb as built"
for version in 1.0.0 1.0.1; do
  grep -qx "Filename: $pool/plimbo_${version}_amd64.deb" "$repository/dists/stable/main/binary-amd64/Packages" ||
    fail "the amd64 Packages does not list $version"
done
/usr/bin/python3 "$root/tools/lib/check-apt-repository.py" "$repository" "$work/release-key.gpg" >"$work/check.log" 2>&1 ||
  fail "the published repository does not check out: $(cat "$work/check.log")"

# A key that signed the earlier repository and has since been revoked, or
# has expired: gpgv still says VALIDSIG for its signature, apt refuses it.
# The revoked one is the release key with its revocation certificate; the
# expired one was made, and signed with, on 1 January 2020, for a day.
mkdir -m 0700 "$work/keys/revoked"
GNUPGHOME="$work/keys/revoked" gpg --batch --quiet --import "$work/release-key.gpg" 2>/dev/null
sed 's/^:-----BEGIN/-----BEGIN/' "$work/keys/release/openpgp-revocs.d/$release_key.rev" >"$work/revocation.asc"
GNUPGHOME="$work/keys/revoked" gpg --batch --quiet --import "$work/revocation.asc" 2>/dev/null
GNUPGHOME="$work/keys/revoked" gpg --batch --export "$release_key" >"$work/revoked-key.gpg"
cp -a "$work/first" "$work/revoked"
in_2020=(--faked-system-time 20200101T000000)
mkdir -m 0700 "$work/keys/expired"
GNUPGHOME="$work/keys/expired" gpg --batch --quiet --passphrase '' "${in_2020[@]}" \
  --quick-gen-key "PLIMBO expired test key <expired@example.org>" ed25519 sign 1d 2>/dev/null
GNUPGHOME="$work/keys/expired" gpg --batch --export >"$work/expired-key.gpg"
cp -a "$work/first" "$work/expired"
GNUPGHOME="$work/keys/expired" gpg --batch --yes --quiet "${in_2020[@]}" --clearsign \
  --output "$work/expired/dists/stable/InRelease" "$work/expired/dists/stable/Release" 2>/dev/null
GNUPGHOME="$work/keys/expired" gpg --batch --yes --quiet "${in_2020[@]}" --armor --detach-sign \
  --output "$work/expired/dists/stable/Release.gpg" "$work/expired/dists/stable/Release" 2>/dev/null
for case in "revoked|has been revoked" "expired|has expired"; do
  IFS='|' read -r kind said <<<"$case"
  step "signed by a key that $said since: refused by check-apt-repository.py, as apt refuses it"
  status=0
  /usr/bin/python3 "$root/tools/lib/check-apt-repository.py" "$work/$kind" "$work/$kind-key.gpg" >"$work/$kind.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    fail "$kind: the repository checks out: $(cat "$work/$kind.log")"
  elif ! grep -qF "dists/stable/InRelease: is signed by a key that $said" "$work/$kind.log"; then
    fail "$kind: the refusal does not say the key $said: $(cat "$work/$kind.log")"
  fi
done

step "without python3-apt (a Python that skips its site folders): check-apt-repository.py says so"
status=0
/usr/bin/python3 -S "$root/tools/lib/check-apt-repository.py" "$work/first" "$work/release-key.gpg" >"$work/no-apt.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] || ! grep -qF "python3-apt is missing" "$work/no-apt.log"; then
  fail "without python3-apt, status $status: $(cat "$work/no-apt.log")"
fi

step "two different .debs under one pool name in one run: refused; the same one twice: published"
status=0
as_release "$root/tools/publish-apt.sh" "$work/twice" "$work/debs/next-amd64.deb" "$work/debs/next-amd64-rebuilt.deb" \
  >"$work/twice.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "two different files as $pool/plimbo_1.0.1_amd64.deb were published"
grep -qF "$work/debs/next-amd64-rebuilt.deb and $work/debs/next-amd64.deb are two different files for $pool/plimbo_1.0.1_amd64.deb" \
  "$work/twice.log" || fail "the refusal does not name both files: $(cat "$work/twice.log")"
[ ! -e "$work/twice/$pool" ] || fail "the refused run added to the pool: $(find "$work/twice/pool" -type f)"
cp "$work/debs/next-amd64.deb" "$work/same-again.deb"
as_release "$root/tools/publish-apt.sh" "$work/same" "$work/debs/next-amd64.deb" "$work/same-again.deb" >"$work/same.log" 2>&1 ||
  fail "the same .deb twice was refused: $(cat "$work/same.log")"

step "a published .deb with a byte added, beside a new one: refused as other bytes under a published name, nothing changed"
cp -a "$work/first" "$work/republished"
cp "$work/debs/first-amd64.deb" "$work/grown.deb"
printf 'x' >>"$work/grown.deb"
status=0
as_release "$root/tools/publish-apt.sh" "$work/republished" "$work/debs/next-amd64.deb" "$work/grown.deb" >"$work/republished.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  fail "other bytes under a published name were published: $(cat "$work/republished.log")"
elif ! grep -qF "$pool/plimbo_1.0.0_amd64.deb is already published with other bytes" "$work/republished.log"; then
  fail "the refusal does not say the name is already published: $(cat "$work/republished.log")"
fi
diff -r "$work/first" "$work/republished" >&2 || fail "the refused publishing changed the repository (above)"

step "a .deb without its data member, whose control dpkg-deb reads but apt-ftparchive skips: refused, naming it"
mkdir -p "$work/no-data"
(cd "$work/no-data" && ar x "$work/debs/next-amd64.deb" && ar rc "$work/no-data.deb" debian-binary control.tar.*)
status=0
as_release "$root/tools/publish-apt.sh" "$work/broken" "$work/no-data.deb" >"$work/broken.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  fail "a .deb without its data member was published: $(cat "$work/broken.log")"
elif ! grep -qF "$work/no-data.deb is no package apt can list" "$work/broken.log"; then
  fail "the refusal does not name the .deb: $(cat "$work/broken.log")"
fi
[ ! -e "$work/broken/pool" ] || fail "the refused .deb went into the pool: $(find "$work/broken/pool" -type f)"

if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures check(s)"
  exit 1
fi
echo "PASS"
