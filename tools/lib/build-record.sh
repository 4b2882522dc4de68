# shellcheck shell=bash
# shellcheck disable=SC2154 # root, plimbo_version and release_root_groups are set by the sourcing script
# Sourced by tools/release.sh inside the Debian 12 release root: the record
# of what the release was built from and with, as Debian's .buildinfo files
# keep one beside each package. It holds nothing of the machine around the
# root (no mirror, path, host name or time but SOURCE_DATE_EPOCH), so it is
# the same from any machine at one state of Debian's suites, and is summed
# with the downloads.
#
# write_build_record OUTPUT: OUTPUT with the version, the source's commit,
#   SOURCE_DATE_EPOCH, the root's system, its apt suites, the groups of
#   tools/install-deps.sh it was filled with, and every package installed in
#   it (name, version, architecture); then the same for the Debian 11 root
#   the portable Linux downloads were built in. Needs plimbo_version,
#   SOURCE_DATE_EPOCH and root (tools/lib/source-date.sh), and
#   release_root_groups (tools/lib/release-root.sh).

# build_record_packages ADMINDIR: " name version architecture" of every
# package installed in the dpkg database ADMINDIR, in byte order.
build_record_packages() {
  dpkg-query --admindir="$1" -W -f='${db:Status-Abbrev} ${Package} ${Version} ${Architecture}\n' |
    awk '$1 == "ii" { print " " $2, $3, $4 }' | LC_ALL=C sort
}

# build_record_suites SYSTEM: the apt suites the system under SYSTEM (/ for
# this one) installs from, one line.
build_record_suites() {
  local system=$1
  { grep -hE '^Suites:' "$system"/etc/apt/sources.list.d/*.sources 2>/dev/null | cut -d: -f2- || true
    grep -hE '^deb ' "$system"/etc/apt/sources.list 2>/dev/null | sed -E 's/\[[^]]*\]//' | awk '{ print $3 }' || true
  } | tr ' ' '\n' | grep . | paste -sd' ' -
}

build_record_system() {
  local system=$1 arch=$2
  # shellcheck disable=SC1091 # the os-release of another system
  (. "$system/etc/os-release" && echo "$PRETTY_NAME $arch")
}

write_build_record() {
  local output=$1 stamp commit portable_root="$root/build/linux-portable/build-root"
  stamp=$(source_archive_stamp)
  commit=${stamp#* }
  [ -n "$commit" ] || fail "the tree has no source archive stamp, so the build record has no commit"
  {
    echo "Format: PLIMBO build record 1"
    echo "Source: plimbo"
    echo "Version: $plimbo_version"
    echo "Source-Commit: $commit"
    echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
    echo "Build-System: $(build_record_system / "$(dpkg --print-architecture)")"
    echo "Build-Suites: $(build_record_suites /)"
    echo "Build-Groups: tools/install-deps.sh ${release_root_groups[*]}"
    echo "Installed-Build-Depends:"
    build_record_packages /var/lib/dpkg
    echo "Portable-Linux-System: $(build_record_system "$portable_root" amd64)"
    echo "Portable-Linux-Suites: $(build_record_suites "$portable_root")"
    echo "Portable-Linux-Installed-Build-Depends:"
    build_record_packages "$portable_root/var/lib/dpkg"
  } >"$output"
}
