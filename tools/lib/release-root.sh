# shellcheck shell=bash
# shellcheck disable=SC2154 # root is set by the sourcing script
# The Debian 12 root every release is built in, so that a release has the
# same bytes whichever Debian the machine runs: its compilers, libraries and
# tools are Debian 12's, never the machine's. Sourced by tools/release.sh
# and tests/release/source_archive_test.sh, after tools/lib/debian-root.sh;
# the sourcing script sets root to the project folder and provides fail.
#
# The root is bookworm, bookworm-updates and bookworm-security from the
# mirror this machine's apt uses (debian_root_mirror; its security suite from
# that mirror's -security twin, as deb.debian.org has it), holding what
# tools/install-deps.sh installs for the release groups below and nothing
# else: no git, so a build in it takes nothing from a checkout but its files.
# It is kept in release_root_dir/root while what installs it stays the same
# (release_root_key), and made anew otherwise. Making it takes an exclusive
# lock, using it a shared one: two releases started together make it once,
# then both build in it at the same time, each in a mount namespace of its
# own with its own tree bound at /plimbo (release_root_build).
#
#   release_root_dir: the folder of the cached root (PLIMBO_RELEASE_ROOT,
#     default build/release-root), so that several trees can share one.
#   in_release_root: succeeds when this shell runs inside such a root.
#   make_release_root: makes the root unless it is up to date.
#   release_root_build TREE COMMAND [ARG...]: runs COMMAND in the root,
#     with TREE (a host folder) at /plimbo and a clean environment.

release_root_suites=(bookworm bookworm-updates bookworm-security)
release_root_groups=(release windows web linux-portable)
# Inside a root: its key, so a release run there knows where it is.
release_root_marker=/etc/plimbo-release-root

release_root_dir() {
  echo "${PLIMBO_RELEASE_ROOT:-$root/build/release-root}"
}

in_release_root() {
  [ -f "$release_root_marker" ]
}

# release_root_key: everything that decides what the root holds: the
# suites, the mirror, the groups and the digests of the scripts that make
# and fill it.
release_root_key() {
  local file
  echo "suites ${release_root_suites[*]} from $(debian_root_mirror)"
  echo "groups ${release_root_groups[*]}"
  for file in tools/install-deps.sh tools/lib/release-root.sh tools/lib/debian-root.sh; do
    echo "$file $(sha256sum <"$root/$file" | cut -d' ' -f1)"
  done
}

# release_root_sources MIRROR: the root's apt sources, in deb822 form.
release_root_sources() {
  local mirror=${1%/}
  printf 'Types: deb\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' "$mirror"
  printf 'Types: deb\nURIs: %s-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$mirror"
}

# The environment of a command in the root: nothing of this machine's.
release_root_env=(env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

make_release_root() {
  local dir key
  dir=$(release_root_dir)
  mkdir -p "$dir"
  key=$(release_root_key)
  (
    flock -x 9
    if [ "$(cat "$dir/root$release_root_marker" 2>/dev/null)" = "$key" ]; then
      echo "The Debian 12 release root in $dir/root is up to date"
      exit 0
    fi
    echo "Making the Debian 12 release root in $dir/root (${release_root_suites[*]}, tools/install-deps.sh ${release_root_groups[*]})"
    debian_root "$dir/bookworm" bookworm amd64 || exit 1
    # The old root's marker goes first: a removal stopped part way must not
    # leave a root that passes for up to date when the key changes back.
    rm -f "$dir/root$release_root_marker"
    rm -rf "$dir/root" "$dir/root.new"
    cp -a "$dir/bookworm" "$dir/root.new"
    rm -f "$dir/root.new/etc/apt/sources.list"
    release_root_sources "$(debian_root_mirror)" >"$dir/root.new/etc/apt/sources.list.d/debian.sources"
    # A minbase root has no certificates: for a mirror on https, its apt
    # trusts what this machine trusts (which holds the CA of a network
    # that re-signs TLS) while it is filled.
    local trust=${SSL_CERT_FILE:-/etc/ssl/certs/ca-certificates.crt}
    if [ -f "$trust" ]; then
      # Readable by apt's download methods, which run as _apt, whatever the umask.
      install -m 0644 "$trust" "$dir/root.new/etc/apt/machine-ca.crt"
      echo 'Acquire::https::CaInfo "/etc/apt/machine-ca.crt";' >"$dir/root.new/etc/apt/apt.conf.d/50machine-ca"
    fi
    cp "$root/tools/install-deps.sh" "$dir/root.new/root/install-deps.sh"
    local log="$dir/install.log"
    # The packages debootstrap put in are brought to the updates' and
    # security suite's versions too, before the build dependencies; a suite
    # that did not come (apt-get update only warns of it) stops the making,
    # so no root without it passes for made.
    if ! in_debian_root "$dir/root.new" "${release_root_env[@]}" DEBIAN_FRONTEND=noninteractive /bin/sh -c \
        'apt-get -o Acquire::Retries=5 update --error-on=any && apt-get -o Acquire::Retries=5 -y dist-upgrade &&
         bash /root/install-deps.sh "$@"' sh "${release_root_groups[@]}" >"$log" 2>&1; then
      echo "make_release_root: installing ${release_root_groups[*]} in the root failed; the end of $log:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    rm -f "$dir/root.new/root/install-deps.sh" "$dir/root.new/etc/apt/machine-ca.crt" "$dir/root.new/etc/apt/apt.conf.d/50machine-ca"
    # apt's downloads are not kept: the root is made once, then only read.
    rm -rf "$dir/root.new/var/cache/apt/archives/"*.deb
    echo "$key" >"$dir/root.new$release_root_marker"
    mv "$dir/root.new" "$dir/root"
  ) 9>"$dir/lock"
}

release_root_build() {
  local tree=$1 dir
  shift
  dir=$(release_root_dir)
  (
    flock -s 9
    # The lock was let go after make_release_root: a tree with other
    # scripts may have made the root anew for them since.
    [ "$(cat "$dir/root$release_root_marker" 2>/dev/null)" = "$(release_root_key)" ] || {
      echo "release_root_build: the root in $dir/root was made anew for other scripts than this tree's; run again" >&2
      exit 1
    }
    in_debian_root_bound "$dir/root" "$tree" /plimbo "${release_root_env[@]}" "$@"
  ) 9>"$dir/lock"
}
