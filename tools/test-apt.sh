#!/usr/bin/env bash
# The signed release and its apt repository, as a player meets them, with a
# throwaway key made here (never a stored one):
#   - the release in DIST signed (tools/lib/sign-release.sh, as
#     tools/release.sh runs it): SHA256SUMS.asc verifies with gpg and sqv
#     against the key, not after a one-byte change to SHA256SUMS, nor
#     against another key; SHA256SUMS stays as it was; unsigned, it says so;
#   - its repository dist/apt holds the .debs as built, InRelease and
#     Release.gpg sign its Release, and published again elsewhere it comes
#     out the same apart from the signatures;
#   - a next version, built as .debs from a scratch clone with the version
#     raised and its changelog sections added, published into the same
#     repository as a release publishes it: the pool keeps the first one's;
#   - in a new Debian 12 root (tools/lib/debian-root.sh) set up as
#     docs/releases.md tells players, the repository served on 127.0.0.1:
#     apt installs the first version, which starts and ends cleanly on
#     SDL's dummy drivers, then upgrades to the next; a root with arm64
#     added installs the arm64 package; and apt refuses, with its own
#     error and installing nothing, a repository signed by another key or
#     changed after signing (a table of cases).
#
# Usage: tools/test-apt.sh [DIST]   (DIST: tools/release.sh's dist/, default dist)
#        tools/test-apt.sh --root
#   --root only makes the Debian 12 root (or finds it unchanged), with no
#   more than debootstrap installed, and tests nothing; tools/test.sh makes
#   it so while the release builds.
# Needs root (debootstrap, chroot). The Debian root is kept in
# build/apt-test while its packages stay the same; each case runs in a copy.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
source "$root/tools/lib/version.sh"
source "$root/tools/lib/debian-root.sh"
source "$root/tests/release/start_and_close.sh"
v=$plimbo_version
next="${v%.*}.$((${v##*.} + 1))"

[ "$(id -u)" -eq 0 ] || fail "the Debian roots need root"
cache="$root/build/apt-test"
mkdir -p "$cache"

# The players' Debian 12, with the libraries the game links and the
# archive's package lists; every case copies it.
pristine="$cache/bookworm-amd64"
make_pristine_root() {
  debian_root "$pristine" bookworm amd64 libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-gfx-1.0-0
  if [ ! -f "$pristine/.apt-lists" ]; then
    in_debian_root "$pristine" apt-get -q update >"$cache/bookworm-amd64.update.log" 2>&1 ||
      fail "apt-get update in the root failed: $(tail -5 "$cache/bookworm-amd64.update.log")"
    touch "$pristine/.apt-lists"
  fi
}
if [ "${1:-}" = --root ]; then
  make_pristine_root
  echo "The Debian 12 root is made in $pristine"
  exit 0
fi

dist=$(realpath "${1:-$root/dist}")
for tool in gpg gpgv sqv apt-ftparchive debootstrap inotifywait git cmake cpack /usr/bin/python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh test)"
done
for arch in amd64 arm64 i386; do
  [ -f "$dist/plimbo_${v}_$arch.deb" ] || fail "$dist has no plimbo_${v}_$arch.deb: run tools/release.sh first"
done

work=$(mktemp -d "$cache/work.XXXXXX")
server=""
source "$root/tools/lib/throwaway-keys.sh"
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  end_key_agents
  rm -rf "$work"
}
trap cleanup EXIT
sde=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

release_key=$(new_key release)
other_key=$(new_key other)
as_signer() { # KEY-NAME FINGERPRINT COMMAND...
  local home="$work/keys/$1" key=$2
  shift 2
  GNUPGHOME=$home PLIMBO_SIGNING_KEY=$key SOURCE_DATE_EPOCH=$sde "$@"
}
GNUPGHOME="$work/keys/release" gpg --batch --export "$release_key" >"$work/release-key.gpg"
GNUPGHOME="$work/keys/other" gpg --batch --export "$other_key" >"$work/other-key.gpg"

step "unsigned, the release says so and adds nothing to dist/"
cp -a "$dist" "$work/unsigned"
env -u PLIMBO_SIGNING_KEY "$root/tools/lib/sign-release.sh" "$work/unsigned" >"$work/unsigned.log"
grep -q "This release is UNSIGNED" "$work/unsigned.log" || fail "no word of an unsigned release: $(cat "$work/unsigned.log")"
diff -r "$dist" "$work/unsigned" >&2 || fail "signing without a key changed dist/ (above)"

step "signed with the throwaway key: SHA256SUMS.asc beside an unchanged SHA256SUMS, and dist/apt"
signed="$work/signed"
cp -a "$dist" "$signed"
rm -rf "$signed/apt" "$signed/SHA256SUMS.asc"
as_signer release "$release_key" "$root/tools/lib/sign-release.sh" "$signed" >"$work/sign.log" ||
  fail "signing failed: $(cat "$work/sign.log")"
cmp -s "$dist/SHA256SUMS" "$signed/SHA256SUMS" || fail "signing changed SHA256SUMS"
[ -f "$signed/SHA256SUMS.asc" ] || fail "no SHA256SUMS.asc"
head -1 "$signed/SHA256SUMS.asc" | grep -qx -- "-----BEGIN PGP SIGNATURE-----" || fail "SHA256SUMS.asc is no armored detached signature"

# One byte of the first checksum changed to another hex digit.
first=$(head -c 1 "$signed/SHA256SUMS")
{ if [ "$first" = 0 ]; then printf 1; else printf 0; fi; tail -c +2 "$signed/SHA256SUMS"; } >"$work/SHA256SUMS.changed"
# A player's check, as docs/releases.md gives it: gpg with the imported
# public key, and sqv with the keyring file. Name, checksum file, key, and
# whether it verifies.
checks=(
  "the-release-key          $signed/SHA256SUMS        release  good"
  "one-byte-changed         $work/SHA256SUMS.changed  release  bad"
  "another-key              $signed/SHA256SUMS        other    bad"
)
for check in "${checks[@]}"; do
  read -r name sums key expected <<<"$check"
  step "SHA256SUMS.asc, $name: $expected with gpg --verify and with sqv"
  player="$work/player-$name"
  mkdir -p "$player" && chmod 0700 "$player"
  GNUPGHOME=$player gpg --batch --quiet --import "$work/$key-key.gpg" 2>/dev/null
  gpg_result=good
  GNUPGHOME=$player gpg --batch --verify "$signed/SHA256SUMS.asc" "$sums" >"$work/gpg-$name.log" 2>&1 || gpg_result=bad
  GNUPGHOME=$player gpgconf --kill gpg-agent 2>/dev/null || true
  sqv_result=good
  sqv --keyring "$work/$key-key.gpg" "$signed/SHA256SUMS.asc" "$sums" >"$work/sqv-$name.log" 2>&1 || sqv_result=bad
  [ "$gpg_result" = "$expected" ] || fail "gpg --verify: $gpg_result, not $expected: $(cat "$work/gpg-$name.log")"
  [ "$sqv_result" = "$expected" ] || fail "sqv: $sqv_result, not $expected: $(cat "$work/sqv-$name.log")"
  if [ "$expected" = good ]; then
    grep -q "Good signature from \"PLIMBO release test key" "$work/gpg-$name.log" || fail "gpg said: $(cat "$work/gpg-$name.log")"
    grep -qx "$release_key" "$work/sqv-$name.log" || fail "sqv said: $(cat "$work/sqv-$name.log")"
  fi
done

repo="$signed/apt"
step "dist/apt: the .debs as built in its pool, a Release dated SOURCE_DATE_EPOCH, signed in InRelease and Release.gpg"
for arch in amd64 arm64 i386; do
  cmp -s "$dist/plimbo_${v}_$arch.deb" "$repo/pool/main/p/plimbo/plimbo_${v}_$arch.deb" ||
    fail "the pool lacks plimbo_${v}_$arch.deb as built"
  grep -qx "Filename: pool/main/p/plimbo/plimbo_${v}_$arch.deb" "$repo/dists/stable/main/binary-$arch/Packages" ||
    fail "the $arch Packages does not list plimbo_${v}_$arch.deb"
done
grep -qx "Date: $(LC_ALL=C date -u -R -d "@$sde")" "$repo/dists/stable/Release" ||
  fail "the Release's date is not SOURCE_DATE_EPOCH's: $(grep ^Date "$repo/dists/stable/Release")"
gpgv --keyring "$work/release-key.gpg" --output "$work/InRelease.text" "$repo/dists/stable/InRelease" 2>"$work/gpgv.log" ||
  fail "InRelease does not verify: $(cat "$work/gpgv.log")"
cmp -s "$work/InRelease.text" "$repo/dists/stable/Release" || fail "InRelease signs another text than Release"
gpgv --keyring "$work/release-key.gpg" "$repo/dists/stable/Release.gpg" "$repo/dists/stable/Release" 2>"$work/gpgv.log" ||
  fail "Release.gpg does not verify: $(cat "$work/gpgv.log")"
cmp -s "$work/release-key.gpg" "$repo/plimbo-archive-keyring.gpg" || fail "the repository's keyring is not the signing key"

step "published again, at another path, under umask 0002, the packages in another order: the same apart from the signatures"
(umask 0002 && as_signer release "$release_key" "$root/tools/publish-apt.sh" "$work/again/apt" \
  "$dist/plimbo_${v}_i386.deb" "$dist/plimbo_${v}_arm64.deb" "$dist/plimbo_${v}_amd64.deb" >"$work/again.log") ||
  fail "publishing again failed: $(cat "$work/again.log")"
diff -r -x InRelease -x Release.gpg "$repo" "$work/again/apt" >&2 || fail "the two repositories differ (above)"
(cd "$repo" && find . -type f ! -name InRelease ! -name Release.gpg -printf '%m %p\n' | LC_ALL=C sort) >"$work/modes.a"
(cd "$work/again/apt" && find . -type f ! -name InRelease ! -name Release.gpg -printf '%m %p\n' | LC_ALL=C sort) >"$work/modes.b"
diff "$work/modes.a" "$work/modes.b" >&2 || fail "the two repositories' file modes differ (above)"

step "release $next: .debs built from a scratch clone with the version raised and its changelog sections added"
clone="$work/next"
git clone -q "$root" "$clone"
sed -i "s/^project(plimbo VERSION $v /project(plimbo VERSION $next /" "$clone/CMakeLists.txt"
day=$(date -u +%F)
awk -v heading="## $v (" -v section="## $next ($day)\n\n- A release to test upgrading with.\n" '
  !done && index($0, heading) == 1 { print section; done = 1 } { print }' "$root/CHANGELOG.md" >"$clone/CHANGELOG.md"
{
  printf 'plimbo (%s) unstable; urgency=medium\n\n  * A release to test upgrading with.\n\n' "$next"
  printf ' -- PLIMBO developers <plimbo@example.org>  %s\n\n' "$(LC_ALL=C date -u -R)"
  cat "$root/packaging/changelog"
} >"$clone/packaging/changelog"
git -C "$clone" -c user.name=test -c user.email=test@example.org commit -q -a -m "Release $next"
# Dated, as tools/release.sh dates a release, by its commit: apt takes no
# Release dated after its clock.
next_sde=$(git -C "$clone" log -1 --format=%ct)
next_dist="$work/next-dist"
mkdir -p "$next_dist" "$clone/build"
# As tools/release.sh builds them: its configure, build and cpack per
# architecture, without its other downloads, which apt never sees.
for target in "amd64 -" "arm64 linux-aarch64" "i386 linux-i686"; do
  read -r arch toolchain <<<"$target"
  build="$clone/build/release-$arch"
  toolchain_option=()
  [ "$toolchain" = - ] || toolchain_option=(--toolchain "$clone/cmake/toolchains/$toolchain.cmake")
  (
    export SOURCE_DATE_EPOCH=$next_sde
    cmake -S "$clone" -B "$build" "${toolchain_option[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF >"$build.log" 2>&1 &&
      cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" >>"$build.log" 2>&1 &&
      cd "$build" && umask 022 && cpack -G DEB >>"$build.log" 2>&1
  ) || fail "building the $next $arch package failed; the end of $build.log: $(tail -20 "$build.log")"
  cp "$build/plimbo_${next}_$arch.deb" "$next_dist/"
done
(cd "$next_dist" && sha256sum -- *.deb >SHA256SUMS)

step "release $next published into the repository of $v (PLIMBO_APT_PREVIOUS), as tools/release.sh does"
PLIMBO_APT_PREVIOUS="$repo" SOURCE_DATE_EPOCH=$next_sde GNUPGHOME="$work/keys/release" \
  PLIMBO_SIGNING_KEY=$release_key "$root/tools/lib/sign-release.sh" "$next_dist" >"$work/next.log" ||
  fail "publishing $next failed: $(cat "$work/next.log")"
for arch in amd64 arm64 i386; do
  cmp -s "$repo/pool/main/p/plimbo/plimbo_${v}_$arch.deb" "$next_dist/apt/pool/main/p/plimbo/plimbo_${v}_$arch.deb" ||
    fail "the pool of $next lost or changed plimbo_${v}_$arch.deb"
  for version in "$v" "$next"; do
    grep -qx "Filename: pool/main/p/plimbo/plimbo_${version}_$arch.deb" "$next_dist/apt/dists/stable/main/binary-$arch/Packages" ||
      fail "the $arch Packages of $next does not list $version"
  done
done

step "another file under a published name is refused, with a new package beside it: the repository stays as it was"
cp -a "$next_dist/apt" "$work/republished"
cp "$dist/plimbo_${v}_amd64.deb" "$work/rebuilt.deb"
printf 'x' >>"$work/rebuilt.deb"
mkdir -p "$work/new-package/DEBIAN"
printf 'Package: plimbo-new\nVersion: 1\nArchitecture: amd64\nMaintainer: test <test@example.org>\nDescription: a new package\n' \
  >"$work/new-package/DEBIAN/control"
dpkg-deb --root-owner-group --build "$work/new-package" "$work/new-package.deb" >/dev/null
status=0
as_signer release "$release_key" "$root/tools/publish-apt.sh" "$work/republished" "$work/new-package.deb" \
  "$work/rebuilt.deb" >"$work/republish.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "publishing other bytes as plimbo_${v}_amd64.deb succeeded"
grep -q "already published with other bytes" "$work/republish.log" || fail "publish-apt.sh said: $(cat "$work/republish.log")"
cmp -s "$dist/plimbo_${v}_amd64.deb" "$work/republished/pool/main/p/plimbo/plimbo_${v}_amd64.deb" ||
  fail "the refused file replaced the published one"
diff -r "$next_dist/apt" "$work/republished" >&2 || fail "the refused publishing changed the repository (above)"

step "the apt repositories on http://127.0.0.1 (python3 -m http.server)"
srv="$work/srv"
mkdir -p "$srv"
cp -a "$repo" "$srv/plimbo"
# other-key: InRelease and Release.gpg signed by a key the player never
# trusted. changed-release: InRelease's text changed after signing.
# changed-packages: the amd64 list changed after signing (another version,
# the same size). changed-deb: one byte of the amd64 package changed in the
# pool.
for tampered in other-key changed-release changed-packages changed-deb; do
  cp -a "$repo" "$srv/$tampered"
done
as_signer other "$other_key" gpg --batch --yes --quiet --local-user "$other_key" --clearsign \
  --output "$srv/other-key/dists/stable/InRelease" "$srv/other-key/dists/stable/Release"
as_signer other "$other_key" gpg --batch --yes --quiet --local-user "$other_key" --armor --detach-sign \
  --output "$srv/other-key/dists/stable/Release.gpg" "$srv/other-key/dists/stable/Release"
sed -i 's/^Label: PLIMBO$/Label: PLIMBX/' "$srv/changed-release/dists/stable/InRelease"
lists="$srv/changed-packages/dists/stable/main/binary-amd64"
sed -i "s/^Version: $v\$/Version: ${v%.*}.9/" "$lists/Packages"
gzip -9 -n -c "$lists/Packages" >"$lists/Packages.gz"
deb="$srv/changed-deb/pool/main/p/plimbo/plimbo_${v}_amd64.deb"
size=$(stat -c %s "$deb")
last=$(tail -c 1 "$deb" | od -An -tu1 | tr -d ' ')
printf '%b' "\\$(printf '%03o' $(( (last + 1) % 256 )))" | dd of="$deb" bs=1 seek=$((size - 1)) conv=notrunc status=none
cmp -s "$deb" "$repo/pool/main/p/plimbo/plimbo_${v}_amd64.deb" && fail "the changed .deb is unchanged"

# The log is there before the server starts: on a busy machine the loop
# below can look before the server's shell has opened it.
: >"$work/server.log"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$srv" >"$work/server.log" 2>&1 &
server=$!
port=""
while [ -z "$port" ]; do
  kill -0 "$server" 2>/dev/null || fail "the HTTP server ended: $(cat "$work/server.log")"
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$work/server.log")
  [ -n "$port" ] || sleep 0.1
done

step "a Debian 12 root, with the libraries the game links and the archive's package lists"
make_pristine_root

# The set-up block of docs/releases.md: the shell block after its marker
# line, without sudo (the root's commands run as root), pointed at the
# local server.
setup=$(awk '/<!-- the apt set-up/ { marked = 1; next }
  marked && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$root/docs/releases.md")
grep -q "Signed-By: /etc/apt/keyrings/plimbo-archive-keyring.gpg" <<<"$setup" ||
  fail "docs/releases.md has no apt set-up block with Signed-By: $setup"
grep -q "apt-key" <<<"$setup" && fail "docs/releases.md's set-up uses apt-key"

# new_player NAME [REPOSITORY]: a copy of the pristine root, set up as the
# docs say, with the throwaway key as its keyring, for the repository
# served at /REPOSITORY (default: plimbo).
new_player() {
  local dir="$work/roots/$1" repository=${2:-plimbo}
  mkdir -p "$work/roots"
  cp -a "$pristine" "$dir"
  cp "$work/release-key.gpg" "$dir/root/plimbo-archive-keyring.gpg"
  sed -e 's/^sudo //' -e "s|https://plimbo.example.org/apt|http://127.0.0.1:$port/$repository|" <<<"$setup" >"$dir/root/setup.sh"
  in_debian_root "$dir" sh -c 'cd /root && sh -e setup.sh' >"$work/setup-$1.log" 2>&1 ||
    fail "the docs' set-up failed in the $1 root: $(cat "$work/setup-$1.log")"
}
apt_in() { # ROOT ARG...
  local dir=$1
  shift
  in_debian_root "$dir" env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0 "$@"
}
installed_version() { # ROOT PACKAGE
  in_debian_root "$1" dpkg-query -W -f='${Status} ${Version}' "$2" 2>/dev/null | sed -n 's/^install ok installed //p'
}

# start_and_close_in ROOT: the game installed in ROOT starts through its
# launcher on SDL's dummy drivers, reaches its frame loop and ends with
# status 0 and no output on SIGTERM (tests/release/start_and_close.sh).
start_and_close_in() {
  start_and_close "the game" "$1/usr/share/games/plimbo" \
    exec_in_debian_root "$1" env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
    sh -c 'cd / && exec /usr/games/plimbo'
}

step "a player set up as docs/releases.md says: apt install plimbo installs $v, which starts and ends cleanly"
new_player player
apt_in "$work/roots/player" update >"$work/player-update.log" 2>&1 || fail "apt-get update failed: $(cat "$work/player-update.log")"
apt_in "$work/roots/player" install -y plimbo >"$work/player-install.log" 2>&1 ||
  fail "apt-get install plimbo failed: $(tail -20 "$work/player-install.log")"
[ "$(installed_version "$work/roots/player" plimbo)" = "$v" ] ||
  fail "installed: '$(installed_version "$work/roots/player" plimbo)', not $v"
start_and_close_in "$work/roots/player"

step "release $next on the server: apt upgrade installs it, which starts and ends cleanly"
mv "$srv/plimbo" "$srv/plimbo.$v"
cp -a "$next_dist/apt" "$srv/plimbo"
apt_in "$work/roots/player" update >"$work/player-update.log" 2>&1 || fail "apt-get update failed: $(cat "$work/player-update.log")"
apt_in "$work/roots/player" upgrade -y >"$work/player-upgrade.log" 2>&1 ||
  fail "apt-get upgrade failed: $(tail -20 "$work/player-upgrade.log")"
[ "$(installed_version "$work/roots/player" plimbo)" = "$next" ] ||
  fail "after the upgrade: '$(installed_version "$work/roots/player" plimbo)', not $next: $(tail -20 "$work/player-upgrade.log")"
start_and_close_in "$work/roots/player"
rm -rf "$work/roots/player"

step "arm64 added to the root (dpkg --add-architecture): apt installs plimbo:arm64 from the repository"
new_player arm64
in_debian_root "$work/roots/arm64" dpkg --add-architecture arm64
apt_in "$work/roots/arm64" update >"$work/arm64-update.log" 2>&1 || fail "apt-get update failed: $(tail -20 "$work/arm64-update.log")"
apt_in "$work/roots/arm64" install -y plimbo:arm64 >"$work/arm64-install.log" 2>&1 ||
  fail "apt-get install plimbo:arm64 failed: $(tail -20 "$work/arm64-install.log")"
[ "$(installed_version "$work/roots/arm64" plimbo:arm64)" = "$next" ] ||
  fail "installed plimbo:arm64: '$(installed_version "$work/roots/arm64" plimbo:arm64)', not $next"
readelf -h "$work/roots/arm64/usr/lib/games/plimbo/plimbo" | grep -q 'Machine: *AArch64' ||
  fail "the installed program is not for arm64"
rm -rf "$work/roots/arm64"

# Repository, and the error apt gives for it (an extended regular
# expression). The changed list is compressed anew, so apt may find its
# size wrong before its checksum: both are the signed Release's record.
refusals=(
  "other-key;NO_PUBKEY ${other_key:24}"
  "changed-release;BADSIG ${release_key:24}"
  "changed-packages;Failed to fetch .*/binary-amd64/Packages.*(Hash Sum mismatch|File has unexpected size)"
  "changed-deb;Failed to fetch .*/plimbo_${v}_amd64.deb +Hash Sum mismatch"
)
for refusal in "${refusals[@]}"; do
  IFS=';' read -r name pattern <<<"$refusal"
  step "refused, $name: apt says /$pattern/ and installs nothing"
  new_player "$name" "$name"
  dir="$work/roots/$name"
  apt_in "$dir" update >"$work/$name.log" 2>&1 || true
  status=0
  apt_in "$dir" install -y plimbo >>"$work/$name.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "apt-get install plimbo from $name succeeded: $(cat "$work/$name.log")"
  grep -Eq "$pattern" "$work/$name.log" || fail "apt did not say /$pattern/: $(cat "$work/$name.log")"
  [ -z "$(installed_version "$dir" plimbo)" ] || fail "plimbo is installed from $name"
  [ ! -e "$dir/usr/games/plimbo" ] || fail "/usr/games/plimbo is there after $name"
  rm -rf "$dir"
done
echo "PASS"
