#!/usr/bin/env bash
# Builds every download of this commit into dist/: the Debian packages for
# amd64, arm64 and i386, the Windows zip, the web zip, the portable Linux
# archives for x86_64 and arm64, the source archive,
# the release notes from CHANGELOG.md, and SHA256SUMS over all of them.
# The same commit gives the same bytes from any clone: every time in them is
# SOURCE_DATE_EPOCH, no path, umask or job count reaches them. dist/ holds
# only files made by this run: each is checked to be newer than the run's
# start before it is copied in and summed (tools/lib/release-outputs.sh).
#
# With a signing key it signs SHA256SUMS and publishes the .debs into a
# signed apt repository, dist/apt (tools/lib/sign-release.sh). From a tree
# unpacked from a source archive, without git, it builds the same, and packs
# that tree as the source archive (tools/lib/source-archive.sh).
#
# Usage: tools/release.sh
# Environment: SOURCE_DATE_EPOCH (default: the time of the last commit, or of
#   the commit a source archive was made from; tools/lib/source-date.sh);
#   PLIMBO_SIGNING_KEY and PLIMBO_APT_PREVIOUS (see tools/lib/sign-release.sh;
#   an earlier repository inside dist/ is refused before anything is built)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
dist="$root/dist"

fail() { echo "release: $*" >&2; exit 1; }

# Before anything is deleted or built: an earlier apt repository to publish
# into must lie outside dist/, which is emptied below, and needs a key.
source "$root/tools/lib/apt-previous.sh"
check_apt_previous "$dist"
[ -z "$apt_previous" ] || [ -n "${PLIMBO_SIGNING_KEY:-}" ] ||
  fail "PLIMBO_APT_PREVIOUS is set without PLIMBO_SIGNING_KEY: an unsigned release publishes no apt repository"
# What goes into dist/ must have been written after this.
source "$root/tools/lib/release-outputs.sh"
run_started=$(mktemp)
trap 'rm -f "$run_started"' EXIT
release_run_started "$run_started"

echo "Checking the release's dependencies (the native build, the arm64 and i386 cross builds, the Windows, web and portable Linux builds, zip)"
# Every group at once, before the builds start side by side: so none of
# them runs apt-get while another does.
groups=(release windows web linux-portable)
# git only for a checkout: an unpacked source archive carries its commit's date.
[ ! -e "$root/.git" ] || groups+=(git)
"$root/tools/install-deps.sh" "${groups[@]}"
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

# A repository that is not as its signature says is refused now, not after
# the builds; tools/publish-apt.sh checks its copy again.
if [ -n "$apt_previous" ]; then
  source "$root/tools/lib/signing-keys.sh"
  read_signing_keys "$PLIMBO_SIGNING_KEY"
  previous_keyring="$root/build/release-logs/signing-keys.gpg"
  mkdir -p "$(dirname "$previous_keyring")"
  gpg --batch --export "${keys[@]}" >"$previous_keyring"
  echo "Checking the repository in $apt_previous against its InRelease, with the keys $PLIMBO_SIGNING_KEY"
  /usr/bin/python3 "$root/tools/lib/check-apt-repository.py" "$apt_previous" "$previous_keyring" ||
    fail "PLIMBO_APT_PREVIOUS=$PLIMBO_APT_PREVIOUS is not as its signature says (above); nothing is built"
fi

echo "Reading the notes of $plimbo_version from CHANGELOG.md"
# The section runs from its heading to the next release's heading.
notes=$(awk -v heading="## $plimbo_version (" '
  index($0, "## ") == 1 { inside = (index($0, heading) == 1) }
  inside { print }' "$root/CHANGELOG.md")
[ -n "$notes" ] || fail "CHANGELOG.md has no section '## $plimbo_version (YYYY-MM-DD)'"

# The Windows, web and portable Linux builds share these trees; fetched
# once, before they start.
echo "Fetching the SDL sources"
"$root/tools/fetch-sdl-sources.sh"

rm -rf "$dist"
mkdir -p "$dist"
chmod 0755 "$dist"

# Each build makes its downloads in its own folder; they are copied into
# dist/ after all have run, and only when made in this run.
builds="$root/build"
v=$plimbo_version
# build_deb ARCH TOOLCHAIN: the Debian package of one architecture (its
# toolchain file under cmake/toolchains, or - for this machine's own).
build_deb() {
  local arch=$1 toolchain=$2 build="$root/build/release-$1" toolchain_option=()
  [ "$toolchain" = - ] || toolchain_option=(--toolchain "$root/cmake/toolchains/$toolchain.cmake")
  echo "Building the $arch package in $build"
  rm -rf "$build"
  cmake -S "$root" -B "$build" "${toolchain_option[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLIMBO_WARNINGS_AS_ERRORS=ON -DPLIMBO_BUILD_TESTS=OFF
  cmake --build "$build" -j "$PLIMBO_JOBS"
  # CPack gives the .deb's ar members the modes of the files it writes for
  # them, which follow the umask.
  (cd "$build" && umask 022 && cpack -G DEB)
}
built_files=(
  "$builds/release-amd64/plimbo_${v}_amd64.deb"
  "$builds/release-arm64/plimbo_${v}_arm64.deb"
  "$builds/release-i386/plimbo_${v}_i386.deb"
  "$builds/windows/plimbo-$v-win64.zip"
  "$builds/web/plimbo-$v-web.zip"
  "$builds/linux-portable/plimbo-$v-linux-x86_64.tar.gz"
  "$builds/linux-portable/plimbo-$v-linux-arm64.tar.gz"
)

# The downloads are built side by side (tools/lib/steps.sh), each with its
# log in build/release-logs/. Each build's bytes are its own: no two write
# one folder, and no job count reaches a download.
source "$root/tools/lib/steps.sh"
steps_log_dir="$root/build/release-logs"
# Twice the jobs, as in tools/test.sh: the packages are built in a minute,
# the SDL libraries' configure runs one check at a time.
steps_cores=$((jobs * 2))
step deb-amd64 - 1 build_deb amd64 -
step deb-arm64 - 1 build_deb arm64 linux-aarch64
step deb-i386 - 1 build_deb i386 linux-i686
step windows - 2 "$root/tools/build-windows.sh"
step web - 2 "$root/tools/build-web.sh"
step linux-portable - 2 "$root/tools/build-linux-portable.sh"
echo "Building the downloads side by side (logs in $steps_log_dir)"
run_steps || fail "a download was not built (the table above names it and its log)"
echo "Copying the downloads made in this run into $dist"
ship_built_files "$run_started" "$dist" "${built_files[@]}"

echo "Packing the source archive"
pack_source_archive "$dist/plimbo-$plimbo_version.tar.gz" "plimbo-$plimbo_version"

echo "Writing the release notes"
printf '# PLIMBO %s\n' "${notes#\#\# }" >"$dist/RELEASE-NOTES.md"

echo "Writing SHA256SUMS over the files of $dist, each made in this run"
mapfile -t shipped < <(find "$dist" -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort)
check_built_in_this_run "$run_started" "${shipped[@]/#/$dist/}"
(cd "$dist" && sha256sum -- "${shipped[@]}" >SHA256SUMS)
chmod 0644 "$dist"/*
"$root/tools/lib/sign-release.sh" "$dist"

echo "Release $plimbo_version in $dist:"
(cd "$dist" && stat -c '  %n  %s bytes' -- *)
