#!/usr/bin/env bash
# Builds every download of this commit into dist/: the Debian packages for
# amd64, arm64 and i386, the Windows zip, the web zip, the portable Linux
# archives for x86_64 and arm64, the source archive,
# the release notes from CHANGELOG.md, and SHA256SUMS over all of them.
# The same commit gives the same bytes from any clone: every time in them is
# SOURCE_DATE_EPOCH, no path, umask or job count reaches them.
#
# With a signing key it signs SHA256SUMS and publishes the .debs into a
# signed apt repository, dist/apt (tools/lib/sign-release.sh). From a tree
# unpacked from a source archive, without git, it builds the same, and packs
# that tree as the source archive (tools/lib/source-archive.sh).
#
# Usage: tools/release.sh
# Environment: SOURCE_DATE_EPOCH (default: the time of the last commit, or of
#   the commit a source archive was made from; tools/lib/source-date.sh);
#   PLIMBO_SIGNING_KEY and PLIMBO_APT_PREVIOUS (see tools/lib/sign-release.sh)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
dist="$root/dist"

fail() { echo "release: $*" >&2; exit 1; }

echo "Checking the release's dependencies (the native build, the arm64 and i386 cross builds, zip)"
"$root/tools/install-deps.sh" release
# git only for a checkout: an unpacked source archive carries its commit's date.
[ ! -e "$root/.git" ] || "$root/tools/install-deps.sh" git
for tool in zip gzip tar cpack dpkg-shlibdeps sha256sum aarch64-linux-gnu-g++ i686-linux-gnu-g++; do
  command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh release"
done
source "$root/tools/lib/version.sh"

source "$root/tools/lib/source-date.sh"
source "$root/tools/lib/source-archive.sh"
source_date_epoch
echo "Checking what $root holds"
check_source_tree
echo "Release $plimbo_version of $source_origin, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"

echo "Reading the notes of $plimbo_version from CHANGELOG.md"
# The section runs from its heading to the next release's heading.
notes=$(awk -v heading="## $plimbo_version (" '
  index($0, "## ") == 1 { inside = (index($0, heading) == 1) }
  inside { print }' "$root/CHANGELOG.md")
[ -n "$notes" ] || fail "CHANGELOG.md has no section '## $plimbo_version (YYYY-MM-DD)'"

rm -rf "$dist"
mkdir -p "$dist"

# Debian architecture, then its toolchain file under cmake/toolchains (none
# for this machine's own).
for target in "amd64 -" "arm64 linux-aarch64" "i386 linux-i686"; do
  read -r arch toolchain <<<"$target"
  build="$root/build/release-$arch"
  toolchain_option=()
  [ "$toolchain" = - ] || toolchain_option=(--toolchain "$root/cmake/toolchains/$toolchain.cmake")
  echo "Building the $arch package in $build"
  rm -rf "$build"
  cmake -S "$root" -B "$build" "${toolchain_option[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  # CPack gives the .deb's ar members the modes of the files it writes for
  # them, which follow the umask.
  (cd "$build" && umask 022 && cpack -G DEB >"$build/cpack.log" 2>&1) ||
    fail "cpack failed for $arch; see $build/cpack.log"
  cp "$build/plimbo_${plimbo_version}_$arch.deb" "$dist/"
done

echo "Building the Windows zip (tools/build-windows.sh)"
"$root/tools/build-windows.sh"
cp "$root/build/windows/plimbo-$plimbo_version-win64.zip" "$dist/"

echo "Building the web zip (tools/build-web.sh)"
"$root/tools/build-web.sh"
web_zip="$root/build/web/plimbo-$plimbo_version-web.zip"
[ -f "$web_zip" ] || fail "tools/build-web.sh made no $web_zip"
cp "$web_zip" "$dist/"

echo "Building the portable Linux downloads (tools/build-linux-portable.sh)"
"$root/tools/build-linux-portable.sh"
cp "$root/build/linux-portable/plimbo-$plimbo_version-linux-x86_64.tar.gz" \
  "$root/build/linux-portable/plimbo-$plimbo_version-linux-arm64.tar.gz" "$dist/"

echo "Packing the source archive"
pack_source_archive "$dist/plimbo-$plimbo_version.tar.gz" "plimbo-$plimbo_version"

echo "Writing the release notes"
printf '# PLIMBO %s\n' "${notes#\#\# }" >"$dist/RELEASE-NOTES.md"

echo "Writing SHA256SUMS"
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)
chmod 0644 "$dist"/*
"$root/tools/lib/sign-release.sh" "$dist"

echo "Release $plimbo_version in $dist:"
(cd "$dist" && stat -c '  %n  %s bytes' -- *)
