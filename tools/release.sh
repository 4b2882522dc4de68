#!/usr/bin/env bash
# Builds every download of this commit into dist/: the Debian packages for
# amd64, arm64 and i386, the Windows zip, the web zip, the portable Linux
# archives for x86_64 and arm64, the source archive,
# the release notes from CHANGELOG.md, the build record (what the downloads
# were built from and with: tools/lib/build-record.sh), and SHA256SUMS over
# all of them.
# The same commit gives the same bytes from any clone, on Debian 12 or 13:
# the downloads are built inside a Debian 12 root (tools/lib/release-root.sh,
# cached under build/), from the source archive unpacked there, so no
# compiler or library of this machine's reaches them; every time in them is
# SOURCE_DATE_EPOCH, no path, umask or job count reaches them. dist/ holds
# only files made by this run: each is checked to be newer than the run's
# start before it is copied in and summed (tools/lib/release-outputs.sh).
#
# With a signing key it signs SHA256SUMS and publishes the .debs into a
# signed apt repository, dist/apt (tools/lib/sign-release.sh), here on this
# machine, where the keys are. From a tree unpacked from a source archive,
# without git, it builds the same, and packs that tree as the source archive
# (tools/lib/source-archive.sh). Run inside the release root, it builds
# there directly.
#
# Usage: tools/release.sh (as root: it makes and enters the Debian 12 root)
# Environment: SOURCE_DATE_EPOCH (default: the time of the last commit, or of
#   the commit a source archive was made from; tools/lib/source-date.sh);
#   PLIMBO_SIGNING_KEY and PLIMBO_APT_PREVIOUS (see tools/lib/sign-release.sh;
#   an earlier repository inside dist/ is refused before anything is built);
#   PLIMBO_RELEASE_ROOT, the folder of the cached root (default
#   build/release-root)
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

source "$root/tools/lib/debian-root.sh"
source "$root/tools/lib/release-root.sh"
source "$root/tools/lib/build-record.sh"

# check_build_dependencies: what the builds need, inside the release root
# (where the root was filled with it, so nothing is installed).
check_build_dependencies() {
  echo "Checking the release's dependencies (the native build, the arm64 and i386 cross builds, the Windows, web and portable Linux builds, zip)"
  # Every group at once, before the builds start side by side: so none of
  # them runs apt-get while another does.
  local groups=("${release_root_groups[@]}") tool
  # git only for a checkout: an unpacked source archive carries its commit's date.
  [ ! -e "$root/.git" ] || groups+=(git)
  "$root/tools/install-deps.sh" "${groups[@]}"
  for tool in zip gzip tar cpack dpkg-shlibdeps sha256sum aarch64-linux-gnu-g++ i686-linux-gnu-g++; do
    command -v "$tool" >/dev/null || fail "$tool is missing after tools/install-deps.sh release"
  done
}

# check_previous_repository: a repository that is not as its signature
# says is refused now, not after the builds; tools/publish-apt.sh checks
# its copy again. On this machine, where the keys are.
check_previous_repository() {
  [ -n "$apt_previous" ] || return 0
  source "$root/tools/lib/signing-keys.sh"
  read_signing_keys "$PLIMBO_SIGNING_KEY"
  previous_keyring="$root/build/release-logs/signing-keys.gpg"
  mkdir -p "$(dirname "$previous_keyring")"
  gpg --batch --export "${keys[@]}" >"$previous_keyring"
  echo "Checking the repository in $apt_previous against its InRelease, with the keys $PLIMBO_SIGNING_KEY"
  /usr/bin/python3 "$root/tools/lib/check-apt-repository.py" "$apt_previous" "$previous_keyring" ||
    fail "PLIMBO_APT_PREVIOUS=$PLIMBO_APT_PREVIOUS is not as its signature says (above); nothing is built"
}

# check_source: the version, the date and the notes of this release.
check_source() {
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
}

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
source "$root/tools/lib/steps.sh"

# build_downloads: every download but the source archive into dist/, and
# the build record beside them; run in the release root.
build_downloads() {
  # The Windows, web and portable Linux builds share these trees; fetched
  # once, before they start.
  echo "Fetching the SDL sources"
  "$root/tools/fetch-sdl-sources.sh"
  rm -rf "$dist"
  mkdir -p "$dist"
  chmod 0755 "$dist"

  # The downloads are built side by side (tools/lib/steps.sh), each with its
  # log in build/release-logs/. Each build's bytes are its own: no two write
  # one folder, and no job count reaches a download.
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

  # Each build makes its downloads in its own folder; they are copied into
  # dist/ after all have run, and only when made in this run.
  local builds="$root/build" v=$plimbo_version
  local built_files=(
    "$builds/release-amd64/plimbo_${v}_amd64.deb"
    "$builds/release-arm64/plimbo_${v}_arm64.deb"
    "$builds/release-i386/plimbo_${v}_i386.deb"
    "$builds/windows/plimbo-$v-win64.zip"
    "$builds/web/plimbo-$v-web.zip"
    "$builds/linux-portable/plimbo-$v-linux-x86_64.tar.gz"
    "$builds/linux-portable/plimbo-$v-linux-arm64.tar.gz"
  )
  echo "Copying the downloads made in this run into $dist"
  ship_built_files "$run_started" "$dist" "${built_files[@]}"

  echo "Writing the build record"
  write_build_record "$dist/plimbo-$plimbo_version.buildinfo"
}

# build_in_release_root: the downloads built in the Debian 12 release root,
# into dist/. The tree is packed as the source archive (into build/, for
# finish_release), which is unpacked afresh into build/release-tree/plimbo,
# every file dated now so that make rebuilds from each; the build/ folder
# of the last release there is kept, for the SDL libraries and the Debian 11
# root it already holds. That tree is built by its own tools/release.sh in
# the root, at /plimbo, with HOME in its build/.
build_in_release_root() {
  local tree="$root/build/release-tree/plimbo" kept="$root/build/release-tree/build"
  source_archive="$root/build/release-tree/plimbo-$plimbo_version.tar.gz"
  make_release_root
  echo "Packing the source archive to build the release from"
  mkdir -p "$root/build/release-tree"
  pack_source_archive "$source_archive" "plimbo-$plimbo_version"
  rm -rf "$kept"
  [ ! -d "$tree/build" ] || mv "$tree/build" "$kept"
  rm -rf "$tree"
  mkdir -p "$tree"
  tar -xzf "$source_archive" -C "$tree" --strip-components=1 --touch
  [ ! -d "$kept" ] || mv "$kept" "$tree/build"
  mkdir -p "$tree/build/home"
  # The web build installs the Closure Compiler with npm, which must trust
  # what this machine trusts (a network may re-sign its TLS): the machine's
  # certificate bundle, at a path of its own.
  local bundle=${SSL_CERT_FILE:-/etc/ssl/certs/ca-certificates.crt} trust=()
  if [ -f "$bundle" ]; then
    cp "$bundle" "$tree/build/machine-ca.crt"
    trust=(NODE_EXTRA_CA_CERTS=/plimbo/build/machine-ca.crt SSL_CERT_FILE=/plimbo/build/machine-ca.crt)
  fi
  # No release of an earlier run stays in dist/ when this one fails.
  rm -rf "$dist"
  echo "Building the downloads in the Debian 12 root $(release_root_dir)/root, from $tree"
  local started
  started=$(date +%s)
  local settings=(HOME=/plimbo/build/home "${trust[@]}" "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH" "PLIMBO_JOBS=$jobs"
                  PLIMBO_RELEASE_FINISHED_OUTSIDE=yes)
  [ -z "${OMP_NUM_THREADS:-}" ] || settings+=("OMP_NUM_THREADS=$OMP_NUM_THREADS")
  release_root_build "$tree" "${settings[@]}" bash -c 'cd /plimbo && exec tools/release.sh' ||
    fail "the build in the Debian 12 root failed (above)"
  echo "The downloads were built in the root in $(( $(date +%s) - started )) s"
  mv "$tree/dist" "$dist"
}

# finish_release: the source archive, the notes and SHA256SUMS beside the
# downloads, then the signing, on this machine (where the keys are).
finish_release() {
  echo "Packing the source archive"
  if [ -n "${source_archive:-}" ]; then
    cp "$source_archive" "$dist/plimbo-$plimbo_version.tar.gz"
  else
    pack_source_archive "$dist/plimbo-$plimbo_version.tar.gz" "plimbo-$plimbo_version"
  fi

  echo "Writing the release notes"
  printf '# PLIMBO %s\n' "${notes#\#\# }" >"$dist/RELEASE-NOTES.md"

  echo "Writing SHA256SUMS over the files of $dist, each made in this run"
  local shipped
  mapfile -t shipped < <(find "$dist" -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort)
  check_built_in_this_run "$run_started" "${shipped[@]/#/$dist/}"
  (cd "$dist" && sha256sum -- "${shipped[@]}" >SHA256SUMS)
  chmod 0644 "$dist"/*
  "$root/tools/lib/sign-release.sh" "$dist"

  echo "Release $plimbo_version in $dist:"
  (cd "$dist" && stat -c '  %n  %s bytes' -- *)
}

if in_release_root; then
  # In the root: the builds directly; the rest too, unless the release.sh
  # that entered the root finishes it outside.
  check_build_dependencies
  check_source
  build_downloads
  [ -n "${PLIMBO_RELEASE_FINISHED_OUTSIDE:-}" ] || finish_release
else
  # sudo passes on none of the release's settings unless told.
  [ "$(id -u)" -eq 0 ] ||
    fail "making and entering the Debian 12 release root needs root (debootstrap, chroot): run it as root, e.g. sudo tools/release.sh, or with a key: sudo env GNUPGHOME=\"\$HOME/.gnupg\" PLIMBO_SIGNING_KEY=... tools/release.sh"
  echo "Checking what this machine needs around the Debian 12 release root"
  host_groups=(release-root)
  # git only for a checkout: an unpacked source archive carries its commit's date.
  [ ! -e "$root/.git" ] || host_groups+=(git)
  "$root/tools/install-deps.sh" "${host_groups[@]}"
  check_previous_repository
  check_source
  build_in_release_root
  finish_release
fi
