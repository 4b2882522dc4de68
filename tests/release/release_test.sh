#!/usr/bin/env bash
# The downloads tools/release.sh put into dist/, as a player gets them: every
# one there and none more, their checksums right, each .deb clean under
# lintian and depending on the SDL packages of its own architecture, each
# installed (one at a time: they share their paths), started, closed with
# SIGTERM and removed again, the arm64 one under QEMU; the zips, the
# portable Linux archives and the source archive holding exactly what they
# should.
#
# Usage: tests/release/release_test.sh DIST
# Installing needs root; without it those steps are skipped, and said so.
set -euo pipefail

dist=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
source "$root/tools/lib/version.sh"
source "$root/tests/release/start_and_close.sh"
v=$plimbo_version

for tool in lintian dpkg-deb readelf unzip sha256sum x86_64-w64-mingw32-objcopy; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh test, windows and release)"
done

step "dist/ holds every download, the notes and SHA256SUMS, and nothing else"
expected="RELEASE-NOTES.md SHA256SUMS plimbo-$v.buildinfo plimbo-$v-web.zip plimbo-$v-win64.zip plimbo-$v.tar.gz
plimbo_${v}_amd64.deb plimbo_${v}_arm64.deb plimbo_${v}_i386.deb
plimbo-$v-linux-x86_64.tar.gz plimbo-$v-linux-arm64.tar.gz"
# A signed release adds its signature and its apt repository (tools/test-apt.sh tests them).
signed=(! -name SHA256SUMS.asc ! -path ./apt ! -path './apt/*')
found=$(cd "$dist" && find . -mindepth 1 "${signed[@]}" -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$found" = "$(tr ' ' '\n' <<<"$expected" | grep . | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "dist/ holds: $found"

step "sha256sum -c SHA256SUMS passes, over every other file"
(cd "$dist" && sha256sum --strict -c SHA256SUMS) || fail "a checksum does not match"
listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$(cd "$dist" && find . -type f ! -name SHA256SUMS "${signed[@]}" -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "SHA256SUMS lists: $listed"

step "RELEASE-NOTES.md is CHANGELOG.md's section of $v"
head -1 "$dist/RELEASE-NOTES.md" | grep -Eqx "# PLIMBO $v \([0-9]{4}-[0-9]{2}-[0-9]{2}\)" ||
  fail "the notes start with: $(head -1 "$dist/RELEASE-NOTES.md")"
section=$(awk -v h="## $v (" 'index($0, "## ") == 1 { inside = (index($0, h) == 1) } inside' "$root/CHANGELOG.md")
[ "$(tail -n +2 "$dist/RELEASE-NOTES.md")" = "$(tail -n +2 <<<"$section")" ] ||
  fail "the notes differ from CHANGELOG.md's section"

step "plimbo-$v.buildinfo records the source and the Debian 12 root the downloads were built in"
record="$dist/plimbo-$v.buildinfo"
# field NAME: the value of the record's one-line field NAME.
field() { sed -n "s/^$1: //p" "$record"; }
# packages LIST: the record's package lines under the field LIST, as
# "name version architecture".
packages() { awk -v list="$1:" '$0 == list { inside = 1; next } /^[^ ]/ { inside = 0 } inside { print $1, $2, $3 }' "$record"; }
# version_of LIST PACKAGE: PACKAGE's version in LIST, or nothing.
version_of() { packages "$1" | awk -v name="$2" '$1 == name { print $2 }'; }
tar -xzf "$dist/plimbo-$v.tar.gz" -C "$work" "plimbo-$v/tools/lib/archive-stamp"
read -r stamp_time stamp_commit <"$work/plimbo-$v/tools/lib/archive-stamp"
[ "$(field Version)" = "$v" ] || fail "the record's Version is '$(field Version)'"
[ "$(field Source-Commit)" = "$stamp_commit" ] ||
  fail "the record's Source-Commit '$(field Source-Commit)' is not the source archive's commit $stamp_commit"
[ "$(field Source-Date-Epoch)" = "${SOURCE_DATE_EPOCH:-$stamp_time}" ] ||
  fail "the record's Source-Date-Epoch '$(field Source-Date-Epoch)' is not the release's date ${SOURCE_DATE_EPOCH:-$stamp_time}"
[ "$(field Build-System)" = "Debian GNU/Linux 12 (bookworm) amd64" ] || fail "the record's Build-System is '$(field Build-System)'"
[ "$(field Build-Suites)" = "bookworm bookworm-updates bookworm-security" ] || fail "the record's Build-Suites are '$(field Build-Suites)'"
[ "$(field Portable-Linux-System)" = "Debian GNU/Linux 11 (bullseye) amd64" ] ||
  fail "the record's Portable-Linux-System is '$(field Portable-Linux-System)'"
# The compilers and tools of every download, each with a version and an
# architecture.
for package in g++-12 g++-aarch64-linux-gnu g++-i686-linux-gnu g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-win32 \
               emscripten nodejs cmake dpkg-dev zip libsdl2-dev:arm64 libsdl2-dev:i386; do
  name=${package%%:*} arch=amd64
  [ "$name" = "$package" ] || arch=${package#*:}
  packages Installed-Build-Depends | awk -v name="$name" -v arch="$arch" '$1 == name && $2 != "" && ($3 == arch || $3 == "all") { found = 1 } END { exit !found }' ||
    fail "the record's Installed-Build-Depends lack $package"
done
for package in g++-10 cmake libx11-dev:arm64; do
  name=${package%%:*} arch=amd64
  [ "$name" = "$package" ] || arch=${package#*:}
  packages Portable-Linux-Installed-Build-Depends | awk -v name="$name" -v arch="$arch" '$1 == name && $2 != "" && ($3 == arch || $3 == "all") { found = 1 } END { exit !found }' ||
    fail "the record's Portable-Linux-Installed-Build-Depends lack $package"
done
# The GCC the record names is the one whose mark the programs carry.
dpkg-deb -x "$dist/plimbo_${v}_amd64.deb" "$work/record-deb"
readelf -p .comment "$work/record-deb/usr/lib/games/plimbo/plimbo" | grep -qF "GCC: (Debian $(version_of Installed-Build-Depends g++-12))" ||
  fail "the amd64 program was not built by the record's g++-12 $(version_of Installed-Build-Depends g++-12): $(readelf -p .comment "$work/record-deb/usr/lib/games/plimbo/plimbo")"
mkdir -p "$work/record-portable"
tar -xzf "$dist/plimbo-$v-linux-x86_64.tar.gz" -C "$work/record-portable" "plimbo-$v/plimbo.bin"
portable_program="$work/record-portable/plimbo-$v/plimbo.bin"
readelf -p .comment "$portable_program" | grep -qF "GCC: (Debian $(version_of Portable-Linux-Installed-Build-Depends g++-10))" ||
  fail "the portable x86_64 program was not built by the record's g++-10 $(version_of Portable-Linux-Installed-Build-Depends g++-10): $(readelf -p .comment "$portable_program")"
# Nothing of the machine around the root: no path of it, no mirror.
! grep -nF -e "$dist" -e "$root" -e "http://" -e "https://" "$record" >&2 || fail "the record holds something of this machine's (above)"

# Debian architecture, the machine readelf names, the multiarch folder of
# its libraries, and how the installed program starts on this x86-64
# machine: the launcher where the CPU runs it, QEMU in the launcher's
# folder for arm64.
debs=(
  "amd64 Advanced_Micro_Devices_X86-64 x86_64-linux-gnu launcher"
  "arm64 AArch64 aarch64-linux-gnu qemu-aarch64-static"
  "i386 Intel_80386 i386-linux-gnu launcher"
)

# sdl_packages DEB MULTIARCH: the Debian packages of the SDL libraries the
# packaged program links, one a line, found for that architecture.
sdl_packages() {
  local unpacked libraries library owner
  unpacked="$work/unpacked-$(basename "$1")"
  dpkg-deb -x "$1" "$unpacked"
  libraries=$(readelf -d "$unpacked/usr/lib/games/plimbo/plimbo" |
    sed -n 's/.*(NEEDED).*\[\(libSDL2[^]]*\)\]/\1/p')
  for library in $libraries; do
    owner=$(dpkg -S "/usr/lib/$2/$library") || fail "no installed package holds /usr/lib/$2/$library"
    echo "${owner%%:*}"
  done
}

for entry in "${debs[@]}"; do
  read -r arch machine multiarch _ <<<"$entry"
  deb="$dist/plimbo_${v}_$arch.deb"
  step "$(basename "$deb"): its Architecture, its program's CPU, lintian"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is for $(dpkg-deb -f "$deb" Architecture)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$v" ] || fail "$deb has version $(dpkg-deb -f "$deb" Version)"
  dpkg-deb -x "$deb" "$work/cpu-$arch"
  found_machine=$(readelf -h "$work/cpu-$arch/usr/lib/games/plimbo/plimbo" | awk -F: '/Machine:/ { gsub(/^ +/, "", $2); print $2 }')
  [ "${found_machine// /_}" = "$machine" ] || fail "the $arch package's program is for $found_machine"
  lintian --fail-on error,warning "$deb" || fail "lintian reports on $deb"

  step "$(basename "$deb"): Depends names the package of every SDL library the program links"
  depends=$(dpkg-deb -f "$deb" Depends)
  packages=$(sdl_packages "$deb" "$multiarch") || exit 1
  [ "$(wc -l <<<"$packages")" -ge 4 ] || fail "the $arch program links only these SDL libraries' packages: $packages"
  while read -r package; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "the $arch Depends lacks $package: '$depends'"
  done <<<"$packages"
done

step "the Windows program's version information is $v"
unzip -q -d "$work/win64" "$dist/plimbo-$v-win64.zip"
x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$work/win64/plimbo-$v-win64/plimbo.exe" "$work/rsrc"
for field in FileVersion ProductVersion; do
  [ "$(strings -el "$work/rsrc" | grep -A1 -x "$field" | tail -1)" = "$v" ] ||
    fail "plimbo.exe's $field is not $v"
done

# zip_holds ZIP EXPECTED...: the zip's entries, folders included, are
# exactly these.
zip_holds() {
  local zip=$1
  shift
  local entries want
  entries=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [ "$entries" = "$want" ] || fail "$(basename "$zip") holds: $entries; expected: $want"
}
step "the Windows zip holds one folder: the program, its DLLs, the assets, README.txt and the licences"
w="plimbo-$v-win64"
zip_holds "$dist/$w.zip" "$w/" "$w/licenses/" "$w/LICENSE.txt" "$w/README.txt" "$w/SDL2.dll" \
  "$w/SDL2_image.dll" "$w/SDL2_mixer.dll" "$w/libSDL2_gfx-1-0-0.dll" "$w/jungle.png" "$w/monkey.wav" \
  "$w/soda_plimbor.png" "$w/plimbo.exe" "$w/licenses/SDL2.txt" "$w/licenses/SDL2_gfx.txt" \
  "$w/licenses/SDL2_image.txt" "$w/licenses/SDL2_mixer.txt" "$w/licenses/zlib.txt"
step "the web zip holds the page at its root: its scripts, module, data, icons, manifest and service worker, and the licences"
zip_holds "$dist/plimbo-$v-web.zip" index.html page.js plimbo.js plimbo.wasm plimbo.data favicon.png \
  manifest.webmanifest plimbo-192.png plimbo-512.png service-worker.js licenses/ licenses/SDL2.txt \
  licenses/SDL2_gfx.txt licenses/SDL2_image.txt licenses/SDL2_mixer.txt licenses/zlib.txt

# The portable Linux archives: their folder, ELF files and menu entry
# (tests/linux-portable/contents_test.sh; tools/test-linux-portable.sh plays
# them in other Debian roots).
for arch in x86_64 arm64; do
  step "plimbo-$v-linux-$arch.tar.gz: one folder, its ELF files within glibc 2.31, its menu entry"
  bash "$root/tests/linux-portable/contents_test.sh" "$dist/plimbo-$v-linux-$arch.tar.gz" "$arch" "$v" ||
    fail "plimbo-$v-linux-$arch.tar.gz is not as a player needs it (above)"
done

step "the source archive holds exactly the commit's files, in plimbo-$v/"
tar -tzf "$dist/plimbo-$v.tar.gz" | grep -v '/$' | LC_ALL=C sort >"$work/archived"
git -C "$root" ls-files | sed "s|^|plimbo-$v/|" | LC_ALL=C sort >"$work/committed"
diff "$work/committed" "$work/archived" >&2 || fail "the source archive and the commit differ (above)"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the packages needs root"
  echo "PASS"
  exit 0
fi
command -v inotifywait >/dev/null || fail "inotifywait is missing (Debian package inotify-tools)"
source "$root/tests/packaging/install_lock.sh"
hold_install_lock
dpkg-query -W -f='${Status}' plimbo 2>/dev/null | grep -q "install ok installed" &&
  fail "a plimbo package is already installed here; remove it first"

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }
installed_arch=""
remove_installed() {
  if [ -n "$installed_arch" ]; then
    apt_get remove --purge -y "plimbo:$installed_arch" >"$work/remove.log" 2>&1 ||
      fail "removing plimbo:$installed_arch failed: $(tail -5 "$work/remove.log")"
    installed_arch=""
  fi
}
trap 'remove_installed; rm -rf "$work"' EXIT
data=/usr/share/games/plimbo
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software

for entry in "${debs[@]}"; do
  read -r arch _ _ start <<<"$entry"
  deb="$dist/plimbo_${v}_$arch.deb"
  step "$(basename "$deb"): installed with apt-get beside this machine's libraries"
  apt_get install -y "$deb" >"$work/install.log" 2>&1 || fail "installing $deb failed: $(tail -5 "$work/install.log")"
  installed_arch=$arch
  dpkg -L "plimbo:$arch" >"$work/paths-$arch"

  step "$(basename "$deb"): the installed game starts ($start), runs, and ends with status 0 on SIGTERM"
  if [ "$start" = launcher ]; then
    start_and_close "the $arch game" "$data" env -C "$work" /usr/games/plimbo
  else
    start_and_close "the $arch game" "$data" env -C "$data" "$start" /usr/lib/games/plimbo/plimbo
  fi

  step "$(basename "$deb"): removed, without a trace"
  remove_installed
  left=()
  while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
  done <"$work/paths-$arch"
  for folder in /usr/share/games/plimbo /usr/lib/games/plimbo; do
    [ -e "$folder" ] && left+=("$folder")
  done
  [ "${#left[@]}" -eq 0 ] || fail "left after removing the $arch package: ${left[*]}"
done
echo "PASS"
