#!/usr/bin/env bash
# Tests the portable Linux downloads: builds them (tools/build-linux-portable.sh,
# which also runs the hands, balls and frame-loop suites in its Debian 11
# root), checks what each archive holds (tests/linux-portable/contents_test.sh),
# then unpacks the x86_64 one into Debian 11, 12 and 13 roots holding no SDL,
# only an X server (and, in the Debian 12 one, a PulseAudio server and
# Weston), and the arm64 one into an arm64 Debian 12 root, and plays them
# there (tests/linux-portable/desktop_test.sh, session_test.sh). The roots
# are kept in build/linux-portable/roots while their package lists stay the
# same; the tests run side by side.
#
# Usage: tools/test-linux-portable.sh [--roots]
#   --roots: only makes the test roots (or finds them unchanged), with no
#   more than debootstrap installed, and tests nothing; tools/test.sh makes
#   them so while the packages install and the downloads build.
# Environment: PLIMBO_NATIVE_BUILD, the Linux build whose screen probe reads
#   the screenshots (default build/test, the one tools/test.sh makes).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034 # read by build_desktop_test_programs (tools/lib/desktop-test-programs.sh)
jobs=${PLIMBO_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
native_build=${PLIMBO_NATIVE_BUILD:-$root/build/test}
out="$root/build/linux-portable"
roots="$out/roots"

fail() { echo "test-linux-portable: $*" >&2; exit 1; }
source "$root/tools/lib/version.sh"

mode=${1:-}
case "$mode" in
  '' | --roots) ;;
  *) fail "usage: $0 [--roots]" ;;
esac
[ "$mode" = --roots ] || "$root/tools/install-deps.sh" linux-portable-test
source "$root/tools/lib/debian-root.sh"
source "$root/tools/lib/side-by-side.sh"
# suite, architecture, packages: an X server, and what the session tests
# need besides: in Debian 11 the ALSA library that every desktop has (with
# no sound device, SDL's audio then starts and opening the device fails),
# in Debian 12 a sound server and a Wayland compositor.
test_roots=(
  "bullseye amd64 xvfb libasound2"
  "bookworm amd64 xvfb pulseaudio pulseaudio-utils weston"
  "trixie amd64 xvfb"
  "bookworm arm64"
)
# The roots are made (or found unchanged) while the downloads build.
echo "Making the test roots in $roots in the background (kept while their packages stay the same)"
mkdir -p "$roots"
source "$root/tools/lib/root-jobs.sh"
trap end_root_jobs EXIT
for test_root_entry in "${test_roots[@]}"; do
  read -r suite arch packages <<<"$test_root_entry"
  # shellcheck disable=SC2086,SC2016 # the packages split; $1 and $@ are the inner shell's
  start_root_job "$suite-$arch" "$roots/$suite-$arch.make.log" \
    bash -c 'source "$1"; shift; debian_root "$@"' debian_root "$root/tools/lib/debian-root.sh" \
    "$roots/$suite-$arch" "$suite" "$arch" $packages
done
if [ "$mode" = --roots ]; then
  wait_for_root_jobs
  trap - EXIT
  echo "The test roots are made in $roots"
  exit 0
fi
"$root/tools/build-linux-portable.sh" --suites
source "$root/tools/lib/desktop-test-programs.sh"
build_desktop_test_programs "$native_build" screen_probe
echo "Waiting for the test roots"
wait_for_root_jobs
trap - EXIT
folder="/opt/plimbo-$plimbo_version"
for test_root_entry in "${test_roots[@]}"; do
  read -r suite arch _ <<<"$test_root_entry"
  test_root="$roots/$suite-$arch"
  if compgen -G "$test_root/var/lib/dpkg/info/libsdl*" >/dev/null; then
    fail "the $suite-$arch root holds an SDL package: $(cd "$test_root/var/lib/dpkg/info" && ls libsdl*)"
  fi
  download=x86_64
  [ "$arch" = amd64 ] || download=$arch
  rm -rf "${test_root:?}$folder"
  mkdir -p "$test_root/opt"
  tar -xzf "$out/plimbo-$plimbo_version-linux-$download.tar.gz" -C "$test_root/opt"
done

probe="$native_build/tests/e2e/screen_probe"
tests=(
  "contents-x86_64 bash $root/tests/linux-portable/contents_test.sh $out/plimbo-$plimbo_version-linux-x86_64.tar.gz x86_64 $plimbo_version"
  "contents-arm64 bash $root/tests/linux-portable/contents_test.sh $out/plimbo-$plimbo_version-linux-arm64.tar.gz arm64 $plimbo_version"
  "desktop-debian11 bash $root/tests/linux-portable/desktop_test.sh $roots/bullseye-amd64 $folder $probe $root/assets"
  "desktop-debian12 bash $root/tests/linux-portable/desktop_test.sh $roots/bookworm-amd64 $folder $probe $root/assets"
  "desktop-debian13 bash $root/tests/linux-portable/desktop_test.sh $roots/trixie-amd64 $folder $probe $root/assets"
  "no-sound-debian11 bash $root/tests/linux-portable/session_test.sh no-sound $roots/bullseye-amd64 $folder"
  "pulseaudio-debian12 bash $root/tests/linux-portable/session_test.sh pulseaudio $roots/bookworm-amd64 $folder"
  "wayland-debian12 bash $root/tests/linux-portable/session_test.sh wayland $roots/bookworm-amd64 $folder"
  "arm64-debian12 bash $root/tests/linux-portable/session_test.sh arm64 $roots/bookworm-arm64 $folder"
)
run_side_by_side "$out/test-logs" "Portable Linux tests" "${tests[@]}"
